#include <hbx/dpm_stick.h>
#include <hbx/peaks.h>
#include <hbx/spectrum.h>

#include "image_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct List {
    dyn_array a{};
    ~List() { free(a.items); }
    template <class T>
    const T &at(size_t i) const { return static_cast<const T *>(a.items)[i]; }
};

} // namespace

TEST(DominantPeriod, StripesAndDotGrids)
{
    struct Case {
        const char *name;
        int w, h;
        std::function<int(int, int)> pattern;
        double want;
    } cases[] = {
        {"vertical stripes 8", 200, 200, [](int x, int) { return (x / 4) % 2 ? 60000 : 5000; }, 8.0},
        {"horizontal stripes 8", 200, 200, [](int, int y) { return (y / 4) % 2 ? 60000 : 5000; }, 8.0},
        {"sine 10, wide image", 320, 240,
         [](int x, int) { return int(30000 + 20000 * std::sin(2 * M_PI * x / 10.0)); }, 10.0},
        // A dot-peened grid with a pitch of 8: dark 4 x 4 dots on light ground.
        {"dot grid 8", 256, 256, [](int x, int y) { return (x % 8 < 4 && y % 8 < 4) ? 3000 : 50000; }, 8.0},
        {"flat", 200, 200, [](int, int) { return 30000; }, 0.0},
        {"under 40 pixels", 39, 200, [](int x, int) { return (x / 2) % 2 ? 60000 : 0; }, 0.0},
    };
    for (const auto &c : cases) {
        TestImage t(c.w, c.h, c.pattern);
        EXPECT_NEAR(img_dom_period(&t), c.want, 0.05) << c.name;
    }
    TestImage empty;
    EXPECT_EQ(img_dom_period(&empty), 0.0);
}

TEST(DominantPeriod, NoisyStripesStillGiveThePitch)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 6000);
    TestImage t(240, 200, [&](int x, int) {
        return std::clamp(int((x / 5) % 2 ? 45000 : 15000 + noise(rng)), 0, 65535);
    });
    EXPECT_NEAR(img_dom_period(&t), 10.0, 0.3);
}

TEST(Spectrum, CentredPeaksAndSize)
{
    // Vertical stripes of period 8 on 64 x 48: energy at the centre and 8 columns either side.
    TestImage t(64, 48, [](int x, int) { return (x / 4) % 2 ? 60000 : 5000; });
    TestImage s;
    dft_img(&s, &t);
    ASSERT_EQ(s.im.width, 64);
    ASSERT_EQ(s.im.height, 48);
    EXPECT_EQ(s.at(32, 24), 65535); // zero frequency: the normalised maximum
    EXPECT_GT(s.at(40, 24), 50000);
    EXPECT_EQ(s.at(40, 24), s.at(24, 24)); // a real image has a symmetric spectrum
    EXPECT_LT(s.at(36, 24), 20000);
    EXPECT_LT(s.at(40, 30), 20000);
    int lowest = 65535;
    for (int i = 0; i < 64 * 48; ++i)
        lowest = std::min<int>(lowest, s.im.data[i]);
    EXPECT_EQ(lowest, 0);

    // Odd sizes whose optimal transform size is odd keep the source size.
    for (int side : {25, 27, 45, 81}) {
        TestImage odd(side, side + 2, [](int x, int y) { return (x * 7 + y * 3) % 5 * 10000; });
        dft_img(&s, &odd);
        EXPECT_EQ(s.im.width, side);
        EXPECT_EQ(s.im.height, side + 2);
    }
    TestImage tiny(1, 5, [](int, int) { return 1; }), empty;
    dft_img(&s, &tiny);
    ASSERT_EQ(s.im.width, 1);
    EXPECT_EQ(s.at(0, 4), 0);
    dft_img(&s, &empty);
    EXPECT_EQ(s.im.data, nullptr);
}

TEST(WindowPeaks, LocalMaximaHighestFirst)
{
    // Three spikes on a ground that falls away from them; (6, 2) lies within 4 of (2, 2) in x:
    // no peak with window 8, a peak with window 4.
    const int spikes[][3] = {{2, 2, 900}, {9, 7, 800}, {6, 2, 850}};
    TestImage t(12, 10, [&](int x, int y) {
        int nearest = 99;
        for (const auto &s : spikes) {
            if (x == s[0] && y == s[1])
                return s[2];
            nearest = std::min(nearest, std::max(std::abs(x - s[0]), std::abs(y - s[1])));
        }
        return 500 - 10 * nearest;
    });
    List l;
    img_peaks_win(&l.a, &t, 8);
    ASSERT_EQ(l.a.count, 2u);
    EXPECT_EQ(l.at<ipoint>(0).x, 2);
    EXPECT_EQ(l.at<ipoint>(1).x, 9);
    img_peaks_win(&l.a, &t, 4);
    ASSERT_EQ(l.a.count, 3u);
    EXPECT_EQ(l.at<ipoint>(1).x, 6);

    TestImage flat(5, 4, [](int, int) { return 7; });
    img_peaks_win(&l.a, &flat, 3); // a plateau: every pixel
    EXPECT_EQ(l.a.count, 20u);
    TestImage empty;
    img_peaks_win(&l.a, &empty, 3);
    EXPECT_EQ(l.a.count, 0u);
}

