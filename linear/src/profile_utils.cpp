#include "profile_utils.h"

#include <algorithm>
#include <bit>

namespace hbx::linear {

void copy_scan_widths(ScanRecord &scan, const ElementRing &ring)
{
    const int n = scan.element_count;
    if (n == 0 || scan.first < 0)
        return;
    const int step = (scan.direction & 0x2) ? -1 : 1;
    const int count = std::min(n + 1, static_cast<int>(scan.widths.size()));
    for (int i = 0; i < count; ++i)
        scan.widths[static_cast<std::size_t>(i)] = ring.width(scan.first + step * i);
}

float count_zero_bits(uint32_t value, int k)
{
    k = std::clamp(k, 0, 32);
    const uint32_t mask = k == 32 ? ~0u : (1u << k) - 1;
    return static_cast<float>(k - std::popcount(value & mask));
}

} // namespace hbx::linear
