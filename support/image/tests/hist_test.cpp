#include <hbx/hist.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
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
    img im{};
    Ramp(int w, int h)
    {
        img_alloc(&im, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                im.data[x + y * w] = uint16_t(x + 10 * y);
    }
    ~Ramp() { img_free(&im); }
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
