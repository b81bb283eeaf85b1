#include <hbx/image/plane.hpp>

namespace hbx {

Point intersect(const Segment &l1, const Segment &l2)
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

} // namespace hbx
