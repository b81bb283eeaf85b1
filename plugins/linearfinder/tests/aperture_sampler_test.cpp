// Scan lines through a Gaussian aperture from the filtered image give get_scanline's samples, for
// apertures of whole and fractional pixels, lines across the image at any angle and lines along
// its borders (where the aperture reaches past the image), one sampler serving every line.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <zint.h>

#include <hbx/sampling.h>
#include <hbx/symbol_render.h>

#include "finder.h"

namespace lf = hbx::linear_finder;
namespace ht = hbx::test;

namespace {

// A pharmacode turned by `angle` degrees, blurred and noisy.
ht::Rendered shot(const char *value, double ppm, double angle, double quiet_zone)
{
    ht::Placement p;
    p.ppm = ppm, p.angle_deg = angle, p.quiet_zone = quiet_zone;
    ht::Scene scene;
    scene.blur_sigma = 0.8, scene.noise_sigma = 900, scene.supersample = 2;
    return ht::render_single(ht::make_symbol(BARCODE_PHARMA, value), p, scene, 10);
}

} // namespace

TEST(ApertureSampler, SamplesAsGetScanline)
{
    const ht::Rendered r = shot("98765", 5, 17, 6);
    const img &im = *r.image.get();
    const double w = im.width, h = im.height;
    struct Line {
        const char *what;
        lf::Point a, b;
        bool crosses_code;
    };
    const Line lines[] = {
        {"across", {0, h / 2}, {w, h / 2}, true},
        {"turned", {0, 3}, {w, h - 2.5}, true},
        {"steep, backwards", {w * 0.7, h}, {w * 0.2, 0}, true},
        {"along the top border", {0, 0}, {w, 0}, false},
        {"along the right border", {w, 0}, {w, h}, false},
    };
    for (const double aperture : {1.5, 3.0, 4.95, 7.5}) {
        lf::ApertureSampler sampler(im, aperture);
        for (const Line &l : lines) {
            SCOPED_TRACE(testing::Message() << l.what << ", aperture " << aperture);
            const int n = int(std::hypot(l.b.x - l.a.x, l.b.y - l.a.y));
            std::vector<double> want(static_cast<size_t>(n)), got(static_cast<size_t>(n), -1.0);
            ASSERT_EQ(get_scanline(want.data(), n, &im, &l.a, &l.b, aperture), 0);
            ASSERT_TRUE(sampler.sample(got.data(), n, l.a, l.b));
            double worst = 0;
            for (int i = 0; i < n; ++i)
                worst = std::max(worst, std::fabs(got[size_t(i)] - want[size_t(i)]));
            EXPECT_LT(worst, 1e-12);
            if (l.crosses_code) {
                const auto [lo, hi] = std::minmax_element(want.begin(), want.end());
                EXPECT_GT(*hi - *lo, 0.1 * *hi); // bars and spaces, not a flat profile
            }
        }
    }
}

// Large apertures (a Laetus aperture of a few millimetres at small pixels; 333 pixels is its largest,
// 1 cm at 15 um pixels): the sampler leaves out the weights beyond 6.5 spreads of the Gaussian,
// which get_scanline sums over the whole radius, and its samples stay within 1e-9 of get_scanline's.
TEST(ApertureSampler, LargeAperturesAsGetScanline)
{
    const ht::Rendered r = shot("123", 12, 3, 4);
    const img &im = *r.image.get();
    // 40 samples across the middle of the code.
    const lf::Point a{im.width / 2.0 - 20, im.height / 2.0}, b{im.width / 2.0 + 20, im.height / 2.0 + 1};
    const int n = 40;
    for (const double aperture : {40.0, 120.0, 333.0}) {
        SCOPED_TRACE(aperture);
        lf::ApertureSampler sampler(im, aperture);
        std::vector<double> want(static_cast<size_t>(n)), got(static_cast<size_t>(n), -1.0);
        ASSERT_EQ(get_scanline(want.data(), n, &im, &a, &b, aperture), 0);
        ASSERT_TRUE(sampler.sample(got.data(), n, a, b));
        const double top = *std::max_element(want.begin(), want.end());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(got[size_t(i)], want[size_t(i)], 1e-9 * top) << i;
    }
}
