#include "qr_perspective.h"

#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "qr_sampler.h"

namespace hbx::qr {

namespace {

// Centre and mean distance from it, so that the equations stay well conditioned.
std::pair<Point, double> normaliser(std::span<const Point> pts)
{
    Point c{0, 0};
    for (Point p : pts)
        c = c + p;
    c = c * (1.0 / double(pts.size()));
    double d = 0;
    for (Point p : pts)
        d += distance(p, c);
    d /= double(pts.size());
    return {c, d > 0 ? d : 1};
}

// Solves the 8 x 8 system a x = b in place by elimination with partial pivoting.
bool solve8(std::array<std::array<double, 9>, 8> &a)
{
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r)
            if (std::fabs(a[size_t(r)][size_t(col)]) > std::fabs(a[size_t(pivot)][size_t(col)]))
                pivot = r;
        if (!(std::fabs(a[size_t(pivot)][size_t(col)]) > 1e-12))
            return false;
        std::swap(a[size_t(col)], a[size_t(pivot)]);
        for (int r = 0; r < 8; ++r) {
            if (r == col)
                continue;
            const double f = a[size_t(r)][size_t(col)] / a[size_t(col)][size_t(col)];
            for (int k = col; k < 9; ++k)
                a[size_t(r)][size_t(k)] -= f * a[size_t(col)][size_t(k)];
        }
    }
    for (int r = 0; r < 8; ++r)
        a[size_t(r)][8] /= a[size_t(r)][size_t(r)];
    return true;
}

} // namespace

std::optional<Projective> Projective::fit(std::span<const Point> grid, std::span<const Point> image)
{
    if (grid.size() != image.size() || grid.size() < 4)
        return std::nullopt;
    Projective p;
    std::tie(p.grid_offset_, p.grid_scale_) = normaliser(grid);
    std::tie(p.image_offset_, p.image_scale_) = normaliser(image);
    // x = (h0 u + h1 v + h2) / (h6 u + h7 v + 1), y = (h3 u + h4 v + h5) / (...): two linear equations
    // a pair, summed into the normal equations.
    std::array<std::array<double, 9>, 8> n{};
    for (size_t i = 0; i < grid.size(); ++i) {
        const Point g = (grid[i] - p.grid_offset_) * (1 / p.grid_scale_);
        const Point m = (image[i] - p.image_offset_) * (1 / p.image_scale_);
        const double rows[2][9] = {{g.x, g.y, 1, 0, 0, 0, -g.x * m.x, -g.y * m.x, m.x},
                                   {0, 0, 0, g.x, g.y, 1, -g.x * m.y, -g.y * m.y, m.y}};
        for (const auto &r : rows)
            for (int j = 0; j < 8; ++j)
                for (int k = 0; k < 9; ++k)
                    n[size_t(j)][size_t(k)] += r[j] * r[k];
    }
    if (!solve8(n))
        return std::nullopt;
    for (size_t j = 0; j < 8; ++j)
        p.h_[j] = n[j][8];
    return p;
}

Point Projective::operator()(double column, double row) const
{
    const double u = (column - grid_offset_.x) / grid_scale_, v = (row - grid_offset_.y) / grid_scale_;
    const double w = h_[6] * u + h_[7] * v + 1;
    const Point m{(h_[0] * u + h_[1] * v + h_[2]) / w, (h_[3] * u + h_[4] * v + h_[5]) / w};
    return m * image_scale_ + image_offset_;
}

namespace {

// Where a ray from `from` along the unit direction `dir` leaves the dark ring of a finder: past the
// dark centre, the light ring and the dark ring, the crossing back to light, in pixels from `from`
// (interpolated between samples half a pixel apart). Negative when the ray does not start dark or
// the pattern ends before `reach`.
double ring_exit(const GreyView &im, uint16_t threshold, Point from, Point dir, double reach)
{
    constexpr double step = 0.5;
    int phase = 0; // 0 centre, 1 light ring, 2 dark ring
    double before = bilinear(im, from.x, from.y);
    if (before >= threshold)
        return -1;
    for (double t = step; t <= reach; t += step) {
        const Point p = from + dir * t;
        const double v = bilinear(im, p.x, p.y);
        const bool dark = v < threshold;
        if (phase == 1 && dark)
            phase = 2;
        else if (phase == 0 && !dark)
            phase = 1;
        else if (phase == 2 && !dark)
            return t - step + step * (threshold - before) / (v - before);
        before = v;
    }
    return -1;
}

struct Line {
    Point p, dir; // a point and the unit direction
};

// The line nearest to the points in the least-squares sense (perpendicular distances); the points
// farthest from a first fit are dropped while more than three remain and one lies over `tolerance`
// pixels away.
std::optional<Line> fit_line(std::vector<Point> pts, double tolerance)
{
    while (pts.size() >= 3) {
        Point m{0, 0};
        for (Point p : pts)
            m = m + p;
        m = m * (1.0 / double(pts.size()));
        double sxx = 0, sxy = 0, syy = 0;
        for (Point p : pts) {
            const Point d = p - m;
            sxx += d.x * d.x;
            sxy += d.x * d.y;
            syy += d.y * d.y;
        }
        const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
        const Line line{m, {std::cos(angle), std::sin(angle)}};
        size_t worst = 0;
        double worst_off = -1;
        for (size_t i = 0; i < pts.size(); ++i) {
            const Point d = pts[i] - m;
            const double off = std::fabs(d.x * line.dir.y - d.y * line.dir.x);
            if (off > worst_off) {
                worst_off = off;
                worst = i;
            }
        }
        if (worst_off <= tolerance)
            return line;
        if (pts.size() == 3)
            return std::nullopt;
        pts.erase(pts.begin() + std::ptrdiff_t(worst));
    }
    return std::nullopt;
}

Point crossing(const Line &a, const Line &b)
{
    return intersect(Segment2{a.p, a.p + a.dir}, Segment2{b.p, b.p + b.dir});
}

} // namespace

std::optional<std::array<Point, 4>> finder_corners(const GreyView &im, uint16_t threshold, Point c, Point across,
                                                   Point down, double module)
{
    if (!(module > 0) || !finite(c))
        return std::nullopt;
    // Sides top, right, bottom, left: the outward direction and the direction along the side.
    const Point outward[4] = {down * -1.0, across, down, across * -1.0};
    const Point along[4] = {across, down, across, down};
    std::array<Line, 4> sides;
    std::vector<Point> pts;
    for (size_t k = 0; k < 4; ++k) {
        pts.clear();
        // Starts within the 3 x 3 centre; the dark ring's outer edge lies 3.5 modules out.
        for (const double offset : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
            const Point from = c + along[k] * (offset * module);
            const double t = ring_exit(im, threshold, from, outward[k], 5 * module);
            if (t >= 2.5 * module && t <= 4.5 * module)
                pts.push_back(from + outward[k] * t);
        }
        const auto line = fit_line(pts, std::max(1.0, 0.3 * module));
        if (!line)
            return std::nullopt;
        sides[k] = *line;
    }
    const std::array<Point, 4> corners{crossing(sides[0], sides[3]), crossing(sides[0], sides[1]),
                                       crossing(sides[2], sides[1]), crossing(sides[2], sides[3])};
    // Each corner lies about 3.5 modules from the centre along both axes, 4.9 in all.
    for (const Point p : corners) {
        const double d = distance(p, c);
        if (!finite(p) || d < 3 * module || d > 7.5 * module)
            return std::nullopt;
    }
    return corners;
}

} // namespace hbx::qr
