// Laetus codes read across a candidate segment: five scan lines, their reads merged into one result
// with averaged widths, the code's outline and the height of its bars.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include <hbx/c_boundary.h>
#include <hbx/sampling.h>

#include "finder.h"

namespace hbx::linear_finder {

namespace {

Point to_d(ipoint p) { return Point{double(p.x), double(p.y)}; }
double dist(ipoint a, ipoint b) { return std::hypot(double(b.x - a.x), double(b.y - a.y)); }

bool is_bar_or_space(int kind) { return kind >= kNarrowBar && kind <= kWideSpace; }

// The first read of a code and another agree on its value and elements, widths within a factor 1.5.
bool reads_match(const LaetusRead &first, const LaetusRead &other)
{
    if (other.elements.size() != first.elements.size() || other.standard_read != first.standard_read ||
        other.inverted_read != first.inverted_read)
        return false;
    for (size_t i = 0; i < first.elements.size(); ++i) {
        const hbx_laetus_element &a = first.elements[i], &b = other.elements[i];
        if (a.kind != b.kind)
            return false;
        if (is_bar_or_space(a.kind) && !(a.width >= b.width / 1.5 && a.width <= b.width * 1.5))
            return false;
    }
    return true;
}

// Moves `from` towards `to` by the fraction f, each coordinate by the nearest whole pixel.
void move_towards(ipoint &from, ipoint to, double f)
{
    from.x += int32_t(std::lround(f * (to.x - from.x)));
    from.y += int32_t(std::lround(f * (to.y - from.y)));
}

// A quiet zone is as wide as its narrowest read: the longer of its two outline edges is cut to the
// length of the shorter one at its end away from the code (a the outer and b the inner end of the
// edge on one scan line, c the inner and d the outer end on the other).
void trim_quiet_zone(iquad &q, int a, int b, int c, int d)
{
    const double top = dist(q.p[a], q.p[b]), bottom = dist(q.p[d], q.p[c]);
    if (top > bottom)
        move_towards(q.p[a], q.p[b], 1 - bottom / top);
    else if (bottom > 0)
        move_towards(q.p[d], q.p[c], 1 - top / bottom);
}

Point midpoint(ipoint a, ipoint b) { return Point{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

// Reads the code on one scan line through p at angle; a negative value when it holds none. A line
// may cross other codes before the one the candidate lies in: the read goes on past each code that
// ends before p, from its right quiet zone, which is the next code's left one.
int read_line(const Search &in, LaetusRead &read, Point p, double angle, const LaetusSettings &s)
{
    const dline line = scan_line_through(angle, p, in.bounds);
    const double length = std::hypot(line.b.x - line.a.x, line.b.y - line.a.y);
    if (!(length >= 1))
        return -1;
    const int n = int(length);
    const std::array<double, 5> key{line.a.x, line.a.y, line.b.x, line.b.y, double(n)};
    if (in.memo != nullptr)
        if (const auto known = in.memo->laetus_refused.find(key); known != in.memo->laetus_refused.end())
            return known->second;
    std::vector<double> samples(static_cast<size_t>(n));
    const double aperture = s.aperture * 0.5 / in.pixel_size;
    if (in.memo != nullptr) {
        ++in.memo->counts.laetus;
        std::optional<ApertureSampler> &lines = in.memo->laetus_lines;
        if (!lines || lines->aperture() != aperture)
            lines.emplace(*in.image, aperture);
        if (!lines->sample(samples.data(), n, line.a, line.b))
            return -1;
    } else if (get_scanline(samples.data(), n, in.image, &line.a, &line.b, aperture) != 0) {
        return -1;
    }
    // No code from the line's start: the same at every point of the line.
    const auto refuse = [&](int rc) {
        if (in.memo != nullptr)
            in.memo->laetus_refused.emplace(key, rc);
        return rc;
    };
    const Point u{(line.b.x - line.a.x) / n, (line.b.y - line.a.y) / n}; // one sample
    // Samples from the line start.
    auto along = [&](Point q) { return ((q.x - line.a.x) * u.x + (q.y - line.a.y) * u.y) / (u.x * u.x + u.y * u.y); };
    const double at = along(p);
    constexpr double kSlack = 10; // samples, as for linear symbols
    for (int from = 0; from < n;) {
        const Point start{line.a.x + from * u.x, line.a.y + from * u.y};
        const std::span<const double> rest(samples.data() + from, static_cast<size_t>(n - from));
        const int rc = extract_laetus_elements(read, rest, start, line.b, in.pixel_size, s);
        const size_t count = read.elements.size();
        if (rc < 0 || count < 3) {
            const int none = rc < 0 ? rc : -1;
            return from == 0 ? refuse(none) : none;
        }
        const double last_bar_end = along(to_d(read.elements[count - 2].quad.p[1]));
        if (at <= last_bar_end + kSlack)
            return at >= along(to_d(read.elements[1].quad.p[0])) - kSlack ? rc : -1;
        const int next = int(last_bar_end);
        if (next <= from)
            return -1;
        from = next;
    }
    return -1;
}

// The first entry whose part holds an end of candidate c, or found.size() for none.
size_t found_holding(std::span<const hbx_linear_find_result> found, const Segment &c)
{
    for (size_t i = 0; i < found.size(); ++i)
        if (inside_found(found.subspan(i, 1), c))
            return i;
    return found.size();
}

// How far a code's bars go on beyond its two outer scan lines (the outlines of its elements), the
// shortest bar deciding, up to `most` pixels either way.
struct BarReach {
    double up, down;
};
BarReach bar_reach(const Search &in, std::span<const hbx_laetus_element> els, double most)
{
    BarReach r{most, most};
    for (size_t i = 2; i + 2 <= els.size(); ++i) {
        const iquad &q = els[i].quad, &prev = els[i - 1].quad;
        const Point t = midpoint(q.p[0], q.p[1]), b = midpoint(q.p[3], q.p[2]);
        const Point tp = midpoint(prev.p[0], prev.p[1]), bp = midpoint(prev.p[3], prev.p[2]);
        const double w = std::atan2(t.y - b.y, t.x - b.x);
        r.up = std::min(r.up, measure_bar_height(in, t, tp, w, 100));
        r.down = std::min(r.down, measure_bar_height(in, b, bp, w + std::numbers::pi, 100));
    }
    return r;
}

// Pixels between the lines across a code's bars that ask whether they are another symbol's, and the
// most such lines: a streak or a void may leave a band of a few modules where the symbol reads.
constexpr double kSymbolLinePitch = 2;
constexpr int kMostSymbolLines = 64;

// ISO/IEC 15420: an EAN/UPC add-on stands 7 to 12 modules after its main symbol and is at most 47
// modules wide; a module more either way for print and blur.
constexpr double kAddOnFrom = 7, kAddOnGap = 12, kAddOnWidest = 47, kAddOnSlack = 1;

// Whether the code's bars (`own` on the line through `through` at angle u) are the add-on's of an
// EAN/UPC main symbol the line reads without one: they lie where its add-on would, and bars begin
// after the symbol's end where an add-on begins. A pharmacode printed beside the symbol has the
// quiet zones of both before its first bar.
bool add_on_bars_of(const Search &in, Point through, double u, ReadSpan own, const SymbolRead &main)
{
    const double m = main.module_px;
    if (main.symbology != HBX_SYMBOLOGY_EAN_UPC || !(m > 0))
        return false;
    const double ahead = main.end == main.span.to ? 1 : -1; // the add-on's side along u
    const double nearest = ahead > 0 ? own.from - main.end : main.end - own.to;
    const double farthest = ahead > 0 ? own.to - main.end : main.end - own.from;
    if (nearest < (kAddOnFrom - kAddOnSlack) * m || farthest > (kAddOnGap + kAddOnWidest + kAddOnSlack) * m)
        return false;
    // The profile from a module after the symbol's end to the code's far end, a sample a pixel.
    const double c = std::cos(u), s = std::sin(u), at = through.x * c + through.y * s;
    const auto point = [&](double t) { return Point{through.x + (t - at) * c, through.y + (t - at) * s}; };
    const double from = main.end + ahead * m, to = main.end + ahead * farthest;
    const int n = std::clamp(int(std::ceil(std::fabs(to - from))), 0, kMaxScanSamples);
    if (n < 2)
        return false;
    std::vector<double> profile(static_cast<size_t>(n));
    const Point a = point(from), b = point(to);
    if (get_scanline(profile.data(), n, in.image, &a, &b, 0) != 0)
        return false;
    const auto [lo, hi] = std::minmax_element(profile.begin(), profile.end());
    const double first_dark = first_crossing(profile, (*lo + *hi) / 2, false);
    return first_dark < n && m + first_dark * std::fabs(to - from) / n <= (kAddOnGap + kAddOnSlack) * m;
}

// Whether the code's bars are bars of a symbol of another symbology: a line across them, anywhere
// along their whole length, reads a symbol that holds all of them and runs on beyond them by more
// than the code's narrowest bar and space. Where that symbol's own reads fail (a light streak over
// most of one bar's height), a few of its bars between two of its wider spaces read as a
// pharmacode. A read within the code's bars (the MSI decoder reads a pharmacode 4096 as "0") is
// its own bars read otherwise, and one that starts among them (an MSI read of a pharmacode's last
// bars and the print beside it) holds none of the code: the code stands. Nor are they an add-on's
// bars where a line reads the main symbol alone (an EAN-8+5 printed with bars a quarter thin read
// without its add-on, two of whose bars read as the pharmacode 11).
bool bars_of_another_symbol(const Search &in, const hbx_laetus_result &code)
{
    double narrowest_bar = INFINITY, narrowest_space = INFINITY;
    for (int i = 1; i + 1 < code.element_count; ++i) {
        const hbx_laetus_element &e = code.elements[i];
        double &narrowest = e.kind == kNarrowBar || e.kind == kWideBar ? narrowest_bar : narrowest_space;
        narrowest = std::min(narrowest, e.width);
    }
    const double tolerance = (narrowest_bar + (std::isfinite(narrowest_space) ? narrowest_space : 0)) / in.pixel_size;
    if (!std::isfinite(tolerance))
        return false;
    // The bars' whole length: the code's outline stops 200 pixels beyond its lines.
    const std::span<const hbx_laetus_element> els(code.elements, size_t(code.element_count));
    const BarReach reach = bar_reach(in, els, std::numeric_limits<double>::infinity());
    const auto finite_or_none = [](double d) { return std::isfinite(d) ? d : 0.0; };
    const iquad q = extend_quad(iquad{{els[1].quad.p[0], els[els.size() - 2].quad.p[1], els[els.size() - 2].quad.p[2],
                                       els[1].quad.p[3]}},
                                finite_or_none(reach.up), finite_or_none(reach.down));
    const double height = std::max(dist(q.p[0], q.p[3]), dist(q.p[1], q.p[2]));
    const int lines = std::clamp(int(height / kSymbolLinePitch), 1, kMostSymbolLines);
    const auto between = [](ipoint a, ipoint b, double t) { return Point{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; };
    for (int k = 0; k < lines; ++k) {
        const double t = (k + 0.5) / lines;
        const Point first = between(q.p[0], q.p[3], t), last = between(q.p[1], q.p[2], t);
        const double u = std::atan2(last.y - first.y, last.x - first.x);
        const auto on_u = [&](Point p) { return p.x * std::cos(u) + p.y * std::sin(u); };
        const ReadSpan own{on_u(first), on_u(last)};
        const Point middle{(first.x + last.x) / 2, (first.y + last.y) / 2};
        std::vector<SymbolRead> passed;
        const std::optional<SymbolRead> other = symbol_reaching(in, middle, u, own, tolerance, &passed);
        if (other) {
            const bool holds = other->span.from <= own.from + tolerance && other->span.to >= own.to - tolerance;
            if (holds && (other->span.from < own.from - tolerance || other->span.to > own.to + tolerance))
                return true;
            passed.push_back(*other);
        }
        for (const SymbolRead &main : passed)
            if (add_on_bars_of(in, middle, u, own, main))
                return true;
    }
    return false;
}

} // namespace

iquad extend_quad(const iquad &q, double a, double b)
{
    const Point d03 = Point{double(q.p[3].x - q.p[0].x), double(q.p[3].y - q.p[0].y)};
    const Point d12 = Point{double(q.p[2].x - q.p[1].x), double(q.p[2].y - q.p[1].y)};
    const double l03 = std::hypot(d03.x, d03.y), l12 = std::hypot(d12.x, d12.y);
    const double rx = ((l03 > 0 ? d03.x / l03 : 0) + (l12 > 0 ? d12.x / l12 : 0)) / 2;
    const double ry = ((l03 > 0 ? d03.y / l03 : 0) + (l12 > 0 ? d12.y / l12 : 0)) / 2;
    iquad out{};
    for (int i = 0; i < 4; ++i) {
        const double k = i < 2 ? -a : b;
        out.p[i] = ipoint{int32_t(std::trunc(q.p[i].x + k * rx)), int32_t(std::trunc(q.p[i].y + k * ry))};
    }
    return out;
}

int merge_laetus_reads(hbx_laetus_result &result, const Search &in, std::span<const LaetusRead> reads, int near_first,
                       int near_second, const LaetusSettings &s)
{
    if (reads.empty())
        return -1;
    const LaetusRead &first = reads[0];
    for (const LaetusRead &r : reads.subspan(1))
        if (!reads_match(first, r))
            return -1;
    const int count = int(first.elements.size());
    if (count < 3)
        return -1;

    std::free(result.elements);
    result.elements = nullptr;
    result.element_count = 0;
    result.type = first.type;
    result.standard_read = first.standard_read;
    result.inverted_read = first.inverted_read;
    // The measures belong to a later averaging of this code, not to one read before.
    result.gain = result.ratio = result.narrow_bar = result.wide_bar = result.narrow_space = result.wide_space = 0;
    result.wide_space_count = 0;
    auto *els = static_cast<hbx_laetus_element *>(std::calloc(size_t(count), sizeof(hbx_laetus_element)));
    if (els == nullptr)
        hbx::out_of_memory("calloc");
    result.elements = els;
    result.element_count = count;

    const double n = double(reads.size());
    for (int i = 0; i < count; ++i) {
        hbx_laetus_element &e = els[i];
        e = first.elements[size_t(i)];
        double width = 0, smallest = e.width, reflectance = 0;
        for (const LaetusRead &r : reads) {
            const hbx_laetus_element &x = r.elements[size_t(i)];
            width += x.width;
            smallest = std::min(smallest, x.width);
            reflectance += x.reflectance;
        }
        e.width = is_bar_or_space(e.kind) ? width / n : smallest;
        e.reflectance = reflectance / n;
        const iquad &top = reads[size_t(near_second)].elements[size_t(i)].quad;
        const iquad &bottom = reads[size_t(near_first)].elements[size_t(i)].quad;
        e.quad = iquad{{top.p[0], top.p[1], bottom.p[2], bottom.p[3]}};
    }

    const iquad bars{{els[1].quad.p[0], els[count - 2].quad.p[1], els[count - 2].quad.p[2], els[1].quad.p[3]}};
    if (std::fabs(furthest_from_right_angle(&bars)) > s.max_skew * 2 * std::numbers::pi / 360)
        return -1;

    const BarReach reach = bar_reach(in, {els, size_t(count)}, 200);
    result.bar_location = extend_quad(bars, reach.up, reach.down);

    trim_quiet_zone(els[0].quad, 0, 1, 2, 3);
    trim_quiet_zone(els[count - 1].quad, 1, 0, 3, 2);
    const iquad all{{els[0].quad.p[0], els[count - 1].quad.p[1], els[count - 1].quad.p[2], els[0].quad.p[3]}};
    result.location = extend_quad(all, reach.up, reach.down);
    return 0;
}

int read_laetus_candidate(const Search &in, hbx_linear_find_result &entry, const Segment &segment, double end_ignore,
                          const LaetusSettings &s)
{
    const double d = std::trunc(end_ignore / in.pixel_size);
    const dline seg{Point{segment.x0, segment.y0}, Point{segment.x1, segment.y1}};
    // Scan across the bars, left to right for a code standing upright.
    double b = std::fmod(line_angle(&seg) + std::numbers::pi / 2, std::numbers::pi);
    if (b > std::numbers::pi / 4 && b < 5 * std::numbers::pi / 4)
        b -= std::numbers::pi;
    const double c = std::hypot(segment.x1 - segment.x0, segment.y1 - segment.y0);
    Point mid{};
    line_mid(&mid, &seg);
    // The middle, both ends less the margin, both quarters: reads 1 and 2 bound the code's outline.
    const Point through[5] = {mid, point_along(segment, false, d), point_along(segment, true, d),
                              point_along(segment, false, c / 4), point_along(segment, true, c / 4)};
    std::vector<LaetusRead> reads(5);
    for (size_t i = 0; i < reads.size(); ++i) {
        const int rc = read_line(in, reads[i], through[i], b, s);
        if (rc < 0)
            return rc;
    }
    if (entry.laetus == nullptr) {
        entry.laetus = static_cast<hbx_laetus_result *>(std::calloc(1, sizeof(hbx_laetus_result)));
        if (entry.laetus == nullptr)
            hbx::out_of_memory("calloc");
    }
    if (merge_laetus_reads(*entry.laetus, in, reads, 1, 2, s) != 0 || bars_of_another_symbol(in, *entry.laetus))
        return -1;
    reserve_parts(entry, 1);
    entry.part_count = 1;
    entry.parts[0] = hbx_linear_find_part{HBXL_PART_LAETUS, entry.laetus->location, 0};
    if (in.memo != nullptr)
        in.memo->give_spare(entry.polyscan);
    else
        hbx_linear_free(entry.polyscan);
    entry.polyscan = nullptr;
    // What a reused slot holds of an earlier linear symbol does not belong to this code.
    std::free(entry.message);
    entry.message = nullptr;
    entry.message_length = 0;
    entry.symbology = HBX_SYMBOLOGY_NONE;
    entry.flags = 0;
    entry.module_size = 0;
    entry.margins[0] = entry.margins[1] = 0;
    return 0;
}

int read_laetus_candidates(std::span<hbx_linear_find_result> results, size_t n,
                           std::span<const Segment *const> candidates, const Search &in, const hbxl_settings &s)
{
    const LaetusSettings &ls = laetus_settings();
    // Entries whose bars are settled: a linear symbol's once one of its candidates reads as a code
    // (the lines across its longest candidates, ending where its bars do, often miss one).
    std::vector<bool> settled(n, false);
    for (const Segment *c : candidates) {
        if (n >= results.size())
            break;
        if (!in.go_on())
            return -1;
        // Candidates come longest first: the rest are too short for a code's bars as well.
        if (c->length * in.pixel_size < ls.min_height)
            break;
        const size_t found = found_holding(results.first(n), *c);
        if (found == n) {
            if (read_laetus_candidate(in, results[n], *c, s.scan.end_ignore, ls) == 0) {
                ++n;
                settled.push_back(true);
            }
            continue;
        }
        iquad bars{};
        if (settled[found] || !bars_outline(results[found], bars) ||
            read_laetus_candidate(in, results[n], *c, s.scan.end_ignore, ls) != 0)
            continue;
        settled[found] = true;
        // The linear symbol's bars read as a pharmacode (see code_holds_bars): the code stands.
        if (code_holds_bars(*results[n].laetus, bars)) {
            n = size_t(remove_result(results.data(), int(n) + 1, int(found)));
            settled.erase(settled.begin() + long(found));
            settled.push_back(true);
        }
    }
    return int(n);
}

} // namespace hbx::linear_finder
