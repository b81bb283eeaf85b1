// The one point and line type of the C++ code over hbximg: image pixels, x to the right, y
// downwards, a pixel's centre at integer coordinates. Layout-compatible with the C records
// `struct dpoint` and `dline` of img.h, and converted to and from them here.
#pragma once

#include <hbx/img.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace hbx {

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(Point, Point) = default;
    Point &operator+=(Point q)
    {
        x += q.x;
        y += q.y;
        return *this;
    }
};

inline Point operator+(Point p, Point q) { return {p.x + q.x, p.y + q.y}; }
inline Point operator-(Point p, Point q) { return {p.x - q.x, p.y - q.y}; }
inline Point operator*(Point p, double k) { return {p.x * k, p.y * k}; }

inline double distance(Point p, Point q) { return std::hypot(q.x - p.x, q.y - p.y); }
inline Point midpoint(Point p, Point q) { return {(p.x + q.x) / 2, (p.y + q.y) / 2}; }
inline bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
inline bool has_nan(Point p) { return std::isnan(p.x) || std::isnan(p.y); }
// Both coordinates to the nearest integer, halves away from zero (NaN and infinities stay).
inline Point rounded(Point p) { return {std::round(p.x), std::round(p.y)}; }

// Nearest integer, halves away from zero; NaN gives 0 and values beyond the int32 range saturate,
// so a degenerate geometry never turns into an undefined conversion.
inline int32_t round_coord(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const double r = std::round(v);
    if (r <= lo)
        return std::numeric_limits<int32_t>::min();
    if (r >= hi)
        return std::numeric_limits<int32_t>::max();
    return int32_t(r);
}

inline ipoint round_point(Point p) { return {round_coord(p.x), round_coord(p.y)}; }

// A line through two points; as a segment, from a to b.
struct Segment {
    Point a, b;

    double length() const { return distance(a, b); }
};

// Crossing of the infinite lines through two segments; parallel lines (or a segment without
// length) give infinite coordinates.
Point intersect(const Segment &l1, const Segment &l2);

// Distance of p from the infinite line through a and b.
double distance_to_line(Point p, Point a, Point b);

// The C records of img.h.
inline struct dpoint to_dpoint(Point p) { return {p.x, p.y}; }
inline Point from_dpoint(const struct dpoint &p) { return {p.x, p.y}; }
inline dline to_dline(const Segment &s) { return {to_dpoint(s.a), to_dpoint(s.b)}; }

static_assert(sizeof(Point) == sizeof(struct dpoint) && sizeof(Segment) == sizeof(dline), "layout of the C records");

} // namespace hbx
