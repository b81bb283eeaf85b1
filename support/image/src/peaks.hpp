// Window peaks over a view of 16-bit pixels, shared by the exported finder and the dominant period.
#pragma once

#include <hbx/img.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hbx::img {

struct PixelView {
    const std::uint16_t *data;
    std::size_t stride; // pixels per row
    int width, height;
    std::uint16_t at(int x, int y) const { return data[std::size_t(x) + std::size_t(y) * stride]; }
};

// Pixels no neighbour within max(1, window / 2) exceeds, highest first (ties in row-major order).
std::vector<ipoint> window_peaks(const PixelView &v, int window);

} // namespace hbx::img
