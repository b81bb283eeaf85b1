/*
 * Turns the reflectance samples of one scan into bar records, ISO values and grades, and combines
 * those of several scans. For one scan, analyse_srp takes the levels and global threshold from a
 * histogram of the symbol with its quiet zones, then cuts the profile into alternating light and
 * dark records. If too few edges appear it tries other levels, and it has the margins measured
 * before the final values are derived. Records and values stay in the ScanSlot, where
 * recompute_reflectance later works on what analyse_srp left. grade_profile and the combining
 * functions expect values that are already complete.
 */
#include "profile_grading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <hbx/grading/iso15416.hpp>
#include <hbx/hist.h>

#include "quiet_zones.h"
#include "scan_flags.h"

namespace hbx::linear {

namespace {

namespace iso = hbx::grading::iso15416;

// Upper limit on the records one extraction writes; a shorter span from the caller lowers it
// further.
constexpr int kMaxBarRecords = 4096;

// Where the quiet zone before the symbol begins (f), and whether an element precedes it.
std::pair<int64_t, bool> leading_zone(std::span<const uint16_t> x, int64_t s, uint16_t a, bool first_light)
{
    // The quiet zone lies on the other side of the threshold than the symbol's first element.
    auto zone = [&](int64_t i) { return first_light ? x[static_cast<std::size_t>(i)] < a : x[static_cast<std::size_t>(i)] > a; };
    // Two walks: the first leaves the symbol's own samples, the second follows the zone to its far
    // end. With a = 50, a dark first element, samples 20, 80, 90, 30 and s = 3, the first stops at
    // index 2 and the second at 1, giving {1, true}.
    int64_t i = s;
    while (i > 0 && !zone(i))
        --i;
    // The walk reached sample 0 without leaving the symbol, so the line starts there with nothing
    // before it.
    if (!zone(i))
        return {0, false};
    // The comparison with a is strict, so a sample exactly at the threshold ends the run.
    while (i > 0 && zone(i - 1))
        --i;
    return {i, i > 0};
}

// Where the quiet zone after the symbol ends (l), and whether an element follows it.
std::pair<int64_t, bool> trailing_zone(std::span<const uint16_t> x, int64_t e, uint16_t a, bool last_light)
{
    const auto last = static_cast<int64_t>(x.size()) - 1;
    auto zone = [&](int64_t i) { return last_light ? x[static_cast<std::size_t>(i)] < a : x[static_cast<std::size_t>(i)] > a; };
    int64_t i = e;
    while (i < last && !zone(i))
        ++i;
    if (!zone(i)) // the profile ends inside the symbol's last element
        return {std::max<int64_t>(0, last - 1), true};
    while (i < last && zone(i + 1))
        ++i;
    // The index is that of the run's last sample, not one past it.
    return {i, i < last};
}

// Brings an index into 0..n - 1. For n = 0 it still answers 0, so callers rule out an empty
// profile before they read a sample with it.
int64_t clamp_index(int64_t i, int64_t n)
{
    return std::clamp<int64_t>(i, 0, std::max<int64_t>(0, n - 1));
}


// From `from`, walk away from the symbol (step -1 or +1) while the profile climbs (peak) or falls
// (valley): the quiet zone's side of the symbol's outer edge. A quiet zone that runs flat to the
// end of the profile still bounds that edge, so the profile's end counts as the boundary there.
TurningPoint boundary(std::span<const uint16_t> x, int64_t from, int step, bool peak)
{
    const auto n = static_cast<int64_t>(x.size());
    auto at = [&](int64_t i) { return x[static_cast<std::size_t>(i)]; };
    int64_t i = from;
    auto goes_on = [&](int64_t j) { return peak ? at(j) >= at(i) : at(j) <= at(i); };
    // Equal samples let the walk go on, so it crosses plateaus. Looking for a peak from 40 over
    // 60, 60, 55 it ends on the second 60.
    while (i + step >= 0 && i + step < n && goes_on(i + step))
        i += step;
    return {at(i), peak ? kBoundaryPeak : kBoundaryValley, i};
}

// The thresholds at which a level cuts the profile between the boundaries at least as often as the
// symbol has edges; the median one first is usually enough.
std::vector<uint16_t> threshold_candidates(std::span<const uint16_t> x, int64_t s, int64_t e, bool first_light,
                                           bool last_light, int edges)
{
    // A dark end element has a light quiet zone beside it, hence a peak to look for on that side;
    // a light one has a valley.
    const TurningPoint left = boundary(x, s, -1, !first_light);
    const TurningPoint right = boundary(x, e, +1, !last_light);
    const int64_t from = left.position;
    const int64_t to = right.position;
    std::vector<TurningPoint> points;
    if (to > from)
        points = turning_points(x.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
    // Only value and kind matter from here on, so the boundaries can carry position 0.
    points.push_back({left.value, left.kind, 0});
    points.push_back({right.value, right.kind, 0});
    std::stable_sort(points.begin(), points.end(), [](const TurningPoint &p, const TurningPoint &q) { return p.value > q.value; });
    std::vector<uint16_t> candidates;
    int crossings = 0;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        // Indexed by TurningKind, so the order has to match that enum.
        static constexpr int kWeight[] = {2, -2, -1, 1, 0};
        // Lowering a level past an inner peak adds two crossings and past an inner valley removes
        // two; a boundary has the symbol on one side only and counts one. A bar of 50 between
        // boundary peaks of 200 and 190 gives 1 crossing below 200 and 2 below 190, so for two
        // edges the candidate is (190 + 50) / 2 = 120.
        crossings += kWeight[points[k].kind];
        if (crossings >= edges)
            candidates.push_back(static_cast<uint16_t>((points[k].value + points[k + 1].value) / 2));
    }
    return candidates;
}

// The running mean of one field over results, in single precision.
template <class Field>
float float_mean(std::span<const LinearResult *const> results, Field field)
{
    // An empty list would divide 0 by 0; the callers return before that.
    float sum = 0;
    for (const LinearResult *r : results)
        sum += field(*r);
    return sum / static_cast<float>(results.size());
}

// The spans of the required quiet zones in samples: modules times the module width at each end.
struct ZoneSpans {
    float left = 0;
    float right = 0;
};

ZoneSpans zone_spans(const ScanSlot &slot, const Settings &settings)
{
    const ScanGeometry &geometry = *slot.geometry;
    // Dividing by td turns the module width into samples: 10 modules of width 128 at td = 32 span
    // 40 samples. A setting of zero or less falls back to 32, which keeps the divisor positive.
    const auto td = static_cast<float>(settings[kTimerdiv] > 0 ? settings[kTimerdiv] : 32);
    return {geometry.left.required * left_module_width(geometry, settings[kMarginz]) / td,
            geometry.right.required * right_module_width(geometry, settings[kMarginz]) / td};
}

// The profile window: the symbol between samples s and e with its required quiet zones.
struct Window {
    int64_t from = 0;
    std::span<const uint16_t> samples;
};

Window window(std::span<const uint16_t> x, int64_t s, int64_t e, ZoneSpans qz)
{
    const auto n = static_cast<int64_t>(x.size());
    // With s = 100, e = 500 and zones of 40.7 samples the window covers samples 60 to 539, as `to`
    // is one past the end. It is cut at the profile's ends but keeps at least one sample, so the
    // histogram is not empty.
    const int64_t from = std::max<int64_t>(0, s - static_cast<int64_t>(std::trunc(qz.left)));
    const int64_t to = std::max(from + 1, std::min<int64_t>(n, e + static_cast<int64_t>(std::trunc(qz.right))));
    return {from, x.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from))};
}

