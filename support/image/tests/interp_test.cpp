#include <hbx/interp.h>

#include "image_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Interp = int (*)(const img *, const struct dpoint *);

struct Named {
    const char *name;
    Interp fn;
};
const Named all_interpolators[] = {
    {"bilinear", bilinear_interp}, {"bicubic", bicubic_interp}, {"lanczos2", lanczos2_interp}};

int at(Interp fn, const TestImage &t, double x, double y)
{
    struct dpoint p{x, y};
    return fn(&t, &p);
}

} // namespace

TEST(Bilinear, PointsBetweenAndBeyondPixels)
{
    // 4 x 3 image with distinct values so that a wrong neighbour shows.
    TestImage t(4, 3, [](int x, int y) { return 1000 * x + 10000 * y + 7; });
    struct Case {
        double x, y;
        int want;
    } cases[] = {
        {0, 0, 7},           {3, 2, 23007},     {2, 1, 12007},       // integer points: the pixel exactly
        {0.5, 0, 507},       {1, 0.5, 6007},    {1.5, 1.5, 16507},   // between pixels: the mean
        {3.5, 1, 13007},     {3, 2.5, 23007},   // right and bottom neighbours clamped
        {-0.5, 0, -493},     {0, -0.25, -2493}, // just left/above: extrapolated from columns 0 and 1
        {-3, -3, 7},         {50, 50, 23007},   // far outside: the corner pixel
    };
    for (const auto &c : cases)
        EXPECT_EQ(at(bilinear_interp, t, c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(Interpolators, ConstantImageGivesTheConstant)
{
    TestImage t(7, 6, [](int, int) { return 43210; });
    const double points[][2] = {{0, 0}, {3.3, 2.7}, {6, 5}, {5.9, 0.1}, {-0.7, 2}, {8.2, -3}, {1e12, -1e12}};
    for (const auto &f : all_interpolators)
        for (const auto &p : points)
            EXPECT_EQ(at(f.fn, t, p[0], p[1]), 43210) << f.name << " at " << p[0] << "," << p[1];
}

TEST(Interpolators, LinearRampAtPixelsAndMidpoints)
{
    // On a ramp, integer points give the pixel, and half-way points the mean of the two middle taps,
    // for any symmetric kernel.
    TestImage t(12, 12, [](int x, int y) { return 2000 * x + 300 * y + 11; });
    for (const auto &f : all_interpolators) {
        for (int x = 1; x < 10; ++x) {
            EXPECT_EQ(at(f.fn, t, x, 5), 2000 * x + 1511) << f.name;
            EXPECT_EQ(at(f.fn, t, x + 0.5, 5), 2000 * x + 1000 + 1511) << f.name;
            EXPECT_EQ(at(f.fn, t, 5, x + 0.5), 10000 + 300 * x + 150 + 11) << f.name;
        }
    }
}

TEST(Interpolators, RampIsReadMonotonically)
{
    // A kernel laid on the wrong columns makes the reading jump back somewhere along the ramp.
    // (The +0.5 cubic pulls readings towards the nearest pixel and is not monotonic on a ramp.)
    TestImage t(16, 4, [](int x, int) { return 4000 * x; });
    for (const auto &f : {all_interpolators[0], all_interpolators[2]}) {
        int previous = -1;
        for (double x = 1.0; x <= 13.0; x += 0.05) {
            const int v = at(f.fn, t, x, 1.5);
            EXPECT_GE(v, previous) << f.name << " at " << x;
            EXPECT_NEAR(v, 4000 * x, 4000 * 0.1) << f.name << " at " << x;
            previous = v;
        }
    }
}

TEST(Interpolators, StepEdgeStaysInPixelRange)
{
    // Lanczos lobes overshoot at a full-range step; the result is clamped, not wrapped.
    TestImage t(10, 3, [](int x, int) { return x < 5 ? 0 : 65535; });
    int highest = 0, lowest = 65535;
    for (double x = 2.0; x <= 8.0; x += 0.1) {
        const int v = at(lanczos2_interp, t, x, 1);
        highest = std::max(highest, v);
        lowest = std::min(lowest, v);
    }
    EXPECT_EQ(highest, 65535);
    EXPECT_EQ(lowest, 0);
}

TEST(Interpolators, NoValueAndEmptyImageReadZero)
{
    TestImage t(3, 3, [](int, int) { return 999; });
    TestImage empty;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto &f : all_interpolators) {
        EXPECT_EQ(at(f.fn, t, nan, 1), 0) << f.name;
        EXPECT_EQ(at(f.fn, t, 1, nan), 0) << f.name;
        EXPECT_EQ(at(f.fn, empty, 0, 0), 0) << f.name;
        EXPECT_EQ(at(f.fn, t, std::numeric_limits<double>::infinity(), 1), 999) << f.name;
    }
}

TEST(ResampleArea, SamplesAtAccumulatedSteps)
{
    TestImage src(64, 64, [](int x, int y) { return 100 * x + 1000 * y; });
    TestImage dst;
    irect area{0, 0, 8, 8};
    resample_area(&dst, &src, &area, 4, 4, bilinear_interp);
    ASSERT_EQ(dst.im.width, 4);
    ASSERT_EQ(dst.im.height, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(dst.at(j, i), 200 * j + 2000 * i);

    // A third of a pixel per step: positions 0, 1/3, 2/3 ... accumulate to 10 * (k / 3).
    irect thirds{0, 2, 10, 2};
    resample_area(&dst, &src, &thirds, 30, 1, bilinear_interp);
    for (int k = 0; k < 30; ++k)
        EXPECT_NEAR(dst.at(k, 0), 2000 + 100.0 * k / 3, 0.5 + 1e-9) << k;
}

TEST(ResampleArea, ReductionKeepsTheMeanOfEveryInterpolator)
{
    // Sampling a slowly varying image on a coarser grid keeps its overall level.
    TestImage src(40, 30, [](int x, int y) { return 20000 + 300 * x - 200 * y; });
    irect area{0, 0, 40, 30};
    for (const auto &f : all_interpolators) {
        TestImage dst;
        resample_area(&dst, &src, &area, 10, 10, f.fn);
        long long sum = 0;
        for (int i = 0; i < 100; ++i)
            sum += dst.im.data[i];
        // Mean of the sample grid x = 0, 4 ... 36 and y = 0, 3 ... 27 (right/bottom clamped as nothing reaches them).
        const double want = 20000 + 300 * 18.0 - 200 * 13.5;
        EXPECT_NEAR(double(sum) / 100, want, 1.0) << f.name;
    }
}

TEST(ResampleArea, DegenerateSizesAndValuesOutOfRange)
{
    TestImage src(4, 1, [](int x, int) { return x == 0 ? 65535 : 0; });
    TestImage dst;
    irect area{0, 0, -1, 0};
    // Steps to the left: x = 0 and -0.5, where bilinear extrapolates to 1.5 * 65535.
    resample_area(&dst, &src, &area, 2, 1, bilinear_interp);
    EXPECT_EQ(dst.at(0, 0), 65535);
    EXPECT_EQ(dst.at(1, 0), 65535);

    resample_area(&dst, &src, &area, 0, 5, bilinear_interp);
    EXPECT_EQ(dst.im.data, nullptr);
    resample_area(&dst, &src, &area, -3, -3, bilinear_interp);
    EXPECT_EQ(dst.im.width, 0);
    EXPECT_EQ(dst.im.height, 0);
    EXPECT_EQ(dst.im.data, nullptr);
}

extern "C" int image_headers_c_check(void);

TEST(ImageHeaders, UsableFromC)
{
    EXPECT_EQ(image_headers_c_check(), 1);
}

namespace {
int bilinear_through_call(const void *src, const struct dpoint *p)
{
    return bilinear_interp(static_cast<const img *>(src), p);
}
} // namespace

TEST(ResampleArea, BilinearShortcutMatchesTheCall)
{
    // resample_area samples bilinear without a call per pixel; it must give what the interpolator gives.
    TestImage src(53, 41, [](int x, int y) { return (x * 7919 + y * 104729) % 65536; });
    const irect areas[] = {{0, 0, 52, 40}, {-3, -2, 60, 45}, {40, 30, 2, 1}, {5, 5, 6, 6}};
    for (const auto &area : areas)
        for (int size : {7, 64, 131}) {
            TestImage fast, slow;
            resample_area(&fast, &src, &area, size, size / 2 + 1, bilinear_interp);
            resample_area(&slow.im, &src.im, &area, size, size / 2 + 1, bilinear_through_call);
            ASSERT_EQ(0, std::memcmp(fast.im.data, slow.im.data, size_t(img_data_size(&fast.im))))
                << area.x0 << "," << area.y0 << " size " << size;
        }
}
