// Scan-line geometry: crossing points, scan lines across the image, symbol ends and bar heights.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <hbx/sampling.h>

#include "finder.h"

namespace hbx::linear_finder {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Point pt(double x, double y) { return Point{x, y}; }
Point to_d(const ipoint &p) { return pt(p.x, p.y); }
double dist(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Angle between two directions, folded into 0..pi.
double angle_apart(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 2 * std::numbers::pi);
    return d > std::numbers::pi ? 2 * std::numbers::pi - d : d;
}

dline edge_of(const iquad &q, int i)
{
    return dline{to_d(q.p[i]), to_d(q.p[(i + 1) % 4])};
}

bool within_edge(const dline &e, Point p)
{
    constexpr double tol = 0.001;
    return p.x >= std::min(e.a.x, e.b.x) - tol && p.x <= std::max(e.a.x, e.b.x) + tol &&
           p.y >= std::min(e.a.y, e.b.y) - tol && p.y <= std::max(e.a.y, e.b.y) + tol;
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The n samples of a line from a to b, sampled in growing chunks only as far as a reader needs
// them: a bar's height is found near its start, and its line runs on to the image border.
struct LazyLine {
    const Search &in; // asked between chunks: a line through the aperture costs
    Point a, b;
    int n;
    double aperture;
    std::vector<double> v;

    // At least min(count, n) samples in v; false when the image cannot be sampled.
    bool reach(int count)
    {
        const int have = static_cast<int>(v.size()), want = std::min(count, n);
        if (want <= have)
            return true;
        v.resize(static_cast<size_t>(want));
        return in.go_on() && get_scanline_part(v.data() + have, have, want - have, n, in.image, &a, &b, aperture) == 0;
    }

    // first_crossing of all n samples, or any value of at least `bound` once the answer cannot lie
    // below it (it is never below the last sample read without a crossing); NaN when sampling fails
    // or the host said stop.
    double crossing(double level, bool rising, double bound)
    {
        for (int want = 64;; want *= 2) {
            if (!reach(want))
                return std::numeric_limits<double>::quiet_NaN();
            const double c = first_crossing(v, level, rising);
            const int got = static_cast<int>(v.size());
            if (c < got || got >= n || got - 1 >= bound)
                return c;
        }
    }
};

} // namespace

Segment piece_of(const Segment &s, double from, double to)
{
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    Segment piece = s;
    piece.x0 = s.x0 + from * dx;
    piece.y0 = s.y0 + from * dy;
    piece.x1 = s.x0 + to * dx;
    piece.y1 = s.y0 + to * dy;
    piece.length = s.length * (to - from);
    return piece;
}

bool through_quad(const Segment &s, const iquad &q, double &from, double &to)
{
    // Each edge keeps the side the quadrilateral lies on (its corners may run either way round).
    double area2 = 0;
    for (int i = 0; i < 4; ++i) {
        const dline e = edge_of(q, i);
        area2 += e.a.x * e.b.y - e.b.x * e.a.y;
    }
    if (area2 == 0)
        return false;
    const double sign = area2 > 0 ? 1 : -1;
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    from = -std::numeric_limits<double>::infinity();
    to = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 4; ++i) {
        const dline e = edge_of(q, i);
        const double ex = e.b.x - e.a.x, ey = e.b.y - e.a.y;
        // Inside where sign * cross(edge, point - edge start) >= 0: num + t * den.
        const double num = sign * (ex * (s.y0 - e.a.y) - ey * (s.x0 - e.a.x));
        const double den = sign * (ex * dy - ey * dx);
        if (den == 0) {
            if (num < 0)
                return false;
        } else if (den > 0) {
            from = std::max(from, -num / den);
        } else {
            to = std::min(to, -num / den);
        }
    }
    return from < to;
}

Point point_along(const Segment &s, bool from_second, double distance)
{
    const Point a = from_second ? pt(s.x1, s.y1) : pt(s.x0, s.y0);
    const Point b = from_second ? pt(s.x0, s.y0) : pt(s.x1, s.y1);
    const double len = dist(a, b);
    if (!(len > 0))
        return a;
    return pt(a.x + (b.x - a.x) * distance / len, a.y + (b.y - a.y) * distance / len);
}