// Rmin, Rmax, SC and the global threshold of the window's samples, by the settings' threshold and
// averaging modes.
void measure_levels(IsoValues &iso, std::span<const uint16_t> samples, const Settings &settings)
{
    // The sample value itself is the bin index, so HIST_BINS has to cover every value a sample can
    // take.
    std::vector<uint32_t> hist(HIST_BINS);
    for (uint16_t v : samples)
        ++hist[v];
    const std::size_t count = samples.size();
    const int otsu_mode = settings[kOtsuthresh], minmaxavg = settings[kMinmaxavg];
    // The Otsu level has two uses: it is the threshold in modes 1 and 2, and it is an argument of
    // hist_max_min_perc when minmaxavg is negative, so it is then computed in mode 0 as well.
    int t = 0;
    if (otsu_mode == 2)
        t = otsu_hist_15415(hist.data(), HIST_BINS, count);
    else if (otsu_mode == 1 || minmaxavg < 0)
        t = otsu_hist(hist.data(), HIST_BINS, count);
    // A negative minmaxavg is a share in thousandths, so -20 passes 0.02. A positive one becomes a
    // number of samples, so 5 over a window of 2000 samples passes 10.
    uint16_t rmax = 0, rmin = 0;
    if (minmaxavg < 0)
        hist_max_min_perc(hist.data(), static_cast<unsigned>(t), -minmaxavg / 1000.0, &rmax, &rmin);
    else if (minmaxavg == 0)
        hist_max_min(hist.data(), &rmax, &rmin);
    else
        hist_max_min_n_avg(hist.data(), static_cast<std::size_t>(minmaxavg) * count / 1000, &rmax, &rmin);
    iso.rmin = rmin;
    iso.rmax = rmax;
    // Levels in reverse order give 0 instead of a wrapped unsigned difference.
    iso.symbol_contrast = static_cast<uint16_t>(rmax > rmin ? rmax - rmin : 0);
    // Mode 0 takes the middle between the levels: Rmin 10000 and Rmax 50000 give SC 40000 and a
    // threshold of 30000.
    iso.threshold = otsu_mode == 0 ? static_cast<uint16_t>(iso.symbol_contrast * 0.5 + rmin) : static_cast<uint16_t>(t);
}

} // namespace

