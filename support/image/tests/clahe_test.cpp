#include <hbx/clahe.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace {

std::vector<uint16_t> make(unsigned w, unsigned h, const std::function<int(unsigned, unsigned)> &f)
{
    std::vector<uint16_t> px(size_t(w) * h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            px[x + y * w] = uint16_t(f(x, y));
    return px;
}

} // namespace

TEST(Clahe, ArgumentErrorsLeavePixelsAlone)
{
    struct Case {
        unsigned w, h;
        uint16_t min, max;
        unsigned rx, ry;
        float clip;
        int want;
    } cases[] = {
        {64, 64, 0, 65535, 17, 4, 2.0f, -1}, {64, 64, 0, 65535, 4, 17, 2.0f, -2},
        {100, 64, 0, 65535, 3, 4, 2.0f, -3}, {64, 100, 0, 65535, 4, 3, 2.0f, -4},
        {64, 64, 500, 500, 4, 4, 2.0f, -6},  {64, 64, 600, 500, 4, 4, 2.0f, -6},
        {64, 64, 0, 65535, 1, 4, 2.0f, -7},  {64, 64, 0, 65535, 4, 0, 2.0f, -7},
        {64, 64, 0, 65535, 0, 4, 2.0f, -7},  // no division by zero regions
        {64, 64, 0, 65535, 4, 4, 1.0f, 0},   // clip 1.0: nothing done
    };
    const auto original = make(64, 100, [](unsigned x, unsigned y) { return x * 97 + y * 13; });
    for (const auto &c : cases) {
        auto px = original;
        EXPECT_EQ(clahe(px.data(), c.w, c.h, c.min, c.max, c.rx, c.ry, 64, c.clip), c.want)
            << c.w << "x" << c.h << " regions " << c.rx << "x" << c.ry;
        EXPECT_EQ(px, original);
    }
}

TEST(Clahe, EveryPixelIsCoveredForEvenAndOddRegionSizes)
{
    // All values fall into the lowest bin, whose map reaches the top of the range: every pixel the
    // blocks cover ends near 65535, any pixel left out keeps its small value.
    struct Case {
        unsigned w, h, rx, ry;
    } cases[] = {{64, 64, 2, 2}, {66, 66, 2, 2}, {63, 65, 3, 5}, {48, 34, 16, 2}};
    for (const auto &c : cases) {
        auto px = make(c.w, c.h, [](unsigned x, unsigned y) { return 100 + (x + y) % 50; });
        ASSERT_EQ(clahe(px.data(), c.w, c.h, 0, 65535, c.rx, c.ry, 128, 0.0f), 0);
        for (unsigned i = 0; i < c.w * c.h; ++i)
            ASSERT_GT(px[i], 60000) << c.w << "x" << c.h << " pixel " << i % c.w << "," << i / c.w;
    }
}

TEST(Clahe, SpreadsContrastAndKeepsOrderWithinARegion)
{
    // A dull image (values 20000..20255, 16 bins of 16 levels) is spread over most of the range;
    // brighter inputs never come out darker within the block that one region alone maps.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> d(0, 255);
    auto px = make(64, 64, [&](unsigned, unsigned) { return 20000 + d(rng); });
    const auto before = px;
    ASSERT_EQ(clahe(px.data(), 64, 64, 0, 65535, 2, 2, 4096, 0.0f), 0);
    const auto [lo, hi] = std::minmax_element(px.begin(), px.end());
    EXPECT_GT(*hi - *lo, 40000);
    // Block of the top-left corner: rows and columns 0..15 use only region (0, 0).
    for (unsigned a = 0; a < 16 * 64; a += 64)
        for (unsigned b = 0; b < 16 * 64; b += 64)
            for (unsigned i = 0; i < 16; ++i)
                for (unsigned j = 0; j < 16; ++j) {
                    if (before[a + i] < before[b + j]) {
                        ASSERT_LE(px[a + i], px[b + j]);
                    }
                }
}

TEST(Clahe, ClipAtOrBelowOneBinTerminates)
{
    // Regions of 1024 pixels, 16 bins and a clip that allows one pixel per bin: the excess cannot
    // be placed anywhere and is dropped.
    auto px = make(64, 64, [](unsigned x, unsigned y) { return (x * y) % 4000 + 1000; });
    ASSERT_EQ(clahe(px.data(), 64, 64, 1000, 5000, 2, 2, 16, 0.01f), 0);
    for (uint16_t v : px) {
        EXPECT_GE(v, 1000);
        EXPECT_LE(v, 5000);
    }
}

TEST(Clahe, PixelsOutsideTheRangeCountAsItsEnds)
{
    // Values below min and above max must not read outside the grey table.
    auto px = make(32, 32, [](unsigned x, unsigned) { return x < 8 ? 0 : x < 16 ? 1500 : x < 24 ? 1800 : 65535; });
    ASSERT_EQ(clahe(px.data(), 32, 32, 1000, 2000, 2, 2, 32, 2.0f), 0);
    for (uint16_t v : px) {
        EXPECT_GE(v, 1000);
        EXPECT_LE(v, 2000);
    }
}

TEST(Clahe, LargeRegionsDoNotWrap)
{
    // Regions of 512 x 256 bright pixels: the blend sums pass 2^32 in the inner blocks. A uniform
    // image maps to one value everywhere.
    std::vector<uint16_t> px(1024 * 512, 65000);
    ASSERT_EQ(clahe(px.data(), 1024, 512, 0, 65535, 2, 2, 128, 0.0f), 0);
    EXPECT_GT(px[0], 60000);
    EXPECT_EQ(std::count(px.begin(), px.end(), px[0]), std::ptrdiff_t(px.size()));
}
