#include <hbx/hist.h>
#include <hbx/image/owned_img.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

struct Hist {
    std::unique_ptr<uint32_t, decltype(&free)> h{hist_new(), free};
    size_t total = 0;
    Hist &add(int value, uint32_t n)
    {
        h.get()[value] += n;
        total += n;
        return *this;
    }
    const uint32_t *get() const { return h.get(); }
};

// A w x h image whose pixel (x, y) is x + 10 y.
struct Ramp {
    hbx::OwnedImg owned;
    img &im = *owned.get();
    Ramp(int w, int h) : owned(w, h)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                im.data[x + y * w] = uint16_t(x + 10 * y);
    }
};

TEST(Otsu, Thresholds)
{
    struct Case {
        const char *name;
        std::vector<std::pair<int, uint32_t>> bins;
        int otsu, iso;
    };
    const Case cases[] = {
        {"empty", {}, 0, 0},
        {"one level", {{20000, 500}}, 0, 0},
        // Every empty bin between the two levels ties with the lower: the middle of the run. Folded,
        // the levels are 4 and 12: every t in 5..12 gives 0, h = round(8.5) = 9.
        {"two levels", {{1000, 100}, {3000, 100}}, 2000, 257 * 9 - 128},
        // Folded levels 0 and 255: every candidate sums to 0 variance, h = 128.
        {"black and white", {{0, 10}, {65535, 10}}, 32767, 32768},
        // Levels 39 and 195 after folding: h = round(117.5) = 118.
        {"unequal classes", {{10000, 900}, {50000, 100}}, 30000, 257 * 118 - 128},
        // Two levels within one folded level give no ISO threshold.
        {"one folded level", {{257 * 40, 5}, {257 * 40 + 100, 5}}, 257 * 40 + 50, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Hist h;
        for (auto [v, n] : c.bins)
            h.add(v, n);
        EXPECT_EQ(otsu_hist(h.get(), HIST_BINS, h.total), c.otsu);
        EXPECT_EQ(otsu_hist_15415(h.get(), HIST_BINS, h.total), c.iso);
    }
}

// The threshold of a list of values is that of their histogram, to the last bin: few and many levels,
// one level, and levels at both ends of the range.
TEST(Otsu, OfValuesIsOtsuOfTheirHistogram)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 60; ++round) {
        std::vector<uint16_t> values(size_t(1 + rng() % 3000));
        const int levels = 1 + round % 7;
        for (uint16_t &v : values) {
            const int level = int(rng() % unsigned(levels));
            v = round % 5 == 0 ? uint16_t(level % 2 ? 65535 : 0) : uint16_t(level * 9000 + int(rng() % 2000));
        }
        Hist h;
        for (uint16_t v : values)
            h.add(v, 1);
        EXPECT_EQ(otsu_values(values.data(), values.size()), otsu_hist(h.get(), HIST_BINS, h.total)) << round;
    }
    EXPECT_EQ(otsu_values(nullptr, 0), 0);
}

// A region of one grey level must not produce a negative threshold (which a 16-bit caller would
// read as 65408 and so call every pixel dark).
TEST(Otsu, UniformRegionGivesZeroNotNegative)
{
    for (int level : {0, 128, 30000, 65535}) {
        Hist h;
        h.add(level, 1000);
        EXPECT_EQ(otsu_hist_15415(h.get(), HIST_BINS, h.total), 0) << level;
    }
}

TEST(Otsu, SmallBinCounts)
{
    // The reader driver's 100-bin arrays.
    std::vector<uint32_t> bins(100, 0);
    bins[10] = 50;
    bins[70] = 50;
    EXPECT_EQ(otsu_hist(bins.data(), bins.size(), 100), 40);
    EXPECT_EQ(otsu_hist(bins.data(), 0, 100), 0);

    // 256 input bins are the folded scale itself.
    std::vector<uint32_t> b256(256, 0);
    b256[0] = 5;
    b256[255] = 5;
    EXPECT_EQ(otsu_hist_15415(b256.data(), 256, 10), 128);
    // 100 bins: levels 10 -> 26 and 70 -> 180; h = round((27 + 180) / 2) = 104, whose lowest input
    // bin is 41 (41 * 255 / 99 = 105.6 rounds to 106, 40 gives 103).
    EXPECT_EQ(otsu_hist_15415(bins.data(), bins.size(), 100), 41);
    EXPECT_EQ(otsu_hist_15415(bins.data(), 1, 100), 0);
}

