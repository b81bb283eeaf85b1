// Extents of a peak's entries and the joining of stacked rows into one result.
#include "stacked.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace hbx::linear_finder {

namespace {

double mid_distance(const iquad &q, int a, int b, double angle)
{
    const Point m{(q.p[a].x + q.p[b].x) * 0.5, (q.p[a].y + q.p[b].y) * 0.5};
    return distance_from_baseline(&m, angle);
}

// A DataBar (link type `link`) whose rows or segments did not all join: one row, or the rows joined
// so far.
bool awaits_other_rows(const hbx_linear_find_result &e, int link)
{
    return e.polyscan != nullptr && hbx_linear_get_incomplete(e.polyscan) != 0 &&
           (link == HBX_LINK_DATABAR_ROW || link == HBX_LINK_EXPANDED_PART);
}

// A row awaiting the other rows of its symbol.
bool joinable(const hbx_linear_find_result &e, int link)
{
    return e.part_count == 1 && e.parts[0].kind == HBXL_PART_LINEAR && awaits_other_rows(e, link);
}

// Modules along the bars within which a read beyond a stacked row lies on that symbol: the
// separator between two rows (one module, three in DataBar Expanded Stacked) and what the bar
// heights measured may fall short of a row.
constexpr double kRowNeighbourModules = 6;

// The least and greatest coordinate of q's corners along the unit direction (ux, uy).
std::pair<double, double> extent_along(const iquad &q, double ux, double uy)
{
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const ipoint &p : q.p) {
        const double t = p.x * ux + p.y * uy;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    return {lo, hi};
}

// How far beyond a stacked row (modules of `module` pixels, `height` pixels along its bars) the next
// row of its symbol may lie: a separator and what the heights measured fall short, which is up to a
// third of a row where the rows are read along their bars on a sheet or photographed; a row's height.
double row_reach(double module, double height)
{
    return std::max(kRowNeighbourModules * module, height);
}

// Modules of one pair of a DataBar symbol (a guard, two data characters and a finder; ISO/IEC
// 24724): a row awaiting its other row is one pair, and the other lies below it (stacked) or beside
// it on the same row (omnidirectional, the other half not read).
constexpr double kDatabarPairModules = 48;

// Whether outline xq lies in line with outline q along the unit direction (ux, uy) (half of xq or
// more within q's extent across it) and beyond q's end along it by no more than `reach` pixels.
bool in_line(const iquad &xq, const iquad &q, double ux, double uy, double reach)
{
    const auto [row_lo, row_hi] = extent_along(q, -uy, ux);
    const auto [x_lo, x_hi] = extent_along(xq, -uy, ux);
    const double within = std::min(row_hi, x_hi) - std::max(row_lo, x_lo);
    if (!(x_hi > x_lo) || 2 * within < x_hi - x_lo)
        return false;
    const auto [row_top, row_bottom] = extent_along(q, ux, uy);
    const auto [x_top, x_bottom] = extent_along(xq, ux, uy);
    return std::max(x_top - row_bottom, row_top - x_bottom) <= reach;
}

// Whether entry x lies on the bars of a stacked row (outline q, modules of `module` pixels, link
// type `link`) whose other rows were not read: in line with it across the bars and beyond one end
// of its bars by no more than a separator. The bars of a row that did not read as a row (covered
// in part, blurred) can read as a short symbol of another symbology or as a pharmacode. A
// pharmacode may also lie on the unread half of an omnidirectional DataBar: in line with the pair
// read along the scan and beyond its end by no more than the other pair (a dark streak there left
// narrow bars, wide ones of two and three modules and spaces of one and two between the finder's
// wide space and the quiet zone, read as a pharmacode).
bool on_row(const hbx_linear_find_result &x, const iquad &q, double module, int link)
{
    // Along the bars: from the middle of the row's edge 0-3 to that of its edge 1-2.
    double bx = (q.p[1].x + q.p[2].x - q.p[0].x - q.p[3].x) / 2.0;
    double by = (q.p[1].y + q.p[2].y - q.p[0].y - q.p[3].y) / 2.0;
    const double length = std::hypot(bx, by);
    if (!(length > 0) || !(module > 0))
        return false;
    bx /= length;
    by /= length;
    const iquad &xq = x.parts[0].quad;
    return in_line(xq, q, bx, by, kRowNeighbourModules * module) ||
           (x.laetus != nullptr && link == HBX_LINK_DATABAR_ROW &&
            in_line(xq, q, -by, bx, kDatabarPairModules * module));
}

// Modules along the bars between two reads of one message that still share the bars: two
// outlines of one symbol meet (rounded to whole pixels, a pixel or two apart), while two labels
// printed one above the other leave paper between them.
constexpr double kSameBarsModules = 1;

// A read no stacked row joins: neither a DataBar row nor PDF417 (whose rows are read as a whole and
// corrected), which includes a pharmacode.
bool reads_linear_bars(const hbx_linear_find_result &e)
{
    return e.part_count > 0 && e.parts != nullptr && e.symbology != HBX_SYMBOLOGY_DATABAR &&
           e.symbology != HBX_SYMBOLOGY_PDF417;
}

// Drops the reads of another symbology that lie on the rows of a stacked symbol that did not join
// into the whole symbol: that symbol stands located, and its bars are no symbol of their own.
void drop_reads_on_rows(std::span<hbx_linear_find_result> entries, std::span<Span> spans)
{
    for (int r = 0; r < int(spans.size()); ++r) {
        const hbx_linear_find_result &rows = entries[size_t(r)];
        const int link = link_type(rows);
        if (spans[size_t(r)].owner != r || rows.parts == nullptr || !awaits_other_rows(rows, link))
            continue;
        for (int x = 0; x < int(spans.size()); ++x) {
            if (x == r || spans[size_t(x)].owner != x || !reads_linear_bars(entries[size_t(x)]))
                continue;
            for (uint64_t k = 0; k < rows.part_count; ++k)
                if (on_row(entries[size_t(x)], rows.parts[k].quad, rows.module_size, link))
                    spans[size_t(x)].owner = -1;
        }
    }
}

// Whether one of x's rows lies next to one of e's along the bars (in line with it across them,
// beyond its end by no more than a separator) and none lies on one of e's: x holds rows of e's
// symbol that e does not.
bool rows_next_to(const hbx_linear_find_result &x, const hbx_linear_find_result &e)
{
    bool next = false;
    for (uint64_t i = 0; i < x.part_count; ++i) {
        const iquad &xq = x.parts[i].quad;
        const double cx = (xq.p[0].x + xq.p[1].x + xq.p[2].x + xq.p[3].x) / 4.0;
        const double cy = (xq.p[0].y + xq.p[1].y + xq.p[2].y + xq.p[3].y) / 4.0;
        for (uint64_t k = 0; k < e.part_count; ++k) {
            const iquad &q = e.parts[k].quad;
            if (xy_in_iquad(cx, cy, &q) != 0)
                return false;
            double bx = (q.p[1].x + q.p[2].x - q.p[0].x - q.p[3].x) / 2.0;
            double by = (q.p[1].y + q.p[2].y - q.p[0].y - q.p[3].y) / 2.0;
            const double length = std::hypot(bx, by);
            if (length > 0 && in_line(xq, q, bx / length, by / length, row_reach(e.module_size, length)))
                next = true;
        }
    }
    return next;
}

// An entry of stacked rows still awaiting others: rows only, of a DataBar.
bool awaits_rows_of_its_own(const hbx_linear_find_result &e)
{
    if (e.parts == nullptr || e.part_count == 0 || e.laetus != nullptr || !awaits_other_rows(e, link_type(e)))
        return false;
    return std::all_of(e.parts, e.parts + e.part_count,
                       [](const hbx_linear_find_part &p) { return p.kind == HBXL_PART_LINEAR; });
}

} // namespace

