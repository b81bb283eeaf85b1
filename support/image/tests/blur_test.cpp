#include "image_fixture.hpp"

#include <hbx/blur.h>
#include <hbx/shrink.h>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {

cv::Mat as_mat(const TestImage &t)
{
    return cv::Mat(t.im.height, t.im.width, CV_16U, t.im.data);
}

TestImage noise_image(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    TestImage im(w, h);
    for (int i = 0; i < w * h; ++i)
        im.im.data[i] = uint16_t(rng());
    return im;
}

// Mirrored index without repeating the edge pixel.
int mirror(int i, int n)
{
    while (i < 0 || i >= n)
        i = i < 0 ? -i : 2 * n - 2 - i;
    return i;
}

// The Gaussian against OpenCV's on the same 16-bit noise, border included (both mirror the border
// without repeating the edge pixel). Our two passes round once each, so levels may differ by one.
TEST(GaussBlur, MatchesAReferenceImplementation)
{
    for (double sigma : {0.4, 1.0, 1.7, 3.2}) {
        SCOPED_TRACE(sigma);
        const TestImage src = noise_image(67, 41, 5);
        TestImage dst;
        gauss_blur(&src.im, &dst.im, nullptr, sigma);
        const int r = std::max(1, int(std::ceil(3 * sigma)));
        cv::Mat ref;
        cv::GaussianBlur(as_mat(src), ref, cv::Size(2 * r + 1, 2 * r + 1), sigma, sigma, cv::BORDER_REFLECT_101);
        cv::Mat diff;
        cv::absdiff(as_mat(dst), ref, diff);
        double worst = 0;
        cv::minMaxLoc(diff, nullptr, &worst);
        EXPECT_LE(worst, 1.0);
    }
}

// The footprint of a single bright pixel is the kernel: radius ceil(3 sigma), at least 1.
TEST(GaussBlur, ImpulseFootprint)
{
    struct Case {
        double sigma;
        int radius;
    };
    for (const Case c : {Case{0.3, 1}, Case{0.5, 2}, Case{1.5, 5}}) {
        SCOPED_TRACE(c.sigma);
        TestImage im(31, 31);
        im.at(15, 15) = 65535;
        gauss_blur(&im.im, &im.im, nullptr, c.sigma);
        EXPECT_GT(im.at(15 + c.radius, 15), 0);
        EXPECT_GT(im.at(15, 15 - c.radius), 0);
        EXPECT_EQ(im.at(15 + c.radius + 1, 15), 0);
        EXPECT_EQ(im.at(15, 15 - c.radius - 1), 0);
        uint64_t total = 0;
        for (int i = 0; i < 31 * 31; ++i)
            total += im.im.data[i];
        EXPECT_NEAR(double(total), 65535.0, (2 * c.radius + 1) * (2 * c.radius + 1)); // kernel sums to 1
    }
}

TEST(GaussBlur, BoundsOfAQuad)
{
    const TestImage src = noise_image(40, 30, 9);
    struct Case {
        const char *name;
        iquad quad;
        int x0, y0, x1, y1;          // blurred region, inclusive
        bool outside_from_source; // else dst keeps its own pixels outside
    };
    const Case cases[] = {
        {"well inside", {{{12, 10}, {20, 9}, {21, 17}, {13, 18}}}, 12, 9, 21, 18, false},
        {"touching the border", {{{0, 5}, {10, 5}, {10, 12}, {0, 12}}}, 0, 5, 10, 12, true},
        {"beyond the image", {{{-5, 25}, {50, 25}, {50, 40}, {-5, 40}}}, 0, 25, 39, 29, true},
    };
    TestImage whole;
    gauss_blur(&src.im, &whole.im, nullptr, 1.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestImage dst(40, 30, 7);
        gauss_blur(&src.im, &dst.im, &c.quad, 1.0);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool in = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
                const uint16_t want = in ? whole.at(x, y) : c.outside_from_source ? src.at(x, y) : 7;
                ASSERT_EQ(dst.at(x, y), want) << x << "," << y;
            }
    }
}

TEST(GaussBlur, DestinationCases)
{
    const TestImage src = noise_image(20, 20, 4);
    TestImage ref;
    gauss_blur(&src.im, &ref.im, nullptr, 1.2);

    TestImage self = noise_image(20, 20, 4); // in place
    gauss_blur(&self.im, &self.im, nullptr, 1.2);
    EXPECT_TRUE(std::equal(ref.im.data, ref.im.data + 400, self.im.data));

    // A destination of another size takes the source's size; unblurred pixels come from the source.
    TestImage small(3, 3, 9);
    const irect bounds{5, 5, 10, 10};
    gauss_blur_bounds(&src.im, &small.im, &bounds, 1.2);
    ASSERT_EQ(small.im.width, 20);
    EXPECT_EQ(small.at(0, 0), src.at(0, 0));
    EXPECT_EQ(small.at(7, 7), ref.at(7, 7));

    // No kernel: the bounds receive the source as it is.
    TestImage flat(20, 20, 9);
    gauss_blur(&src.im, &flat.im, nullptr, 0.0);
    EXPECT_TRUE(std::equal(src.im.data, src.im.data + 400, flat.im.data));

    // A single row repeats its edge pixels: a flat row stays flat.
    TestImage row(9, 1, 1234);
    gauss_blur(&row.im, &row.im, nullptr, 2.0);
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(row.at(x, 0), 1234);
}