std::vector<TurningPoint> turning_points(std::span<const uint16_t> x)
{
    std::vector<TurningPoint> out;
    // Remembers the last direction that was not flat, so a plateau is reported at its last sample:
    // 10, 30, 30, 20 gives a peak of 30 at position 2. The first and last samples are not
    // reported, since each lacks a neighbour on one side.
    int slope = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        const uint16_t p = x[i - 1], v = x[i];
        if (v > p) {
            if (slope < 0)
                out.push_back({p, kValley, static_cast<int64_t>(i - 1)});
            slope = 1;
        } else if (v < p) {
            if (slope > 0)
                out.push_back({p, kPeak, static_cast<int64_t>(i - 1)});
            slope = -1;
        }
    }
    return out;
}

// One walk over the window opens a record at each crossing of a; further passes over the records
// set margins, edges and widths. Edges can be re-placed only once both neighbours' extremes are
// final, and widths come last because they are differences of the final edges. Records beyond the
// last one written keep their old contents.
Extraction extract_elements(std::span<BarRecord> records, std::span<const uint16_t> x, int64_t first_edge,
                            int64_t last_edge, uint16_t a, uint16_t b, bool first_light, bool last_light, float qz_left,
                            float qz_right, bool global_edges)
{
    Extraction out;
    const auto n = static_cast<int64_t>(x.size());
    const int capacity = std::min<int>(kMaxBarRecords, static_cast<int>(records.size()));
    if (n == 0 || capacity == 0)
        return out;
    auto at = [&](int64_t i) { return x[static_cast<std::size_t>(i)]; };
    const int64_t s = clamp_index(first_edge, n);
    const int64_t e = std::max(s, clamp_index(last_edge, n));
    const auto [f, left_bounded] = leading_zone(x, s, a, first_light);
    const auto [l, right_bounded] = trailing_zone(x, e, a, last_light);
    out.left_bounded = left_bounded;
    out.right_bounded = right_bounded;
    // The part of a quiet-zone run beyond the required zone counts in its width only.
    const auto skip_left = std::max<int64_t>(0, static_cast<int64_t>(std::trunc(static_cast<double>(s - f) - qz_left)));
    const auto skip_right = std::max<int64_t>(0, static_cast<int64_t>(std::trunc(static_cast<double>(l - e) - qz_right)));
    // With the run starting at f = 20, the first edge at s = 120 and 40 samples required,
    // skip_left is 60: extremes are read from sample 80 on, while the width still counts from 20.
    // The limits keep w0 inside the profile and w1 from falling before it.
    const int64_t w0 = std::min(f + skip_left, std::max(f, l));
    const int64_t w1 = std::max(w0, l - skip_right);

    // Edges along the line, the first the start of the leading quiet-zone run.
    std::vector<double> edges{static_cast<double>(f)};
    // A sample exactly at a counts as light here. The starting slope points towards the element's
    // own extreme, so a first move away from it registers as a turn.
    bool dark = at(w0) < a;
    int slope = dark ? -1 : 1;
    int k = 0;
    auto open = [&](int64_t start, uint16_t v, int64_t pos) {
        BarRecord &r = records[static_cast<std::size_t>(k)];
        r = BarRecord{};
        r.start = start;
        r.extreme = v;
        r.extreme_position = pos;
        // Neutral start values: the maximum with 0, or the minimum with 65535, yields the other
        // operand.
        r.inner_extreme = dark ? 0 : 65535;
    };
    // An element without an inner turning point has no non-uniformity.
    auto close = [&](BarRecord &r) {
        r.inner_extreme = dark ? std::max(r.inner_extreme, r.extreme) : std::min(r.inner_extreme, r.extreme);
        r.ern = static_cast<uint16_t>(std::abs(int(r.extreme) - int(r.inner_extreme)));
    };
    open(f, at(w0), w0);
    for (int64_t i = w0 + 1; i < w1; ++i) {
        const uint16_t p = at(i - 1), v = at(i);
        BarRecord &r = records[static_cast<std::size_t>(k)];
        if ((v < p && slope > 0) || (v > p && slope < 0)) {
            // Peaks and valleys both enter, but in a dark element the maximum settles on the
            // highest inner peak and in a light one the minimum on the lowest inner valley. This
            // comes before the crossing test, so a turn at the last sample before an edge is
            // credited to the element that ends there.
            r.inner_extreme = dark ? std::max(r.inner_extreme, p) : std::min(r.inner_extreme, p);
            slope = v < p ? -1 : 1;
        }
        if (dark ? v >= a : v <= a) {
            // Interpolated between the two samples: p = 40, v = 60 and a = 45 place the edge a
            // quarter of the way from i - 1 to i. Two equal samples, which can meet this test when
            // both lie at a, would divide by zero, so the edge is then put at i - 1.
            const double edge = static_cast<double>(i - 1) + (v != p ? (double(a) - p) / (double(v) - p) : 0.0);
            close(r);
            if (k + 1 >= capacity)
                break; // the unfinished element gets no record
            edges.push_back(edge);
            dark = !dark;
            ++k;
            open(i, v, i);
        } else if (dark ? v < r.extreme : v > r.extreme) {
            r.extreme = v;
            r.extreme_position = i;
        }
    }
    const int m = k;
    close(records[static_cast<std::size_t>(m)]);
    // Moved to the window's end so that the search for the last edge below runs through the whole
    // part of the trailing zone that was read.
    records[static_cast<std::size_t>(m)].extreme_position = w1;
    out.last = m;
    out.window_start = w0 + 1;
    out.window_end = w1;

    // Margins against the reference threshold; an extreme exactly at it takes the side its place
    // in the alternation gives it.
    bool previous_dark = false;
    for (int j = 0; j <= m; ++j) {
        BarRecord &r = records[static_cast<std::size_t>(j)];
        bool is_dark;
        if (r.extreme != a)
            is_dark = r.extreme < a;
        else
            is_dark = j > 0 && !previous_dark;
        // A margin is negative when the extreme does not reach past b. With b = 30000 a dark
        // extreme of 12000 gets 18000, while one of 32000, told apart only by a crossing at 35000,
        // gets -2000.
        if (r.extreme == a && (a == b || j == 0))
            r.margin = 0;
        else
            r.margin = is_dark ? int32_t(b) - r.extreme : int32_t(r.extreme) - b;
        previous_dark = is_dark;
    }

    // Each edge re-placed at the threshold half way between its two elements' extremes; with several
    // crossings the last one is the edge.
    if (!global_edges) {
        for (int j = 0; j < m; ++j) {
            const BarRecord &r = records[static_cast<std::size_t>(j)];
            BarRecord &next = records[static_cast<std::size_t>(j + 1)];
            // Without samples from one extreme forward to the next there is nothing to search, and
            // the edge stays at its crossing of a.
            if (r.extreme_position >= next.extreme_position)
                continue;
            const int t = (int(r.extreme) + int(next.extreme)) / 2;
            const bool rising = next.extreme >= r.extreme;
            const int64_t end = std::min<int64_t>(next.extreme_position, n - 1);
            for (int64_t i = std::max<int64_t>(r.extreme_position, 0) + 1; i <= end; ++i) {
                const int p = at(i - 1), v = at(i);
                if (rising ? (p < t && v >= t) : (p > t && v <= t)) {
                    // Extremes of 20 and 60 give t = 40, so samples 30 and 50 put the edge half
                    // way between them. The start moves with the edge, since ern_defects and
                    // recompute_reflectance divide the profile by it.
                    edges[static_cast<std::size_t>(j + 1)] = static_cast<double>(i - 1) + double(t - p) / double(v - p);
                    next.start = i;
                }
            }
        }
    }
    // This makes m + 2 edges for m + 1 records, so record j lies between edges j and j + 1.
    edges.push_back(static_cast<double>(l));
    for (int j = 0; j <= m; ++j)
        records[static_cast<std::size_t>(j)].width =
            static_cast<float>(edges[static_cast<std::size_t>(j + 1)] - edges[static_cast<std::size_t>(j)]);
    return out;
}

