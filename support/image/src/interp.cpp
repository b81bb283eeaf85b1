#include <hbx/interp.h>

#include "pixel_access.hpp"

#include <array>
#include <cmath>
#include <numbers>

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

} // namespace
} // namespace hbx::img

using namespace hbx::img;

extern "C" {

int bilinear_interp(const img *im, const struct dpoint *p)
{
    if (is_empty(*im) || std::isnan(p->x) || std::isnan(p->y))
        return 0;
    // Truncation toward zero: just left of or above the image the fraction is negative and the
    // value extrapolates from the first two columns or rows.
    const double x = limit(p->x, -2.0, double(im->width) + 1.0);
    const double y = limit(p->y, -2.0, double(im->height) + 1.0);
    const auto c = std::int64_t(x);
    const auto r = std::int64_t(y);
    const double fx = x - double(c);
    const double fy = y - double(r);
    const double p00 = clamped_pixel(*im, c, r);
    const double p10 = clamped_pixel(*im, c + 1, r);
    const double p01 = clamped_pixel(*im, c, r + 1);
    const double p11 = clamped_pixel(*im, c + 1, r + 1);
    const double v = p10 * fx * (1 - fy) + p00 * (1 - fx) * (1 - fy) + p01 * (1 - fx) * fy + fy * (fx * p11);
    return int(std::lround(v));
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
