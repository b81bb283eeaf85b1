#include "bordered.h"

#include <algorithm>
#include <cstring>

namespace hbx::img {

OwnedImg bordered(const ::img &src, int n)
{
    OwnedImg out;
    if (std::min(src.width, src.height) >= 2) {
        img_pad(out.get(), &src, n);
        return out;
    }
    const int w = src.width + 2 * n, h = src.height + 2 * n;
    img_alloc(out.get(), w, h);
    for (int y = 0; y < h; ++y) {
        const uint16_t *s = src.data + size_t(std::clamp(y - n, 0, src.height - 1)) * size_t(src.width);
        uint16_t *d = out.row(y);
        for (int x = 0; x < w; ++x)
            d[x] = s[std::clamp(x - n, 0, src.width - 1)];
    }
    return out;
}

void copy_block(::img &dst, const ::img &src, int x0, int y0, int width, int height)
{
    for (int y = 0; y < height; ++y)
        std::memcpy(dst.data + size_t(y) * size_t(dst.width),
                    src.data + size_t(y0 + y) * size_t(src.width) + size_t(x0), size_t(width) * 2);
}

} // namespace hbx::img
