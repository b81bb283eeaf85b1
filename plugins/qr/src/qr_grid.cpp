#include "qr_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qr_alignment.h"
#include "qr_perspective.h"
#include "qr_sampler.h"
#include "qr_tables.h"

namespace hbx::qr {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Point unit(Point d)
{
    const double len = std::hypot(d.x, d.y);
    return {d.x / len, d.y / len};
}

// The line through x parallel to y-z.
Segment2 parallel_through(Point x, Point y, Point z)
{
    return {x, x + (z - y)};
}

// Unit normal of the line a-b on the side where `toward` lies.
Point normal_towards(Point a, Point b, Point toward)
{
    const Point n = unit({a.y - b.y, b.x - a.x});
    return (toward.x - a.x) * n.x + (toward.y - a.y) * n.y < 0 ? n * -1.0 : n;
}

// The line a-b moved by d perpendicular to itself, towards the side where `toward` lies.
Segment2 moved_towards(Point a, Point b, double d, Point toward)
{
    const Point n = normal_towards(a, b, toward);
    return {a + n * d, b + n * d};
}

// The point d pixels from p towards q.
Point moved(Point p, Point q, double d)
{
    return p + unit(q - p) * d;
}

bool all_finite(std::initializer_list<Point> points)
{
    return std::all_of(points.begin(), points.end(), [](Point p) { return finite(p); });
}

enum Corner { CornerUL, CornerUR, CornerDL };

// The quiet-zone band qz_size modules wide along the two outer sides of a finder, qz_size + 11 modules
// long on each side; centres from the frame of the finder's cell.
template <class Frame>
void fill_quiet_zone(QuietZone &qz, const Frame &f, int q, int n, Corner corner)
{
    qz.modules.clear();
    qz.valid = 0;
    for (int j = 0; j <= q + 10; ++j) {
        for (int k = 0; k <= q + 10; ++k) {
            if (std::min(j, k) >= q)
                continue;
            int column = -q + j, row = -q + k;
            if (corner == CornerUR)
                column = n - 1 + q - j;
            else if (corner == CornerDL)
                row = n - 1 + q - k;
            hbxqr_module m = fresh_module();
            const Point c = f.centre(column, row);
            m.x = c.x;
            m.y = c.y;
            qz.modules.push_back(m);
        }
    }
}

// Lays out the grid of a symbol with alignment patterns cell by cell, locating the patterns as it goes.
class GridTracker {
public:
    GridTracker(const Handle &h, Symbol &s)
        : s_(s), search_(h.search_view()), q_(h.settings.qz_size), n_(s.dims.grid_size),
          count_(s.dims.align_count), c_(s.dims.align_coords)
    {
        const Geometry &g = s.geo;
        ul_ = g.ul;
        ur_ = g.ur;
        dl_ = g.dl;
        px_ = distance(ul_, ur_) / (n_ - 7);
        py_ = distance(ul_, dl_) / (n_ - 7);
    }

    void run()
    {
        if (count_ == 2) {
            single_cell();
            return;
        }
        // Column-major order: every cell finds the patterns it needs located by earlier cells.
        for (int w = 0; w <= count_ - 2; ++w) {
            for (int f = 0; f <= count_ - 2; ++f) {
                if (w == 0 && f == 0)
                    first_cell();
                else if (f == 0)
                    w == count_ - 2 ? top_right_cell() : first_row_cell(w);
                else if (w == 0)
                    f == count_ - 2 ? bottom_left_cell() : first_column_cell(f);
                else
                    inner_cell(w, f);
            }
        }
    }

private:
    AlignPattern &rec(int i, int j) { return s_.align[size_t(i + j * count_)]; }
    Point a(int i, int j) { return rec(i, j).centre; }
    Point locate(int i, int j, Point estimate) { return blob_centre(search_, s_, estimate, rec(i, j)); }
    double c(int i) const { return c_[i]; }

    // Versions 2 to 6: one cell between the finders and the single alignment pattern.
    void single_cell()
    {
        const Point ur3 = moved(ur_, ul_, 3 * px_); // column size - 7, row 3
        const Point dl3 = moved(dl_, ul_, 3 * py_); // column 3, row size - 7
        const Point b =
            locate(1, 1, intersect(parallel_through(dl3, ul_, ur_), parallel_through(ur3, ul_, dl_)));
        const double far = n_ - 7;
        const CellFrame f{side_towards(ul_, 3, dl3, py_), side_between(ur3, 3, b, far),
                          side_towards(ul_, 3, ur3, px_), side_between(dl3, 3, b, far)};
        fill_grid(s_, f, 0, n_ - 1, 0, n_ - 1);
        fill_quiet_zone(s_.qz_ul, f, q_, n_, CornerUL);
        fill_quiet_zone(s_.qz_ur, f, q_, n_, CornerUR);
        fill_quiet_zone(s_.qz_dl, f, q_, n_, CornerDL);
    }

