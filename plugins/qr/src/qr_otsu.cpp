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

// The occupied bins in ascending order; empty stretches are passed 16 bins at a time.
std::vector<uint32_t> occupied_bins(const Histogram &hist)
{
    std::vector<uint32_t> out;
    const size_t bins = hist.size();
    size_t i = 0;
    for (; i + 16 <= bins; i += 16) {
        uint32_t any = 0;
        for (size_t j = 0; j < 16; ++j)
            any |= hist[i + j];
        if (any != 0)
            for (size_t j = 0; j < 16; ++j)
                if (hist[i + j] != 0)
                    out.push_back(uint32_t(i + j));
    }
    for (; i < bins; ++i)
        if (hist[i] != 0)
            out.push_back(uint32_t(i));
    return out;
}

} // namespace

uint16_t otsu_65536(const Histogram &hist, uint64_t total)
{
    const std::vector<uint32_t> occupied = occupied_bins(hist);
    double sum = 0;
    for (uint32_t i : occupied)
        sum += double(i) * hist[i];
    uint64_t w = 0;
    double c = 0, best = 0;
    size_t first = 0, last = 0;
    for (size_t k = 0; k < occupied.size(); ++k) {
        const size_t i = occupied[k];
        w += hist[i];
        c += double(i) * hist[i];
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
            // The empty bins up to the next occupied one repeat this bin's measure, so the last
            // maximum moves on to the last of them.
            const size_t next = k + 1 < occupied.size() ? occupied[k + 1] : hist.size();
            last = next - 1;
        }
    }
    return uint16_t((first + last + 1) / 2);
}

} // namespace hbx::qr
