// Separable Gaussian blur over a rectangle of the image: a horizontal and a vertical pass of
// 2r + 1 taps, r = ceil(3 sigma), each pass rounded to whole grey levels.
#include <hbx/blur.h>

#include <hbx/c_boundary.h>
#include "bordered.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace hbx::img {
namespace {

// Taps w(0..r) of the normalised kernel (the symmetric kernel sums to 1).
std::vector<double> gaussian_taps(double sigma, int r)
{
    std::vector<double> w(size_t(r) + 1);
    double total = 0;
    for (int i = 0; i <= r; ++i) {
        w[size_t(i)] = std::exp(double(-(i * i)) / (2 * sigma * sigma)) / (sigma * std::sqrt(2 * std::numbers::pi));
        total += i ? 2 * w[size_t(i)] : w[size_t(i)];
    }
    for (double &t : w)
        t /= total;
    return w;
}

uint16_t round_level(double v)
{
    return uint16_t(std::clamp(int(v + 0.5), 0, 65535));
}

void blur(const ::img &src, ::img *dst, irect b, double sigma)
{
    if (is_empty(src)) {
        img_alloc(dst, 0, 0);
        return;
    }
    const int w = src.width, h = src.height;
    // A destination of another size cannot hold the unblurred pixels: it starts as the source.
    if (dst->width != w || dst->height != h)
        img_clone(dst, &src);
    b.x0 = std::clamp(b.x0, 0, w), b.x1 = std::clamp(b.x1, 0, w);
    b.y0 = std::clamp(b.y0, 0, h), b.y1 = std::clamp(b.y1, 0, h);
    if (b.x1 <= b.x0 || b.y1 <= b.y0)
        return;
    const int bw = b.x1 - b.x0, bh = b.y1 - b.y0;
    if (!(sigma > 0)) { // a vanishing kernel is the identity
        if (dst->data != src.data)
            for (int y = b.y0; y < b.y1; ++y)
                std::copy_n(src.data + size_t(y) * size_t(w) + size_t(b.x0), bw,
                            dst->data + size_t(y) * size_t(w) + size_t(b.x0));
        return;
    }
    // Beyond the image size the mirrored border only repeats itself; the radius is capped there.
    const int r = std::clamp(int(std::ceil(std::min(3 * sigma, 1e9))), 1, std::max(w, h));
    const std::vector<double> tap = gaussian_taps(sigma, r);

    const bool pad = std::min(b.x0, b.y0) < r || b.x1 - 1 > w - 1 - r || b.y1 - 1 > h - 1 - r;
    OwnedImg padded;
    if (pad)
        padded = bordered(src, r);
    const ::img &view = pad ? *padded.get() : src;
    const int o = pad ? r : 0; // offset of source coordinates in the view

    // Horizontal pass over the rows the vertical taps reach.
    const int rows = bh + 2 * r;
    std::vector<uint16_t> horiz(size_t(rows) * size_t(bw));
    std::vector<double> acc(static_cast<size_t>(bw));
    for (int j = 0; j < rows; ++j) {
        const uint16_t *p = view.data + size_t(b.y0 - r + j + o) * size_t(view.width) + size_t(b.x0 + o);
        for (int x = 0; x < bw; ++x)
            acc[size_t(x)] = tap[0] * p[x];
        for (int i = 1; i <= r; ++i) {
            const double wi = tap[size_t(i)];
            for (int x = 0; x < bw; ++x)
                acc[size_t(x)] += wi * (int(p[x + i]) + int(p[x - i]));
        }
        uint16_t *out = &horiz[size_t(j) * size_t(bw)];
        for (int x = 0; x < bw; ++x)
            out[x] = round_level(acc[size_t(x)]);
    }

    // Unblurred pixels of dst come from the source when the border had to be mirrored.
    if (pad && dst->data != src.data)
        img_clone(dst, &src);

    // Vertical pass straight into dst: the source is no longer read, so dst may be src.
    for (int y = 0; y < bh; ++y) {
        const uint16_t *c = &horiz[size_t(y + r) * size_t(bw)];
        for (int x = 0; x < bw; ++x)
            acc[size_t(x)] = tap[0] * c[x];
        for (int i = 1; i <= r; ++i) {
            const double wi = tap[size_t(i)];
            const uint16_t *up = c - size_t(i) * size_t(bw), *down = c + size_t(i) * size_t(bw);
            for (int x = 0; x < bw; ++x)
                acc[size_t(x)] += wi * (int(up[x]) + int(down[x]));
        }
        uint16_t *out = dst->data + size_t(b.y0 + y) * size_t(w) + size_t(b.x0);
        for (int x = 0; x < bw; ++x)
            out[x] = round_level(acc[size_t(x)]);
    }
}

} // namespace
} // namespace hbx::img

extern "C" {

void gauss_blur_bounds(const img *src, img *dst, const irect *bounds, double sigma)
{
    if (src == nullptr || dst == nullptr || bounds == nullptr)
        return;
    hbx::guarded(0, [&] {
        hbx::img::blur(*src, dst, *bounds, sigma);
        return 0;
    });
}

void gauss_blur(const img *src, img *dst, const iquad *quad, double sigma)
{
    if (src == nullptr || dst == nullptr)
        return;
    irect b{0, 0, src->width, src->height};
    if (quad && src->width > 0 && src->height > 0) {
        irect box;
        iquad2irect(&box, quad);
        // The bounding box's last column and row are included.
        b = {std::clamp(box.x0, 0, src->width - 1), std::clamp(box.y0, 0, src->height - 1),
             std::clamp(box.x1 + 1, 0, src->width), std::clamp(box.y1 + 1, 0, src->height)};
    }
    gauss_blur_bounds(src, dst, &b, sigma);
}

} // extern "C"