dline scan_line_through(double angle, Point p, const iquad &quad)
{
    Point found[2];
    int count = 0;
    for (int i = 0; i < 4 && count < 2; ++i) {
        const dline e = edge_of(quad, i);
        Point x{};
        if (find_intersection(&x, &e, &p, angle) == 0 && within_edge(e, x))
            found[count++] = x;
    }
    if (count < 2)
        return dline{pt(kNaN, kNaN), pt(kNaN, kNaN)};
    Point f = found[0], g = found[1];
    const double dg = dist(g, p), df = dist(f, p);
    const Point dir = dg >= df ? pt(g.x - p.x, g.y - p.y) : pt(p.x - f.x, p.y - f.y);
    if (angle_apart(std::atan2(dir.y, dir.x), angle) > std::numbers::pi / 2)
        std::swap(f, g);
    return dline{f, g};
}

Point ray_exit(double angle, Point p, const iquad &quad)
{
    if (!finite(p) || !xy_in_iquad(p.x, p.y, &quad))
        return pt(kNaN, kNaN);
    // The nearest crossing of an edge ahead of p; a point on the border may have none.
    Point best = pt(kNaN, kNaN);
    double best_d = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 4; ++i) {
        const dline e = edge_of(quad, i);
        Point x{};
        if (find_intersection(&x, &e, &p, angle) != 0 || !within_edge(e, x))
            continue;
        const double d = dist(p, x);
        if (d > 0 && angle_apart(std::atan2(x.y - p.y, x.x - p.x), angle) > std::numbers::pi / 2)
            continue;
        if (d < best_d) {
            best_d = d;
            best = x;
        }
    }
    return best;
}

double first_crossing(std::span<const double> profile, double level, bool rising)
{
    size_t i = 0;
    for (size_t j = 0; j < profile.size(); ++j) {
        const bool past = rising ? profile[j] > level : profile[j] < level;
        if (!past) {
            i = j;
            continue;
        }
        if (j == 0)
            return 0;
        return static_cast<double>(i) +
               static_cast<double>(j - i) * (profile[i] - level) / (profile[i] - profile[j]);
    }
    return static_cast<double>(profile.size());
}

double measure_bar_height(const Search &in, Point s, Point b, double angle, double aperture_um)
{
    const Point es = ray_exit(angle, s, in.bounds), eb = ray_exit(angle, b, in.bounds);
    if (!finite(es) || !finite(eb))
        return 0;
    const double ls = dist(s, es), lb = dist(b, eb);
    if (!(ls < kMaxScanSamples * 4.0 && lb < kMaxScanSamples * 4.0))
        return 0;
    const int ns = static_cast<int>(ls), nb = static_cast<int>(lb);
    if (ns == 0 || nb == 0)
        return 0;
    if (in.ops != nullptr && in.ops->line != nullptr) {
        in.ops->line(int32_t(std::lround(s.x)), int32_t(std::lround(s.y)), int32_t(std::lround(es.x)),
                     int32_t(std::lround(es.y)), 0xBFBFBF);
        in.ops->line(int32_t(std::lround(b.x)), int32_t(std::lround(b.y)), int32_t(std::lround(eb.x)),
                     int32_t(std::lround(eb.y)), 0x3F3F3F);
        if (in.ops->refresh != nullptr)
            in.ops->refresh();
    }
    const double aperture = 0.5 * aperture_um / in.pixel_size;
    LazyLine along_s{in, s, es, ns, aperture, {}}, along_b{in, b, eb, nb, aperture, {}};
    if (!along_s.reach(1) || !along_b.reach(1))
        return 0;
    const double level = (along_s.v[0] + along_b.v[0]) / 2;
    const bool light_first = along_s.v[0] > along_b.v[0];
    const double hs = along_s.crossing(level, !light_first, std::numeric_limits<double>::infinity());
    const double hb = along_b.crossing(level, light_first, hs);
    if (std::isnan(hs) || std::isnan(hb))
        return 0;
    return std::min(hs, hb);
}

void scan_symbol_ends(hbx_scanline_result &r, double pixel_size)
{
    const Point start = pt(r.caller[0], r.caller[1]), end = pt(r.caller[2], r.caller[3]);
    const double len = dist(start, end);
    const double ux = len > 0 ? (end.x - start.x) / len : 0, uy = len > 0 ? (end.y - start.y) / len : 0;
    const double xs = r.x_dimension / pixel_size;
    const double first = r.symbol_start, last = double(r.symbol_start) + r.symbol_length;
    double from = 0, to = 0;
    if ((r.direction & HBX_DIRECTION_REVERSED) == 0) {
        from = first - r.left_quiet_zone * xs;
        to = last + r.right_quiet_zone * xs;
    } else {
        from = last + r.left_quiet_zone * xs;
        to = first - r.right_quiet_zone * xs;
    }
    r.caller[4] = start.x + ux * from;
    r.caller[5] = start.y + uy * from;
    r.caller[6] = start.x + ux * to;
    r.caller[7] = start.y + uy * to;
}

} // namespace hbx::linear_finder
