// Reduction by an integer factor: each output pixel is the truncated mean of its block.
#include <hbx/shrink.h>

#include <hbx/c_boundary.h>
#include "bordered.h"

#include <algorithm>
#include <vector>

namespace hbx::img {
namespace {

void shrink(::img *dst, const ::img &src, int factor)
{
    if (factor < 2 || is_empty(src)) {
        img_clone(dst, &src);
        return;
    }
    const int w = src.width / factor, h = src.height / factor;
    OwnedImg out(w, h);
    std::vector<uint64_t> sums(static_cast<size_t>(w));
    const uint64_t area = uint64_t(factor) * uint64_t(factor);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < factor; ++dy) {
            const uint16_t *p = src.data + size_t(y * factor + dy) * size_t(src.width);
            for (int x = 0; x < w * factor; ++x)
                sums[size_t(x / factor)] += p[x];
        }
        uint16_t *o = out.row(y);
        for (int x = 0; x < w; ++x)
            o[x] = uint16_t(sums[size_t(x)] / area);
    }
    out.copy_into(dst);
}

} // namespace
} // namespace hbx::img

extern "C" void img_shrink(img *dst, const img *src, int factor)
{
    if (dst == nullptr || src == nullptr)
        return;
    hbx::guarded(0, [&] {
        hbx::img::shrink(dst, *src, factor);
        return 0;
    });
}