    void first_cell()
    {
        const double c1 = c(1);
        const Segment2 row6 = moved_towards(ul_, ur_, 3 * py_, dl_);
        const Segment2 column6 = moved_towards(ul_, dl_, 3 * px_, ur_);
        const Segment2 row_c1 = moved_towards(ul_, ur_, (c1 - 3) * py_, dl_);
        const Segment2 column_c1 = moved_towards(ul_, dl_, (c1 - 3) * px_, ur_);
        const Point a10 = locate(1, 0, intersect(row6, column_c1));
        const Point a01 = locate(0, 1, intersect(column6, row_c1));
        const Point a11 =
            locate(1, 1, intersect(parallel_through(a10, ul_, dl_), parallel_through(a01, ul_, ur_)));
        const Point sl = intersect({ul_, dl_}, {a01, a11}); // column 3, row c1
        const Point rt = intersect({ul_, ur_}, {a10, a11}); // column c1, row 3
        const CellFrame f{side_between(ul_, 3, sl, c1), side_between(a10, 6, a11, c1),
                          side_between(ul_, 3, rt, c1), side_between(a01, 6, a11, c1)};
        fill_grid(s_, f, 0, int(c1) - 1, 0, int(c1) - 1);
        fill_quiet_zone(s_.qz_ul, f, q_, n_, CornerUL);
    }

    void first_row_cell(int w)
    {
        const Point a0 = a(w, 0), a1 = a(w, 1);
        if (!all_finite({a0, a1}))
            return;
        const double c1 = c(1);
        const double q = distance(a0, a1) / (c1 - 6);
        const Segment2 next_column = moved_towards(a0, a1, (c(w + 1) - c(w)) * q, ur_);
        const Point b0 = locate(w + 1, 0, intersect(parallel_through(a0, ul_, ur_), next_column));
        const Point b1 = locate(w + 1, 1, intersect(next_column, parallel_through(a1, a0, b0)));
        const CellFrame f{side_towards(a0, 6, a1, q), side_between(b0, 6, b1, c1),
                          side_between(a0, c(w), b0, c(w + 1)), side_between(a1, c(w), b1, c(w + 1))};
        fill_grid(s_, f, int(c(w)), int(c(w + 1)) - 1, 0, int(c1) - 1);
    }

    void first_column_cell(int f)
    {
        const Point a0 = a(0, f), a1 = a(1, f);
        if (!all_finite({a0, a1}))
            return;
        const double c1 = c(1);
        const double q = distance(a0, a1) / (c1 - 6);
        const Segment2 next_row = moved_towards(a0, a1, (c(f + 1) - c(f)) * q, dl_);
        const Point b0 = locate(0, f + 1, intersect(parallel_through(a0, ul_, dl_), next_row));
        const Point b1 = locate(1, f + 1, intersect(next_row, parallel_through(a1, a0, b0)));
        const CellFrame fr{side_between(a0, c(f), b0, c(f + 1)), side_between(a1, c(f), b1, c(f + 1)),
                           side_towards(a0, 6, a1, q), side_between(b0, 6, b1, c1)};
        fill_grid(s_, fr, 0, int(c1) - 1, int(c(f)), int(c(f + 1)) - 1);
    }

    void top_right_cell()
    {
        const int m = count_ - 2;
        const Point a0 = a(m, 0), a1 = a(m, 1);
        if (!all_finite({a0, a1}))
            return;
        const double c1 = c(1), cm = c(m), cl = c(m + 1);
        const Point l = intersect({ul_, ur_}, {a0, a1}); // column c(m), row 3
        const Point ur3 = moved(ur_, l, 3 * distance(l, ur_) / (cl - cm + 3)); // column c(m + 1)
        const Point b1 = locate(m + 1, 1, intersect(parallel_through(ur3, a0, a1), parallel_through(a1, ul_, ur_)));
        const Point nr = intersect(parallel_through(ur_, a0, a1), {a1, b1}); // column size - 4, row c1
        const CellFrame f{side_between(a0, 6, a1, c1), side_between(ur_, 3, nr, c1),
                          side_between(l, cm, ur_, cl + 3), side_between(a1, cm, b1, cl)};
        fill_grid(s_, f, int(cm), n_ - 1, 0, int(c1) - 1);
        fill_quiet_zone(s_.qz_ur, f, q_, n_, CornerUR);
    }