// Overwrites the plain non-uniformity from extract_elements, but only in elements with more than
// two turning points and a weighted result above 0; the others keep what extraction gave them.
void ern_defects(std::span<BarRecord> records, int last, uint16_t symbol_contrast, std::span<const uint16_t> x,
                 int64_t window_start, int64_t window_end, int ern_a)
{
    const auto n = static_cast<int64_t>(x.size());
    if (n == 0 || last < 0)
        return;
    // Neighbouring records alternate, so the first pair settles the polarity of all the others by
    // parity.
    const bool first_dark = last >= 1 && records[0].extreme < records[1].extreme;
    const double o = double(ern_a) * symbol_contrast / 1000.0;
    for (int i = 0; i <= last; ++i) {
        BarRecord &r = records[static_cast<std::size_t>(i)];
        const int64_t begin = clamp_index(i == 0 ? window_start : r.start, n);
        const int64_t end = clamp_index(i == last ? window_end : records[static_cast<std::size_t>(i + 1)].start, n);
        if (end <= begin)
            continue;
        // The run includes the next element's first sample, without which a turn at this element's
        // last sample would go unseen.
        const auto run = x.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin + 1));
        std::vector<TurningPoint> tp = turning_points(run);
        if (tp.size() <= 2)
            continue;
        const bool dark = first_dark == (i % 2 == 0);
        // A bar's list runs from valley to valley, a space's from peak to peak.
        const int inner = dark ? kPeak : kValley;
        const int outer = dark ? kValley : kPeak;
        // Where the list starts or ends with an inner point, the end of the run stands in as an
        // outer one. Every inner point then has an outer one on both sides to measure its depth
        // from.
        if (tp.front().kind == inner)
            tp.insert(tp.begin(), {run.front(), outer, 0});
        if (tp.back().kind == inner)
            tp.push_back({run.back(), outer, static_cast<int64_t>(run.size() - 1)});
        int best = 0;
        for (std::size_t j = 0; j < tp.size(); ++j) {
            if (tp[j].kind != inner)
                continue;
            // The deepest outer turning point on each side.
            int left = 0, right = 0;
            for (std::size_t q = 0; q < tp.size(); ++q) {
                if (tp[q].kind != outer)
                    continue;
                const int depth = std::abs(int(tp[j].value) - int(tp[q].value));
                (q < j ? left : right) = std::max(q < j ? left : right, depth);
            }
            // The shallower side sets the weight, the deeper one the size. With ern_a = 50 and SC
            // = 40000, o is 2000; depths of 5000 and 1000 weigh 0.5 and give 2500. When o is 0 the
            // comparison holds for any u, so the division is not reached.
            const int u = std::min(left, right);
            const double weight = u >= o ? 1.0 : u / o;
            best = std::max(best, static_cast<int>(std::trunc(std::max(left, right) * weight)));
        }
        if (best != 0)
            r.ern = static_cast<uint16_t>(std::min(best, 65535));
    }
}