bool same_read_beside(const hbx_linear_find_result &a, const hbx_linear_find_result &b)
{
    if (a.part_count != 1 || b.part_count != 1 || a.parts == nullptr || b.parts == nullptr ||
        a.parts[0].kind != HBXL_PART_LINEAR || b.parts[0].kind != HBXL_PART_LINEAR || a.message == nullptr ||
        b.message == nullptr || a.message_length <= 0 || a.message_length != b.message_length ||
        std::memcmp(a.message, b.message, size_t(a.message_length)) != 0)
        return false;
    const auto beside = [](const hbx_linear_find_result &x, const hbx_linear_find_result &e) {
        const iquad &q = e.parts[0].quad;
        const double bx = (q.p[1].x + q.p[2].x - q.p[0].x - q.p[3].x) / 2.0;
        const double by = (q.p[1].y + q.p[2].y - q.p[0].y - q.p[3].y) / 2.0;
        const double length = std::hypot(bx, by);
        return length > 0 && e.module_size > 0 &&
               in_line(x.parts[0].quad, q, bx / length, by / length, kSameBarsModules * e.module_size);
    };
    return beside(a, b) || beside(b, a);
}

int join_rows_across_peaks(hbx_linear_find_result *entries, int count)
{
    // Each join removes an entry: at most count - 1 of them.
    for (int l = 0; l < count; ++l) {
        for (int x = 0; x < count && awaits_rows_of_its_own(entries[l]);) {
            hbx_linear_find_result &e = entries[l], &row = entries[x];
            if (x == l || !awaits_rows_of_its_own(row) || link_type(row) != link_type(e) || !rows_next_to(row, e) ||
                hbx_linear_combine(e.polyscan, row.polyscan) != 0) {
                ++x;
                continue;
            }
            reserve_parts(e, e.part_count + row.part_count);
            std::copy_n(row.parts, row.part_count, e.parts + e.part_count);
            e.part_count += row.part_count;
            if (hbx_linear_get_incomplete(e.polyscan) == 0) {
                e.flags &= ~HBXL_FLAG_INCOMPLETE; // the rows joined make the whole symbol
                write_message(e);
            }
            count = remove_result(entries, count, x);
            if (x < l)
                --l; // the entry moved down with those after the row
            x = 0;   // a row joined may bring another within reach
        }
    }
    return count;
}

