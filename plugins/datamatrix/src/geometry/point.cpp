#include "geometry/point.h"

#include "core/dmx_status.h"

#include <cmath>

namespace hbx::dmx {

double roundedDistance(Point p, Point q)
{
    return std::hypot(roundHalfAway(p.x) - roundHalfAway(q.x), roundHalfAway(p.y) - roundHalfAway(q.y));
}

bool lessRounded(Point p, Point q)
{
    const double px = roundHalfAway(p.x), qx = roundHalfAway(q.x);
    if (px != qx)
        return px < qx;
    return roundHalfAway(p.y) < roundHalfAway(q.y);
}

bool equalsRounded(Point p, Point q)
{
    return roundHalfAway(p.x) == roundHalfAway(q.x) && roundHalfAway(p.y) == roundHalfAway(q.y);
}

bool quasiEquals(Point p, Point q, double tolerance)
{
    if (p.x == q.x && p.y == q.y)
        return true;
    return std::fabs(p.x - q.x) < tolerance && std::fabs(p.y - q.y) < tolerance;
}

bool withinSpan(Point o, Point p, Point q, double tolerance)
{
    if (quasiEquals(p, q, tolerance))
        return false;
    const bool inX = (o.x > p.x) != (o.x > q.x) || p.x == q.x;
    const bool inY = (o.y > p.y) != (o.y > q.y) || p.y == q.y;
    return inX && inY;
}

bool insidePolygon(Point p, std::span<const Point> v)
{
    bool inside = false;
    const size_t n = v.size();
    for (size_t j = 0, prev = n - 1; j < n; prev = j++) {
        const Point a = v[prev], b = v[j];
        if ((a.y < p.y) != (b.y < p.y)) {
            const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (x > p.x)
                inside = !inside;
        }
    }
    return inside;
}

Result<int> axisOf(int d)
{
    switch (d) {
    case DirUp:
    case DirDown: return int(AxisVertical);
    case DirRight:
    case DirLeft: return int(AxisHorizontal);
    default: return StatusGeometry;
    }
}

Result<int> turnOf(int a, int b)
{
    const Result<int> axisA = axisOf(a), axisB = axisOf(b);
    if (!axisA.ok())
        return axisA.status();
    if (!axisB.ok())
        return axisB.status();
    if (*axisA == *axisB)
        return 0;
    // 3: a clockwise turn as seen on screen (image y downwards), 4: anticlockwise.
    const bool three = (a == DirLeft && b == DirUp) || (a == DirRight && b == DirDown) ||
                       (a == DirUp && b == DirRight) || (a == DirDown && b == DirLeft);
    return three ? 3 : 4;
}

} // namespace hbx::dmx