void profile_measures(IsoValues &iso, std::span<const BarRecord> records, int last)
{
    // The quiet zones are records too, so their non-uniformity and margins count, and so does the
    // contrast at the symbol's outer edges.
    int ern_max = 0;
    float smallest_margin = 65535;
    int ecmin = 65535;
    for (int i = 0; i <= last && i < static_cast<int>(records.size()); ++i) {
        const BarRecord &r = records[static_cast<std::size_t>(i)];
        ern_max = std::max<int>(ern_max, r.ern);
        smallest_margin = std::min(smallest_margin, static_cast<float>(r.margin));
        if (i > 0)
            ecmin = std::min(ecmin, std::abs(int(records[static_cast<std::size_t>(i - 1)].extreme) - int(r.extreme)));
    }
    // Without contrast the ratios below would divide by zero, so the values are set to their
    // failing ends.
    if (iso.symbol_contrast == 0) {
        iso.edge_contrast = 0;
        iso.modulation = 0;
        iso.defects = 1;
        iso.reflectance_margin = 0;
        return;
    }
    const auto sc = static_cast<float>(iso.symbol_contrast);
    iso.edge_contrast = static_cast<uint16_t>(ecmin);
    iso.modulation = static_cast<float>(ecmin) / sc;
    iso.defects = static_cast<float>(ern_max) / sc;
    iso.reflectance_margin = smallest_margin / sc;
}

