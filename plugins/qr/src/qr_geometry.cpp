#include "qr_geometry.h"

#include <cmath>

namespace hbx::qr {

Segment2 offset_line(Point a, Point b, double d)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    const Point n{dy / len * d, -dx / len * d};
    return {a + n, b + n};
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
