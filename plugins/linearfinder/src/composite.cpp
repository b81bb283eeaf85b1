// The two components of a composite symbol: the 2D component printed above its linear symbol.
#include "stacked.h"

namespace hbx::linear_finder {

namespace {

// Link types: linear symbols 1 to 9 (6 to 9 carry a linkage flag of their own), components 10 to 13.
constexpr int kFirstLinear = 1, kFirstFlagged = HBX_LINK_STACKED_LINKED, kLastLinear = 9;
constexpr int kFirstComponent = 10, kLastComponent = HBX_LINK_CCC;

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

} // namespace

void link_composite_partners(std::span<hbx_linear_find_result> entries, std::span<const Span> spans)
{
    for (int m = 0; m < int(spans.size()); ++m) {
        const int t = link_type(entries[size_t(m)]);
        // A linear symbol that carries a linkage flag looks for its component beyond its top (side
        // 0); a component looks for its linear symbol beyond its bottom (side 1). EAN/UPC marks
        // its linkage only by its number system, so only the component can find that pair.
        int side = -1;
        int lo = 0, hi = 0;
        if (in(t, kFirstFlagged, kLastLinear)) {
            side = 0;
            lo = kFirstComponent;
            hi = kLastComponent;
        } else if (in(t, kFirstComponent, kLastComponent)) {
            side = 1;
            lo = kFirstLinear;
            hi = kLastLinear;
        }
        if (side < 0)
            continue;
        const int partner = find_stacked_neighbour(spans, m, side);
        if (partner >= 0 && in(link_type(entries[size_t(partner)]), lo, hi))
            entries[size_t(m)].linked = &entries[size_t(partner)];
    }
}

} // namespace hbx::linear_finder