// Works on the records as they stand: extremes, widths and non-uniformities are kept, and only
// levels, margins and the values derived from them change. With an empty profile or fewer than two
// records the slot is left untouched.
void recompute_reflectance(ScanSlot &slot, const Settings &settings)
{
    const SampleRecord &sr = *slot.samples;
    const DecodabilityList &list = *slot.decodability;
    const int64_t n = std::clamp<int64_t>(sr.count, 0, static_cast<int64_t>(sr.samples.size()));
    const int last = std::min<int>(list.last_bar, static_cast<int>(list.bars.size()) - 1);
    if (n <= 0 || last < 1)
        return;
    const std::span<const uint16_t> x(sr.samples.data(), static_cast<std::size_t>(n));
    IsoValues &iso = slot.result->iso;
    // The symbol now ends where its trailing quiet zone (the last record kept) begins, and its
    // window stops at the first element beyond.
    const int64_t s = clamp_index(sr.symbol_start, n);
    const int64_t e = std::max(s, clamp_index(list.bars[static_cast<std::size_t>(last)].start, n));
    Window w = window(x, s, e, zone_spans(slot, settings));
    // The record's start counts from the beginning of the profile, so w.from is subtracted: a
    // window from 60 and a next element at 520 leave 460 samples. The limits keep at least one
    // sample and at most the whole window.
    if (last + 1 < static_cast<int>(list.bars.size()))
        w.samples = w.samples.first(static_cast<std::size_t>(
            std::clamp<int64_t>(list.bars[static_cast<std::size_t>(last) + 1].start - w.from, 1,
                                static_cast<int64_t>(w.samples.size()))));
    measure_levels(iso, w.samples, settings);
    // Margins against the threshold measured again, each element on its own side.
    const bool zone_light = (slot.scan->direction & 0x04) == 0;
    for (int i = 0; i <= last; ++i) {
        BarRecord &r = slot.decodability->bars[static_cast<std::size_t>(i)];
        // Record 0 is the leading quiet zone, so even records share its polarity. The side is
        // taken from this parity and not from the extreme, so an element on the wrong side of the
        // new threshold gets a negative margin.
        const bool light = (i % 2 == 0) == zone_light;
        r.margin = light ? int32_t(r.extreme) - int32_t(iso.threshold) : int32_t(iso.threshold) - int32_t(r.extreme);
    }
    profile_measures(iso, list.bars, last);
}

