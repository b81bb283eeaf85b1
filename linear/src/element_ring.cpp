/*
 * Folds runs of ring widths into a sum or maximum, and judges a symbol's quiet zones against that
 * maximum.
 */
#include "element_ring.h"

#include <algorithm>

namespace hbx::linear {

int width_ratio_test(uint16_t a, uint16_t b, double factor)
{
    return (b > a * factor || a > b * factor) ? -1 : 0;
}

int ElementRing::width_sum(int p, int n) const
{
    n = std::min(n, kRingSize);
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += width(p + i);
        // The cap lets callers narrow the sum to uint16_t without wrapping.
        if (sum >= 0xFFFF)
            return 0xFFFF;
    }
    return sum;
}

int ElementRing::widest(int p, int n) const
{
    n = std::min(n, kRingSize);
    int w = 0;
    for (int i = 0; i < n; ++i)
        w = std::max<int>(w, width(p + i));
    return w;
}

bool ElementRing::zone_clears(int zone, int widest, uint16_t timeout) const
{
    const int w = width(zone);
    // Below the timeout, with widest 80, a width of 90 fails (720 > 720) and 91 passes.
    return w >= timeout || 8 * w > 9 * widest;
}

bool ElementRing::symbol_zones_clear(int S, int T, bool leading, bool trailing, uint16_t timeout) const
{
    // Leaves out both zones: S = 4090 and T = 4 are 10 apart, so nine elements count.
    const int w = widest(S + 1, ring_distance(T, S) - 1);
    return (!leading || zone_clears(S, w, timeout)) && (!trailing || zone_clears(T, w, timeout));
}

} // namespace hbx::linear
