// Plane geometry of the symbol search: points, segments, offsets, intersections and clipping.
// Coordinates are pixels, x to the right and y downwards; a pixel's centre is at integer coordinates.
#pragma once

#include <cstdint>
#include <hbx/img.h>

namespace hbx::qr {

struct Point {
    double x = 0;
    double y = 0;
};

struct Segment2 {
    Point a, b;
};

inline Point operator+(Point p, Point q) { return {p.x + q.x, p.y + q.y}; }
inline Point operator-(Point p, Point q) { return {p.x - q.x, p.y - q.y}; }
inline Point operator*(Point p, double k) { return {p.x * k, p.y * k}; }

double distance(Point p, Point q);

// The segment moved by d along n = (dy, -dx) / |AB|: with y down, n points to the left of the
// direction A to B as seen on the screen.
Segment2 offset_line(Point a, Point b, double d);

// Crossing of the infinite lines through two segments; parallel lines give non-finite coordinates.
Point intersect(const Segment2 &l1, const Segment2 &l2);

// Distance of p from the infinite line through a and b.
double distance_to_line(Point p, Point a, Point b);

bool finite(Point p);

// Nearest integer, halves away from zero; non-finite values give 0 and large ones saturate, so a
// degenerate geometry never turns into undefined conversions.
int32_t round_coord(double v);

// The line through p and q cut by the rectangle one pixel inside the border of a width x height
// image: the two crossings, the one nearer p first; p and q unchanged when there are fewer than two.
Segment2 clip_line(Point p, Point q, int width, int height);

} // namespace hbx::qr
