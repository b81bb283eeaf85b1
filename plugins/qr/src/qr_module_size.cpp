#include "qr_module_size.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "qr_sampler.h"

namespace hbx::qr {

namespace {

// Inner plus outer edge position of the dark ring along one profile that starts at a dark centre.
std::optional<double> ring_edges(const LineSamples &s, uint16_t t)
{
    if (s.size() == 0 || s[0] >= t)
        return std::nullopt;
    size_t i = 1;
    while (i < s.size() && s[i] < t) // through the 3 x 3 centre
        ++i;
    if (i == s.size())
        return std::nullopt;
    while (i < s.size() && s[i] >= t) // through the light ring
        ++i;
    if (i == s.size())
        return std::nullopt;
    const size_t inner = i;
    while (i < s.size() && s[i] < t) // through the dark ring
        ++i;
    if (i == s.size())
        return std::nullopt;
    const size_t outer = i;
    const auto at = [&](size_t j) {
        const double before = s[j - 1], after = s[j];
        return double(j - 1) + (double(t) - before) / (after - before);
    };
    return at(inner) + at(outer);
}

double median3(double a, double b, double c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Group value of three estimates, or nothing when none is usable. An estimate that does not `fit`
// the group value is replaced by it.
template <class Fits>
std::optional<double> settle_group(double &a, double &b, double &c, Fits &&fits)
{
    double v = median3(a, b, c);
    if (v < 0)
        v = std::max({a, b, c});
    if (v < 0)
        return std::nullopt;
    for (double *e : {&a, &b, &c})
        if (!fits(*e, v))
            *e = v;
    return v;
}

} // namespace

double ring_module_size(const GreyView &im, uint16_t threshold, Point p, Point q)
{
    const Point outward_end = clip_line(p, q, im.width, im.height).a;
    // Only the samples up to the ring's outer edge are read.
    const auto out = ring_edges(LineSamples(im, p, outward_end, 0, 1), threshold);
    if (!out)
        return -1;
    const auto in = ring_edges(LineSamples(im, p, q, 0, 1), threshold);
    if (!in)
        return -1;
    return (*out + *in) / 12;
}

void estimate_module_sizes(const Handle &h, Geometry &g, uint16_t threshold)
{
    const GreyView im = h.search_view();
    // The virtual fourth corner: through ur parallel to ul-dl, through dl parallel to ul-ur.
    const Segment2 right = offset_line(g.ul, g.dl, distance_to_line(g.ur, g.ul, g.dl));
    const Segment2 bottom = offset_line(g.ur, g.ul, distance_to_line(g.dl, g.ul, g.ur));
    const Point dr = intersect(right, bottom);
    g.mod_ul_ur = ring_module_size(im, threshold, g.ul, g.ur);
    g.mod_ul_dl = ring_module_size(im, threshold, g.ul, g.dl);
    g.mod_ur_ul = ring_module_size(im, threshold, g.ur, g.ul);
    g.mod_ur_dr = ring_module_size(im, threshold, g.ur, dr);
    g.mod_dl_dr = ring_module_size(im, threshold, g.dl, dr);
    g.mod_dl_ul = ring_module_size(im, threshold, g.dl, g.ul);
}

double Geometry::modules_ul_ur() const
{
    return distance(ul, ur) / (slanted ? (mod_ul_ur + mod_ur_ul) / 2 : module_x);
}

double Geometry::modules_ul_dl() const
{
    return distance(ul, dl) / (slanted ? (mod_ul_dl + mod_dl_ul) / 2 : module_y);
}

int settle_module_sizes(Geometry &g)
{
    // A slanted symbol's finders legitimately differ by up to the far-to-near ratio of its sides,
    // whichever of them gives the group value.
    const auto fits = [slanted = g.slanted](double e, double v) {
        return slanted ? e >= kSlantModuleRatio * v && kSlantModuleRatio * e <= v : std::fabs(e - v) <= 0.1 * v;
    };
    const auto x = settle_group(g.mod_ul_ur, g.mod_dl_dr, g.mod_ur_ul, fits);
    if (!x)
        return -1;
    g.module_x = *x;
    const auto y = settle_group(g.mod_ur_dr, g.mod_dl_ul, g.mod_ul_dl, fits);
    if (!y)
        return -2;
    g.module_y = *y;
    return 0;
}

std::array<Point, 4> symbol_quad(const Geometry &g, double margin)
{
    // The finder centres lie 3.5 modules inside the symbol's edge.
    const double b = margin + 3.5;
    const Segment2 top = offset_line(g.ul, g.ur, g.mod_ul_dl * b);
    const Segment2 left = offset_line(g.dl, g.ul, g.mod_ul_ur * b);
    const Segment2 right = offset_line(g.ul, g.dl, distance_to_line(g.ur, g.ul, g.dl) + g.mod_ur_ul * b);
    const Segment2 bottom = offset_line(g.ur, g.ul, distance_to_line(g.dl, g.ul, g.ur) + g.mod_dl_ul * b);
    return {intersect(top, left), intersect(top, right), intersect(bottom, right), intersect(bottom, left)};
}

iquad round_quad(const std::array<Point, 4> &corners)
{
    iquad q{};
    for (int i = 0; i < 4; ++i)
        q.p[i] = {round_coord(corners[i].x), round_coord(corners[i].y)};
    return q;
}

} // namespace hbx::qr
