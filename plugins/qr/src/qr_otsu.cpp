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
        if (hist[i] != 0)
            sum += double(i) * hist[i];
    uint64_t w = 0;
    double c = 0, best = 0;
    size_t first = 0, last = 0;
    bool at_best = false; // the last occupied bin reached the best value so far
    const size_t bins = hist.size();
    for (size_t i = 0; i < bins; ++i) {
        if (hist[i] == 0) {
            // An empty bin repeats the measure of the occupied bin before it: when that one stood at the
            // best value, so does every empty bin after it, and the last maximum moves on.
            size_t j = i;
            while (j + 1 < bins && hist[j + 1] == 0)
                ++j;
            if (at_best && w != 0)
                last = j;
            i = j;
            continue;
        }
        w += hist[i];
        c += double(i) * hist[i];
        if (w >= total)
            break;
        const double rest = double(total - w);
        const double diff = c / double(w) - (sum - c) / rest;
        const double f = double(w) * rest * diff * diff;
        at_best = f >= best;
        if (at_best) {
            last = i;
            if (f > best)
                first = i;
            best = f;
        }
    }
    return uint16_t((first + last + 1) / 2);
}

} // namespace hbx::qr