    void bottom_left_cell()
    {
        const int m = count_ - 2;
        const Point a0 = a(0, m), a1 = a(1, m);
        if (!all_finite({a0, a1}))
            return;
        const double c1 = c(1), cm = c(m), cl = c(m + 1);
        const Point l = intersect({ul_, dl_}, {a0, a1}); // column 3, row c(m)
        const Point dl3 = moved(dl_, l, 3 * distance(l, dl_) / (cl - cm + 3)); // row c(m + 1)
        const Point b1 = locate(1, m + 1, intersect(parallel_through(dl3, a0, a1), parallel_through(a1, ul_, dl_)));
        const Point nb = intersect(parallel_through(dl_, a0, a1), {a1, b1}); // column c1, row size - 4
        const CellFrame f{side_between(l, cm, dl_, cl + 3), side_between(a1, cm, b1, cl),
                          side_between(a0, 6, a1, c1), side_between(dl_, 3, nb, c1)};
        fill_grid(s_, f, 0, int(c1) - 1, int(cm), n_ - 1);
        fill_quiet_zone(s_.qz_dl, f, q_, n_, CornerDL);
    }

    void inner_cell(int w, int f)
    {
        const Point a00 = a(w, f), a10 = a(w + 1, f), a01 = a(w, f + 1);
        if (!all_finite({a00, a10, a01}))
            return;
        const Point a11 =
            locate(w + 1, f + 1, intersect(parallel_through(a10, a00, a01), parallel_through(a01, a00, a10)));
        const CellFrame fr{side_between(a00, c(f), a01, c(f + 1)), side_between(a10, c(f), a11, c(f + 1)),
                           side_between(a00, c(w), a10, c(w + 1)), side_between(a01, c(w), a11, c(w + 1))};
        // The last cells reach over the finder-sized band beyond the last alignment pattern.
        const int last_column = int(c(w + 1)) - 1 + (w == count_ - 2 ? 7 : 0);
        const int last_row = int(c(f + 1)) - 1 + (f == count_ - 2 ? 7 : 0);
        fill_grid(s_, fr, int(c(w)), last_column, int(c(f)), last_row);
    }