TEST(WindowPeaks, AgreesWithDirectSearch)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> d(0, 50);
    TestImage t(37, 23, [&](int, int) { return d(rng); });
    for (int window : {0, 3, 6, 11, 60}) {
        List l;
        img_peaks_win(&l.a, &t, window);
        const int half = std::max(1, window / 2);
        std::vector<bool> expected(37 * 23, true);
        size_t n = 0;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                for (int v = std::max(0, y - half); v <= std::min(22, y + half); ++v)
                    for (int u = std::max(0, x - half); u <= std::min(36, x + half); ++u)
                        if (t.at(u, v) > t.at(x, y))
                            expected[x + y * 37] = false;
                n += expected[x + y * 37];
            }
        ASSERT_EQ(l.a.count, n) << window;
        for (size_t i = 0; i < n; ++i) {
            const ipoint p = l.at<ipoint>(i);
            EXPECT_TRUE(expected[p.x + p.y * 37]);
            if (i > 0) {
                const ipoint q = l.at<ipoint>(i - 1);
                EXPECT_GE(t.at(q.x, q.y), t.at(p.x, p.y));
            }
        }
    }
}

TEST(TopoPeaks, SpotsRankedByPersistence)
{
    // Two spots on a ground of 10000, one touching row 0 and column 0; the second spot has a
    // shoulder so its top is a single pixel.
    TestImage t(20, 16, [](int x, int y) {
        if (x <= 1 && y <= 1)
            return x == 0 && y == 0 ? 50000 : 45000;
        if (x >= 12 && x <= 14 && y >= 8 && y <= 10)
            return x == 13 && y == 9 ? 40000 : 30000;
        return 10000;
    });
    List l;
    img_peaks_topo(&l.a, &t);
    ASSERT_GE(l.a.count, 2u);
    const auto &first = l.at<topo_peak>(0), &second = l.at<topo_peak>(1);
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.y, 0);
    EXPECT_EQ(first.persistence, 50000u);
    EXPECT_EQ(second.x, 13);
    EXPECT_EQ(second.y, 9);
    EXPECT_EQ(second.persistence, 30000u);
    for (size_t i = 2; i < l.a.count; ++i)
        EXPECT_EQ(l.at<topo_peak>(i).persistence, 0u);

    // A saddle: two hills joined by a ridge of 20000; the lower hill dies at the ridge.
    TestImage hills(9, 3, [](int x, int) { return x == 1 ? 60000 : x == 7 ? 35000 : x == 4 ? 20000 : 30000 + 0 * x; });
    img_peaks_topo(&l.a, &hills);
    ASSERT_GE(l.a.count, 2u);
    EXPECT_EQ(l.at<topo_peak>(0).persistence, 60000u);
    EXPECT_EQ(l.at<topo_peak>(1).x, 7);
    EXPECT_EQ(l.at<topo_peak>(1).persistence, 15000u);
}

TEST(DpmStick, JoinsDotsIntoBars)
{
    // A row of dark dots 4 apart joins into one bar; a column of dots into a vertical bar.
    TestImage dots(30, 24, [](int x, int y) {
        if (y == 10 && x >= 6 && x <= 22 && (x - 6) % 4 == 0)
            return 0;
        if (x == 3 && y >= 1 && y <= 17 && (y - 1) % 4 == 0)
            return 0;
        return 65535;
    });
    TestImage out;
    img_dpm_stick(&out, &dots, 4);
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(out.at(x, 10), (x >= 6 && x <= 22) || x == 3 ? 0 : 65535) << x; // x = 3: the column bar
    for (int y = 0; y < 24; ++y)
        EXPECT_EQ(out.at(3, y), (y >= 1 && y <= 17) ? 0 : 65535) << y;
    // Only pixels between dots changed.
    int changed = 0;
    for (int i = 0; i < 30 * 24; ++i)
        changed += out.im.data[i] != dots.im.data[i];
    EXPECT_EQ(changed, 4 * 3 + 4 * 3);

    // Joins read the source only: dots 4 apart with len 4 do not spread beyond the pair, even in place.
    TestImage pair(20, 20, [](int x, int y) { return (y == 10 && (x == 10 || x == 14)) ? 0 : 65535; });
    img_dpm_stick(&pair, &pair, 4);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(pair.at(x, 10), (x >= 10 && x <= 14) ? 0 : 65535) << x;
    EXPECT_EQ(pair.at(12, 9), 65535);
}

TEST(DpmStick, LengthsThatOnlyCopy)
{
    TestImage pair(12, 8, [](int x, int y) { return (y == 4 && (x == 3 || x == 7)) ? 0 : 65535; });
    for (int len : {-3, 0, 1, 8, 9}) { // 8 and 9: 2 * (len / 2) reaches the height
        TestImage out;
        img_dpm_stick(&out, &pair, len);
        ASSERT_EQ(out.im.width, 12);
        for (int i = 0; i < 12 * 8; ++i)
            ASSERT_EQ(out.im.data[i], pair.im.data[i]) << len;
    }
    TestImage empty, out;
    img_dpm_stick(&out, &empty, 4);
    EXPECT_EQ(out.im.data, nullptr);
}
