// The decoder's plane point (the shared hbx::Point) with the rounding, equality and ordering rules
// the finder compares points by, and the direction codes of scan lines, edges and clock tracks.
#pragma once

#include "core/dmx_status.h"

#include <hbx/image/plane.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace hbx::dmx {

// Image pixels, x to the right, y downwards. A point's pixel is its rounded coordinates.
using hbx::Point;

// Direction codes: up is y decreasing (image rows grow downwards).
enum Direction : int { DirNone = 0, DirUp = 1, DirDown = 2, DirRight = 3, DirLeft = 4 };
enum Axis : int { AxisHorizontal = 1, AxisVertical = 2 };

// Nearest integer with halves away from zero, kept as a double so that NaN and huge values stay
// comparable without an integer overflow. The same value as std::round, without the library call
// on the pixel coordinates every scan step rounds: below 2^52 the fraction v - trunc(v) is exact.
inline double roundHalfAway(double v)
{
    if (!(std::fabs(v) < 4503599627370496.0)) // integral already, or NaN or infinite
        return std::round(v);
    const auto whole = int64_t(v);
    const double fraction = v - double(whole);
    double r = double(whole);
    if (fraction >= 0.5)
        r += 1;
    else if (fraction <= -0.5)
        r -= 1;
    return std::copysign(r, v); // -0.4 gives -0, as std::round does
}

// distance(p, q) compared with another distance or a length, with the answer the comparison of
// distance()'s values gives, mostly without its library call. The squared lengths lie within a
// few ulps of the exact ones, and distance() within a few ulps of the exact root, when they lie in
// [2^-900, 2^900]: squares further apart than 2^-40 (relative) then order both alike. Squares
// nearer, outside that range, NaN or infinite leave the answer to distance() itself.
inline constexpr double kSquareMargin = 0x1p-40;

// The square of the length of (dx, dy) where it orders lengths as above (0 for a null vector,
// whose distance() is 0 exactly), else NaN.
inline double orderingSquare(double dx, double dy)
{
    const double s = dx * dx + dy * dy;
    if (s >= 0x1p-900 && s <= 0x1p900)
        return s;
    return dx == 0 && dy == 0 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
}

// distance(p, q) < distance(r, s).
inline bool shorter(Point p, Point q, Point r, Point s)
{
    const double a = orderingSquare(q.x - p.x, q.y - p.y), b = orderingSquare(s.x - r.x, s.y - r.y);
    if (a < b * (1 - kSquareMargin))
        return true;
    if (a > b * (1 + kSquareMargin))
        return false;
    return distance(p, q) < distance(r, s);
}

// distance(p, q) < d.
inline bool shorterThan(Point p, Point q, double d)
{
    const double a = orderingSquare(q.x - p.x, q.y - p.y), b = orderingSquare(d, 0);
    if (d >= 0 && a < b * (1 - kSquareMargin))
        return true;
    if (d >= 0 && a > b * (1 + kSquareMargin))
        return false;
    return distance(p, q) < d;
}

// The point identity distance of a section without tuning keys.
inline constexpr double kPointIdentity = 0.001;

double roundedDistance(Point p, Point q);
bool lessRounded(Point p, Point q);
bool equalsRounded(Point p, Point q);
// Equal, or both coordinates closer than `tolerance` (the tuning's point identity distance).
bool quasiEquals(Point p, Point q, double tolerance);
// Whether o lies between p and q on both axes (an axis on which p and q agree accepts any o); p
// and q quasi-equal within `tolerance`: false.
bool withinSpan(Point o, Point p, Point q, double tolerance);
// Even-odd crossing test against the closed polygon of the vertices; no vertices: false.
bool insidePolygon(Point p, std::span<const Point> vertices);

// The y offset comes first, as in every caller's (row, column) order.
inline void translate(Point &p, double dy, double dx)
{
    p.x += dx;
    p.y += dy;
}

// Inline: every edge walk reverses directions.
constexpr int opposite(int direction)
{
    switch (direction) {
    case DirUp: return DirDown;
    case DirDown: return DirUp;
    case DirRight: return DirLeft;
    case DirLeft: return DirRight;
    default: return direction;
    }
}
// Axis of a direction; StatusGeometry for a code outside 1..4.
Result<int> axisOf(int direction);
// 0 when both directions lie on one axis, else 3 or 4 (the turn from a to b); StatusGeometry for
// a code outside 1..4.
Result<int> turnOf(int a, int b);

} // namespace hbx::dmx