    Symbol &s_;
    GreyView search_;
    int q_, n_, count_;
    const int32_t *c_;
    Point ul_, ur_, dl_;
    double px_ = 0, py_ = 0;
};

// Version 1: lines parallel to the finder axes, pitches from the finder distances.
void finder_lines(const Handle &h, Symbol &s)
{
    const Geometry &g = s.geo;
    const int n = s.dims.grid_size, q = h.settings.qz_size;
    const double pr = distance_to_line(g.dl, g.ul, g.ur) / 14;
    const double pc = distance_to_line(g.ur, g.ul, g.dl) / 14;
    const Point down = normal_towards(g.ul, g.ur, g.dl);
    const Point right = normal_towards(g.ul, g.dl, g.ur);
    // Offsets count from the finder centres, module line 3.
    const CellFrame f{{g.ul, 3, down, pr}, {g.ur, 3, down, pr}, {g.ul, 3, right, pc}, {g.dl, 3, right, pc}};
    fill_grid(s, f, 0, n - 1, 0, n - 1);
    fill_quiet_zone(s.qz_ul, f, q, n, CornerUL);
    fill_quiet_zone(s.qz_ur, f, q, n, CornerUR);
    fill_quiet_zone(s.qz_dl, f, q, n, CornerDL);
}

// The point within 4 modules of `estimate` (on a half-module lattice) where the image best shows an
// alignment pattern: dark at the centre, light one module away and dark two modules away in the eight
// directions of the module steps du and dv; the estimate itself when nothing there looks like one.
Point likeliest_alignment(const GreyView &im, uint16_t threshold, Point estimate, Point du, Point dv)
{
    auto dark = [&](Point p) {
        const int x = round_coord(p.x), y = round_coord(p.y);
        return im.contains(x, y) && im.at(x, y) < threshold;
    };
    auto light = [&](Point p) {
        const int x = round_coord(p.x), y = round_coord(p.y);
        return im.contains(x, y) && im.at(x, y) >= threshold;
    };
    constexpr int kReach = 8; // half modules
    int best = 15;            // of 18: a few samples may fall on an edge
    Point found = estimate;
    double best_distance = 0;
    for (int b = -kReach; b <= kReach; ++b)
        for (int a = -kReach; a <= kReach; ++a) {
            const Point p = estimate + du * (a / 2.0) + dv * (b / 2.0);
            if (!dark(p))
                continue;
            int score = 2;
            for (int y = -1; y <= 1; ++y)
                for (int x = -1; x <= 1; ++x) {
                    if (x == 0 && y == 0)
                        continue;
                    const Point d = du * double(x) + dv * double(y);
                    score += light(p + d) + dark(p + d * 2.0);
                }
            const double dist = std::hypot(a, b);
            if (score > best || (score == best && dist < best_distance)) {
                best = score;
                best_distance = dist;
                found = p;
            }
        }
    return found;
}

struct PerspectiveFrame {
    Projective map;
    Point centre(double column, double row) const { return map(column, row); }
};

// The pairs of grid and image points the outer corners of the three finders give, with their
// centres: a perspective seen in the finders' own shapes, without guessing the fourth corner. False
// when a finder's outline is not seen.
bool finder_corner_pairs(const GreyView &im, const Symbol &s, std::vector<Point> &grid, std::vector<Point> &image)
{
    const Geometry &g = s.geo;
    const double far = s.dims.grid_size - 4;
    const Point across = unit(g.ur - g.ul), down = unit(g.dl - g.ul);
    struct Finder {
        Point centre;
        double module;
        Point at; // module coordinates of the centre
    };
    const Finder finders[3] = {{g.ul, (g.mod_ul_ur + g.mod_ul_dl) / 2, {3, 3}},
                               {g.ur, (g.mod_ur_ul + g.mod_ur_dr) / 2, {far, 3}},
                               {g.dl, (g.mod_dl_ul + g.mod_dl_dr) / 2, {3, far}}};
    grid.clear();
    image.clear();
    for (const Finder &f : finders) {
        grid.push_back(f.at);
        image.push_back(f.centre);
    }
    // The ring's outer edge lies half a module beyond the centres of its outer modules.
    const Point offsets[4] = {{-3.5, -3.5}, {3.5, -3.5}, {3.5, 3.5}, {-3.5, 3.5}};
    for (const Finder &f : finders) {
        const auto corners = finder_corners(im, s.binary_threshold, f.centre, across, down, f.module);
        if (!corners)
            return false;
        for (size_t k = 0; k < 4; ++k) {
            grid.push_back(f.at + offsets[k]);
            image.push_back((*corners)[k]);
        }
    }
    return true;
}

// A symbol seen at a slant: one projective map for the whole grid, first from the outlines of the
// three finders (or, when one is not seen, from their centres and module sizes: the farther a
// finder, the smaller its modules, and image points scaled by the inverse module size are affine in
// grid coordinates), then refined through the alignment patterns it leads to.
void perspective_grid(const Handle &h, Symbol &s)
{
    const Geometry &g = s.geo;
    const int n = s.dims.grid_size, count = s.dims.align_count;
    const GreyView search = h.search_view();
    std::vector<Point> grid, image;
    size_t kept = 0; // the pairs every later fit keeps: all but an estimated fourth corner
    if (finder_corner_pairs(search, s, grid, image)) {
        kept = grid.size();
    } else {
        const double w_ul = 2 / (g.mod_ul_ur + g.mod_ul_dl), w_ur = 2 / (g.mod_ur_ul + g.mod_ur_dr);
        const double w_dl = 2 / (g.mod_dl_ul + g.mod_dl_dr), w_dr = w_ur + w_dl - w_ul;
        if (!(w_dr > 0) || !std::isfinite(w_dr))
            return;
        const double far = n - 4;
        grid = {{3, 3}, {far, 3}, {3, far}, {far, far}};
        image = {g.ul, g.ur, g.dl, (g.ur * w_ur + g.dl * w_dl - g.ul * w_ul) * (1 / w_dr)};
        kept = 3;
    }
    auto map = Projective::fit(grid, image);
    if (!map)
        return;
    // The estimate may be modules off: the window around it is searched for the place that looks most
    // like an alignment pattern (dark centre, light ring, dark ring), and the trace starts there. A
    // pattern counts when its traced centre lies on its dark centre module.
    auto locate = [&](int i, int j, const Projective &m) {
        const double u = s.dims.align_coords[i], v = s.dims.align_coords[j];
        AlignPattern &rec = s.align[size_t(i + j * count)];
        const Point du = m(u + 1, v) - m(u, v), dv = m(u, v + 1) - m(u, v);
        const Point start = likeliest_alignment(search, s.binary_threshold, m(u, v), du, dv);
        const Point c = blob_centre(search, s, start, rec);
        rec.estimate = m(u, v);
        const int x = round_coord(c.x), y = round_coord(c.y);
        return rec.found && distance(c, start) <= std::hypot(du.x, du.y) && search.contains(x, y) &&
               search.at(x, y) < s.binary_threshold;
    };
    // The lower right pattern first, as it settles the slant best; then all of them on the better
    // map, twice, each time from the map the patterns found before gave.
    if (count >= 2 && locate(count - 1, count - 1, *map)) {
        const double c = s.dims.align_coords[count - 1];
        grid.resize(kept);
        image.resize(kept);
        grid.push_back({c, c});
        image.push_back(s.align[size_t(count * count - 1)].centre);
        if (auto better = Projective::fit(grid, image))
            map = better;
        for (int round = 0; round < 2; ++round) {
            grid.resize(kept);
            image.resize(kept);
            for (int j = 0; j < count; ++j)
                for (int i = 0; i < count; ++i) {
                    const bool at_finder =
                        (i == 0 && j == 0) || (i == count - 1 && j == 0) || (i == 0 && j == count - 1);
                    if (at_finder || !locate(i, j, *map))
                        continue;
                    grid.push_back({double(s.dims.align_coords[i]), double(s.dims.align_coords[j])});
                    image.push_back(s.align[size_t(i + j * count)].centre);
                }
            if (grid.size() < 4)
                break;
            if (auto all = Projective::fit(grid, image))
                map = all;
        }
    }
    const PerspectiveFrame f{*map};
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const Point p = f.centre(c, r);
            s.grid[size_t(c + r * n)].x = p.x;
            s.grid[size_t(c + r * n)].y = p.y;
        }
    const int q = h.settings.qz_size;
    fill_quiet_zone(s.qz_ul, f, q, n, CornerUL);
    fill_quiet_zone(s.qz_ur, f, q, n, CornerUR);
    fill_quiet_zone(s.qz_dl, f, q, n, CornerDL);
}