int analyse_srp(ScanSlot &slot, const Settings &settings)
{
    SampleRecord &sr = *slot.samples;
    const int64_t n = std::clamp<int64_t>(sr.count, 0, static_cast<int64_t>(sr.samples.size()));
    if (n <= 0)
        return -1;
    const std::span<const uint16_t> x(sr.samples.data(), static_cast<std::size_t>(n));
    const ScanRecord &scan = *slot.scan;
    DecodabilityList &list = *slot.decodability;
    IsoValues &iso = slot.result->iso;

    const bool first_light = (scan.direction & 0x04) != 0;
    const int ec = scan.element_count;
    // element_count acts here as the number of edges, one more than the symbol's elements. A count
    // of 4 means three elements, so the last has the polarity of the first; 5 means four, so it
    // has the opposite one.
    const bool last_light = ((ec & 1) != 0) != first_light;
    const ZoneSpans qz = zone_spans(slot, settings);
    const int64_t s = clamp_index(sr.symbol_start, n);
    const int64_t e = std::max(s, clamp_index(sr.right_qz_index, n));
    measure_levels(iso, window(x, s, e, qz).samples, settings);

    const bool global_edges = settings[kUseglobth] != 0;
    // Margins refer to this level in every extraction, including the later ones that cross the
    // profile elsewhere.
    const uint16_t threshold = iso.threshold;
    auto extract = [&](uint16_t crossing) {
        return extract_elements(list.bars, x, s, e, crossing, threshold, first_light, last_light, qz.left, qz.right,
                                global_edges);
    };
    Extraction ex = extract(threshold);
    list.last_bar = static_cast<uint16_t>(ex.last);
    // Holds ex by reference and so uses the flags of the latest extraction. list.last_bar has to
    // be brought up to date before the call, because profile_measures stops at it.
    auto finish = [&](int result) {
        measure_margins(slot, settings);
        classify_margins(slot, ex.left_bounded, ex.right_bounded, settings);
        profile_measures(iso, list.bars, list.last_bar);
        return result;
    };
    const int minbars = settings[kMinbars];
    // More edges than decoded are accepted as well. With fewer than minbars no other level is
    // tried and the answer is also 0.
    if (ex.last >= ec || ex.last < minbars) {
        // Has to precede finish, which takes the defects value from the records' ern.
        if (settings[kNewern] != 0)
            ern_defects(list.bars, ex.last, iso.symbol_contrast, x, ex.window_start, ex.window_end, settings[kErnA]);
        return finish(0);
    }
    // The global threshold merged elements: look for a level that separates them all.
    if ((scan.flags & kFlagDecodeFail) != 0 || settings[kVarth] == 0 || ec < minbars)
        return finish(-1);
    const std::vector<uint16_t> candidates = threshold_candidates(x, s, e, first_light, last_light, ec);
    if (candidates.empty())
        return finish(-1);
    // Candidates run from the highest level down; of five the third is tried first, of four the
    // second. The rest follow in order until one gives exactly ec edges. Each attempt overwrites
    // the records, so if none fits, those of the last attempt remain.
    const std::size_t mid = (candidates.size() - 1) / 2;
    ex = extract(candidates[mid]);
    for (std::size_t j = 0; j < candidates.size() && ex.last != ec; ++j)
        if (j != mid)
            ex = extract(candidates[j]);
    list.last_bar = static_cast<uint16_t>(ex.last);
    return finish(-1);
}

float decode_grade(uint32_t scan_flags)
{
    return scan_flags <= 3 ? 4.0f : 0.0f;
}

float grade_profile(IsoGrades &grades, const IsoValues &v, const ReaderInfo &reader, uint32_t scan_flags,
                    int fracgrades)
{
    const iso::Fractions f = iso::fractions_of(fracgrades);
    auto &g = grades.grade;
    // Without a reference reflectance SC and ECmin cannot be judged: they fail.
    const double reference = reader.ref_high;
    g[kRmin] = iso::rmin_grade(v.rmin, v.rmax);
    g[kSymbolContrast] = reference > 0 ? iso::symbol_contrast_grade(v.symbol_contrast / reference, f) : 0.0f;
    g[kEdgeContrast] = reference > 0 ? iso::edge_contrast_grade(v.edge_contrast / reference) : 0.0f;
    g[kModulation] = iso::modulation_grade(v.modulation, f);
    g[kDecodability] = iso::decodability_grade(v.decodability, f);
    g[kDefects] = iso::defects_grade(v.defects, f);
    g[kDecode] = decode_grade(scan_flags);
    // kOverall serves as index and as count: the overall grade is formed from the entries before
    // it, which therefore have to be filled first.
    g[kOverall] = iso::overall_grade(std::span<const float>(g.data(), kOverall));
    return g[kOverall];
}