TEST(Hist, PixelSelection)
{
    Ramp r(5, 5);
    struct Case {
        const char *name;
        const irect *rect;
        const iquad *quad;
        std::vector<int> values; // pixel values expected in the histogram
    };
    const irect inner{1, 1, 2, 3};
    const irect clipped{3, -4, 9, 0};
    const irect inverted{3, 0, 1, 4};
    // Left and top edges belong to an axis-aligned quad, right and bottom ones do not.
    const iquad square{{{0, 0}, {3, 0}, {3, 3}, {0, 3}}};
    const iquad outside{{{10, 10}, {20, 10}, {20, 20}, {10, 20}}};
    const Case cases[] = {
        {"rect", &inner, nullptr, {11, 12, 21, 22, 31, 32}},
        {"rect clamped into the image", &clipped, nullptr, {3, 4}},
        {"inverted rect", &inverted, nullptr, {}},
        {"quad wins over rect", &inner, &square, {0, 1, 2, 10, 11, 12, 20, 21, 22}},
        {"quad outside the image", nullptr, &outside, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Hist h;
        uint64_t count = 99;
        hist_img(&r.im, c.rect, c.quad, h.h.get(), &count);
        EXPECT_EQ(count, c.values.size());
        Hist want;
        for (int v : c.values)
            want.add(v, 1);
        EXPECT_EQ(std::vector<uint32_t>(h.get(), h.get() + 64), std::vector<uint32_t>(want.get(), want.get() + 64));
    }

    uint64_t count = 99;
    std::unique_ptr<uint32_t, decltype(&free)> all(hist_new_from_img(&r.im, nullptr, nullptr, &count), free);
    EXPECT_EQ(count, 25u);
    hist_img(&r.im, nullptr, nullptr, all.get(), &count); // adds without clearing
    EXPECT_EQ(count, 25u);
    EXPECT_EQ(all.get()[44], 2u);

    img empty{};
    hist_img(&empty, nullptr, nullptr, all.get(), &count);
    EXPECT_EQ(count, 0u);
}

// Two grey levels split midway between them; a region of one level has no threshold.
TEST(Otsu, SplitsTwoLevelsMidwayAndGivesZeroForOneLevel)
{
    Hist two;
    two.add(1000, 10).add(50000, 10);
    // Every bin from 1000 up to 49999 splits the same way: the middle of the first and last.
    EXPECT_EQ(otsu_hist(two.get(), HIST_BINS, two.total), 25500);
    Hist one;
    one.add(31000, 50);
    EXPECT_EQ(otsu_hist(one.get(), HIST_BINS, one.total), 0);
}

// The Otsu walk as written down, bin by bin: the oracle for the threshold that skips empty bins.
int otsu_bin_by_bin(const std::vector<uint32_t> &hist, uint64_t total)
{
    double sum = 0;
    for (size_t i = 0; i < hist.size(); ++i)
        sum += double(i) * hist[i];
    uint64_t w = 0;
    double c = 0, best = 0;
    size_t first = 0, last = 0;
    for (size_t i = 0; i < hist.size(); ++i) {
        w += hist[i];
        c += double(i) * hist[i];
        if (w == 0)
            continue;
        if (w >= total)
            break;
        const double rest = double(total - w);
        const double diff = c / double(w) - (sum - c) / rest;
        const double f = double(w) * rest * diff * diff;
        if (f >= best) {
            last = i;
            if (f > best)
                first = i;
            best = f;
        }
    }
    return int((first + last + 1) / 2);
}

TEST(Otsu, SkippingEmptyBinsAgreesWithTheBinByBinWalk)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint32_t> h(HIST_BINS, 0);
        uint64_t total = 0;
        const int values = 1 + int(rng() % (round % 3 == 0 ? 3 : 400)); // two-level, sparse and dense
        for (int k = 0; k < values; ++k) {
            const uint32_t n = 1 + rng() % 50;
            h[rng() % HIST_BINS] += n;
            total += n;
        }
        ASSERT_EQ(otsu_hist(h.data(), HIST_BINS, total), otsu_bin_by_bin(h, total)) << "round " << round;
    }
    // Two equal peaks: the maximum stretches over the empty gap between them.
    std::vector<uint32_t> two(HIST_BINS, 0);
    two[1000] = two[9000] = 10;
    EXPECT_EQ(otsu_hist(two.data(), HIST_BINS, 20), otsu_bin_by_bin(two, 20));
    EXPECT_EQ(otsu_hist(two.data(), HIST_BINS, 20), 5000);
}

