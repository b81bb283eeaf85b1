#include "qr_sampler.h"

#include <algorithm>
#include <cmath>

#include <hbx/hist.h>

namespace hbx::qr {

uint16_t bilinear_clamped(const GreyView &im, double x, double y)
{
    if (im.width <= 0 || im.height <= 0)
        return 0;
    if (std::isnan(x))
        x = 0;
    if (std::isnan(y))
        y = 0;
    // Beyond one pixel outside the image every neighbour is clamped to the same border pixel, so
    // limiting the position there changes no value and keeps the conversions defined.
    x = std::clamp(x, -1.0, double(im.width));
    y = std::clamp(y, -1.0, double(im.height));
    const int x0 = int(x), y0 = int(y);
    const double fx = x - x0, fy = y - y0;
    const int xa = std::clamp(x0, 0, im.width - 1), xb = std::clamp(x0 + 1, 0, im.width - 1);
    const int ya = std::clamp(y0, 0, im.height - 1), yb = std::clamp(y0 + 1, 0, im.height - 1);
    const double v = (1 - fx) * (1 - fy) * im.at(xa, ya) + fx * (1 - fy) * im.at(xb, ya) +
                     (1 - fx) * fy * im.at(xa, yb) + fx * fy * im.at(xb, yb);
    return round_grey(v);
}

LineSamples::LineSamples(const GreyView &im, Point from, Point to, int extra, int k) : im_(im), from_(from)
{
    if (k <= 0)
        k = 1;
    const double len = distance(from, to);
    if (!std::isfinite(len) || !finite(from))
        return;
    n_ = k * len;
    const double limit = double(k) * 4.0 * (double(im.width) + im.height + 2);
    const double end = std::min(extra * double(k) + n_, limit);
    first_ = -long(extra) * k;
    // The whole numbers i from first_ with i < end.
    if (end > double(first_))
        count_ = size_t(long(std::ceil(end)) - first_);
    d_ = len == 0 ? Point{0, 0} : to - from;
}

std::vector<uint16_t> line_profile(const GreyView &im, Point from, Point to, int extra, int k)
{
    const LineSamples samples(im, from, to, extra, k);
    std::vector<uint16_t> out(samples.size());
    for (size_t j = 0; j < out.size(); ++j)
        out[j] = samples[j];
    return out;
}

uint16_t threshold_around(const GreyView &im, Point centre, double half)
{
    if (!finite(centre) || !(half >= 0))
        return 0;
    // Limited to the image in floating point first, so that no conversion overflows.
    const auto from = [](double v, int size) { return int(std::clamp(std::floor(v), 0.0, double(size))); };
    const auto to = [](double v, int size) { return int(std::clamp(std::ceil(v), -1.0, double(size - 1))); };
    const int x0 = from(centre.x - half, im.width), x1 = to(centre.x + half, im.width);
    const int y0 = from(centre.y - half, im.height), y1 = to(centre.y + half, im.height);
    std::vector<uint16_t> values;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            values.push_back(im.at(x, y));
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return uint16_t(otsu_values(values.data(), values.size()));
}

} // namespace hbx::qr
