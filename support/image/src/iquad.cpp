// Rectangles, points and quadrilaterals of integer pixel corners.
#include <hbx/img.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

struct dpoint corner(const iquad *q, int i)
{
    return {double(q->p[i & 3].x), double(q->p[i & 3].y)};
}

dline edge(const iquad *q, int from, int to)
{
    return {corner(q, from), corner(q, to)};
}

int clamp_index(int v, int size)
{
    if (v > size - 1)
        v = size - 1;
    if (v < 0)
        v = 0;
    return v;
}

// Truncation toward zero that stays defined for values outside the int range.
int32_t trunc_to_int(double v)
{
    if (!(v > double(INT32_MIN) - 1))
        return std::isnan(v) ? 0 : INT32_MIN;
    if (!(v < double(INT32_MAX) + 1))
        return INT32_MAX;
    return int32_t(v);
}

// Distance from corner c, along the perpendicular to edge c-d erected at c, to the line `to`.
double perpendicular_reach(struct dpoint c, struct dpoint d, const dline *to)
{
    const dline perp = {c, {c.x + (d.y - c.y), c.y - (d.x - c.x)}};
    struct dpoint x;
    line_isect(&x, &perp, to);
    return std::hypot(x.x - c.x, x.y - c.y);
}

double direction(struct dpoint from, struct dpoint to)
{
    double a = std::atan2(to.y - from.y, to.x - from.x);
    if (a < 0)
        a += 2 * pi;
    return a;
}

} // namespace

extern "C" {

irect *iquad2irect(irect *out, const iquad *q)
{
    irect r = {q->p[0].x, q->p[0].y, q->p[0].x, q->p[0].y};
    for (int i = 1; i < 4; ++i) {
        r.x0 = q->p[i].x < r.x0 ? q->p[i].x : r.x0;
        r.y0 = q->p[i].y < r.y0 ? q->p[i].y : r.y0;
        r.x1 = q->p[i].x > r.x1 ? q->p[i].x : r.x1;
        r.y1 = q->p[i].y > r.y1 ? q->p[i].y : r.y1;
    }
    *out = r;
    return out;
}

irect *clip_irect(const img *im, irect *r)
{
    r->x0 = clamp_index(r->x0, im->width);
    r->x1 = clamp_index(r->x1, im->width);
    r->y0 = clamp_index(r->y0, im->height);
    r->y1 = clamp_index(r->y1, im->height);
    return r;
}

void clip_ipoint(const img *im, ipoint *p)
{
    p->x = clamp_index(p->x, im->width);
    p->y = clamp_index(p->y, im->height);
}

int xy_in_iquad(double x, double y, const iquad *q)
{
    // Even-odd crossing test; the strict comparisons put points on the left and top edges of an
    // axis-aligned quadrilateral inside and those on the right and bottom edges outside.
    int inside = 0;
    for (int i = 0, j = 3; i < 4; j = i++) {
        const double xi = q->p[i].x, yi = q->p[i].y, xj = q->p[j].x, yj = q->p[j].y;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

int iquad_contains(const iquad *outer, const iquad *inner)
{
    for (int i = 0; i < 4; ++i)
        if (!xy_in_iquad(inner->p[i].x, inner->p[i].y, outer))
            return 0;
    for (int i = 0; i < 4; ++i)
        if (xy_in_iquad(outer->p[i].x, outer->p[i].y, inner))
            return 0;
    return 1;
}

int iquad_intersects(const iquad *a, const iquad *b)
{
    if (iquad_contains(a, b) || iquad_contains(b, a))
        return 1;
    for (int i = 0; i < 4; ++i) {
        const dline ea = edge(a, i + 3, i); // edge k joins corner k-1 and corner k
        for (int j = 0; j < 4; ++j) {
            const dline eb = edge(b, j + 3, j);
            if (lines_cross(&ea, &eb))
                return 1;
        }
    }
    return 0;
}

double iquad_area(const iquad *q)
{
    double twice = 0;
    for (int i = 0; i < 4; ++i) {
        const struct dpoint p = corner(q, i), n = corner(q, i + 1);
        twice += p.x * n.y - n.x * p.y;
    }
    return std::fabs(twice) / 2;
}

double iquad_width(const iquad *q)
{
    const struct dpoint p0 = corner(q, 0), p1 = corner(q, 1), p2 = corner(q, 2), p3 = corner(q, 3);
    return (std::hypot(p2.x - p1.x, p2.y - p1.y) + std::hypot(p3.x - p0.x, p3.y - p0.y)) / 2;
}

double iquad_height(const iquad *q)
{
    // P0P3 and P1P2 are the long sides: measure across from each of their corners.
    const struct dpoint p0 = corner(q, 0), p1 = corner(q, 1), p2 = corner(q, 2), p3 = corner(q, 3);
    const dline side03 = {p0, p3}, side12 = {p1, p2};
    const double d[4] = {
        perpendicular_reach(p0, p3, &side12),
        perpendicular_reach(p3, p0, &side12),
        perpendicular_reach(p1, p2, &side03),
        perpendicular_reach(p2, p1, &side03),
    };
    double best = d[0];
    for (double v : d)
        best = std::fmin(best, v);
    return best;
}

double furthest_from_right_angle(const iquad *q)
{
    double dir[4];
    for (int i = 0; i < 4; ++i)
        dir[i] = direction(corner(q, i), corner(q, i + 1));
    double result = 0;
    for (int i = 0; i < 4; ++i) {
        double diff = dir[i] - dir[(i + 1) & 3];
        while (diff < 0)
            diff += pi;
        while (diff > pi)
            diff -= pi;
        const double dev = diff - pi / 2;
        if (std::fabs(dev) > std::fabs(result)) // ties keep the earlier corner
            result = dev;
    }
    return result;
}

iquad *iquad_from_line(iquad *out, const struct dpoint *from, const struct dpoint *to,
                       double thickness)
{
    const double dx = to->x - from->x, dy = to->y - from->y;
    const double length = std::hypot(dx, dy);
    // A segment without length has no direction to be thick across: the quad collapses onto it.
    const double nx = length > 0 ? dy * thickness / 2 / length : 0;
    const double ny = length > 0 ? -dx * thickness / 2 / length : 0;
    const struct dpoint c[4] = {
        {from->x + nx, from->y + ny},
        {from->x - nx, from->y - ny},
        {to->x - nx, to->y - ny},
        {to->x + nx, to->y + ny},
    };
    for (int i = 0; i < 4; ++i)
        out->p[i] = {trunc_to_int(c[i].x), trunc_to_int(c[i].y)};
    return out;
}

} // extern "C"