void minimum_grades(IsoGrades &out, std::span<const LinearResult *const> results)
{
    // Starts from the top grade, which is also the answer for an empty list. Each grade is lowered
    // on its own, so the minima may come from different scans.
    out.grade.fill(4.0f);
    for (const LinearResult *r : results)
        for (std::size_t i = 0; i < out.grade.size(); ++i)
            out.grade[i] = std::min(out.grade[i], r->grades.grade[i]);
}

void worst_values(IsoValues &out, std::span<const LinearResult *const> results)
{
    if (results.empty())
        return;
    // Fields not compared below, such as the threshold and the symbology measures, keep the first
    // scan's values.
    out = results.front()->iso;
    for (const LinearResult *r : results.subspan(1)) {
        const IsoValues &v = r->iso;
        // A high Rmin and a low Rmax are the worse ones. As fields are chosen separately, they
        // need not fit together: scans with 10 to 90 and 20 to 100 give Rmin 20 and Rmax 90 beside
        // an SC of 80.
        out.rmin = std::max(out.rmin, v.rmin);
        out.rmax = std::min(out.rmax, v.rmax);
        out.symbol_contrast = std::min(out.symbol_contrast, v.symbol_contrast);
        out.edge_contrast = std::min(out.edge_contrast, v.edge_contrast);
        out.modulation = std::min(out.modulation, v.modulation);
        out.defects = std::max(out.defects, v.defects);
        out.decodability = std::min(out.decodability, v.decodability);
        out.reflectance_margin = std::min(out.reflectance_margin, v.reflectance_margin);
    }
}

void average_grades(IsoGrades &out, std::span<const LinearResult *const> results, int fracgrades)
{
    if (results.empty())
        return;
    // The overall grade is averaged like the others and not formed again from the averaged
    // parameters: overall grades of 2 and 3 give a mean of 2.5.
    for (std::size_t i = 0; i < out.grade.size(); ++i) {
        const float mean = float_mean(results, [i](const LinearResult &r) { return r.grades.grade[i]; });
        out.grade[i] = fracgrades >= 2 ? static_cast<float>(iso::fraction_tenths(mean)) : mean;
    }
}

void average_values(IsoValues &out, std::span<const LinearResult *const> results)
{
    if (results.empty())
        return;
    const auto c = static_cast<uint32_t>(results.size());
    // Integer division drops the fraction: 10 and 13 average to 11. The 32-bit sum leaves room for
    // 65537 results at the highest value.
    auto int_mean = [&](uint16_t IsoValues::*field) {
        uint32_t sum = 0;
        for (const LinearResult *r : results)
            sum += r->iso.*field;
        return static_cast<uint16_t>(sum / c);
    };
    auto mean = [&](float IsoValues::*field) {
        return float_mean(results, [field](const LinearResult &r) { return r.iso.*field; });
    };
    // Built apart from out and assigned whole at the end, so a field not averaged here ends up
    // with its default, not with what out held before.
    IsoValues v;
    v.rmin = int_mean(&IsoValues::rmin);
    v.rmax = int_mean(&IsoValues::rmax);
    v.symbol_contrast = int_mean(&IsoValues::symbol_contrast);
    v.edge_contrast = int_mean(&IsoValues::edge_contrast);
    v.threshold = int_mean(&IsoValues::threshold);
    v.modulation = mean(&IsoValues::modulation);
    v.defects = mean(&IsoValues::defects);
    v.decodability = mean(&IsoValues::decodability);
    v.reflectance_margin = mean(&IsoValues::reflectance_margin);
    for (std::size_t k = 0; k < v.symbology_measures.size(); ++k)
        v.symbology_measures[k] = float_mean(results, [k](const LinearResult &r) { return r.iso.symbology_measures[k]; });
    out = v;
}

} // namespace hbx::linear