void set_flags(Symbol &s, int column, int row, uint8_t bits)
{
    const int n = s.dims.grid_size;
    if (column >= 0 && row >= 0 && column < n && row < n)
        s.grid[size_t(column + row * n)].flags |= bits;
}

uint8_t flags_at(const Symbol &s, int column, int row)
{
    return s.grid[size_t(column + row * s.dims.grid_size)].flags;
}

// Finders with separators, format areas with the dark module, and the alignment patterns (ISO/IEC
// 18004 Figure 2): what sampling needs to know before it judges a module.
void flag_patterns(Symbol &s)
{
    const int n = s.dims.grid_size;
    const int origins[3][2] = {{0, 0}, {n - 7, 0}, {0, n - 7}};
    for (const auto &o : origins) {
        for (int r = -1; r <= 7; ++r) {
            for (int c = -1; c <= 7; ++c) {
                const int ring = std::max(std::abs(c - 3), std::abs(r - 3));
                uint8_t bits = HBXQR_MODULE_FUNCTION;
                if (ring == 3 || ring <= 1)
                    bits |= HBXQR_MODULE_PATTERN_DARK;
                if (ring <= 4 && o[0] + c >= 0 && o[0] + c < n && o[1] + r >= 0 && o[1] + r < n)
                    set_flags(s, o[0] + c, o[1] + r, ring == 4 ? HBXQR_MODULE_FUNCTION : bits);
            }
        }
    }
    for (int i = 0; i < 8; ++i) {
        set_flags(s, i, 8, HBXQR_MODULE_FUNCTION);
        set_flags(s, n - 1 - i, 8, HBXQR_MODULE_FUNCTION);
        set_flags(s, 8, n - 1 - i, HBXQR_MODULE_FUNCTION);
    }
    for (int r = 0; r <= 8; ++r)
        set_flags(s, 8, r, HBXQR_MODULE_FUNCTION);
    for (int i = 0; i < s.dims.align_count; ++i) {
        for (int j = 0; j < s.dims.align_count; ++j) {
            const int ac = s.dims.align_coords[i], ar = s.dims.align_coords[j];
            // Patterns that would overlap a finder are not placed.
            if (flags_at(s, ac, ar) & HBXQR_MODULE_FUNCTION)
                continue;
            for (int r = -2; r <= 2; ++r) {
                for (int c = -2; c <= 2; ++c) {
                    const int ring = std::max(std::abs(c), std::abs(r));
                    set_flags(s, ac + c, ar + r,
                              uint8_t(HBXQR_MODULE_FUNCTION | (ring != 1 ? HBXQR_MODULE_PATTERN_DARK : 0)));
                }
            }
        }
    }
}