// The ISO/IEC 15415 threshold as written down: every bin divided onto its level, both class
// variances summed over every level. The oracle for the threshold that steps the levels and skips
// empty ones.
int iso_level_by_level(const std::vector<uint32_t> &hist, uint64_t total)
{
    const uint64_t span = hist.size() - 1;
    std::vector<double> level(256, 0.0);
    for (size_t i = 0; i < hist.size(); ++i)
        level[size_t((510 * uint64_t(i) + span) / (2 * span))] += hist[i];
    double sum = 0;
    for (int k = 0; k < 256; ++k)
        sum += k * level[size_t(k)];
    double best = std::numeric_limits<double>::infinity(), wB = 0, sB = 0;
    int first = 0, last = 0;
    bool evaluated = false;
    const double all = double(total);
    for (int t = 1; t < 256; ++t) {
        wB += level[size_t(t - 1)];
        sB += (t - 1) * level[size_t(t - 1)];
        if (wB == 0 || wB == all)
            continue;
        const double mB = sB / wB, mF = (sum - sB) / (all - wB);
        double varB = 0, varF = 0;
        for (int k = 0; k < t; ++k)
            varB += (k - mB) * (k - mB) * level[size_t(k)] / wB;
        for (int k = t; k < 256; ++k)
            varF += (k - mF) * (k - mF) * level[size_t(k)] / (all - wB);
        if (varB + varF < best)
            first = t;
        if (varB + varF <= best) {
            last = t;
            best = varB + varF;
        }
        evaluated = true;
    }
    if (!evaluated)
        return 0;
    const long h = std::lround((first + last) / 2.0);
    return int((uint64_t(2 * h - 1) * span + 509) / 510);
}

TEST(Otsu, IsoThresholdAgreesWithTheLevelByLevelFormula)
{
    std::mt19937 rng(11);
    for (const size_t bins : {size_t(2), size_t(3), size_t(255), size_t(256), size_t(1000), size_t(4096),
                              size_t(HIST_BINS)}) {
        for (int round = 0; round < 40; ++round) {
            std::vector<uint32_t> h(bins, 0);
            uint64_t total = 0;
            const int values = 1 + int(rng() % (round % 2 == 0 ? 4 : 3000)); // sparse and dense
            for (int k = 0; k < values; ++k) {
                const uint32_t n = 1 + rng() % 50;
                h[rng() % bins] += n;
                total += n;
            }
            ASSERT_EQ(otsu_hist_15415(h.data(), bins, total), iso_level_by_level(h, total))
                << bins << " bins, round " << round;
        }
    }
}

