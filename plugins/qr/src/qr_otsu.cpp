#include "qr_otsu.h"

namespace hbx::qr {

Histogram histogram_of(std::span<const uint16_t> values)
{
    Histogram h(65536, 0);
    for (uint16_t v : values)
        ++h[v];
    return h;
}

uint16_t otsu_65536(const Histogram &hist, uint64_t total)
{
    double sum = 0;
    for (size_t i = 0; i < hist.size(); ++i)
        sum += double(i) * hist[i];
    uint64_t w = 0;
    double c = 0, best = 0;
    size_t first = 0, last = 0;
    for (size_t i = 0; i < hist.size(); ++i) {
        w += hist[i];
        c += double(i) * hist[i];
        if (w == 0)
            continue;
        if (w >= total)
            break;
        const double rest = double(total - w);
        const double diff = c / double(w) - (sum - c) / rest;
        const double f = double(w) * rest * diff * diff;
        if (f >= best) {
            last = i;
            if (f > best)
                first = i;
            best = f;
        }
    }
    return uint16_t((first + last + 1) / 2);
}

} // namespace hbx::qr
