#include "qr_sampler.h"

#include <algorithm>
#include <cmath>

namespace hbx::qr {

uint16_t bilinear(const GreyView &im, double x, double y)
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
    // Nearest integer, halves up: v - trunc(v) is exact, so no sum of v and 0.5 can round across
    // an integer. Values below 0 end at 0 whichever way they round.
    if (!(v > 0))
        return 0;
    const long t = long(std::min(v, 65536.0));
    const long r = v - double(t) >= 0.5 ? t + 1 : t;
    return uint16_t(std::min(r, 65535L));
}

std::vector<uint16_t> line_profile(const GreyView &im, Point from, Point to, int extra, int k)
{
    if (k <= 0)
        k = 1;
    std::vector<uint16_t> out;
    const double len = distance(from, to);
    if (!std::isfinite(len) || !finite(from))
        return out;
    const double n = k * len;
    const double limit = double(k) * 4.0 * (double(im.width) + im.height + 2);
    const double end = std::min(extra * double(k) + n, limit);
    if (len == 0) {
        // A point: the samples before and beyond it are the point itself.
        for (long i = -long(extra) * k; i < long(end); ++i)
            out.push_back(bilinear(im, from.x, from.y));
        return out;
    }
    const Point d = to - from;
    for (long i = -long(extra) * k; double(i) < end; ++i)
        out.push_back(bilinear(im, from.x + d.x * double(i) / n, from.y + d.y * double(i) / n));
    return out;
}

} // namespace hbx::qr