// Timing patterns and version information: function modules that sampling judges like data.
void flag_timing_and_version(Symbol &s, int version)
{
    const int n = s.dims.grid_size;
    for (int i = 8; i <= n - 9; ++i) {
        set_flags(s, i, 6, HBXQR_MODULE_FUNCTION);
        set_flags(s, 6, i, HBXQR_MODULE_FUNCTION);
    }
    if (version < 7)
        return;
    for (int a = 0; a <= 5; ++a) {
        for (int b = n - 11; b <= n - 9; ++b) {
            set_flags(s, b, a, HBXQR_MODULE_FUNCTION);
            set_flags(s, a, b, HBXQR_MODULE_FUNCTION);
        }
    }
}

} // namespace

Side side_between(Point p, double rp, Point q, double rq)
{
    return {p, rp, unit(q - p), distance(p, q) / (rq - rp)};
}

Side side_towards(Point p, double rp, Point q, double pitch)
{
    return {p, rp, unit(q - p), pitch};
}

hbxqr_module fresh_module()
{
    hbxqr_module m{};
    m.x = m.y = kNaN;
    m.region = -1;
    return m;
}

void fill_grid(Symbol &s, const CellFrame &f, int c0, int c1, int r0, int r1)
{
    const int n = s.dims.grid_size;
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    c1 = std::min(c1, n - 1);
    r1 = std::min(r1, n - 1);
    std::vector<Segment2> columns;
    for (int c = c0; c <= c1; ++c)
        columns.push_back(f.column_line(c));
    for (int r = r0; r <= r1; ++r) {
        const Segment2 row = f.row_line(r);
        for (int c = c0; c <= c1; ++c) {
            hbxqr_module &m = s.grid[size_t(c + r * n)];
            const Point p = intersect(row, columns[size_t(c - c0)]);
            m.x = p.x;
            m.y = p.y;
        }
    }
}

namespace {

// Whether the reads at v - 1, v and v + 1 fall on pixels i - 1, i, i + 1 at the same fraction f (no
// rounding in v +- 1 moved it), inside 0 .. size - 2 where a read needs no clamping.
bool steps_whole(double v, int size, int &i, double &f)
{
    if (!(v >= 1 && v + 1 < size - 1))
        return false;
    i = int(v);
    f = v - i;
    const double below = v - 1, above = v + 1;
    return int(below) == i - 1 && int(above) == i + 1 && below - int(below) == f && above - int(above) == f;
}

// The mean of the nine bilinear reads one pixel apart around (x, y): when they share their fractions,
// one set of weights over the 4 x 4 pixels they cover.
double mean_of_nine(const GreyView &im, double x, double y)
{
    int x0 = 0, y0 = 0;
    double fx = 0, fy = 0;
    double sum = 0;
    if (steps_whole(x, im.width, x0, fx) && steps_whole(y, im.height, y0, fy)) {
        const BilinearWeights w(fx, fy);
        const uint16_t *p = im.data + size_t(y0 - 1) * size_t(im.width) + size_t(x0 - 1);
        for (int dy = 0; dy < 3; ++dy, p += im.width)
            for (int dx = 0; dx < 3; ++dx)
                sum += w.read(p + dx, im.width);
    } else {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                sum += bilinear(im, x + dx, y + dy);
    }
    return sum / 9;
}

} // namespace

