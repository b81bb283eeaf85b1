// Summed-area tables of an image and of its squares, for window means and variances whose cost does
// not grow with the window.
#pragma once

#include <hbx/img.h>

#include <cstdint>
#include <vector>

namespace hbx::img {

class IntegralImage {
public:
    // S(x, y) = sum of p and Q(x, y) = sum of p^2 over x' <= x, y' <= y (inclusive).
    explicit IntegralImage(const ::img &p, bool with_squares);

    // Sums over the e x e square whose outside top-left corner is (x, y): pixels x+1 .. x+e,
    // y+1 .. y+e.
    uint64_t sum(int x, int y, int e) const { return box(sum_, x, y, e); }
    uint64_t sum_of_squares(int x, int y, int e) const { return box(sq_, x, y, e); }

private:
    uint64_t box(const std::vector<uint64_t> &t, int x, int y, int e) const
    {
        const size_t w = size_t(width_);
        const size_t a = size_t(y) * w, b = size_t(y + e) * w;
        return t[b + size_t(x + e)] - t[a + size_t(x + e)] - t[b + size_t(x)] + t[a + size_t(x)];
    }

    int width_;
    std::vector<uint64_t> sum_, sq_;
};

} // namespace hbx::img