// A quadrilateral's histogram counts exactly the pixels of the point-in-quad test (points on left
// and top edges inside, on right and bottom edges outside), however the quad lies.
TEST(Hist, QuadHistogramMatchesThePointTest)
{
    const int w = 37, hgt = 29;
    std::vector<uint16_t> pixels(size_t(w * hgt));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint16_t(i * 2654435761u >> 16);
    img im{pixels.data(), w, hgt};
    const iquad quads[] = {
        {{{3, 4}, {20, 4}, {20, 15}, {3, 15}}},       // axis-aligned: left and top edges inside
        {{{10, -5}, {45, 9}, {25, 40}, {-8, 20}}},    // turned, reaching beyond every border
        {{{5, 5}, {30, 8}, {6, 25}, {18, 12}}},       // not convex
        {{{2, 2}, {2, 2}, {9, 2}, {9, 2}}},           // no area
        {{{-2000000000, -2000000000}, {2000000000, -2000000000}, {2000000000, 2000000000}, {-2000000000, 2000000000}}},
        {{{50, 50}, {60, 50}, {60, 60}, {50, 60}}},   // wholly outside
        {{{5, 6}, {18, 5}, {19, 13}, {4, 14}}},       // inside the first one
    };
    for (const iquad &q : quads) {
        std::vector<uint32_t> expected(HIST_BINS, 0);
        uint64_t expected_count = 0;
        for (int y = 0; y < hgt; ++y)
            for (int x = 0; x < w; ++x)
                if (xy_in_iquad(x, y, &q)) {
                    ++expected[pixels[size_t(y * w + x)]];
                    ++expected_count;
                }
        uint64_t count = 0;
        std::unique_ptr<uint32_t, decltype(&free)> h(hist_new_from_img(&im, nullptr, &q, &count), free);
        EXPECT_EQ(count, expected_count) << q.p[0].x << "," << q.p[0].y;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), h.get())) << q.p[0].x << "," << q.p[0].y;
    }
}

TEST(Hist, Extremes)
{
    uint16_t hi = 1, lo = 1;
    Hist empty;
    hist_max_min(empty.get(), &hi, &lo);
    EXPECT_EQ(hi, 0);
    EXPECT_EQ(lo, 0);

    Hist h;
    h.add(100, 2).add(200, 2).add(60000, 1);
    hist_max_min(h.get(), &hi, &lo);
    EXPECT_EQ(hi, 60000);
    EXPECT_EQ(lo, 100);

    struct Case {
        size_t n;
        uint16_t max, min;
    };
    const Case cases[] = {
        {0, 60000, 100},                          // taken as 1
        {3, 20133, 133},    // (60000 + 2 x 200) / 3 and (2 x 100 + 200) / 3
        {1000, 12120, 12120}, // all 5 pixels both ways
    };
    for (const Case &c : cases) {
        hist_max_min_n_avg(h.get(), c.n, &hi, &lo);
        EXPECT_EQ(hi, c.max) << c.n;
        EXPECT_EQ(lo, c.min) << c.n;
    }
}

TEST(Hist, ExtremesByFraction)
{
    Hist h;
    h.add(100, 10).add(200, 10).add(1000, 10).add(60000, 10).add(65000, 10);
    struct Case {
        unsigned split;
        double fraction;
        uint16_t max, min;
    };
    const Case cases[] = {
        {1000, 0.0, 0, 0},
        // Upper class 30 pixels: 65000 and 60000 are taken before 15 is reached.
        {1000, 0.5, 62500, 100},
        // The bin just below the split (200) never joins the lower mean.
        {201, 1.0, (650000 + 600000 + 10000) / 30, 100},
        {65535, 1.0, 0, 25260}, // nothing above the top bin; all 50 pixels below
        {1, 1.0, 25260, 0},
        {0x10000 + 1000, 0.5, 62500, 100}, // only the low 16 bits of the split count
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.split << " " << c.fraction);
        uint16_t hi = 1, lo = 1;
        hist_max_min_perc(h.get(), c.split, c.fraction, &hi, &lo);
        EXPECT_EQ(hi, c.max);
        EXPECT_EQ(lo, c.min);
    }
}

TEST(Hist, PrintRegroups)
{
    Hist h;
    h.add(0, 3).add(128, 4).add(129, 5).add(65535, 6);
    const std::string path = ::testing::TempDir() + "hist_print.txt";
    ASSERT_EQ(hist_print(h.get(), 256, path.c_str()), 0);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 257u);
    EXPECT_EQ(lines[0], "bin, count");
    EXPECT_EQ(lines[1], "0, 7");   // 128 / 257 rounds to 0
    EXPECT_EQ(lines[2], "1, 5");   // 129 / 257 rounds to 1
    EXPECT_EQ(lines[256], "255, 6");
    std::remove(path.c_str());

    EXPECT_EQ(hist_print(h.get(), 256, "/nonexistent-dir/x.txt"), -1);
}

} // namespace

