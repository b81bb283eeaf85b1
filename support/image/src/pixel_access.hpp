// Clamped pixel reads shared by the interpolators and samplers.
#pragma once

#include <hbx/img.h>

#include <algorithm>
#include <cstdint>

namespace hbx::img {

inline bool is_empty(const ::img &im)
{
    return im.data == nullptr || im.width <= 0 || im.height <= 0;
}

// Pixel at (x, y) with each coordinate clamped into the image (which must not be empty).
inline std::uint16_t clamped_pixel(const ::img &im, std::int64_t x, std::int64_t y)
{
    x = std::clamp<std::int64_t>(x, 0, im.width - 1);
    y = std::clamp<std::int64_t>(y, 0, im.height - 1);
    return im.data[x + y * std::int64_t(im.width)];
}

// A coordinate limited to lo..hi so that it converts to an integer safely; points beyond an image
// edge by more than the reach of a kernel read the same clamped pixels either way.
inline double limit(double v, double lo, double hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// lround for values well inside the long range, without a library call: halves away from zero.
inline long round_half_away(double v)
{
    const auto t = static_cast<long>(v); // truncation; v - t is exact here
    const double f = v - double(t);
    // Comparisons as integers rather than branches: the fraction is random from pixel to pixel.
    return t + long(f >= 0.5) - long(f <= -0.5);
}

// Bilinear value of the image at (x, y) with neighbours clamped into it, rounded; the image must
// not be empty and the coordinates not NaN. Truncation toward zero: just left of or above the
// image the fraction is negative and the value extrapolates from the first two columns or rows.
inline int bilinear_at(const ::img &im, double x, double y)
{
    x = limit(x, -2.0, double(im.width) + 1.0);
    y = limit(y, -2.0, double(im.height) + 1.0);
    const auto c = std::int64_t(x);
    const auto r = std::int64_t(y);
    const double fx = x - double(c);
    const double fy = y - double(r);
    double p00, p10, p01, p11;
    if (c >= 0 && r >= 0 && c + 1 < im.width && r + 1 < im.height) {
        const std::uint16_t *q = im.data + c + r * std::int64_t(im.width);
        p00 = q[0];
        p10 = q[1];
        p01 = q[im.width];
        p11 = q[im.width + 1];
    } else {
        p00 = clamped_pixel(im, c, r);
        p10 = clamped_pixel(im, c + 1, r);
        p01 = clamped_pixel(im, c, r + 1);
        p11 = clamped_pixel(im, c + 1, r + 1);
    }
    const double v = p10 * fx * (1 - fy) + p00 * (1 - fx) * (1 - fy) + p01 * (1 - fx) * fy + fy * (fx * p11);
    return int(round_half_away(v));
}

} // namespace hbx::img
