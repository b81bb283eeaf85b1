#include "integral_image.h"

namespace hbx::img {

IntegralImage::IntegralImage(const ::img &p, bool with_squares)
    : width_(p.width), sum_(size_t(p.width) * size_t(p.height)),
      sq_(with_squares ? sum_.size() : 0)
{
    const size_t w = size_t(p.width);
    for (size_t y = 0; y < size_t(p.height); ++y) {
        const uint16_t *row = p.data + y * w;
        uint64_t run = 0, run_sq = 0;
        uint64_t *s = &sum_[y * w];
        const uint64_t *above = y ? &sum_[(y - 1) * w] : nullptr;
        for (size_t x = 0; x < w; ++x) {
            run += row[x];
            s[x] = run + (above ? above[x] : 0);
        }
        if (!with_squares)
            continue;
        uint64_t *q = &sq_[y * w];
        const uint64_t *q_above = y ? &sq_[(y - 1) * w] : nullptr;
        for (size_t x = 0; x < w; ++x) {
            run_sq += uint64_t(row[x]) * row[x];
            q[x] = run_sq + (q_above ? q_above[x] : 0);
        }
    }
}

} // namespace hbx::img
