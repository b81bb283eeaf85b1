// Mean over a disc: the circular measuring aperture. The disc is taken row by row as spans of
// pixels, summed from row prefix sums, so the cost grows with the radius rather than its square.
#include <hbx/blur.h>

#include <hbx/c_boundary.h>
#include "bordered.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace hbx::img {
namespace {

void disc_blur(::img *dst, const ::img &src, const iquad *quad, double radius)
{
    if (is_empty(src)) {
        img_alloc(dst, 0, 0);
        return;
    }
    const int w = src.width, h = src.height;
    if (!(radius > 0))
        radius = 0;
    const int r = std::min(int(std::ceil(std::min(radius, 1e9))), std::max(w, h));

    // Half-width of the disc in each row dy: the largest dx with hypot(dx, dy) <= radius, or -1.
    std::vector<int> half(size_t(2 * r + 1), -1);
    uint64_t cells = 0;
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = r; dx >= 0; --dx)
            if (std::hypot(double(dx), double(dy)) <= radius) {
                half[size_t(dy + r)] = dx;
                break;
            }
        if (half[size_t(dy + r)] >= 0)
            cells += uint64_t(2 * half[size_t(dy + r)] + 1);
    }

    int x0 = 0, y0 = 0, x1 = w - 1, y1 = h - 1;
    if (quad) {
        irect box;
        iquad2irect(&box, quad);
        x0 = std::clamp(box.x0, 0, w - 1), x1 = std::clamp(box.x1, 0, w - 1);
        y0 = std::clamp(box.y0, 0, h - 1), y1 = std::clamp(box.y1, 0, h - 1);
    }
    const bool pad = std::min(x0, y0) < r || x1 > w - 1 - r || y1 > h - 1 - r;
    OwnedImg padded;
    if (pad)
        padded = bordered(src, r);
    const ::img &view = pad ? *padded.get() : src;
    const int o = pad ? r : 0;

    const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    std::vector<uint16_t> result;
    if (bw > 0 && bh > 0) {
        // Prefix sums of the view rows the disc reaches, over the columns it reaches.
        const int cols = bw + 2 * r, rows = bh + 2 * r;
        std::vector<uint64_t> prefix(size_t(rows) * size_t(cols + 1));
        for (int j = 0; j < rows; ++j) {
            const uint16_t *p = view.data + size_t(y0 - r + o + j) * size_t(view.width) + size_t(x0 - r + o);
            uint64_t *s = &prefix[size_t(j) * size_t(cols + 1)];
            s[0] = 0;
            for (int i = 0; i < cols; ++i)
                s[i + 1] = s[i] + p[i];
        }
        result.resize(size_t(bw) * size_t(bh));
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x) {
                uint64_t sum = 0;
                for (int dy = -r; dy <= r; ++dy) {
                    const int hw = half[size_t(dy + r)];
                    if (hw < 0)
                        continue;
                    const uint64_t *s = &prefix[size_t(y + r + dy) * size_t(cols + 1)];
                    sum += s[x + r + hw + 1] - s[x + r - hw];
                }
                result[size_t(y) * size_t(bw) + size_t(x)] = uint16_t((2 * sum + cells) / (2 * cells));
            }
    }
    // A destination of another size starts as the source, so that no pixel is left undefined.
    if (dst->width != w || dst->height != h)
        img_clone(dst, &src);
    for (int y = 0; y < bh; ++y)
        std::copy_n(&result[size_t(y) * size_t(bw)], bw, dst->data + size_t(y0 + y) * size_t(w) + size_t(x0));
}

} // namespace
} // namespace hbx::img

extern "C" void circle_blur(img *dst, const img *src, const iquad *quad, double radius)
{
    if (dst == nullptr || src == nullptr)
        return;
    hbx::guarded(0, [&] {
        hbx::img::disc_blur(dst, *src, quad, radius);
        return 0;
    });
}
