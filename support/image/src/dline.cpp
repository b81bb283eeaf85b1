// Points, lines and angles in pixel units.
#include <hbx/img.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// Below these determinants two lines count as parallel: 2^-52 for two segments, 2^-23 for a line and
// a direction given by an angle, whose sine and cosine carry float-sized noise.
constexpr double parallel_dline = 2.220446049250313e-16;
constexpr double parallel_angle = 1.1920928955078125e-7;

} // namespace

extern "C" {

struct dpoint *dpoint(struct dpoint *out, double x, double y)
{
    out->x = x;
    out->y = y;
    return out;
}

struct dpoint *line_mid(struct dpoint *out, const dline *l)
{
    out->x = (l->a.x + l->b.x) / 2;
    out->y = (l->a.y + l->b.y) / 2;
    return out;
}

double line_angle(const dline *l)
{
    double a = std::atan2(l->b.y - l->a.y, l->b.x - l->a.x);
    if (a < 0)
        a += 2 * pi;
    return a;
}

double perpendicular(double angle)
{
    return angle + pi / 2;
}

double r2dn(double radians)
{
    double deg = radians * 360 / (2 * pi);
    if (!std::isfinite(deg))
        return std::numeric_limits<double>::quiet_NaN(); // no turn count brings it into range
    // Far out, stepping by whole turns would take too long; fmod removes them exactly.
    if (std::fabs(deg) > 1e6)
        deg = std::fmod(deg, 360.0);
    while (deg < -180)
        deg += 360;
    while (deg > 180)
        deg -= 360;
    return deg;
}

struct dpoint *line_isect(struct dpoint *out, const dline *l1, const dline *l2)
{
    const struct dpoint &a1 = l1->a, &b1 = l1->b, &a2 = l2->a, &b2 = l2->b;
    const double d1 = a1.x * b1.y - a1.y * b1.x;
    const double d2 = a2.x * b2.y - a2.y * b2.x;
    const double det = (a1.x - b1.x) * (a2.y - b2.y) - (a1.y - b1.y) * (a2.x - b2.x);
    out->x = (d1 * (a2.x - b2.x) - d2 * (a1.x - b1.x)) / det;
    out->y = (d1 * (a2.y - b2.y) - d2 * (a1.y - b1.y)) / det;
    return out;
}

int find_dline_intersection(struct dpoint *out, const dline *l1, const dline *l2)
{
    const double det = (l1->a.x - l1->b.x) * (l2->a.y - l2->b.y) -
                       (l1->a.y - l1->b.y) * (l2->a.x - l2->b.x);
    if (!(std::fabs(det) >= parallel_dline))
        return -1;
    line_isect(out, l1, l2);
    return 0;
}

int find_intersection(struct dpoint *out, const dline *l, const struct dpoint *p, double angle)
{
    const double dx = l->b.x - l->a.x, dy = l->b.y - l->a.y;
    if (l->a.x == l->b.x && l->a.y == l->b.y) {
        out->x = out->y = std::numeric_limits<double>::quiet_NaN();
        return -2;
    }
    const double c = std::cos(angle), s = std::sin(angle);
    const double det = dy * c - s * dx;
    if (!(std::fabs(det) >= parallel_angle)) {
        out->x = out->y = std::numeric_limits<double>::infinity();
        return -1;
    }
    const double e = dy * l->a.x - dx * l->a.y;
    const double f = c * p->y - s * p->x;
    out->x = (c * e + dx * f) / det;
    out->y = (dy * f + s * e) / det;
    return 0;
}

int lines_cross(const dline *l1, const dline *l2)
{
    struct dpoint x;
    line_isect(&x, l1, l2);
    if (!std::isfinite(x.x) || !std::isfinite(x.y))
        return 0;
    // One pixel of tolerance on every side of both bounding boxes.
    const auto within = [&x](const dline *l) {
        return x.x >= std::fmin(l->a.x, l->b.x) - 1 && x.x <= std::fmax(l->a.x, l->b.x) + 1 &&
               x.y >= std::fmin(l->a.y, l->b.y) - 1 && x.y <= std::fmax(l->a.y, l->b.y) + 1;
    };
    return within(l1) && within(l2) ? 1 : 0;
}

double distance_from_baseline(const struct dpoint *p, double angle)
{
    return -std::sin(angle) * p->x + std::cos(angle) * p->y;
}

double sigma_estimate(int width, double scale, double ideal)
{
    if (ideal > width)
        return 0;
    return (width - ideal) / scale / 2.35482; // full width at half maximum to standard deviation
}

} // extern "C"
