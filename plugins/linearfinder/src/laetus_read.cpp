// Laetus reading along one scan line: edges, runs, elements, narrow/wide bars, type and value.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "finder.h"

namespace hbx::linear_finder {

namespace {

enum Edge { kRising = 1, kFalling = 2, kEnd = 3 };
constexpr size_t kRunCapacity = 1024;
// A pharmacode has at most 16 bars (sixteen wide ones: 131070, its largest value). More dark runs
// between two quiet zones are another symbol, or print beside one, and their value would not fit.
constexpr int kMaxBars = 16;

hbx_laetus_element element(int kind, double width)
{
    hbx_laetus_element e{};
    e.kind = kind;
    e.width = width;
    e.valid = 1;
    return e;
}

// Middle level of the samples between 10 % and 90 % of the line, where the code lies.
double automatic_level(std::span<const double> s)
{
    const size_t n = s.size();
    double lo = 1, hi = 0;
    for (size_t k = size_t(0.1 * double(n)); double(k) < 0.9 * double(n); ++k) {
        lo = std::min(lo, s[k]);
        hi = std::max(hi, s[k]);
    }
    return lo > hi ? 0.5 : (lo + hi) / 2;
}

int round_half_away(double v) { return int(std::lround(v)); }

// What a pharmacode's bars and spaces may differ by. Print spreads its widths: its narrow bars may
// lie anywhere between the narrowest and the widest narrow bar its type's width limits allow, and
// so may its wide bars (never held closer than the factors below, which allow a boxcode more than
// its limits do); its wide bars are clearly wider than its narrow ones. Print moves a bar's edges
// about its centre, so a space is taken from bar centre to bar centre: its width plus half of how
// far each bar beside it lies from the width of its kind there (a camera's slant makes widths drift
// along a code). Spaces so taken are alike but for a few wider ones at one end (a code read turned
// round has them at its start), and clearly wider than the narrow bars. The bars and spaces of
// other symbols (one to four modules) that a void or print cuts off between two light runs differ
// far more, and the guards and starts of some (UPC-E, ITF) hold bars as wide as their spaces.

// Widest narrow bar against the narrowest, and widest wide bar against the narrowest, allowed
// whatever the type's limits.
constexpr double kNarrowBarsAlike = 1.5;
constexpr double kWideBarsAlike = 1.35;
// Mean wide bar against the mean narrow bar: asked up to this (a microcode's limits ask less).
constexpr double kWideOverNarrow = 1.8;
constexpr double kWideSpaceFrom = 1.25; // a space wider than this many narrowest spaces is a wide one
constexpr double kWidestSpace = 1.8;    // widest space against the narrowest
// Middle space against the mean narrow bar: asked at least this (a microcode's limits would ask as
// little as 1, which UPC-E's guard and ITF's start meet).
constexpr double kSpaceOverNarrowBar = 1.2;
// Narrowest space against the mean wide bar of a code without narrow bars: asked at most this. A
// pharmacode's space is two thirds of its wide bar (a wide space may match it; bars thinned by
// 150 um of a 0.5 mm module, or spread by print, leave up to 0.88); the bars and spaces of one
// module of a linear symbol that a light streak cuts off between two light runs are alike.
constexpr double kSpaceUnderWideBar = 0.92;

double mean_of(const std::vector<double> &w)
{
    double sum = 0;
    for (double x : w)
        sum += x;
    return w.empty() ? 0 : sum / double(w.size());
}

// The width of one kind of bar along the line: the straight line through their widths against their
// centres (least squares), or their mean for fewer than six, whose line would follow print's spread.
struct WidthLine {
    double at = 0, mean = 0, slope = 0;