// Reading only the occupied levels of a region's histogram gives what the whole histogram gives:
// the same counts, its extremes, and the same thresholds and means, for narrow and wide ranges of
// grey, levels at both ends of the scale, and regions holding no pixel.
TEST(Hist, WithinTheOccupiedLevelsReadsAsTheWholeHistogram)
{
    const int w = 61, hgt = 47;
    hbx::OwnedImg owned(w, hgt);
    img &im = *owned.get();
    std::mt19937 rng(13);
    const iquad tilted{{{5, 3}, {55, 9}, {49, 44}, {2, 38}}};
    const iquad outside{{{100, 100}, {120, 100}, {120, 120}, {100, 120}}};
    const irect corner{0, 0, 9, 6};
    struct Region {
        const irect *rect;
        const iquad *quad;
    };
    for (int round = 0; round < 24; ++round) {
        // Two-level, narrow noisy, full range, and touching 0 and 65535.
        const int kind = round % 4;
        for (uint16_t &v : std::span(im.data, size_t(w * hgt))) {
            const bool dark = rng() % 3 == 0;
            switch (kind) {
            case 0: v = dark ? 9000 : 41000; break;
            case 1: v = uint16_t((dark ? 20000 : 26000) + rng() % 700); break;
            case 2: v = uint16_t(rng() % 65536); break;
            default: v = dark ? uint16_t(rng() % 40) : uint16_t(65535 - rng() % 40); break;
            }
        }
        for (const Region r : {Region{nullptr, &tilted}, Region{&corner, nullptr}, Region{nullptr, nullptr},
                               Region{nullptr, &outside}}) {
            SCOPED_TRACE(testing::Message() << "round " << round << (r.quad == &outside ? " outside" : ""));
            Hist whole, part;
            uint64_t n_whole = 0, n_part = 0;
            uint16_t lo = 0, hi = 0;
            hist_img(&im, r.rect, r.quad, whole.h.get(), &n_whole);
            hist_img_within(&im, r.rect, r.quad, part.h.get(), &n_part, &lo, &hi);
            ASSERT_EQ(n_part, n_whole);
            ASSERT_TRUE(std::equal(whole.get(), whole.get() + HIST_BINS, part.get()));
            uint16_t max = 0, min = 0;
            hist_max_min(whole.get(), &max, &min);
            if (n_whole == 0) {
                EXPECT_GT(lo, hi);
            } else {
                EXPECT_EQ(lo, min);
                EXPECT_EQ(hi, max);
            }
            if (r.rect == nullptr && r.quad == nullptr) {
                // The whole image counted in four interleaved sets: the same counts, the spare sets
                // left all zero for the next image.
                std::vector<uint32_t> spare(3 * HIST_BINS, 0);
                Hist sets;
                uint64_t n_sets = 0;
                uint16_t lo_sets = 1, hi_sets = 0;
                hist_img_interleaved(&im, sets.h.get(), spare.data(), &n_sets, &lo_sets, &hi_sets);
                EXPECT_EQ(n_sets, n_whole);
                EXPECT_EQ(lo_sets, lo);
                EXPECT_EQ(hi_sets, hi);
                EXPECT_TRUE(std::equal(whole.get(), whole.get() + HIST_BINS, sets.get()));
                EXPECT_TRUE(std::all_of(spare.begin(), spare.end(), [](uint32_t c) { return c == 0; }));
            }
            EXPECT_EQ(otsu_hist_within(part.get(), n_part, lo, hi), otsu_hist(whole.get(), HIST_BINS, n_whole));
            EXPECT_EQ(otsu_hist_15415_within(part.get(), n_part, lo, hi),
                      otsu_hist_15415(whole.get(), HIST_BINS, n_whole));
            for (const size_t n : {size_t(0), size_t(1), size_t(n_whole / 100), size_t(n_whole + 5)}) {
                uint16_t a_max = 1, a_min = 1, b_max = 2, b_min = 2;
                hist_max_min_n_avg(whole.get(), n, &a_max, &a_min);
                hist_max_min_n_avg_within(part.get(), n, lo, hi, &b_max, &b_min);
                EXPECT_EQ(b_max, a_max) << n;
                EXPECT_EQ(b_min, a_min) << n;
            }
        }
    }
}