bool centre_inside(const hbx_linear_find_result &a, const hbx_linear_find_result &b)
{
    const iquad &q = a.parts[0].quad;
    const double x = (q.p[0].x + q.p[1].x + q.p[2].x + q.p[3].x) / 4.0;
    const double y = (q.p[0].y + q.p[1].y + q.p[2].y + q.p[3].y) / 4.0;
    return xy_in_iquad(x, y, &b.parts[0].quad) != 0;
}

Span span_of(const hbx_linear_find_result &e, double x, int owner)
{
    const iquad &q = e.parts[0].quad;
    Span s{};
    s.bar[0] = mid_distance(q, 1, 2, x);
    s.bar[1] = mid_distance(q, 0, 3, x);
    s.scan[0] = mid_distance(q, 2, 3, perpendicular(x));
    s.scan[1] = mid_distance(q, 0, 1, perpendicular(x));
    s.owner = owner;
    return s;
}

bool spans_overlap(const double s1[2], const double s2[2])
{
    const double lo1 = std::min(s1[0], s1[1]), hi1 = std::max(s1[0], s1[1]);
    const double lo2 = std::min(s2[0], s2[1]), hi2 = std::max(s2[0], s2[1]);
    return (lo2 < hi2 && lo1 < hi2 && lo2 <= hi1) || (lo1 < hi1 && lo2 < hi1 && lo1 <= hi2);
}

int find_stacked_neighbour(std::span<const Span> spans, int from, int side, double reach)
{
    const Span &f = spans[size_t(from)];
    // The sign of the extent along the bars orients every other entry like `from`.
    const double s = f.bar[0] - f.bar[1];
    int best = -1;
    double best_gap = std::numeric_limits<double>::infinity();
    for (int i = 0; i < int(spans.size()); ++i) {
        const Span &o = spans[size_t(i)];
        if (i == from || o.owner != i || !spans_overlap(o.scan, f.scan) || spans_overlap(o.bar, f.bar))
            continue;
        const bool same = (o.bar[0] - o.bar[1]) * s >= 0;
        const double first = same ? o.bar[1] : o.bar[0];
        const double second = same ? o.bar[0] : o.bar[1];
        double gap = side == 0 ? first - f.bar[0] : f.bar[1] - second;
        if (s < 0)
            gap = -gap;
        if (gap <= 0 || gap > reach)
            continue;
        if (gap < best_gap) {
            best_gap = gap;
            best = i;
        }
    }
    return best;
}

bool reads_two_rows(const hbx_linear_find_result &e)
{
    return e.symbology == HBX_SYMBOLOGY_DATABAR && (e.flags & HBXL_FLAG_INCOMPLETE) != 0 && e.polyscan != nullptr &&
           hbx_linear_get_incomplete(e.polyscan) == 0;
}

