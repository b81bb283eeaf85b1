// Sauvola local binarisation: light where a pixel reaches mean * (1 - (1 - stddev / R) * k) of
// its window, R = 32767 (the dynamic range of the standard deviation of 16-bit values).
#include <hbx/threshold.h>

#include "c_boundary.hpp"
#include "integral_image.h"
#include "scratch_img.h"

#include <cmath>

namespace hbx::img {
namespace {

// Exact floor(sum / area), by a reciprocal product corrected to the integer quotient.
uint64_t mean_floor(uint64_t sum, uint64_t area, double inv_area)
{
    auto q = uint64_t(double(sum) * inv_area);
    while (q * area > sum)
        --q;
    while ((q + 1) * area <= sum)
        ++q;
    return q;
}

// int(v), with values no int holds (a wild k) taken as 0 instead of undefined.
int truncate(double v)
{
    return v > -2147483648.0 && v < 2147483648.0 ? int(v) : 0;
}

void binarise(::img *out, ::img *out_inverted, const ::img &src, int window, double k)
{
    if (is_empty(src)) {
        img_alloc(out, 0, 0);
        if (out_inverted)
            img_alloc(out_inverted, 0, 0);
        return;
    }
    const int half = window > 1 ? window / 2 : 0;
    const int e = 2 * half + 1;
    const ScratchImg padded = bordered(src, half + 1);
    const IntegralImage integral(*padded.get(), true);

    const int w = src.width, h = src.height;
    ScratchImg light(w, h), dark(w, h);
    const uint64_t area = uint64_t(e) * uint64_t(e);
    const double inv_area = 1.0 / double(area);
    const double inv_range = 1.0 / 32767;
    for (int y = 0; y < h; ++y) {
        const uint16_t *p = padded.row(y + half + 1) + half + 1;
        uint16_t *o = light.row(y), *oi = dark.row(y);
        for (int x = 0; x < w; ++x) {
            const uint64_t m = mean_floor(integral.sum(x, y, e), area, inv_area);
            const uint64_t sq = mean_floor(integral.sum_of_squares(x, y, e), area, inv_area);
            // floor(E[p^2]) >= floor(E[p])^2, so the variance is never negative.
            const double s = std::sqrt(double(sq - m * m));
            const double t = 1 - (1 - s * inv_range) * k;
            // The thresholds wrap into 16 bits as the stored levels do.
            const auto T = uint16_t(truncate(double(m) * t));
            const auto Ti = uint16_t(truncate(double(65535 - m) * t));
            o[x] = p[x] >= T ? 65535 : 0;
            oi[x] = 65535 - p[x] >= Ti ? 65535 : 0;
        }
    }
    light.copy_into(out);
    if (out_inverted)
        dark.copy_into(out_inverted);
}

} // namespace
} // namespace hbx::img

extern "C" {

void sauvola2(img *out, img *out_inverted, const img *src, int window, double k)
{
    if (out == nullptr || out_inverted == nullptr || src == nullptr)
        return;
    hbx::img::guarded(0, [&] {
        hbx::img::binarise(out, out_inverted, *src, window, k);
        return 0;
    });
}

void sauvola(img *out, const img *src, int window, double k)
{
    if (out == nullptr || src == nullptr)
        return;
    hbx::img::guarded(0, [&] {
        hbx::img::binarise(out, nullptr, *src, window, k);
        return 0;
    });
}

} // extern "C"
