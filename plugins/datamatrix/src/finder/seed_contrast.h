// Whether a crossing of a scan line lies on an edge the grey image shows. The local threshold
// turns paper near ink dark in the inverted map (and the inside of wide dark areas light in the
// normal one): the borders of those halos run through flat paper, so every scan line crosses
// them and would follow, fit and pair edges nothing printed makes.
#pragma once

#include "geometry/point.h"
#include "image/binary_map.h"

namespace hbx::dmx {

// The grey levels of the two pixels either side of the crossing at q (the first pixel of the
// new state, the scan going in `direction`) differ by a printed step, or the map's edges do not
// follow grey steps (dots joined into bars bridge the ground between the dots). A crossing
// outside the image, or scanned in no direction, is not refused here.
bool crossingHasContrast(const VirtualBWMap &map, Point q, int direction);

} // namespace hbx::dmx
