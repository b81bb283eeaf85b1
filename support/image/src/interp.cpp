#include <hbx/interp.h>

#include "pixel_access.hpp"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace hbx::img {
namespace {

// Cubic convolution with parameter +0.5: the outer taps are positive, so the kernel smooths and
// never overshoots at an edge.
double cubic_kernel(double d)
{
    if (d <= 1.0)
        return 2.5 * d * d * d - 3.5 * d * d + 1.0;
    if (d < 2.0)
        return 0.5 * d * d * d - 2.5 * d * d + 4.0 * d - 2.0;
    return 0.0;
}

double lanczos2_kernel(double d)
{
    constexpr double pi = std::numbers::pi;
    if (d < 0.0001)
        return 1.0;
    if (d < 2.0)
        return 2.0 * std::sin(pi * d) * std::sin(pi * d / 2.0) / (pi * pi * d * d);
    return 0.0;
}

// 4 x 4 separable interpolation with normalised weights, rounded and clamped into 0..65535.
template <class Kernel>
int interp4x4(const ::img &im, const struct dpoint &p, Kernel kernel)
{
    if (is_empty(im) || std::isnan(p.x) || std::isnan(p.y))
        return 0;
    const double x = limit(p.x, -4.0, double(im.width) + 3.0);
    const double y = limit(p.y, -4.0, double(im.height) + 3.0);
    const auto c = std::int64_t(x);
    const auto r = std::int64_t(y);
    std::array<double, 4> wx{}, wy{};
    double sx = 0.0, sy = 0.0;
    for (int i = 0; i < 4; ++i) {
        wx[i] = kernel(std::fabs(x - double(c - 1 + i)));
        wy[i] = kernel(std::fabs(y - double(r - 1 + i)));
        sx += wx[i];
        sy += wy[i];
    }
    double sum = 0.0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            sum += wx[i] * wy[j] * clamped_pixel(im, c - 1 + i, r - 1 + j);
    const double norm = sx * sy;
    if (!(norm != 0.0))
        return clamped_pixel(im, c, r);
    return int(std::clamp<long>(std::lround(sum / norm), 0, 65535));
}

// One axis of the bilinear grid: clamped neighbour indices and the fraction of each position.
struct Tap {
    std::int64_t lo, hi;
    double f;
};

std::vector<Tap> taps(double start, double step, int count, int size)
{
    std::vector<Tap> t(static_cast<std::size_t>(count));
    double v = start;
    for (int i = 0; i < count; ++i, v += step) {
        const double lim = limit(v, -2.0, double(size) + 1.0);
        const auto c = std::int64_t(lim);
        t[std::size_t(i)] = {std::clamp<std::int64_t>(c, 0, size - 1), std::clamp<std::int64_t>(c + 1, 0, size - 1),
                             lim - double(c)};
    }
    return t;
}

// resample_area through bilinear_interp, with the grid positions (the same in every row and
// column) worked out once; gives exactly bilinear_interp's values.
void resample_bilinear(::img &dst, const ::img &im, double x0, double y0, double step_x, double step_y)
{
    const auto cols = taps(x0, step_x, dst.width, im.width);
    const auto rows = taps(y0, step_y, dst.height, im.height);
    std::uint16_t *out = dst.data;
    for (const Tap &r : rows) {
        const std::uint16_t *top = im.data + r.lo * std::int64_t(im.width);
        const std::uint16_t *bottom = im.data + r.hi * std::int64_t(im.width);
        const double fy = r.f;
        for (const Tap &c : cols) {
            const double fx = c.f;
            const double p00 = top[c.lo], p10 = top[c.hi], p01 = bottom[c.lo], p11 = bottom[c.hi];
            const double v = p10 * fx * (1 - fy) + p00 * (1 - fx) * (1 - fy) + p01 * (1 - fx) * fy + fy * (fx * p11);
            *out++ = std::uint16_t(std::clamp<long>(round_half_away(v), 0, 65535));
        }
    }
}

} // namespace
} // namespace hbx::img

using namespace hbx::img;

extern "C" {

int bilinear_interp(const img *im, const struct dpoint *p)
{
    if (is_empty(*im) || std::isnan(p->x) || std::isnan(p->y))
        return 0;
    return bilinear_at(*im, p->x, p->y);
}

int bicubic_interp(const img *im, const struct dpoint *p)
{
    return interp4x4(*im, *p, cubic_kernel);
}

int lanczos2_interp(const img *im, const struct dpoint *p)
{
    return interp4x4(*im, *p, lanczos2_kernel);
}

void resample_area(img *dst, const void *src, const irect *area, int width, int height, interp_fn fn)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    img_alloc(dst, width, height);
    if (width < 1 || height < 1)
        return;
    const double step_x = (double(area->x1) - double(area->x0)) / width;
    const double step_y = (double(area->y1) - double(area->y0)) / height;
    // Positions accumulate step by step, as the sampling grid of callers was laid out.
    double y = area->y0;
    uint16_t *out = dst->data;
    const auto *im = static_cast<const img *>(src);
    if (fn == reinterpret_cast<interp_fn>(bilinear_interp) && !is_empty(*im)) {
        resample_bilinear(*dst, *im, area->x0, area->y0, step_x, step_y);
        return;
    }
    for (int i = 0; i < height; ++i, y += step_y) {
        double x = area->x0;
        for (int j = 0; j < width; ++j, x += step_x) {
            struct dpoint p{x, y};
            // Bilinear extrapolation just outside the image may leave 0..65535; a pixel cannot.
            *out++ = fn ? uint16_t(std::clamp(fn(src, &p), 0, 65535)) : 0;
        }
    }
}

} // extern "C"
