// Mirrored borders and their removal.
#include "img_size.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace hbx::img {
namespace {

// Index of padded position i (may be negative or past the end) in a line of n pixels, reflected
// about the edge pixel without repeating it: -1 -> 1, n -> n - 2. Valid while the border is at most
// n - 1 wide.
int reflect(int i, int n)
{
    if (i < 0)
        return -i;
    if (i >= n)
        return 2 * (n - 1) - i;
    return i;
}

// dst = src with a border of `step` reflected pixels, step <= min(width, height) - 1.
void reflect_border(::img *dst, const ::img *src, int step)
{
    const int w = src->width, h = src->height;
    const int dw = w + 2 * step, dh = h + 2 * step;
    set_size(dst, dw, dh);
    for (int y = 0; y < dh; ++y) {
        const uint16_t *in = src->data + size_t(reflect(y - step, h)) * w;
        uint16_t *out = dst->data + size_t(y) * dw;
        for (int x = 0; x < step; ++x)
            out[x] = in[step - x];
        std::memcpy(out + step, in, size_t(w) * 2);
        for (int x = 0; x < step; ++x)
            out[step + w + x] = in[w - 2 - x];
    }
}

void pad(::img *dst, const ::img *src, int n)
{
    if (n == 0) {
        img_clone(dst, src);
        return;
    }
    int step = std::min(n, std::min(src->width, src->height) - 1);
    reflect_border(dst, src, step);
    int remaining = n - step;
    if (remaining == 0)
        return;
    // A border wider than the image reflects the image as padded so far, step by step outwards.
    ::img scratch{};
    while (remaining > 0) {
        img_clone(&scratch, dst);
        step = std::min(remaining, std::min(dst->width, dst->height) - 1);
        reflect_border(dst, &scratch, step);
        remaining -= step;
    }
    img_free(&scratch);
}

} // namespace
} // namespace hbx::img

extern "C" {

void img_pad(img *dst, const img *src, int n)
{
    const int w = src->width, h = src->height;
    // A line of one pixel has nothing to reflect, so no border could ever grow; a negative border
    // or a size beyond the int range has no meaning. Such requests leave dst empty.
    const bool growable = n == 0 || (w >= 2 && h >= 2);
    const bool fits = int64_t(w) + 2 * int64_t(n) <= INT_MAX && int64_t(h) + 2 * int64_t(n) <= INT_MAX;
    if (n < 0 || w < 0 || h < 0 || !growable || !fits) {
        img_free(dst);
        return;
    }
    if (dst == src) {
        img copy{};
        img_clone(&copy, src);
        hbx::img::pad(dst, &copy, n);
        img_free(&copy);
        return;
    }
    hbx::img::pad(dst, src, n);
}

void img_crop(img *dst, const img *src, int n)
{
    const int64_t w = int64_t(src->width) - 2 * int64_t(n);
    const int64_t h = int64_t(src->height) - 2 * int64_t(n);
    // A border wider than half the image leaves nothing to keep.
    if (n < 0 || w < 0 || h < 0) {
        img_free(dst);
        return;
    }
    img copy{};
    if (dst == src) {
        std::swap(copy, *dst);
        src = &copy;
    }
    hbx::img::set_size(dst, int(w), int(h));
    for (int64_t y = 0; y < h && w > 0; ++y)
        std::memcpy(dst->data + y * w, src->data + (y + n) * src->width + n, size_t(w) * 2);
    img_free(&copy);
}

} // extern "C"
