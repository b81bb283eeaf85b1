#include "qr_alignment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "qr_sampler.h"

namespace hbx::qr {

namespace {

struct Step {
    int dx, dy;
};

// The 8 neighbours clockwise on the screen (y down), starting up-left.
constexpr Step kRing[8] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

int ring_index(int dx, int dy)
{
    for (int i = 0; i < 8; ++i)
        if (kRing[i].dx == dx && kRing[i].dy == dy)
            return i;
    return 0;
}

Step step_of(int direction)
{
    switch (direction) {
    case TraceRight: return {1, 0};
    case TraceDown: return {0, 1};
    case TraceLeft: return {-1, 0};
    default: return {0, -1};
    }
}

int direction_of(Step s)
{
    if (s.dx > 0)
        return TraceRight;
    if (s.dx < 0)
        return TraceLeft;
    return s.dy > 0 ? TraceDown : TraceUp;
}

int backtrack(int direction)
{
    return direction <= 2 ? direction + 2 : direction - 2;
}

} // namespace

bool fits_pattern(const std::vector<Point> &contour, Point estimate, double module)
{
    const Point c = polygon_centroid(contour);
    if (!finite(c) || distance(c, estimate) > 2 * module)
        return false;
    // The light ring's outer boundary reaches its corners 1.5 x sqrt(2) modules from the centre.
    return std::all_of(contour.begin(), contour.end(), [&](Point p) { return distance(p, c) <= 2.5 * module; });
}

std::vector<Point> trace_contour(const GreyView &im, uint16_t threshold, Point start, int direction,
                                 long max_steps)
{
    std::vector<Point> contour;
    const int sx = int(start.x), sy = int(start.y);
    if (!im.contains(sx, sy))
        return contour;
    const bool dark = im.at(sx, sy) < threshold;
    int x = sx, y = sy, a = direction;
    for (long steps = 0; steps < max_steps; ++steps) {
        const Step back = step_of(backtrack(a));
        const int first = ring_index(back.dx, back.dy);
        int found = -1;
        for (int i = 0; i < 8; ++i) {
            const Step n = kRing[(first + i) % 8];
            const int nx = x + n.dx, ny = y + n.dy;
            if (!im.contains(nx, ny)) {
                contour.clear();
                return contour;
            }
            if ((im.at(nx, ny) < threshold) == dark) {
                found = i;
                break;
            }
        }
        // Found at once: the pixel behind us is part of the region, so we are not on its boundary.
        if (found <= 0) {
            contour.clear();
            return contour;
        }
        const Step prev = kRing[(first + found - 1) % 8], next = kRing[(first + found) % 8];
        a = direction_of({next.dx - prev.dx, next.dy - prev.dy});
        x += next.dx;
        y += next.dy;
        contour.push_back({double(x), double(y)});
        if (x == sx && y == sy)
            return contour;
    }
    contour.clear();
    return contour;
}

Point polygon_centroid(const std::vector<Point> &points)
{
    double area2 = 0, cx = 0, cy = 0;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const Point p = points[i], q = points[(i + 1) % n];
        const double a = p.x * q.y - q.x * p.y;
        area2 += a;
        cx += (p.x + q.x) * a;
        cy += (p.y + q.y) * a;
    }
    return {cx / (3 * area2), cy / (3 * area2)};
}

Point blob_centre(const GreyView &im, const Symbol &s, Point estimate, AlignPattern &rec)
{
    rec.estimate = estimate;
    rec.centre = estimate;
    rec.found = 0;
    rec.contour.clear();
    if (!finite(estimate))
        return estimate;
    const int x0 = round_coord(estimate.x), y0 = round_coord(estimate.y);
    if (!im.contains(x0, y0))
        return estimate;
    const uint16_t t = s.local_levels ? threshold_around(im, estimate, 3 * s.geo.module_x) : s.binary_threshold;
    const double reach = 3 * s.geo.module_x;
    const long max_steps = std::lround(20 * s.geo.module_x);
    const auto is_dark = [&](int x) { return im.at(x, y0) < t; };
    // First pixel from x (inclusive) in steps of dx whose darkness is `dark`; one beyond the border
    // when there is none.
    const auto scan = [&](int x, int dx, bool dark) {
        while (x >= 0 && x < im.width && is_dark(x) != dark)
            x += dx;
        return x;
    };
    const auto trace_from = [&](int x, int direction) {
        if (std::abs(x - x0) >= reach)
            return std::vector<Point>{};
        return trace_contour(im, t, {double(x), double(y0)}, direction, max_steps);
    };

    // The traced region is always light: the pattern's light ring, or the light area around it.
    std::vector<Point> t1, t2;
    if (!is_dark(x0)) {
        t1 = trace_from(scan(x0, 1, true) - 1, TraceLeft);
        t2 = trace_from(scan(x0, -1, true) + 1, TraceRight);
    } else {
        const int l = scan(x0, 1, false);
        t1 = trace_from(l, TraceRight);
        t2 = trace_from(scan(l, 1, true) - 1, TraceLeft);
    }
    if (s.local_levels) {
        // A ring broken by the light leaks into the light around it: its boundary no longer says
        // where the pattern is.
        for (std::vector<Point> *trace : {&t1, &t2})
            if (!trace->empty() && !fits_pattern(*trace, estimate, s.geo.module_x))
                trace->clear();
    }
    std::vector<Point> *used = nullptr;
    if (!t1.empty() && t2.size() < t1.size())
        used = &t1;
    else if (!t2.empty())
        used = &t2;
    if (used == nullptr)
        return estimate;
    const Point c = polygon_centroid(*used);
    // A one-pixel-wide ring encloses no area: its centroid says nothing, so the estimate stands.
    if (!finite(c))
        return estimate;
    rec.contour = std::move(*used);
    rec.found = 1;
    rec.centre = c;
    return c;
}

} // namespace hbx::qr
