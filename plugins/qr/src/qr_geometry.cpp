#include "qr_geometry.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace hbx::qr {

double distance(Point p, Point q)
{
    return std::hypot(q.x - p.x, q.y - p.y);
}

Segment2 offset_line(Point a, Point b, double d)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    const Point n{dy / len * d, -dx / len * d};
    return {a + n, b + n};
}

Point intersect(const Segment2 &l1, const Segment2 &l2)
{
    const double x1 = l1.a.x, y1 = l1.a.y, x2 = l1.b.x, y2 = l1.b.y;
    const double x3 = l2.a.x, y3 = l2.a.y, x4 = l2.b.x, y4 = l2.b.y;
    const double den = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
    const double c1 = x1 * y2 - y1 * x2, c2 = x3 * y4 - y3 * x4;
    if (den == 0) {
        const double inf = std::numeric_limits<double>::infinity();
        return {inf, inf};
    }
    return {(c1 * (x3 - x4) - (x1 - x2) * c2) / den, (c1 * (y3 - y4) - (y1 - y2) * c2) / den};
}

double distance_to_line(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / std::hypot(dx, dy);
}

bool finite(Point p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

int32_t round_coord(double v)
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

Segment2 clip_line(Point p, Point q, int width, int height)
{
    const double w1 = width - 1, h1 = height - 1;
    // Border lines in the order y = 1, x = 1, x = width - 2, y = height - 2.
    const Segment2 borders[4] = {
        {{0, 1}, {1, 1}},
        {{1, 0}, {1, 1}},
        {{w1 - 1, 0}, {w1 - 1, 1}},
        {{0, h1 - 1}, {1, h1 - 1}},
    };
    const Segment2 line{p, q};
    int found = 0;
    Point first, second;
    double second_dist = 0;
    for (const Segment2 &border : borders) {
        const Point c = intersect(line, border);
        if (!(c.x >= 0 && c.x <= w1 && c.y >= 0 && c.y <= h1))
            continue;
        if (found == 0) {
            first = c;
            found = 1;
        } else if (const double d = distance(first, c); d > second_dist) {
            second = c;
            second_dist = d;
            found = 2;
        }
    }
    if (found < 2)
        return {p, q};
    if (distance(first, p) < distance(first, q))
        return {first, second};
    return {second, first};
}

} // namespace hbx::qr