bool awaits_rows(std::span<const hbx_linear_find_result> found, const Segment &c)
{
    // Across the bars, the middle of c lies within the row.
    const double x = std::atan2(c.y1 - c.y0, c.x1 - c.x0) + std::numbers::pi / 2;
    const Point mid{(c.x0 + c.x1) * 0.5, (c.y0 + c.y1) * 0.5};
    const double at = distance_from_baseline(&mid, perpendicular(x));
    return std::any_of(found.begin(), found.end(), [&](const hbx_linear_find_result &e) {
        if (!joinable(e, link_type(e)))
            return false;
        const Span s = span_of(e, x, 0);
        return at >= std::min(s.scan[0], s.scan[1]) && at <= std::max(s.scan[0], s.scan[1]);
    });
}

size_t decode_row_pieces(std::span<hbx_linear_find_result> results, size_t n, const Segment &c, const Search &in,
                         const hbxl_scan_settings &scan)
{
    // Pieces as fractions of the segment from its first end.
    constexpr double kPieces[][2] = {{0, 0.5}, {0.5, 1}, {0, 0.25}, {0.25, 0.5}, {0.5, 0.75}, {0.75, 1}};
    for (const auto &f : kPieces) {
        if (n >= results.size())
            break;
        const Segment piece = piece_of(c, f[0], f[1]);
        if (inside_found(results.first(n), piece))
            continue;
        for (int side = 0; side < 2; ++side) {
            if (decode_candidate(in, results[n], piece, side, false, scan) == 0 && !reads_two_rows(results[n])) {
                ++n;
                break;
            }
        }
    }
    return n;
}

int link_type(const hbx_linear_find_result &e)
{
    return e.polyscan != nullptr ? hbx_linear_get_linktype(e.polyscan) : HBX_LINK_NONE;
}

void join_stacked_rows(std::span<hbx_linear_find_result> entries, std::span<Span> spans)
{
    // Two candidates in one row can give reads of equal width there, not always alike (one may
    // hold a character the other missed); the later is that row again and would join as a part
    // of its own. Rows of one symbol lie apart, so a row over another is that row.
    for (int k = 0; k < int(spans.size()); ++k) {
        Span &sk = spans[size_t(k)];
        hbx_linear_find_result &ek = entries[size_t(k)];
        if (sk.owner != k || !joinable(ek, link_type(ek)))
            continue;
        for (int l = 0; l < k; ++l) {
            const Span &sl = spans[size_t(l)];
            const hbx_linear_find_result &el = entries[size_t(l)];
            if (sl.owner == l && centre_inside(ek, el) && joinable(el, link_type(el))) {
                sk.owner = -1;
                break;
            }
        }
    }
    for (int l = 0; l < int(spans.size()); ++l) {
        hbx_linear_find_result &e = entries[size_t(l)];
        const int link = link_type(e);
        if (spans[size_t(l)].owner != l || !joinable(e, link))
            continue;
        for (int side = 0; side < 2; ++side) {
            // Walk outwards row by row; a row the library refuses ends this side, earlier joins stay.
            for (int last = l;;) {
                // A row drawn the other way round (DataBar Expanded Stacked turns every other
                // row) has its sides swapped: keep walking away from l.
                const Span &sl = spans[size_t(l)], &sn = spans[size_t(last)];
                const bool turned = (sl.bar[0] - sl.bar[1]) * (sn.bar[0] - sn.bar[1]) < 0;
                // Rows lie a separator apart: an entry further off is another symbol's (on a sheet,
                // a row 1,500 pixels away joined into a piece of neither symbol, which then won over
                // a read of the symbol it overlapped).
                const int next = find_stacked_neighbour(spans, last, turned ? 1 - side : side,
                                                        row_reach(e.module_size, std::fabs(sn.bar[1] - sn.bar[0])));
                if (next < 0)
                    break;
                hbx_linear_find_result &row = entries[size_t(next)];
                if (link_type(row) != link || hbx_linear_combine(e.polyscan, row.polyscan) != 0)
                    break;
                spans[size_t(next)].owner = l;
                reserve_parts(e, e.part_count + row.part_count);
                std::copy_n(row.parts, row.part_count, e.parts + e.part_count);
                e.part_count += row.part_count;
                last = next;
            }
        }
        if (e.part_count > 1 && hbx_linear_get_incomplete(e.polyscan) == 0)
            e.flags &= ~HBXL_FLAG_INCOMPLETE; // the rows joined make the whole symbol
    }
    drop_reads_on_rows(entries, spans);
}

} // namespace hbx::linear_finder