int sample_modules(const GreyView &sample, const GreyView &search, const Symbol &s,
                   std::vector<hbxqr_module> &modules)
{
    if (modules.empty())
        return -1;
    int result = 0;
    for (hbxqr_module &m : modules) {
        const int x = round_coord(m.x), y = round_coord(m.y);
        // A not-a-number centre (a cell left untracked) rounds to 0: outside as well.
        if (x <= 0 || x >= sample.width - 1 || y <= 0 || y >= sample.height - 1) {
            m.inside = 0;
            result = -1;
            continue;
        }
        m.inside = 1;
        m.grey = bilinear(sample, m.x, m.y);
        bool dark;
        if (m.flags & HBXQR_MODULE_PATTERN_DARK) {
            dark = bilinear(search, m.x, m.y) < s.binary_threshold;
        } else {
            dark = mean_of_nine(sample, m.x, m.y) < s.local_threshold;
        }
        m.flags = uint8_t(dark ? (m.flags | HBXQR_MODULE_DARK) : (m.flags & ~HBXQR_MODULE_DARK));
    }
    return result;
}

void sample_grid(const Handle &h, Symbol &s)
{
    if (s.status != HBXQR_SUCCESS)
        return;
    const int v = s.version;
    if (v < kMinVersion || v > kMaxVersion) {
        s.status = HBXQR_MODULE_ERROR;
        return;
    }
    const int n = grid_size_of(v);
    s.dims.grid_size = n;
    s.grid.assign(size_t(n) * size_t(n), fresh_module());
    for (QuietZone *qz : {&s.qz_ul, &s.qz_ur, &s.qz_dl}) {
        qz->modules.clear();
        qz->valid = 0;
    }
    s.dims.align_count = alignment_count(v);
    s.dims.align_coords = alignment_coords(v);

    if (v > 1) {
        AlignPattern reset;
        reset.estimate = reset.centre = {kNaN, kNaN};
        s.align.assign(size_t(s.dims.align_count) * size_t(s.dims.align_count), reset);
    }
    if (s.perspective_grid)
        perspective_grid(h, s);
    else if (v == 1)
        finder_lines(h, s);
    else
        GridTracker(h, s).run();

    s.dims.x_dim = distance(s.geo.ul, s.geo.ur) / (n - 7);
    s.dims.y_dim = distance(s.geo.ul, s.geo.dl) / (n - 7);

    flag_patterns(s);
    const GreyView sample = h.view(h.sample_image), search = h.search_view();
    if (sample_modules(sample, search, s, s.grid) != 0)
        s.status = HBXQR_MODULE_ERROR;
    for (QuietZone *qz : {&s.qz_ul, &s.qz_ur, &s.qz_dl})
        qz->valid = sample_modules(sample, search, s, qz->modules) == 0 ? 1 : 0;
    flag_timing_and_version(s, v);
}

void relevel_modules(Symbol &s)
{
    const int n = s.dims.grid_size;
    if (n <= 0 || s.grid.size() != size_t(n) * size_t(n))
        return;
    constexpr int reach = 3;
    const double flat = (double(s.light_level) - s.dark_level) / 8;
    std::vector<double> window;
    std::vector<uint8_t> dark(s.grid.size(), 0);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const hbxqr_module &m = s.grid[size_t(c) + size_t(r) * size_t(n)];
            dark[size_t(c) + size_t(r) * size_t(n)] = (m.flags & HBXQR_MODULE_DARK) != 0;
            if (m.flags & HBXQR_MODULE_PATTERN_DARK)
                continue;
            window.clear();
            for (int rr = std::max(0, r - reach); rr <= std::min(n - 1, r + reach); ++rr)
                for (int cc = std::max(0, c - reach); cc <= std::min(n - 1, c + reach); ++cc)
                    window.push_back(s.grid[size_t(cc) + size_t(rr) * size_t(n)].grey);
            const size_t lo = window.size() / 10, hi = window.size() - 1 - lo;
            std::nth_element(window.begin(), window.begin() + std::ptrdiff_t(lo), window.end());
            const double low = window[lo];
            std::nth_element(window.begin(), window.begin() + std::ptrdiff_t(hi), window.end());
            const double high = window[hi];
            if (high - low < flat)
                continue;
            dark[size_t(c) + size_t(r) * size_t(n)] = m.grey < (low + high) / 2;
        }
    }
    for (size_t i = 0; i < s.grid.size(); ++i)
        s.grid[i].flags = uint8_t(dark[i] ? (s.grid[i].flags | HBXQR_MODULE_DARK) : (s.grid[i].flags & ~HBXQR_MODULE_DARK));
}

} // namespace hbx::qr
