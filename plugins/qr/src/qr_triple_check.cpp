#include "qr_triple_check.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "qr_sampler.h"

namespace hbx::qr {

namespace {

// Symbol sizes 21 to 177 modules: 17 + 4 x version (ISO/IEC 18004 6.3.1).
constexpr double min_size = 21, max_size = 177;

// Widest run inside the timing pattern, in modules: one module widened by blur, print growth or a
// module size a tenth off.
constexpr double max_timing_run = 2.2;
// Widest run a few damaged modules leave: one wrong module between two right ones of its colour.
constexpr double max_damaged_run = 3.5;
// End runs: the finder's dark edge row from the centre of its column 4 to its last column's edge is
// 2.5 modules, give or take blur and a module size a tenth off.
constexpr double min_end_run = 1.8, max_end_run = 3.8;
// Widest light gap between the dots of two dark modules side by side, in modules: a dot of 0.7
// modules leaves 0.3, widened by blur.
constexpr double max_dot_gap = 0.6;
// Share of the timing runs that may be too wide, and the error allowed in their count.
constexpr double max_wide_share = 0.1;
constexpr double max_count_error = 0.1;
// Against the levels of the windows along a timing line: the least contrast of a window (the
// difference of its extremes) that holds an edge, as a share of the line's contrast (noise of an
// eighth of the contrast in a light quiet zone stays below it; light falling off along a timing
// pattern leaves the windows of its dim end above it).
constexpr double min_local_edge = 0.3;
// Difference allowed between the two finder distances in modules: absolute, and share.
constexpr double max_side_error = 1.5, max_side_share = 0.1;

Point unit(Point v)
{
    const double len = std::hypot(v.x, v.y);
    return {v.x / len, v.y / len};
}

// The unit normal of a-b that points to the side p lies on.
Point inward_normal(Point a, Point b, Point p)
{
    const Point u = unit(b - a);
    Point n{-u.y, u.x};
    const Point ap = p - a;
    if (n.x * ap.x + n.y * ap.y < 0)
        n = n * -1;
    return n;
}

bool check_in(const GreyView &im, const Geometry &g, bool dots)
{
    if (im.data == nullptr || !(g.module_x > 0) || !(g.module_y > 0))
        return false;
    // The symbol is square: both finder distances span size - 7 modules of their own axis.
    const double row = g.modules_ul_ur(), column = g.modules_ul_dl();
    if (!(std::fabs(row - column) <= std::max(max_side_error, max_side_share * std::max(row, column))))
        return false;
    const double modules = (row + column) / 2;
    const double pitch_x = distance(g.ul, g.ur) / row, pitch_y = distance(g.ul, g.dl) / column;
    // Slanted: the timing patterns measured in each finder's own module sizes.
    const LineScale row_scale = g.slanted ? LineScale{g.mod_ul_ur, g.mod_ur_ul, g.mod_ul_dl, g.mod_ur_dr, 1.25}
                                    : LineScale{pitch_x, pitch_x, pitch_y, pitch_y};
    const LineScale column_scale = g.slanted ? LineScale{g.mod_ul_dl, g.mod_dl_ul, g.mod_ul_ur, g.mod_dl_dr, 1.25}
                                       : LineScale{pitch_y, pitch_y, pitch_x, pitch_x};
    return timing_alternates(im, g.ul, g.ur, inward_normal(g.ul, g.ur, g.dl), row_scale, modules, dots) &&
           timing_alternates(im, g.ul, g.dl, inward_normal(g.ul, g.dl, g.ur), column_scale, modules, dots);
}

} // namespace

namespace {

bool runs_alternate(std::vector<size_t> runs, const LineScale &sc, int k, double per_module, double modules, bool dots);

// Runs with hysteresis, so noise near the level splits no module: the lengths of the dark and light
// runs in turn, starting with a dark one; empty when the line starts or ends light. level_at(i) gives
// the level and the margin about it at sample i.
template <class LevelAt>
std::vector<size_t> hysteresis_runs(const std::vector<uint16_t> &profile, LevelAt &&level_at)
{
    bool dark = profile.front() < level_at(0).first;
    if (!dark)
        return {};
    std::vector<size_t> runs{0};
    for (size_t i = 0; i < profile.size(); ++i) {
        const double v = profile[i];
        const auto [level, margin] = level_at(i);
        const bool flip = dark ? v > level + margin : v < level - margin;
        if (flip) {
            dark = !dark;
            runs.push_back(0);
        }
        ++runs.back();
    }
    if (!dark)
        return {};
    return runs;
}

// The darkest and lightest sample of the window about each sample: `width` samples, from `reach`
// before it, moved inwards near the ends to keep its width (the whole profile when shorter). One pass
// with the candidates for either extreme in index order.
void window_extremes(const std::vector<uint16_t> &profile, size_t reach, size_t width, std::vector<uint16_t> &low,
                     std::vector<uint16_t> &high)
{
    const size_t n = profile.size();
    low.resize(n);
    high.resize(n);
    std::vector<size_t> lows(n), highs(n); // queues: indices with rising values, falling values
    size_t lb = 0, le = 0, hb = 0, he = 0, next = 0;
    for (size_t i = 0; i < n; ++i) {
        size_t i0 = i > reach ? i - reach : 0;
        const size_t i1 = std::min(n, i0 + width);
        if (i1 - i0 < width)
            i0 = i1 >= width ? i1 - width : 0;
        for (; next < i1; ++next) {
            while (le > lb && profile[lows[le - 1]] >= profile[next])
                --le;
            lows[le++] = next;
            while (he > hb && profile[highs[he - 1]] <= profile[next])
                --he;
            highs[he++] = next;
        }
        while (lows[lb] < i0)
            ++lb;
        while (highs[hb] < i0)
            ++hb;
        low[i] = profile[lows[lb]];
        high[i] = profile[highs[hb]];
    }
}

// Whether every window of samples [from, to) holds an edge: its extremes at least `edge` apart.
bool windows_hold_edges(const std::vector<uint16_t> &low, const std::vector<uint16_t> &high, size_t from, size_t to,
                        double edge)
{
    for (size_t i = from; i < to; ++i)
        if (double(high[i]) - low[i] < edge)
            return false;
    return true;
}

bool line_alternates(const GreyView &im, Point from, Point to, Point inward, const LineScale &sc,
                     double modules, double offset, bool dots)
{
    // From the centre of the first finder's column 4 to that of the last one's: the finder's dark
    // edge row, then dark and light alternating from the finder's last column on, ending on the
    // other finder's dark row.
    const Point u = unit(to - from);
    const double pitch = (sc.along_from + sc.along_to) / 2;
    const Point a = from + inward * (offset * sc.across_from) + u * sc.along_from;
    const Point b = to + inward * (offset * sc.across_to) - u * sc.along_to;
    const int k = std::max(2, int(std::ceil(4 / pitch))); // samples per pixel, 4 or more per module
    // Three parallel lines averaged against noise and dots, as long as the first (or the first that
    // has samples).
    std::vector<uint32_t> sum;
    for (double off : {-0.15, 0.0, 0.15}) {
        const LineSamples line(im, a + inward * (off * sc.across_from), b + inward * (off * sc.across_to), 0, k);
        if (sum.empty())
            sum.assign(line.size(), 0);
        const size_t n = std::min(sum.size(), line.size());
        for (size_t i = 0; i < n; ++i)
            sum[i] += line[i];
    }
    if (sum.size() < 8)
        return false;
    std::vector<uint16_t> profile(sum.size());
    for (size_t i = 0; i < sum.size(); ++i)
        profile[i] = uint16_t(sum[i] / 3);

    // The 5th and 95th percentiles.
    std::vector<uint16_t> order = profile;
    const auto rank = [&](double q) {
        const auto r = std::ptrdiff_t(q * double(order.size() - 1));
        std::nth_element(order.begin(), order.begin() + r, order.end());
        return order[size_t(r)];
    };
    const uint16_t lo = rank(0.05), hi = rank(0.95);
    if (hi - lo < 512) // no contrast at all (1/128 of the range)
        return false;
    const double per_module = pitch * k;
    const double level = (double(lo) + hi) / 2, margin = 0.15 * (hi - lo);
    if (runs_alternate(hysteresis_runs(profile, [&](size_t) { return std::pair{level, margin}; }), sc, k,
                       per_module, modules, dots))
        return true;
    // Light falling off along the line can leave the dark modules at its bright end lighter than the
    // light ones at its dark end: then the level between dark and light is taken over two modules
    // either side of each sample. Near the line's ends the window keeps its width, moved inwards: cut
    // short it would hold only the finder's dark edge row, which would then sit at its own level.
    const size_t reach = size_t(std::max(2.0, 2 * per_module)), width = 2 * reach + 1;
    std::vector<uint16_t> &low = order, high; // the percentiles' room reused
    window_extremes(profile, reach, width, low, high);
    // A window whose extremes lie close together holds no edge, only noise about a level amid it: no
    // run turns there (noise split the light quiet zones between the finders of three neighbouring
    // labels into runs that passed for a timing pattern, and the three finders made a symbol).
    const double edge = min_local_edge * (hi - lo);
    const auto local = [&](size_t i) {
        const double range = double(high[i]) - low[i];
        return std::pair{(double(low[i]) + high[i]) / 2,
                         range < edge ? std::numeric_limits<double>::infinity() : std::max(0.15 * range, 0.15 * 512)};
    };
    const std::vector<size_t> runs = hysteresis_runs(profile, local);
    // A finder's dark edge row ends the line beside its light separator, so each window over it holds
    // that edge; a stretch without one is no finder's edge row, only a run that did not turn back
    // (a grey one in the data of a large symbol, ten modules short of its own finder, made a triple
    // with the symbol's other two finders).
    if (runs.empty() || !windows_hold_edges(low, high, 0, runs.front(), edge) ||
        !windows_hold_edges(low, high, profile.size() - runs.back(), profile.size(), edge))
        return false;
    return runs_alternate(runs, sc, k, per_module, modules, dots);
}

// Whether dark and light runs along a timing line look like its timing pattern between two finders.
bool runs_alternate(std::vector<size_t> runs, const LineScale &sc, int k, double per_module, double modules, bool dots)
{
    if (runs.size() < 3)
        return false;
    if (dots) {
        // Round dots leave light gaps between dark modules side by side: such gaps join their two
        // dark neighbours.
        std::vector<size_t> joined{runs.front()};
        for (size_t i = 1; i + 1 < runs.size(); i += 2) {
            if (double(runs[i]) < max_dot_gap * per_module) {
                joined.back() += runs[i] + runs[i + 1];
            } else {
                joined.push_back(runs[i]);
                joined.push_back(runs[i + 1]);
            }
        }
        runs = std::move(joined);
    }
    for (auto [end, along] : {std::pair{runs.front(), sc.along_from}, std::pair{runs.back(), sc.along_to}})
        if (double(end) < min_end_run / sc.end_slack * along * k || double(end) > max_end_run * sc.end_slack * along * k)
            return false;
    // A verifier must still find symbols whose timing patterns are damaged: a few runs up to three
    // modules wide and a few runs too many or too few pass; the long runs of data, quiet zones and
    // other finders do not.
    size_t wide = 0;
    for (size_t i = 1; i + 1 < runs.size(); ++i) {
        if (double(runs[i]) > max_damaged_run * per_module)
            return false;
        if (double(runs[i]) > max_timing_run * per_module)
            ++wide;
    }
    // Columns 7 to size - 8 alternate: size - 14 runs, with size = modules + 7.
    const double interior = double(runs.size() - 2), expected = modules - 7;
    if (double(wide) > std::max(1.0, max_wide_share * interior))
        return false;
    return std::fabs(interior - expected) <= std::max(2.0, max_count_error * expected);
}

} // namespace

bool timing_alternates(const GreyView &im, Point from, Point to, Point inward, const LineScale &scale,
                       double modules, bool dots)
{
    const double len = distance(from, to);
    if (!(scale.along_from > 0) || !(scale.along_to > 0) || !(scale.across_from > 0) || !(scale.across_to > 0) || !std::isfinite(len) || len <= 0 || !finite(inward))
        return false;
    // The finder centres lie 3.5 modules inside the symbol: size - 7 modules apart.
    if (!(modules + 7 >= min_size - 3 && modules + 7 <= max_size + 18))
        return false;
    // Row 6 lies 3 modules inside the finder centres; the centres and the module size across are
    // a fraction of a module off, so lines a quarter module to either side are tried as well.
    for (double offset : {3.0, 2.75, 3.25})
        if (line_alternates(im, from, to, inward, scale, modules, offset, dots))
            return true;
    return false;
}

bool timing_patterns_fit(const Handle &h, const Geometry &g)
{
    if (check_in(h.search_view(), g, false))
        return true;
    // Dots of a direct part mark need not join into timing runs in the stick image, and in the grey
    // image it was made from the dots of the finders' edge rows stand apart.
    if (h.search_image == WorkImage::Stick)
        return check_in(h.view(WorkImage::Pixels), g, true);
    if (h.search_image == WorkImage::StickInverted)
        return check_in(h.view(WorkImage::Inverted), g, true);
    return false;
}

bool same_finders(const Geometry &a, const Geometry &b)
{
    const double m = std::max(a.module_x, a.module_y);
    return distance(a.ul, b.ul) <= m && distance(a.ur, b.ur) <= m && distance(a.dl, b.dl) <= m;
}

} // namespace hbx::qr
