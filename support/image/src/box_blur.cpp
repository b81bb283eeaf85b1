// Mean filter over a square by running sums in two passes, each truncated to whole grey levels.
#include <hbx/blur.h>

#include <hbx/c_boundary.h>
#include "bordered.h"

#include <algorithm>
#include <vector>

namespace hbx::img {
namespace {

void mean_filter(::img *dst, const ::img &src, int size)
{
    if (is_empty(src)) {
        img_alloc(dst, 0, 0);
        return;
    }
    const int w = src.width, h = src.height;
    const int r = std::min(std::max(1, size / 2), std::max(w, h));
    const uint64_t n = uint64_t(2 * r + 1);
    const OwnedImg padded = bordered(src, r);
    const int ph = padded.height();

    // Horizontal: every padded row, the w inner columns.
    std::vector<uint16_t> horiz(size_t(ph) * size_t(w));
    for (int y = 0; y < ph; ++y) {
        const uint16_t *p = padded.row(y);
        uint16_t *out = &horiz[size_t(y) * size_t(w)];
        uint64_t sum = 0;
        for (int i = 0; i < int(n); ++i)
            sum += p[i];
        for (int x = 0; x < w; ++x) {
            out[x] = uint16_t(sum / n);
            if (x + 1 < w)
                sum += p[x + int(n)] - uint64_t(p[x]);
        }
    }

    // Vertical: the h inner rows, with a running sum per column.
    OwnedImg out(w, h);
    std::vector<uint64_t> col(size_t(w), 0);
    for (int j = 0; j < int(n); ++j)
        for (int x = 0; x < w; ++x)
            col[size_t(x)] += horiz[size_t(j) * size_t(w) + size_t(x)];
    for (int y = 0; y < h; ++y) {
        uint16_t *o = out.row(y);
        for (int x = 0; x < w; ++x)
            o[x] = uint16_t(col[size_t(x)] / n);
        if (y + 1 < h) {
            const uint16_t *add = &horiz[size_t(y + int(n)) * size_t(w)];
            const uint16_t *sub = &horiz[size_t(y) * size_t(w)];
            for (int x = 0; x < w; ++x)
                col[size_t(x)] += uint64_t(add[x]) - sub[x];
        }
    }
    out.copy_into(dst);
}

} // namespace
} // namespace hbx::img

extern "C" int box_blur(img *dst, const img *src, int size)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    hbx::guarded(0, [&] {
        hbx::img::mean_filter(dst, *src, size);
        return 0;
    });
    return 0;
}
