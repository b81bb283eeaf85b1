#include <hbx/dpm_stick.h>

#include <hbx/c_boundary.h>
#include "pixel_access.hpp"

#include <cstring>
#include <vector>

namespace {

void stick(img *dst, const img *src, int len)
{
    // Joining reads the untouched source; in place it reads a copy.
    std::vector<uint16_t> copy;
    const uint16_t *s = src->data;
    if (dst == src && src->data) {
        copy.assign(src->data, src->data + img_data_size(src) / 2);
        s = copy.data();
    }
    img_clone(dst, src);
    const int w = src->width, h = src->height;
    if (hbx::img::is_empty(*src) || len <= 1 || 2 * (len / 2) >= w || 2 * (len / 2) >= h)
        return;
    const int half = len / 2;
    const auto at = [&](int x, int y) { return s[std::size_t(x) + std::size_t(y) * std::size_t(w)]; };
    uint16_t *d = dst->data;
    for (int y = half; y < h - half; ++y)
        for (int x = half; x < w - half; ++x) {
            if (at(x, y) == 0)
                continue;
            if (at(x - half, y) == 0 && at(x + half, y) == 0)
                std::memset(d + std::size_t(x - half) + std::size_t(y) * std::size_t(w), 0,
                            std::size_t(2 * half + 1) * 2);
            if (at(x, y - half) == 0 && at(x, y + half) == 0)
                for (int k = y - half; k <= y + half; ++k)
                    d[std::size_t(x) + std::size_t(k) * std::size_t(w)] = 0;
        }
}

} // namespace

extern "C" void img_dpm_stick(img *dst, const img *src, int len)
{
    hbx::guarded(0, [&] {
        stick(dst, src, len);
        return 0;
    });
}
