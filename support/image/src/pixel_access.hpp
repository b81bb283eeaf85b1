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

} // namespace hbx::img
