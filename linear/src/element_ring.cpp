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
        if (sum >= 0xFFFF)
            return 0xFFFF;
    }
    return sum;
}

} // namespace hbx::linear
