#include <hbx/sampling.h>

#include "image_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

const double no_value = std::numeric_limits<double>::quiet_NaN();

std::vector<double> scan(const TestImage &t, int n, struct dpoint from, struct dpoint to, double aperture)
{
    std::vector<double> out(size_t(std::max(n, 0)) + 1, -7.0);
    EXPECT_EQ(get_scanline(out.data(), n, &t, &from, &to, aperture), 0);
    return out;
}

} // namespace

TEST(PixelNormalised, BorderModes)
{
    // 4 x 3 image; column 0 dark (20000), the rest bright (40000 + 100 x + 1000 y).
    TestImage t(4, 3, [](int x, int y) { return x == 0 ? 20000 : 40000 + 100 * x + 1000 * y; });
    const auto v = [&](int x, int y) { return t.at(x, y) / 65535.0; };
    struct Case {
        int x, y;
        unsigned mode;
        double want;
    } cases[] = {
        {2, 1, 0, v(2, 1)},  {2, 1, 3, v(2, 1)},  {2, 1, 6, v(2, 1)}, // inside: the pixel in every mode
        {-1, 1, 0, v(0, 1)}, {9, 9, 0, v(3, 2)},  {9, 9, 8, v(3, 2)}, {9, -9, 100, v(3, 0)}, // nearest
        {-1, 0, 1, 1.0},     {5, 5, 2, 0.0},
        {-1, 1, 3, 1.0},     {4, 1, 3, 0.0}, // binarised nearest, inverted: dark 20000 -> 1, bright -> 0
        {4, 0, 4, v(0, 0)},  {5, 4, 4, v(1, 1)},  {-1, -1, 4, v(3, 2)}, {-5, 0, 4, v(3, 0)}, // wrap both ways
        {-1, 0, 5, v(1, 0)}, {4, 0, 5, v(2, 0)},  {-2, 3, 5, v(2, 1)}, {7, 0, 5, v(1, 0)}, // mirror, no repeated edge
        {-9, 0, 5, v(3, 0)},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(get_pixel_normalised(&t, c.x, c.y, c.mode), c.want)
            << "(" << c.x << "," << c.y << ") mode " << c.mode;
    EXPECT_TRUE(std::isnan(get_pixel_normalised(&t, -1, 0, 6)));
    EXPECT_TRUE(std::isnan(get_pixel_normalised(&t, 0, 3, 7)));
    TestImage empty;
    EXPECT_TRUE(std::isnan(get_pixel_normalised(&empty, 0, 0, 0)));
}

TEST(Scanline, SampleCountsAndPositions)
{
    TestImage t(8, 4, [](int x, int y) { return 1000 * x + 100 * y; });
    struct Case {
        int n;
        struct dpoint from, to;
        double aperture;
        std::vector<double> want_pixels; // expected values * 65535
    } cases[] = {
        {4, {0, 0}, {4, 0}, 0, {0, 1000, 2000, 3000}}, // end point excluded
        {4, {0, 0}, {4, 0}, -1, {0, 1000, 2000, 3000}},
        {2, {0.5, 1}, {2.5, 1}, 0.5, {600, 1600}},     // bilinear between columns
        {2, {0.9, 1.9}, {2.9, 1.9}, -1, {100, 1100}},  // nearest: truncated coordinates
        {3, {6, 3}, {12, 3}, 0, {6300, 7300, 7300}},   // clamped beyond the right edge
        {1, {-3, -3}, {0, 0}, 1, {0}},
    };
    for (const auto &c : cases) {
        const auto got = scan(t, c.n, c.from, c.to, c.aperture);
        for (int i = 0; i < c.n; ++i)
            EXPECT_NEAR(got[i] * 65535, c.want_pixels[i], 1e-6) << "n " << c.n << " sample " << i;
        EXPECT_EQ(got[c.n], -7.0) << "wrote past n";
    }
    const auto none = scan(t, 0, {0, 0}, {4, 0}, 0);
    EXPECT_EQ(none[0], -7.0);
}

TEST(Scanline, EveryCallSamplesItsOwnImage)
{
    // Same coordinates, two images: a cache kept across calls would return the first image's values;
    // (0, 0) is a valid coordinate, not an empty slot.
    TestImage a(5, 5, [](int x, int y) { return 11 + x + y; });
    TestImage b(5, 5, [](int x, int y) { return 5000 + x + y; });
    const auto sa = scan(a, 4, {0, 0}, {4, 4}, 0.5);
    const auto sb = scan(b, 4, {0, 0}, {4, 4}, 0.5);
    EXPECT_DOUBLE_EQ(sa[0], 11 / 65535.0);
    EXPECT_DOUBLE_EQ(sb[0], 5000 / 65535.0);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR((sb[i] - sa[i]) * 65535, 4989, 1e-6);
}

TEST(Scanline, GaussianApertureWeights)
{
    // Aperture 2.5 on a constant image: offsets +-0.5, +-1.5, +-2.5 in x and y with weights
    // exp(-r^2 / 5) / (pi 6.25); the sum is not renormalised.
    TestImage t(20, 20, [](int, int) { return 30000; });
    const double one_axis = 2 * (std::exp(-0.25 / 5) + std::exp(-2.25 / 5) + std::exp(-6.25 / 5));
    const double gain = one_axis * one_axis / (M_PI * 6.25);
    const auto s = scan(t, 3, {8, 8}, {11, 8}, 2.5);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(s[i], gain * 30000 / 65535, 1e-12);

    // A single bright column is seen symmetrically and spread over the window.
    TestImage line(21, 9, [](int x, int) { return x == 10 ? 65535 : 0; });
    const auto p = scan(line, 21, {0, 4}, {21, 4}, 2.0);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(p[10 - i], p[10 + i], 1e-12) << i;
    EXPECT_GT(p[10], p[9]);
    EXPECT_GT(p[8], 0.0);
    EXPECT_EQ(p[4], 0.0);
}

TEST(Scanline, PartsAreTheSameSamplesAsTheWholeLine)
{
    // Uneven pixels, so that every sample differs; nearest, bilinear and Gaussian apertures.
    TestImage t(40, 30, [](int x, int y) { return (x * 7919 + y * 104729 + x * y * 31) % 65536; });
    const struct dpoint from{1.3, 2.9}, to{37.7, 26.2};
    const int n = 57;
    for (double aperture : {-1.0, 0.0, 0.7, 2.5}) {
        SCOPED_TRACE(aperture);
        const auto whole = scan(t, n, from, to, aperture);
        for (const auto [first, count] : {std::pair{0, n}, std::pair{0, 1}, std::pair{20, 17}, std::pair{n - 3, 3}}) {
            std::vector<double> part(size_t(count) + 1, -7.0);
            ASSERT_EQ(get_scanline_part(part.data(), first, count, n, &t, &from, &to, aperture), 0);
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(part[size_t(i)], whole[size_t(first + i)]) << first + i; // bit for bit
            EXPECT_EQ(part[size_t(count)], -7.0);
        }
    }
    double out[2] = {-7, -7};
    EXPECT_EQ(get_scanline_part(out, -1, 1, n, &t, &from, &to, 0), -1);
    EXPECT_EQ(get_scanline_part(out, n - 1, 2, n, &t, &from, &to, 0), -1);
    EXPECT_EQ(get_scanline_part(out, 0, 0, n, &t, &from, &to, 0), 0);
    EXPECT_EQ(out[0], -7);
}

TEST(Scanline, RefusedInputs)
{
    TestImage t(3, 3, [](int, int) { return 1; });
    TestImage empty;
    double out[4] = {-7, -7, -7, -7};
    struct dpoint a{0, 0}, b{2, 2};
    EXPECT_EQ(get_scanline(out, 4, &empty, &a, &b, 0), -1);
    EXPECT_EQ(get_scanline(out, 4, &t, &a, &b, std::numeric_limits<double>::infinity()), -1);
    EXPECT_EQ(get_scanline(out, 4, &t, &a, &b, no_value), -1);
    // Apertures beyond 1000 pixels: each sample would sum millions of points, and from 2^53 up the
    // offsets no longer step at all.
    EXPECT_EQ(get_scanline(out, 4, &t, &a, &b, 1000.5), -1);
    EXPECT_EQ(get_scanline(out, 4, &t, &a, &b, 1e9), -1);
    EXPECT_EQ(get_scanline_part(out, 0, 1, 4, &t, &a, &b, 0x1p60), -1);
    EXPECT_EQ(out[0], -7);
    EXPECT_EQ(get_scanline(out, 1, &t, &a, &b, 1000), 0);
    struct dpoint bad{no_value, 0};
    EXPECT_EQ(get_scanline(out, 2, &t, &bad, &b, 0), 0);
    EXPECT_TRUE(std::isnan(out[0]));
}

TEST(Scanline, ThreadsDoNotShareSamples)
{
    // Two threads sample different images at the same coordinates at the same time; each must
    // read its own image on every call.
    TestImage a(64, 64, [](int x, int y) { return 100 + x * 7 + y; });
    TestImage b(64, 64, [](int x, int y) { return 60000 - x * 7 - y; });
    const auto worker = [](const TestImage *t, int *bad) {
        std::vector<double> out(200);
        struct dpoint from{0.25, 3.5}, to{63.0, 60.0};
        const double first = t->at(0, 3) * 0.375 + t->at(1, 3) * 0.125 + t->at(0, 4) * 0.375 + t->at(1, 4) * 0.125;
        for (int round = 0; round < 2000; ++round) {
            get_scanline(out.data(), 200, &t->im, &from, &to, 0.5);
            if (std::fabs(out[0] * 65535 - first) > 1e-6)
                ++*bad;
        }
    };
    int bad_a = 0, bad_b = 0;
    std::thread ta(worker, std::addressof(a), &bad_a), tb(worker, std::addressof(b), &bad_b);
    ta.join();
    tb.join();
    EXPECT_EQ(bad_a, 0);
    EXPECT_EQ(bad_b, 0);
}

TEST(Getscans, ScanCountFollowsSpacing)
{
    // Square of side 30: D = 30. count 10, margin 0.1, spacing 5: 10 * 5 > 30 - 0.2, so 30 / 5 = 6.
    TestImage t(40, 40, [](int x, int) { return 65535; });
    iquad q{{{0, 0}, {30, 0}, {30, 30}, {0, 30}}};
    std::vector<std::vector<double>> bufs(10, std::vector<double>(8));
    std::vector<scan_samples> scans(10);
    for (int k = 0; k < 10; ++k)
        scans[k].values = bufs[k].data();
    std::vector<dline> lines(10);
    ASSERT_EQ(getscans(scans.data(), 10, 8, lines.data(), &q, &t, 0, 0.1, 5), 6);
    // Scans run from side P2P3 to side P1P0, spread over the side between the margins.
    for (int k = 0; k < 6; ++k) {
        const double off = 30 * (0.1 + k * 0.8 / 5);
        EXPECT_NEAR(lines[k].a.x, 30 - off, 1e-9);
        EXPECT_NEAR(lines[k].a.y, 30, 1e-9);
        EXPECT_NEAR(lines[k].b.x, 30 - off, 1e-9);
        EXPECT_NEAR(lines[k].b.y, 0, 1e-9);
        EXPECT_EQ(scans[k].count, 8);
    }

    // Scan count never grows beyond the caller's count (a short side with a fine spacing would
    // ask for 15 scans here).
    iquad thin{{{0, 0}, {2, 0}, {2, 20}, {1, 20}}};
    const int made = getscans(scans.data(), 10, 8, lines.data(), &thin, &t, 0, 0.4, 0.1);
    EXPECT_GE(made, 1);
    EXPECT_LE(made, 10);
    EXPECT_EQ(getscans(scans.data(), 0, 8, lines.data(), &q, &t, 0, 0.1, 5), 0);
}

TEST(Getscans, SingleScanThroughTheMiddleReadsZeroOutside)
{
    TestImage t(20, 20, [](int, int) { return 65535; });
    iquad q{{{10, 2}, {10, 18}, {4, 18}, {4, 2}}};
    std::vector<double> buf(46);
    scan_samples s{buf.data(), 0};
    dline line{};
    // Middle of P2P3 = (4, 10) to middle of P1P0 = (10, 10), extended by 20 both ways along P2 -> P1.
    ASSERT_EQ(getscans(&s, 1, 46, &line, &q, &t, 20, 0, 0), 1);
    EXPECT_DOUBLE_EQ(line.a.x, -16);
    EXPECT_DOUBLE_EQ(line.a.y, 10);
    EXPECT_DOUBLE_EQ(line.b.x, 30);
    EXPECT_DOUBLE_EQ(line.b.y, 10);
    EXPECT_EQ(s.count, 46);
    // One sample per pixel from x = -16: white inside, 0 beyond the image (not the clamped edge).
    for (int j = 0; j < 46; ++j) {
        const int x = -16 + j;
        const double want = x >= 0 && x <= 19 ? 1.0 : 0.0;
        EXPECT_DOUBLE_EQ(buf[j], want) << x;
    }
}

TEST(ResampleIquad, AxisAlignedQuadIsReadFromP2)
{
    TestImage src(10, 10, [](int x, int y) { return 1000 * x + 37 * y; });
    iquad q{{{0, 0}, {0, 9}, {9, 9}, {9, 0}}};
    TestImage out;
    ASSERT_EQ(resample_iquad(&out, &src, &q, 0), 0);
    ASSERT_EQ(out.im.width, 9);
    ASSERT_EQ(out.im.height, 9);
    // Row i runs from (9, 9 - i) towards (0, 9 - i).
    for (int i = 0; i < 9; ++i)
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(out.at(k, i), src.at(9 - k, 9 - i)) << k << "," << i;
}

TEST(ResampleIquad, ReusedDestinationAndBorderModes)
{
    TestImage src(6, 6, [](int, int) { return 40000; });
    // Destination already holds an image of another size: its buffer must be released (leak check).
    TestImage out(3, 17, [](int, int) { return 1; });
    iquad q{{{-2, -2}, {-2, 5}, {5, 5}, {5, -2}}};
    ASSERT_EQ(resample_iquad(&out, &src, &q, 1), 0);
    ASSERT_EQ(out.im.width, 7);
    ASSERT_EQ(out.im.height, 7);
    // Mode 1 reads white outside: row 6 lies on y = -1, row 0 on y = 5, inside.
    EXPECT_EQ(out.at(3, 0), 40000);
    EXPECT_EQ(out.at(3, 6), 65535);
    EXPECT_EQ(out.at(6, 3), 65535); // x = -1
    EXPECT_EQ(out.at(5, 3), 40000); // x = 0
    // Mode 6: samples reading outside have no value and are stored as 0.
    ASSERT_EQ(resample_iquad(&out, &src, &q, 6), 0);
    EXPECT_EQ(out.at(3, 6), 0);
    EXPECT_EQ(out.at(3, 1), 40000);
    // Mode 7: only samples with all neighbours inside are kept, packed left; the rest of the row is 0.
    ASSERT_EQ(resample_iquad(&out, &src, &q, 7), 0);
    for (int i = 0; i < 7; ++i) {
        const double y = 5 - i;
        const int expect_kept = (y >= 1 && y < 5) ? 4 : 0; // x = 5 .. -1 with 1 <= x < 5: 4, 3, 2, 1
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(out.at(k, i), k < expect_kept ? 40000 : 0) << k << "," << i;
    }
}