    WidthLine(const std::vector<double> &centre, const std::vector<double> &width)
        : at(mean_of(centre)), mean(mean_of(width))
    {
        if (width.size() < 6)
            return;
        double sxy = 0, sxx = 0;
        for (size_t i = 0; i < width.size(); ++i) {
            sxy += (centre[i] - at) * (width[i] - mean);
            sxx += (centre[i] - at) * (centre[i] - at);
        }
        slope = sxx > 0 ? sxy / sxx : 0;
    }
    double operator()(double x) const { return mean + slope * (x - at); }
};

// Whether the elements between the quiet zones are bars and spaces a pharmacode holds; p is the
// sample pitch (micrometres), a quarter of which any width may be off by.
bool pharmacode_widths(std::span<const hbx_laetus_element> els, double p)
{
    const int type = guess_laetus_type(els);
    if (type < 0)
        return false;
    const auto limits = [type](int kind) { return laetus_upper(type, kind) / laetus_lower(type, kind); };
    std::vector<double> narrow, wide, narrow_at, wide_at, centres(els.size());
    double along = 0;
    for (size_t i = 0; i < els.size(); ++i) {
        centres[i] = along + els[i].width / 2;
        along += els[i].width;
        if (els[i].kind == kNarrowBar) {
            narrow.push_back(els[i].width);
            narrow_at.push_back(centres[i]);
        } else if (els[i].kind == kWideBar) {
            wide.push_back(els[i].width);
            wide_at.push_back(centres[i]);
        }
    }
    const WidthLine narrow_line(narrow_at, narrow), wide_line(wide_at, wide);
    const auto off_line = [&](size_t i) {
        return els[i].kind == kNarrowBar ? els[i].width - narrow_line(centres[i])
               : els[i].kind == kWideBar ? els[i].width - wide_line(centres[i])
                                         : 0.0;
    };
    std::vector<double> spaces;
    for (size_t i = 1; i + 1 < els.size(); ++i)
        if (els[i].kind == kNarrowSpace || els[i].kind == kWideSpace)
            spaces.push_back(els[i].width + (off_line(i - 1) + off_line(i + 1)) / 2);

    const double slack = p / 4;
    const auto alike = [&](const std::vector<double> &w, double factor) {
        if (w.empty())
            return true;
        const auto [lo, hi] = std::minmax_element(w.begin(), w.end());
        return *hi <= factor * *lo + slack;
    };
    if (!alike(narrow, std::max(kNarrowBarsAlike, limits(kNarrowBar))) ||
        !alike(wide, std::max(kWideBarsAlike, limits(kWideBar))))
        return false;
    const double wide_over_narrow =
        std::min(kWideOverNarrow, laetus_lower(type, kWideBar) / laetus_upper(type, kNarrowBar));
    if (!narrow.empty() && !wide.empty() && wide_line.mean < wide_over_narrow * narrow_line.mean)
        return false;
    if (!alike(spaces, kWidestSpace))
        return false;
    if (spaces.empty())
        return true;
    const double least = *std::min_element(spaces.begin(), spaces.end());
    if (!narrow.empty()) {
        std::vector<double> sorted = spaces;
        const auto middle = sorted.begin() + long(sorted.size() / 2);
        std::nth_element(sorted.begin(), middle, sorted.end());
        const double over =
            std::max(kSpaceOverNarrowBar, laetus_lower(type, kNarrowSpace) / laetus_upper(type, kNarrowBar));
        if (*middle < over * narrow_line.mean)
            return false;
    } else if (least > kSpaceUnderWideBar * wide_line.mean) {
        return false;
    }
    // The wide spaces lie together at one end.
    const auto is_wide = [&](double w) { return w > kWideSpaceFrom * least + slack; };
    const size_t n = spaces.size();
    size_t lead = 0, trail = 0;
    while (lead < n && is_wide(spaces[lead]))
        ++lead;
    while (trail < n && is_wide(spaces[n - 1 - trail]))
        ++trail;
    const auto wide_count = size_t(std::count_if(spaces.begin(), spaces.end(), is_wide));
    return wide_count == std::max(lead, trail);
}

// An aperture whose spread reaches a quarter of the narrowest element read may hide elements
// narrower still: a narrow bar in a quiet zone or a space, a narrow space in a bar. What is left of
// such an element is a dip (a hump) that never crossed the level, deeper than this part of the span
// between the darkest and the lightest sample of the code; noise, averaged over that spread, stays
// far below it.
constexpr double kHidingSpreads = 4;
constexpr double kHiddenDepth = 0.05;

// Spread (standard deviation, micrometres) of get_scanline's weights for a Laetus aperture: the
// weights exp(-r^2 / (2 a)) over a radius of a = aperture / (2 p) pixels; 0 when there are none.
double aperture_spread(double aperture_um, double p)
{
    const double a = aperture_um * 0.5 / p;
    return a > 1 && std::isfinite(a) ? std::sqrt(a) * p : 0;
}

// The deepest dip of v below the highest samples on either side of it (light), or hump above the
// lowest (dark): what an element hidden in a run leaves of itself.
double hidden_depth(std::span<const double> v, bool light)
{
    const size_t n = v.size();
    if (n < 3)
        return 0;
    const double sign = light ? 1 : -1;
    std::vector<double> after(n);
    after[n - 1] = sign * v[n - 1];
    for (size_t i = n - 1; i-- > 0;)
        after[i] = std::max(after[i + 1], sign * v[i]);
    double before = sign * v[0], deepest = 0;
    for (size_t i = 1; i + 1 < n; ++i) {
        deepest = std::max(deepest, std::min(before, after[i + 1]) - sign * v[i]);
        before = std::max(before, sign * v[i]);
    }
    return deepest;
}

// Whether the read's elements (the first starting `first` samples into `samples`) may hide others:
// the aperture spreads over a good part of the narrowest of them, and a dip lies in a light run (the
// quiet zones as far as "min_margin" from the code) or a hump in a dark one.
bool hides_elements(std::span<const hbx_laetus_element> els, std::span<const double> samples, double first,
                    double p, const LaetusSettings &s)
{
    const double spread = aperture_spread(s.aperture, p);
    double narrowest = std::numeric_limits<double>::infinity();
    for (const hbx_laetus_element &e : els)
        if (e.kind != kLeftQuiet && e.kind != kRightQuiet)
            narrowest = std::min(narrowest, e.width);
    if (!(spread > 0) || narrowest >= kHidingSpreads * spread)
        return false;
    // Sample ranges of the elements, quiet zones only as far as they must be quiet.
    struct Range {
        double from, to;
        bool light;
    };
    std::vector<Range> ranges;
    double at = first;
    for (const hbx_laetus_element &e : els) {
        const double w = e.width / p;
        const double quiet = std::min(e.width, s.min_margin) / p;
        const bool bar = e.kind == kNarrowBar || e.kind == kWideBar;
        const bool light = bar == s.decode_negatives;
        if (e.kind == kLeftQuiet)
            ranges.push_back({at + w - quiet, at + w, light});
        else if (e.kind == kRightQuiet)
            ranges.push_back({at, at + quiet, light});
        else
            ranges.push_back({at, at + w, light});
        at += w;
    }
    const auto index = [&](double x) { return size_t(std::clamp(x, 0.0, double(samples.size()))); };
    const size_t from = index(std::ceil(ranges.front().from)), to = index(std::floor(ranges.back().to) + 1);
    if (from >= to)
        return false;
    const auto [lo, hi] = std::minmax_element(samples.begin() + long(from), samples.begin() + long(to));
    const double limit = kHiddenDepth * (*hi - *lo);
    return std::ranges::any_of(ranges, [&](const Range &r) {
        const size_t a = index(std::ceil(r.from)), b = index(std::floor(r.to) + 1);
        return a < b && hidden_depth(samples.subspan(a, b - a), r.light) > limit;
    });
}

} // namespace

std::vector<LaetusRun> find_laetus_edges(std::span<const double> s, double threshold, double p, double max_defect,
                                         double min_dark, double min_light)
{
    const int n = int(s.size());
    std::vector<LaetusRun> runs;
    if (n < 2) {
        runs.push_back({kEnd, 0, 0});
        return runs;
    }
    const bool slope = threshold > 0;
    const double level = threshold < 0 ? -threshold : automatic_level(s);
    // Samples before the line start repeat its first sample.
    auto S = [&](int j) { return s[size_t(std::max(j, 0))]; };
    auto D1 = [&](int j) { return (S(j) - S(j - 2)) / 2; };
    auto D2 = [&](int j) { return (D1(j) - D1(j - 2)) / 2; };

    double m = 0;
    int last_kind = 0;
    for (int k = 1; k < n; ++k) {
        int kind = 0;
        double J = 0, contrast = 0;
        if (!slope) {
            const double a = s[size_t(k - 1)], b = s[size_t(k)];
            if (a < level && level < b)
                kind = kRising;
            else if (a > level && level > b)
                kind = kFalling;
            if (kind != 0) {
                J = (level - a) / (b - a);
                contrast = b - a;
            }
        } else {
            const double P = D2(k - 1) != 0 ? D2(k - 1) : D2(k - 2);
            if (P > 0 && D2(k) < 0 && D1(k - 2) > threshold * S(k - 5) && D1(k - 1) > threshold * S(k - 4))
                kind = kRising;
            else if (P < 0 && D2(k) > 0 && D1(k - 2) < -threshold * S(k - 1) && D1(k - 1) < -threshold * S(k))
                kind = kFalling;
            if (kind != 0) {
                J = D2(k - 1) / (D2(k - 1) - D2(k));
                contrast = D1(k);
            }
        }
        if (kind == 0) {
            m += 1;
            continue;
        }
        const double l = m + J;
        if (kind == last_kind && l < (kind == kRising ? min_dark : min_light) / p) {
            // Two edges of one kind close together: the stronger one stands.
            if (std::fabs(runs.back().contrast) > std::fabs(contrast)) {
                m = l + 1 - J;
                continue;
            }
            runs.back().width += J * p;
            m = 1 - J;
            continue;
        }
        if (kind != last_kind && runs.size() >= 2 && l < max_defect / p) {
            // A short run between two edges (a void in a bar, a spot in a space): the element it
            // lies in goes on from where the last run began, its part before the defect included.
            m = runs.back().width / p + l + 1 - J;
            runs.pop_back();
            last_kind = runs.back().edge;
            continue;
        }
        runs.push_back({kind, l * p, contrast});
        last_kind = kind;
        m = 1 - J;
        if (runs.size() == kRunCapacity - 1) {
            runs.push_back({kEnd, runs.back().width, 0});
            return runs;
        }
    }
    runs.push_back({kEnd, m * p, 0});
    return runs;
}

int narrow_wide_threshold(std::span<const hbx_laetus_element> els, double zero_thresh)
{
    if (zero_thresh > 0)
        return int(zero_thresh);
    if (zero_thresh < 0) {
        const double r = -zero_thresh;
        std::vector<double> bars;
        for (const hbx_laetus_element &e : els)
            if (e.kind == kNarrowBar || e.kind == kWideBar)
                bars.push_back(e.width);
        if (bars.size() < 2)
            return 800;
        if (bars.size() == 2) {
            const double a = bars[0], b = bars[1];
            return a > r * b || b > r * a ? int((a + b) / r) : 800;
        }
        std::sort(bars.begin(), bars.end(), std::greater<>());
        size_t at = 0;
        double largest = -1, second = -1;
        for (size_t i = 0; i + 1 < bars.size(); ++i) {
            const double gap = bars[i] - bars[i + 1];
            if (gap > largest) {
                second = largest;
                largest = gap;
                at = i;
            } else if (gap > second) {
                second = gap;
            }
        }
        return largest > r * second ? int(bars[at] - largest / r) : 800;
    }
    double sum = 0;
    int count = 0;
    for (const hbx_laetus_element &e : els)
        if (e.kind == kNarrowSpace) {
            sum += e.width;
            ++count;
        }
    const double m = count > 0 ? sum / count + 100 : 0;
    return m < 550 ? 400 : m < 900 ? 675 : m < 1900 ? 1000 : 2000;
}

int classify_laetus_runs(std::vector<hbx_laetus_element> &els, std::span<const LaetusRun> runs,
                         const LaetusSettings &s, double p)
{
    els.clear();
    if (runs.empty() || int(runs.size()) < s.shortest_code)
        return -1;
    int start = -1;
    int bars = 0;
    bool ended = false;
    for (size_t i = 0; i < runs.size() && !ended; ++i) {
        const LaetusRun &r = runs[i];
        // The final run has the colour opposite to the one before it.
        const bool dark = r.edge == kRising || (r.edge == kEnd && i > 0 && runs[i - 1].edge == kFalling);
        const bool bar = dark != s.decode_negatives;
        if (!bar) {
            if (start < 0) {
                if (r.width > s.min_margin) {
                    els.assign(1, element(kLeftQuiet, r.width));
                    start = int(i);
                    bars = 0;
                }
            } else if (r.width <= s.min_margin) {
                if (r.width >= s.min_space) {
                    els.push_back(element(kNarrowSpace, r.width));
                } else {
                    start = -1;
                    els.clear();
                }
            } else if (int(els.size()) < 2 * s.shortest_code) {
                // Too short for a code: the wide light run starts the next try.
                els.assign(1, element(kLeftQuiet, r.width));
                start = int(i);
                bars = 0;
            } else {
                els.push_back(element(kRightQuiet, r.width));
                const int h = narrow_wide_threshold(els, s.zero_thresh);
                for (hbx_laetus_element &e : els)
                    if (e.kind == kNarrowBar && e.width >= h)
                        e.kind = kWideBar;
                if (pharmacode_widths(els, p)) {
                    ended = true;
                } else {
                    // No pharmacode (a piece of another symbol between a void and its quiet zone):
                    // the light run starts the next try.
                    els.assign(1, element(kLeftQuiet, r.width));
                    start = int(i);
                    bars = 0;
                }
            }
        } else if (start >= 0) {
            if (r.width >= s.min_bar && r.width <= s.max_bar && ++bars <= kMaxBars) {
                els.push_back(element(kNarrowBar, r.width));
            } else {
                start = -1;
                els.clear();
            }
        }
    }
    if (!ended) {
        els.clear();
        return -1;
    }
    return start;
}

int guess_laetus_type(std::span<const hbx_laetus_element> els)
{
    std::array<double, 4> sum{};
    std::array<int, 4> count{};
    for (const hbx_laetus_element &e : els)
        if (e.kind >= 0 && e.kind < 4) {
            sum[size_t(e.kind)] += e.width;
            ++count[size_t(e.kind)];
        }
    int best = -1, best_score = 0;
    for (int t = 0; t < 4; ++t) {
        int score = 0;
        for (int k = 0; k < 4; ++k) {
            if (count[size_t(k)] == 0)
                continue;
            const double mean = sum[size_t(k)] / count[size_t(k)];
            score += mean > laetus_lower(t, k) && mean < laetus_upper(t, k);
        }
        if (score > best_score) {
            best_score = score;
            best = t;
        }
    }
    return best;
}

int32_t laetus_value(std::span<const hbx_laetus_element> els, bool forwards)
{
    int64_t v = 0;
    auto step = [&](const hbx_laetus_element &e) {
        if (e.kind == kNarrowBar)
            v = 2 * v + 1;
        else if (e.kind == kWideBar)
            v = 2 * v + 2;
        v = std::min<int64_t>(v, INT32_MAX); // codes longer than any printed one cannot overflow
    };
    if (forwards)
        std::for_each(els.begin(), els.end(), step);
    else
        std::for_each(els.rbegin(), els.rend(), step);
    return int32_t(v);
}

int extract_laetus_elements(LaetusRead &read, std::span<const double> samples, struct dpoint S, struct dpoint E,
                            double p, const LaetusSettings &s)
{
    const std::vector<LaetusRun> runs =
        find_laetus_edges(samples, s.threshold, p, s.max_defect, s.min_dark, s.min_light);
    if (runs.empty())
        return -1;
    const int left = classify_laetus_runs(read.elements, runs, s, p);
    if (left < 0)
        return left;
    const double n = double(samples.size());
    const double L = n * p;
    const struct dpoint u{(E.x - S.x) / L, (E.y - S.y) / L};
    struct dpoint Q = S;
    double o = 0;
    for (int i = 0; i < left; ++i) {
        Q.x += runs[size_t(i)].width * u.x;
        Q.y += runs[size_t(i)].width * u.y;
        o += runs[size_t(i)].width / p;
    }
    if (hides_elements(read.elements, samples, o, p, s))
        return -1;
    read.type = guess_laetus_type(read.elements);
    if (read.type < 0)
        return -1;
    const bool any_narrow = std::ranges::any_of(read.elements, [](auto &e) { return e.kind == kNarrowBar; });
    const bool any_wide = std::ranges::any_of(read.elements, [](auto &e) { return e.kind == kWideBar; });
    if (!any_narrow && !s.allow_all_narrow)
        return -1;
    if (!any_wide && !s.allow_all_wide)
        return -2;
    read.standard_read = laetus_value(read.elements, true);
    read.inverted_read = laetus_value(read.elements, false);

    auto ipt = [](struct dpoint a) { return ipoint{round_half_away(a.x), round_half_away(a.y)}; };
    auto along = [&](struct dpoint a, double w) -> struct dpoint { return {a.x + w * u.x, a.y + w * u.y}; };
    for (hbx_laetus_element &e : read.elements) {
        const double w = e.width;
        const struct dpoint end = along(Q, w);
        struct dpoint from = Q, to = end;
        double centre = o + w / (2 * p);
        if (e.kind == kLeftQuiet) {
            // Only the nominal quiet zone next to the code is drawn.
            const double shown = std::min(w, laetus_nominal(read.type, kLeftQuiet));
            from = along(end, -shown);
            centre = o + (w - shown / 2) / p;
        } else if (e.kind == kRightQuiet) {
            const double shown = std::min(w, laetus_nominal(read.type, kRightQuiet));
            to = along(Q, shown);
            centre = o + shown / (2 * p);
        }
        e.quad = {{ipt(from), ipt(to), ipt(to), ipt(from)}};
        const long c = std::lround(centre);
        e.reflectance = c >= 0 && c < long(samples.size()) ? samples[size_t(c)] : 0;
        o += w / p;
        Q = end;
    }
    return left;
}

} // namespace hbx::linear_finder
