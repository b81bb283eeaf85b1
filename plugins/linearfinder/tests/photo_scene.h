// Photograph-like fixtures: a rendered scene seen through a camera at an angle (projective warp),
// lit unevenly, with a glossy highlight, optical blur and sensor noise.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <hbx/symbol_render.h>

namespace lftest {

struct Photo {
    double tilt_x = 0.0002;    // projective terms: source = (dest scaled and sheared) / w,
    double tilt_y = -0.00025;  // w = 1 + tilt_x x + tilt_y y (dest pixels from the image centre)
    double shear = 0.06;
    double light_far = 0.5;    // light at the right edge relative to the left
    double gloss = 0.65;       // highlight strength at its centre (0..1 of the way to white)
    double gloss_x = 0.3, gloss_y = 0.45, gloss_radius = 70; // highlight centre (fractions) and radius (pixels)
    double blur_sigma = 1.0;
    double noise_sigma = 700;
    uint32_t seed = 7;
};

inline hbx::test::Image photograph(const hbx::test::Image &src, const Photo &ph)
{
    const int w = src.width(), h = src.height();
    std::vector<double> v(size_t(w) * size_t(h));
    const double cx = w / 2.0, cy = h / 2.0;
    auto pixel = [&](int x, int y) {
        return double(src.at(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)));
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x - cx, dy = y - cy;
            const double q = 1 + ph.tilt_x * dx + ph.tilt_y * dy;
            const double sx = cx + (dx + ph.shear * dy) / q, sy = cy + dy / q;
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            double g = (pixel(x0, y0) * (1 - fx) + pixel(x0 + 1, y0) * fx) * (1 - fy) +
                       (pixel(x0, y0 + 1) * (1 - fx) + pixel(x0 + 1, y0 + 1) * fx) * fy;
            g *= 1 - (1 - ph.light_far) * x / double(w - 1);
            const double gx = x - ph.gloss_x * w, gy = y - ph.gloss_y * h;
            const double glow = ph.gloss * std::exp(-(gx * gx + gy * gy) / (2 * ph.gloss_radius * ph.gloss_radius));
            v[size_t(y) * size_t(w) + size_t(x)] = g + (65535 - g) * glow;
        }
    // Separable Gaussian blur.
    const int r = int(std::ceil(3 * ph.blur_sigma));
    std::vector<double> k(size_t(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += k[size_t(i + r)] = std::exp(-i * i / (2 * ph.blur_sigma * ph.blur_sigma));
    for (double &x : k)
        x /= sum;
    std::vector<double> tmp(v.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double a = 0;
            for (int i = -r; i <= r; ++i)
                a += k[size_t(i + r)] * v[size_t(y) * size_t(w) + size_t(std::clamp(x + i, 0, w - 1))];
            tmp[size_t(y) * size_t(w) + size_t(x)] = a;
        }
    std::mt19937 rng(ph.seed);
    std::normal_distribution<double> noise(0, ph.noise_sigma);
    hbx::test::Image out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double a = 0;
            for (int i = -r; i <= r; ++i)
                a += k[size_t(i + r)] * tmp[size_t(std::clamp(y + i, 0, h - 1)) * size_t(w) + size_t(x)];
            out.at(x, y) = uint16_t(std::clamp(a + noise(rng), 0.0, 65535.0));
        }
    return out;
}

} // namespace lftest
