#include "qr_otsu.h"

namespace hbx::qr {

Histogram histogram_of(std::span<const uint16_t> values)
{
    Histogram h(65536, 0);
    for (uint16_t v : values)
        ++h[v];
    return h;
}

namespace {

// The first occupied bin from i on, or the bin count; empty stretches are passed 16 bins at a time.
size_t next_occupied(const Histogram &hist, size_t i)
{
    const size_t bins = hist.size();
    while (i < bins && (i & 15) != 0 && hist[i] == 0)
        ++i;
    while (i + 16 <= bins) {
        uint32_t any = 0;
        for (size_t j = 0; j < 16; ++j)
            any |= hist[i + j];
        if (any != 0)
            break;
        i += 16;
    }
    while (i < bins && hist[i] == 0)
        ++i;
    return i;
}

} // namespace

uint16_t otsu_65536(const Histogram &hist, uint64_t total)
{
    const size_t bins = hist.size();
    double sum = 0;
    for (size_t i = next_occupied(hist, 0); i < bins; i = next_occupied(hist, i + 1))
        sum += double(i) * hist[i];
    uint64_t w = 0;
    double c = 0, best = 0;
    size_t first = 0, last = 0;
    bool at_best = false; // the last occupied bin reached the best value so far
    for (size_t i = next_occupied(hist, 0); i < bins;) {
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
        // The empty bins up to the next occupied one repeat this bin's measure: when it stood at the
        // best value, so do they, and the last maximum moves on to the last of them.
        const size_t next = next_occupied(hist, i + 1);
        if (at_best && next > i + 1)
            last = next - 1;
        i = next;
    }
    return uint16_t((first + last + 1) / 2);
}

} // namespace hbx::qr
