// Alignment pattern centres: the boundary of the pattern's light ring is traced from a start near
// the estimated centre, and the centroid of that boundary is the centre.
#pragma once

#include <vector>

#include "qr_geometry.h"
#include "qr_handle.h"
#include "qr_symbol.h"

namespace hbx::qr {

// Directions of the boundary trace: 1 +x, 2 +y, 3 -x, 4 -y.
enum TraceDirection : int { TraceRight = 1, TraceDown = 2, TraceLeft = 3, TraceUp = 4 };

// Boundary of the region of the pixel `start` (dark: below the threshold), followed clockwise on the
// screen from the neighbour behind `direction`. The closed boundary ends with `start`; empty when the
// start is outside the image, the walk touches the border, the first neighbour examined already belongs
// to the region (the start is no boundary pixel there), the start is isolated, or the walk needs more
// than `max_steps`.
std::vector<Point> trace_contour(const GreyView &im, uint16_t threshold, Point start, int direction,
                                 long max_steps);

// Centroid of the polygon through the points (closed by its first point); not finite for a polygon
// of zero area.
Point polygon_centroid(const std::vector<Point> &points);

// Whether a traced boundary can be the light ring of an alignment pattern of `module` pixels whose centre
// was estimated at `estimate`: its centroid lies within two modules of the estimate and every point
// within the ring's reach of that centroid.
bool fits_pattern(const std::vector<Point> &contour, Point estimate, double module);

// Locates the alignment pattern whose centre is estimated at `estimate` on the handle's search image
// (dark below the symbol's binary threshold) and fills `rec`: the traced light-ring boundary and its
// centroid, or the estimate itself when no boundary could be traced. With the symbol's local levels
// the threshold is taken around the estimate and a boundary that does not fit a pattern is not used.
// Returns the centre.
Point blob_centre(const GreyView &im, const Symbol &s, Point estimate, AlignPattern &rec);

} // namespace hbx::qr
