#include "finder/seed_contrast.h"

#include "image/grey_levels.h"

#include <algorithm>
#include <cstdint>

namespace hbx::dmx {

namespace {

// Flat: the grey levels across the crossing span less than 1/50 of the brightest of them. The
// edges of every symbol the benchmark and the tests read span 1/10 or more there (dot-peened,
// blurred 2 px modules and the photographs included); halo borders in printed scenes span
// nothing in a clean render and about the noise (a few hundredths) in a photograph. A ratio of
// levels, so that uneven light moves neither side of the bound.
constexpr int kFlatShare = 50;

} // namespace

bool crossingHasContrast(const VirtualBWMap &map, Point q, int direction)
{
    const GreyArray &grey = map.grey();
    if (grey.stickLength() >= 0)
        return true;
    const int dx = direction == DirRight ? 1 : direction == DirLeft ? -1 : 0;
    const int dy = direction == DirDown ? 1 : direction == DirUp ? -1 : 0;
    const int w = grey.width(), h = grey.height();
    const double rx = roundHalfAway(q.x), ry = roundHalfAway(q.y);
    if ((dx == 0 && dy == 0) || !(rx >= 0 && rx < w && ry >= 0 && ry < h))
        return true;
    const int x = int(rx), y = int(ry);
    // Two pixels before the crossing and two after it (one at the image border).
    const uint16_t *pixels = grey.pixels();
    int lo = 65535, hi = 0;
    for (int k = -2; k <= 1; ++k) {
        const int cx = std::clamp(x + k * dx, 0, w - 1), cy = std::clamp(y + k * dy, 0, h - 1);
        const int v = pixels[size_t(cy) * size_t(w) + size_t(cx)];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return (hi - lo) * kFlatShare >= hi;
}

} // namespace hbx::dmx
