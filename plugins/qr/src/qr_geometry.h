// Plane geometry of the symbol search on the shared point and line type (hbx/image/plane.hpp):
// offsets and clipping. Coordinates are pixels, x to the right and y downwards; a pixel's centre is
// at integer coordinates.
#pragma once

#include <hbx/image/plane.hpp>
#include <hbx/img.h>

namespace hbx::qr {

using hbx::Point;
using Segment2 = hbx::Segment;

// The segment moved by d along n = (dy, -dx) / |AB|: with y down, n points to the left of the
// direction A to B as seen on the screen.
Segment2 offset_line(Point a, Point b, double d);

// The line through p and q cut by the rectangle one pixel inside the border of a width x height
// image: the two crossings, the one nearer p first; p and q unchanged when there are fewer than two.
Segment2 clip_line(Point p, Point q, int width, int height);

} // namespace hbx::qr