TEST(CircleBlur, DiscKernels)
{
    struct Case {
        double radius;
        std::vector<std::vector<uint16_t>> centre; // 5 x 5 around a 4500 impulse
    };
    const Case cases[] = {
        {1.0, {{0, 0, 0, 0, 0}, {0, 0, 900, 0, 0}, {0, 900, 900, 900, 0}, {0, 0, 900, 0, 0}, {0, 0, 0, 0, 0}}},
        {1.5, {{0, 0, 0, 0, 0}, {0, 500, 500, 500, 0}, {0, 500, 500, 500, 0}, {0, 500, 500, 500, 0}, {0, 0, 0, 0, 0}}},
        {0.0, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 4500, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {-2.0, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 4500, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.radius);
        TestImage src(11, 11), dst;
        src.at(5, 5) = 4500;
        circle_blur(&dst.im, &src.im, nullptr, c.radius);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(dst.at(3 + x, 3 + y), c.centre[size_t(y)][size_t(x)]) << x << "," << y;
    }
}

// Against a direct sum over the disc with the mirrored border, near the border and inside.
TEST(CircleBlur, MatchesDirectSumAtTheBorder)
{
    const TestImage src = noise_image(30, 12, 21);
    const double radius = 2.6;
    const iquad quad{{{0, 0}, {29, 0}, {29, 11}, {0, 11}}};
    TestImage dst;
    circle_blur(&dst.im, &src.im, &quad, radius);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 30; ++x) {
            double sum = 0;
            int cells = 0;
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    if (std::hypot(dx, dy) <= radius) {
                        sum += src.at(mirror(x + dx, 30), mirror(y + dy, 12));
                        ++cells;
                    }
            ASSERT_EQ(dst.at(x, y), std::lround(sum / cells)) << x << "," << y;
        }
}

TEST(BoxBlur, WindowFromSize)
{
    struct Case {
        int size, half;
    };
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 2}, Case{5, 2}, Case{-3, 1}}) {
        SCOPED_TRACE(c.size);
        const int n = 2 * c.half + 1;
        TestImage src(15, 15), dst;
        src.at(7, 7) = 9000;
        EXPECT_EQ(box_blur(&dst.im, &src.im, c.size), 0);
        // Each pass divides by the window side and truncates.
        const uint16_t level = uint16_t(9000 / n / n);
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 15; ++x) {
                const bool in = std::abs(x - 7) <= c.half && std::abs(y - 7) <= c.half;
                ASSERT_EQ(dst.at(x, y), in ? level : 0) << x << "," << y;
            }
    }
}

TEST(BoxBlur, TruncatesEachPassAndMirrorsTheBorder)
{
    // Rows 0..2 of a ramp along x: at column 0 the window reads columns 1, 0, 1.
    TestImage src(6, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            src.at(x, y) = uint16_t(100 * x + 1);
    TestImage dst;
    box_blur(&dst.im, &src.im, 3);
    EXPECT_EQ(dst.at(0, 1), (101 + 1 + 101) / 3);
    EXPECT_EQ(dst.at(5, 1), (401 + 501 + 401) / 3);

    // One lit pixel of 8: the horizontal pass leaves 8 / 3 = 2, the vertical 2 / 3 = 0, where a
    // single rounding of 8 / 9 would give 1.
    TestImage dot(5, 5);
    dot.at(2, 2) = 8;
    box_blur(&dot.im, &dot.im, 3);
    EXPECT_EQ(dot.at(2, 2), 0);
}

TEST(Shrink, BlockMeans)
{
    TestImage src(5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            src.at(x, y) = uint16_t(10 * x + 1000 * y);
    TestImage dst;
    img_shrink(&dst.im, &src.im, 2);
    ASSERT_EQ(dst.im.width, 2);
    ASSERT_EQ(dst.im.height, 2);
    EXPECT_EQ(dst.at(0, 0), (0 + 10 + 1000 + 1010) / 4);
    EXPECT_EQ(dst.at(1, 1), (2020 + 2030 + 3020 + 3030) / 4);

    img_shrink(&dst.im, &src.im, 1);
    EXPECT_TRUE(std::equal(src.im.data, src.im.data + 25, dst.im.data));

    img_shrink(&src.im, &src.im, 5); // in place
    ASSERT_EQ(src.im.width, 1);
    EXPECT_EQ(src.at(0, 0), (20 * 25 + 2000 * 25) / 25);
}

} // namespace
