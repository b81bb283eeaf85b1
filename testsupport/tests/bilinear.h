// The grey value at a point of an image between its pixel centres, for the tests that read drawn
// modules back.
#pragma once

#include <hbx/symbol_render.h>

#include <algorithm>
#include <cmath>

namespace hbx::test {

inline double bilinear(const Image &im, double x, double y)
{
    // Pixel centres sit at half-integer positions.
    x -= 0.5, y -= 0.5;
    const int x0 = std::clamp(int(std::floor(x)), 0, im.width() - 2);
    const int y0 = std::clamp(int(std::floor(y)), 0, im.height() - 2);
    const double fx = std::clamp(x - x0, 0.0, 1.0), fy = std::clamp(y - y0, 0.0, 1.0);
    return (1 - fx) * (1 - fy) * im.at(x0, y0) + fx * (1 - fy) * im.at(x0 + 1, y0) +
           (1 - fx) * fy * im.at(x0, y0 + 1) + fx * fy * im.at(x0 + 1, y0 + 1);
}

} // namespace hbx::test
