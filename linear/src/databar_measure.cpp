// DataBar decodability: the scan's elements in eighths of a sample read again as DataBar (with a
// vote on the characters across scans), Limited and Expanded, each recognised guard, character and
// finder getting its edge-to-similar-edge margin.
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>
#include <vector>

#include "databar.h"
#include "databar_values.h"

namespace hbx::linear {

namespace {

// Elements beyond these counts are not examined: the measuring functions cut their view of the
// widths to them.
constexpr int kMaxDataBarWidths = 499;
constexpr int kMaxExpandedWidths = 734;


// One character position's vote: the leading value with its finder and checksum share, a count of
// its support from 0 to 3, and one challenger. -1 stands for not set.
struct Slot {
    int value = -1, finder = -1, check = -1, count = 0, alternative = -1, alternative_finder = -1;
};

// Slots are indexed by character position: 0 and 1 are the outer and inner character of the left
// finder, 2 and 3 the outer and inner character of the right one.
struct Votes {
    std::array<Slot, 4> slots{};
    int finder_deviation = -1;

    void reset() { *this = Votes{}; }
};

// Kept per thread, as the library's context is: the scans one thread measures vote among
// themselves, never with another handle's symbol.
Votes &votes()
{
    thread_local Votes v;
    return v;
}

// Elements between the quiet zones (the leading one counted when it is dark) in eighths of a
// sample, and what the guards need to know about the ends.
struct Elements {
    std::vector<int> w;
    int trailing_qz = 0;
    bool light_lead = true;
};

// Edges are summed first and rounded afterwards, so rounding errors do not add up. Three widths of
// 1.3 samples have edges at 10.4, 20.8 and 31.2 eighths, which become 10, 21 and 31 and give
// widths 10, 11 and 10; rounding each width alone would lose an eighth.
Elements elements_of(const DecodabilityList &list)
{
    Elements e;
    // The index is held to the bars present. With fewer than three the widths stay empty, which
    // databar_decodability answers with 0.
    const int last = std::min<int>(list.last_bar, static_cast<int>(list.bars.size()) - 1);
    if (last < 2)
        return e;
    // The higher extreme is the lighter one, and a tie counts as a light lead. A light lead is
    // left out of `w`, so w[0] is then bar 1; the measuring functions add `lead` to their indices
    // to get the bar's own parity back.
    e.light_lead = list.bars[0].extreme >= list.bars[1].extreme;
    double x = 0;
    int prev = 0;
    const int first = e.light_lead ? 1 : 0;
    if (e.light_lead)
        prev = static_cast<int>(std::floor(8.0 * list.bars[0].width + 0.5)), x = list.bars[0].width;
    for (int i = first; i <= last; ++i) {
        x += list.bars[static_cast<std::size_t>(i)].width;
        const int edge = static_cast<int>(std::floor(8.0 * x + 0.5));
        // The last element closes the scan as its trailing quiet zone and is kept apart from the
        // widths.
        if (i == last)
            e.trailing_qz = edge - prev;
        else
            e.w.push_back(edge - prev);
        prev = edge;
    }
    return e;
}

// Widths here are in samples, already divided by 8, while the functions that fill it work in
// eighths.
struct Measure {
    float decodability = 1;
    float width = 0;
    float bar_sum = 0;
};

// `b` says which elements are summed as bars: the odd indices when it is 0, the even ones
// otherwise. Widths 8, 16, 24, 8 with b = 0 give a width of 7 samples and a bar sum of (16 + 8) /
// 8 = 3.
Measure char_measure(std::span<const int> w, int m, int b)
{
    Measure r;
    const int n = static_cast<int>(w.size());
    if (n <= 0)
        return r;
    r.width = static_cast<float>(std::accumulate(w.begin(), w.end(), 0)) / 8;
    float bars = 0;
    for (int i = b == 0 ? 1 : 0; i < n; i += 2)
        bars += static_cast<float>(w[static_cast<std::size_t>(i)]);
    r.bar_sum = n == 1 ? 0 : bars / 8;
    r.decodability = databar_char_decodability(w, m);
    return r;
}

void write(DecodabilityRecord &rec, int32_t item, const Measure &m)
{
    // The record is cleared first so that no field of an earlier measurement survives in it.
    rec = {};
    rec.value = item;
    rec.decodability = m.decodability;
    rec.total_width = m.width;
    rec.bar_width_sum = m.bar_sum;
}

// Finder index of five widths at w[j] read in direction dir; Expanded finders as 0x10 + index.
int finder_index(std::span<const int> w, int j, int dir)
{
    // The four sums of neighbouring elements run from edge to similar edge, so evenly thickened or
    // thinned bars do not change them. Reversing the sums is the same as reversing the five
    // widths.
    std::array<int64_t, 4> e{};
    for (std::size_t k = 0; k < 4; ++k)
        e[k] = w[static_cast<std::size_t>(j) + k] + w[static_cast<std::size_t>(j) + k + 1];
    if (dir == 2)
        std::reverse(e.begin(), e.end());
    return databar_finder_index(e);
}

// 1 forward, 2 reverse, 0 no finder shape at j.
int finder_shape(std::span<const int> w, int j)
{
    // The larger pair must be between 19/24 and 25/28 of both pairs together, tested in whole
    // numbers without dividing. For modules 3, 8, 2, 1, 1 the sums e2 = 10 and e4 = 2 give 240 >=
    // 228 and 300 >= 280, so the shape is forward; e3 / (e1 + e3) = 3/14 fails the reverse test.
    const int64_t e1 = w[static_cast<std::size_t>(j)] + w[static_cast<std::size_t>(j) + 1];
    const int64_t e2 = w[static_cast<std::size_t>(j) + 1] + w[static_cast<std::size_t>(j) + 2];
    const int64_t e3 = w[static_cast<std::size_t>(j) + 2] + w[static_cast<std::size_t>(j) + 3];
    const int64_t e4 = w[static_cast<std::size_t>(j) + 3] + w[static_cast<std::size_t>(j) + 4];
    if (24 * e2 >= 19 * (e2 + e4) && 25 * (e2 + e4) >= 28 * e2)
        return 1;
    if (24 * e3 >= 19 * (e1 + e3) && 25 * (e1 + e3) >= 28 * e3)
        return 2;
    return 0;
}

// The 14 modules of a finder without its outer 1-module element.
int finder_reference(std::span<const int> fw, int dir)
{
    return dir == 1 ? fw[0] + fw[1] + fw[2] + fw[3] : fw[1] + fw[2] + fw[3] + fw[4];
}

// A finder's decodability, its widths taken in the finder's own order (its 1-module end last).
Measure finder_measure(std::span<const int> fw, int dir, int b)
{
    std::array<int, 5> own{};
    std::copy(fw.begin(), fw.end(), own.begin());
    // databar_char_decodability leaves the last of an odd number of elements out of its module
    // size and counts one module for it, so the 1-module end has to come last.
    if (dir == 2)
        std::reverse(own.begin(), own.end());
    Measure m = char_measure(own, 15, b);
    if (dir == 2)
        m.bar_sum = char_measure(fw, 15, b).bar_sum;
    return m;
}

// Mean distance of measured edges from the edges the nominal modules put there, in thousandths of
// a module, over the element boundaries of a run.
int position_deviation(std::span<const int> measured, std::span<const int> modules)
{
    // The result is signed: positive when the measured edges come before the nominal ones. Widths
    // 10 and 6 for one module each give a module of 8 and an edge at 10 instead of 8, so -250.
    // Empty or mismatched runs give 0, and a run's final edge is left out because the scaling
    // makes it fit exactly.
    const int total = std::accumulate(measured.begin(), measured.end(), 0);
    const int m = std::accumulate(modules.begin(), modules.end(), 0);
    if (total <= 0 || m <= 0 || measured.size() != modules.size() || measured.size() < 2)
        return 0;
    const double M = static_cast<double>(total) / m;
    double sum = 0, at = 0, nominal = 0;
    for (std::size_t i = 0; i + 1 < measured.size(); ++i) {
        at += measured[i];
        nominal += modules[i] * M;
        sum += (nominal - at) / M;
    }
    return static_cast<int>(std::lround(1000 * sum / static_cast<double>(measured.size() - 1)));
}

// A character of n modules from its 8 widths (outer end first) and the adjacent finder element of
// g modules; the value, or -1.
int char_value(std::span<const int> w8, int adjacent, int n, int g, int t)
{
    int d = 0;
    std::array<int, 9> p{};
    for (std::size_t i = 0; i < 8; ++i) {
        p[i] = w8[i];
        d += w8[i];
    }
    // The finder element beside the character goes in as a ninth width, its module count g being
    // known from the finder already recognised.
    p[8] = adjacent;
    // The width must suit n modules when t holds the finder's 14, with about half a module of play
    // on both. For n = 16 and t = 112 the character should measure 128, and 120 to 136 is
    // accepted.
    if (!(27 * d <= (2 * n + 1) * t && (2 * n - 1) * t <= 29 * d))
        return -1;
    return databar_char_value(p, n, g);
}

// The items of the four character positions as the decoder writes them.
constexpr std::array<int32_t, 4> kPositionFlags{0, kDbColour | kDbReversed, kDbReversed, kDbColour};
constexpr std::array<int32_t, 4> kPositionRecordBits{0, 0x60000000, 0x20000000, 0x40000000};

// Each DataBar finder with a readable character on both sides votes for two positions and writes
// three records. The votes outlast the scan, so the checksum at the end can draw on characters
// read in earlier ones. Records 1 to 6 are written without a bounds check here;
// databar_decodability ensures there are at least nine.
int databar_measure(const Elements &el, DecodabilityList &list)
{
    const int lead = el.light_lead ? 1 : 0;
    Votes &v = votes();
    const std::span<const int> w(el.w.data(), std::min<std::size_t>(el.w.size(), kMaxDataBarWidths));
    const int count = static_cast<int>(w.size());
    auto &recs = list.records;
    std::array<bool, 2> pair_found{};
    for (int j = 0; j < std::min(count - 4, kMaxDataBarWidths - 4); ++j) {
        const int dir = finder_shape(w, j);
        if (dir == 0)
            continue;
        const int index = finder_index(w, j, dir);
        // Only 0 to 8 are DataBar finders; Expanded ones start at 0x10 and are left to
        // expanded_measure.
        if (index < 0 || index > 8)
            continue;
        // Parity as if the leading quiet zone were element 0: a symbol read forwards has its left
        // finder at an even index.
        const bool odd = ((j + lead) & 1) != 0;
        const int32_t finder_item = static_cast<int32_t>(0x80000000u + static_cast<uint32_t>(index) +
                                                         (dir == 2 ? 0x20000000u : 0u) + (odd ? 0x40000000u : 0u));
        std::array<int, 5> fm{};
        std::copy_n(databar_finder_widths(index, false).begin(), 5, fm.begin());
        if (dir == 2)
            std::reverse(fm.begin(), fm.end());
        const std::span<const int> fw = w.subspan(static_cast<std::size_t>(j), 5);
        const int finder_dev = position_deviation(fw, fm) / 2;
        v.finder_deviation = finder_dev;
        const int ref = finder_reference(fw, dir);
        // Eight elements are needed before the finder, and five of its own plus eight more from j
        // on, so the indices j - 8 to j + 12 below stay inside the widths.
        if (j < 8 || j + 13 > count)
            continue;
        // Positions by finder direction and parity: (before, after).
        const int before_pos = dir == 1 ? (odd ? 2 : 0) : (odd ? 3 : 1);
        const int after_pos = dir == 1 ? (odd ? 3 : 1) : (odd ? 2 : 0);
        // The outer characters, positions 0 and 2, have 16 modules, the inner ones 15.
        auto modules_of = [](int pos) { return pos == 0 || pos == 2 ? 16 : 15; };
        std::array<int, 8> before{}, after{};
        for (std::size_t i = 0; i < 8; ++i) {
            before[i] = w[static_cast<std::size_t>(j - 8) + i];
            // The following character is taken backwards, from j + 12 down to j + 5, so that both
            // arrays run from the outer end towards the finder, as char_value expects.
            after[i] = w[static_cast<std::size_t>(j + 12) - i];
        }
        // The finder's first element has a module count that depends on the index, its last has 1.
        // Which of them touches which character depends on the direction.
        const int first = databar_finder_widths(index, false)[0];
        const int bv = char_value(before, fw[0], modules_of(before_pos), dir == 1 ? first : 1, ref);
        const int av = char_value(after, fw[4], modules_of(after_pos), dir == 2 ? first : 1, ref);
        // Both neighbours must decode; half a pair neither votes nor gets records.
        if (bv < 0 || av < 0)
            continue;
        struct Found {
            int pos, value;
            std::array<int, 8> widths;
        };
        const std::array<Found, 2> found{{{before_pos, bv, before}, {after_pos, av, after}}};
        for (const Found &f : found) {
            const int32_t item = f.value | kPositionFlags[static_cast<std::size_t>(f.pos)];
            const auto mw = databar_item_widths(item);
            std::array<int, 8> outer_first{};
            // The item's widths in symbol order; the measured ones run from the outer end.
            for (std::size_t i = 0; i < 8 && mw.size() == 8; ++i)
                outer_first[i] = (item & kDbReversed) ? mw[7 - i] : mw[i];
            const int dev = position_deviation(f.widths, outer_first) / 4;
            // A character whose edges drift differently from its finder's, by more than 300 on
            // these scaled values, casts no vote. Its record is still written below.
            if (std::abs(dev - finder_dev) > 300)
                continue;
            const int check = databar_weighted(item, f.pos);
            Slot &s = v.slots[static_cast<std::size_t>(f.pos)];
            // Readings A, A, B, B, B show the vote: A leads with 1, then 2; the first B becomes
            // the challenger and lowers the count to 1, the second lowers it to 0, and the third
            // takes the lead with a count of 1.
            if (s.value == -1) {
                s = {f.value, index, check, 1, -1, -1};
            } else if (s.value == f.value && s.finder == index) {
                // The cap at 3 keeps a long run of equal reads from making the leader impossible
                // to displace.
                s.count = std::min(s.count + 1, 3);
            } else if (s.alternative == -1) {
                s.alternative = f.value;
                s.alternative_finder = index;
                s.count = std::max(s.count - 1, 0);
            } else if (s.alternative == f.value && s.alternative_finder == index) {
                if (s.count > 0) {
                    --s.count;
                } else {
                    // The old leader becomes the challenger. The checksum share belonged to the
                    // old value and has to be replaced along with it.
                    std::swap(s.value, s.alternative);
                    std::swap(s.finder, s.alternative_finder);
                    s.check = check;
                    s.count = 1;
                }
            } else {
                // A third reading replaces the challenger but leaves the leader's count alone.
                s.alternative = f.value;
                s.alternative_finder = index;
            }
        }
        // Records: the left pair in 1-3, the right pair in 4-6.
        const bool left_pair = before_pos == 0 || after_pos == 0;
        const int base = left_pair ? 1 : 4;
        const int pos_lo = left_pair ? 0 : 3, pos_hi = left_pair ? 1 : 2; // positions of records base, base + 2
        pair_found[left_pair ? 0 : 1] = true;
        const int finder_record = dir == 1 ? 2 : 5;
        write(recs[static_cast<std::size_t>(finder_record)], finder_item, finder_measure(fw, dir, (j + lead) & 1));
        for (const Found &f : found) {
            const int record = f.pos == pos_lo ? base : f.pos == pos_hi ? base + 2 : base;
            const int b = f.pos >= 2 ? 1 : 0;
            write(recs[static_cast<std::size_t>(record)], f.value | kPositionRecordBits[static_cast<std::size_t>(f.pos)],
                  char_measure(f.widths, modules_of(f.pos), b));
        }
    }
    const Slot &L = v.slots[0], &R = v.slots[2];
    // The two outer characters carry the finders that fix the expected checksum, so the test waits
    // until both are known. An empty slot adds 0 to the sum. A mismatch rejects this scan, yet the
    // votes stay for the next one.
    if (L.value != -1 && R.value != -1) {
        const int expected = databar_finder_pair_check(L.finder, R.finder);
        int sum = 0;
        for (const Slot &s : v.slots)
            sum += s.check < 0 ? 0 : s.check;
        if (expected < 0 || sum % 79 != expected)
            return 0;
    }
    // Three records per pair make the result 0, 3 or 6. It counts only pairs seen in this scan,
    // not those known from earlier votes.
    const int result = (pair_found[0] ? 3 : 0) + (pair_found[1] ? 3 : 0);
    if (result < 2)
        return 0;
    // add_guards expects the records to run on from index 1, so a right pair found alone is moved
    // from 4-6 to 1-3.
    if (result == 3 && !pair_found[0])
        std::copy_n(recs.begin() + 4, 3, recs.begin() + 1);
    return result;
}

// Tries each start for three runs of 14 elements: left character, check character and right
// character, of 26, 18 and 26 modules. The first position that passes every test is recorded.
int limited_measure(const Elements &el, DecodabilityList &list)
{
    const std::vector<int> &w = el.w;
    const int count = static_cast<int>(w.size());
    // The 42 elements need one more in front of them, the guard bar read as w[i - 1]; hence 43
    // elements and a start at 1.
    if (count < 43)
        return 0;
    // edge[k] is where element k begins, so the width of any run is a single subtraction.
    std::vector<int64_t> edge(static_cast<std::size_t>(count) + 1, 0);
    for (int i = 0; i < count; ++i)
        edge[static_cast<std::size_t>(i) + 1] = edge[static_cast<std::size_t>(i)] + w[static_cast<std::size_t>(i)];
    for (int i = 1; i <= count - 42; ++i) {
        const double c = static_cast<double>(edge[static_cast<std::size_t>(i)]);
        const double b = static_cast<double>(edge[static_cast<std::size_t>(i) + 14]);
        const double e = static_cast<double>(edge[static_cast<std::size_t>(i) + 28]);
        const double f = static_cast<double>(edge[static_cast<std::size_t>(i) + 42]);
        const double L = b - c, W = e - b, R = f - e;
        // Each of these is a divisor further down, so a run of zero width ends this attempt here.
        if (L == 0 || R == 0 || f + e - b - c == 0 || W == 0)
            continue;
        // Modules per unit of width on the left and right are interpolated to the centre of the
        // check character, which must then come out within 1.5 of 18 modules. With a module of 8
        // the runs are 208, 144 and 208 wide, the density is 0.125 throughout and the prediction
        // is exactly 18.
        const double m1 = 26 / L, m2 = 18 / W, m3 = 26 / R;
        const double predicted = (m1 + (m3 - m1) * (e - c) / (f + e - b - c)) * W;
        if (!(predicted > 16.5 && predicted < 19.5))
            continue;
        // Widths corrected for a module size changing along the symbol.
        const double cl = (c + b) / 2, cc = (b + e) / 2, cr = (e + f) / 2;
        std::array<int, 42> cw{};
        for (int k = 0; k < 42; ++k) {
            const double from = static_cast<double>(edge[static_cast<std::size_t>(i + k)]);
            const double width = w[static_cast<std::size_t>(i + k)];
            const double mid = from + width / 2;
            // The density is drawn from the left to the middle centre for the first 28 elements
            // and from the middle to the right for the rest. Dividing by the run's own mean
            // density then brings each element to the module size of its run.
            const double density = k < 28 ? m1 + (m2 - m1) * (mid - cl) / (cc - cl) : m2 + (m3 - m2) * (mid - cc) / (cr - cc);
            const double own = k < 14 ? m1 : k < 28 ? m2 : m3;
            cw[static_cast<std::size_t>(k)] = static_cast<int>(std::lround(width * density / own));
        }
        const std::span<const int, 14> left(cw.data(), 14), check(cw.data() + 14, 14), right(cw.data() + 28, 14);
        const int Q = std::accumulate(check.begin(), check.end(), 0);
        // X is the module size in thousandths of a width unit, so 1000 * width / X is a number of
        // modules in whole-number arithmetic.
        const int X = static_cast<int>(1000LL * Q / 18);
        if (X <= 0)
            continue;
        // The check character must end in two elements of together 1.5 to 2.5 modules, with at
        // least 2.5 modules in the two before them. This cheap test spares most positions the full
        // decoding.
        const int64_t last_two = 1000LL * (check[12] + check[13]);
        if (last_two < 3LL * X / 2 || last_two > 5LL * X / 2 || 1000LL * (check[10] + check[11]) < 5LL * X / 2)
            continue;
        const auto cm = databar_limited_widths(check, X, -1);
        if (!cm)
            continue;
        const int cv = databar_limited_check_value(*cm);
        if (cv < 0)
            continue;
        const int ls = std::accumulate(left.begin(), left.end(), 0);
        const int rs = std::accumulate(right.begin(), right.end(), 0);
        // The end elements come from pairs that span the boundary between characters. With X =
        // 8000, widths 23 and 25 give (48000 + 4000) / 8000 = 6 modules; if the check character
        // starts with 3, the left one ends with 3. On the right, 1 is subtracted for the check
        // character's last element.
        const int left_last = static_cast<int>((1000LL * (left[13] + check[0]) + X / 2) / X) - (*cm)[0];
        const int right_first = static_cast<int>((1000LL * (check[13] + right[0]) + X / 2) / X) - 1;
        if (left_last < 1 || right_first < 1)
            continue;
        const auto lm = databar_limited_widths(left, static_cast<int>(1000LL * ls / 26), -left_last);
        const auto rm = databar_limited_widths(right, static_cast<int>(1000LL * rs / 26), right_first);
        if (!lm || !rm)
            continue;
        const int lv = databar_limited_char_value(*lm), rv = databar_limited_char_value(*rm);
        if (lv < 0 || rv < 0)
            continue;
        // The weighted sum of both characters modulo 89 must equal the value of the check
        // character. Nothing has been written to the records before this point, so rejected
        // positions leave no trace.
        if ((databar_limited_weighted(*lm, false) + databar_limited_weighted(*rm, true)) % 89 != cv)
            continue;
        auto &recs = list.records;
        // Decoding used the corrected widths; the grade is taken from the measured ones, so the
        // correction cannot flatter it.
        const std::span<const int> raw(w.data() + i, 42);
        write(recs[1], lv | kDbLimited, char_measure(raw.subspan(0, 14), 26, 0));
        write(recs[2], static_cast<int32_t>(0x88000000u | static_cast<uint32_t>(cv)), char_measure(raw.subspan(14, 14), 18, 0));
        write(recs[3], rv | kDbLimited, char_measure(raw.subspan(28, 14), 26, 0));
        // Left guard: the quiet zone and guard bar hold 3/52 of the left character, and the guard
        // bar with the character's first element match their modules within half a module.
        const double module = L / 26;
        const int guard = w[static_cast<std::size_t>(i) - 1];
        Measure g{1, static_cast<float>(guard) / 8, static_cast<float>(guard) / 8};
        if (std::fabs((guard + w[static_cast<std::size_t>(i)]) / module - (1 + (*lm)[0])) > 0.5)
            g.decodability = 0;
        write(recs[0], kDbLimitedLeft, g);
        // Right guard: two 1-module elements and, after the bar, the 5-module quiet zone.
        const int after = i + 42;
        // 26 modules divided by 13 give the width of two modules, the nominal size of the guard's
        // two elements.
        const double two = R / 13;
        Measure rg{1, 0, 0};
        if (after + 1 < count) {
            const int a = w[static_cast<std::size_t>(after)], bb = w[static_cast<std::size_t>(after) + 1];
            rg.width = static_cast<float>(a + bb) / 8;
            rg.bar_sum = static_cast<float>(bb) / 8;
            // If the guard's bar is the last stored element, the light space after it was set
            // aside by elements_of as the trailing quiet zone.
            const int qz = after + 2 < count ? w[static_cast<std::size_t>(after) + 2] : el.trailing_qz;
            // The two elements may deviate by a quarter from two modules, and the bar with the
            // space behind it must reach 2.5 * two, which is five modules.
            if (a + bb < 0.75 * two || a + bb > 1.25 * two || bb + qz < 2.5 * two)
                rg.decodability = 0;
        } else {
            rg.decodability = 0;
        }
        write(recs[4], kDbLimitedRight, rg);
        return 3;
    }
    return 0;
}

// Writes the finder and whichever neighbours decode as consecutive records from index 1 and
// returns how many there are. Unlike databar_measure it needs only one neighbour, keeps no votes
// and tests no checksum.
int expanded_measure(const Elements &el, DecodabilityList &list)
{
    const std::span<const int> w(el.w.data(), std::min<std::size_t>(el.w.size(), kMaxExpandedWidths));
    const int count = static_cast<int>(w.size());
    if (count < 5)
        return 0;
    const int lead = el.light_lead ? 1 : 0;
    auto &recs = list.records;
    // Two records stay free for the guards that add_guards puts before and after the others.
    const int capacity = static_cast<int>(recs.size()) - 2;
    int total = 0;
    for (int j = 0; j + 1 < count - 4 && j < kMaxExpandedWidths - 4; ++j) {
        const int dir = finder_shape(w, j);
        if (dir == 0)
            continue;
        const int index = finder_index(w, j, dir);
        if (index < 0x10)
            continue;
        const int fi = index & 0xF;
        const bool odd = ((j + lead) & 1) != 0;
        const std::span<const int> fw = w.subspan(static_cast<std::size_t>(j), 5);
        const int ref = finder_reference(fw, dir);
        const int first = databar_finder_widths(fi, true)[0];
        // The characters on the two sides of a finder run in opposite directions, so this one flag
        // settles both.
        const bool after_reversed = (dir == 1) != odd;
        std::array<int, 8> before{}, after{};
        int bv = -1, av = -1;
        if (j >= 8) {
            for (std::size_t i = 0; i < 8; ++i)
                before[i] = w[static_cast<std::size_t>(j - 8) + i];
            bv = char_value(before, fw[0], 17, dir == 1 ? first : 1, ref);
        }
        if (j + 13 <= count) {
            for (std::size_t i = 0; i < 8; ++i)
                after[i] = w[static_cast<std::size_t>(j + 12) - i];
            av = char_value(after, fw[4], 17, dir == 2 ? first : 1, ref);
        }
        const int n = (bv >= 0 ? 1 : 0) + (av >= 0 ? 1 : 0);
        // A finder without a readable neighbour is skipped, and so is one whose records would no
        // longer all fit.
        if (n == 0 || total + n + 1 > capacity)
            continue;
        auto char_item = [&](int v, bool reversed) {
            const bool colour = reversed ? !odd : odd;
            return v | kDbExpanded | (reversed ? kDbReversed : 0) | (colour ? kDbColour : 0);
        };
        int r = 1 + total;
        if (bv >= 0)
            write(recs[static_cast<std::size_t>(r++)], char_item(bv, !after_reversed), char_measure(before, 17, (j + lead) & 1));
        // The base values are those of databar_sequence_keys, with the colour mark added for an
        // odd position.
        const uint32_t fitem = (dir == 1 ? 0x90000000u : 0xB0000000u) + static_cast<uint32_t>(fi) + (odd ? 0x40000000u : 0u);
        write(recs[static_cast<std::size_t>(r++)], static_cast<int32_t>(fitem), finder_measure(fw, dir, (j + lead) & 1));
        if (av >= 0)
            write(recs[static_cast<std::size_t>(r++)], char_item(av, after_reversed), char_measure(after, 17, (j + lead) & 1));
        total = r - 1;
        // Together with the loop's own step this continues behind what was read: from a finder at
        // 8 to element 21 if the following character decoded, otherwise to 13, just after the
        // finder.
        j += av >= 0 ? 12 : 4;
    }
    return total;
}

// Guard records around `result` records of DataBar or Expanded written from record 1 on.
int add_guards(const Elements &el, DecodabilityList &list, int result, int32_t colour_first)
{
    auto &recs = list.records;
    const int c = result + 2;
    const int32_t item1 = recs[1].value;
    // The module count of the first recorded character: 17 for Expanded, else 15 with the colour
    // mark (the inner positions) and 16 without it.
    const int e = (item1 & kDbExpanded) ? 17 : (item1 & kDbColour) ? 15 : 16;
    const int first = el.w.front(), last = el.w.back();
    // An end element passes when it is no wider than three modules, measured by the record next to
    // it. A 16-module character 32 samples wide allows 6 samples, so 40 eighths (5 samples) gives
    // 1 and 56 eighths (7 samples) gives 0.
    Measure g0{recs[1].total_width * 3 / static_cast<float>(e) >= static_cast<float>(first) / 8 ? 1.0f : 0.0f,
               static_cast<float>(first) / 8, 0};
    Measure g1{static_cast<float>(last) / 8 <= recs[static_cast<std::size_t>(c - 2)].total_width * 3 / static_cast<float>(e)
                   ? 1.0f
                   : 0.0f,
               static_cast<float>(last) / 8, 0};
    // Elements alternate in colour, so the closing guard's mark follows from the opening one: the
    // same for an even number of elements, the opposite for an odd number.
    const bool even = el.w.size() % 2 == 0;
    int32_t i0 = kDbGuard, i1 = kDbGuard;
    if (colour_first) {
        i0 |= kDbColour;
        if (even)
            i1 |= kDbColour;
    } else if (!even) {
        i1 |= kDbColour;
    }
    write(recs[0], i0, g0);
    write(recs[static_cast<std::size_t>(c - 1)], i1, g1);
    return c;
}

} // namespace

float databar_char_decodability(std::span<const int> w, int m)
{
    const int n = static_cast<int>(w.size());
    if (n <= 1)
        return 1;
    // With an odd number of elements the last one and one module are left out of the module size;
    // a finder of five elements and 15 modules is scaled by its first four over 14.
    const int even = n - n % 2;
    const double S = std::accumulate(w.begin(), w.begin() + even, 0.0);
    const int modules = m - n % 2;
    if (S <= 0 || modules <= 0)
        return 0;
    const double M = S / modules;
    double best = 1;
    for (int i = 0; i + 1 < n; ++i) {
        const double f = (w[static_cast<std::size_t>(i)] + w[static_cast<std::size_t>(i) + 1]) / M;
        const double r = f - std::floor(f);
        // min(r, 1 - r) is the distance to the nearest whole number. Widths 10, 8, 6, 8 over 4
        // modules give a module of 8 and pair sums of 2.25, 1.75 and 1.75 modules; each is 0.25
        // off, so the result is 2 * (0.5 - 0.25) = 0.5.
        best = std::min(best, 2 * (0.5 - std::min(r, 1 - r)));
    }
    return static_cast<float>(std::clamp(best, 0.0, 1.0));
}

// Returns the number of records written, guards included. Failure gives 0 and sets
// iso.decodability to 0; on success that field is left untouched and the grades are in the
// records.
int databar_decodability(const Context &, DecodabilityList &list, IsoValues &iso, uint32_t)
{
    const Elements el = elements_of(list);
    // Five widths also guarantee that bars[0] and bars[1] exist for the comparison below, and nine
    // records are enough for the eight a full DataBar symbol fills.
    if (el.w.size() < 5 || list.records.size() < 9) {
        iso.decodability = 0;
        return 0;
    }
    // A light quiet zone before a dark first element.
    const bool lighter_lead = list.bars[0].extreme > list.bars[1].extreme;
    if (const int r = databar_measure(el, list); r > 0) {
        // A finished measurement ends the vote, so the next symbol on this thread does not inherit
        // these characters.
        votes().reset();
        return add_guards(el, list, r, lighter_lead ? 1 : 0);
    }
    // limited_measure writes its two guards itself around the three characters, so the count is 5
    // and add_guards is not called.
    if (limited_measure(el, list) > 0)
        return 5;
    if (const int r = expanded_measure(el, list); r > 0)
        return add_guards(el, list, r, lighter_lead ? 1 : 0);
    iso.decodability = 0;
    return 0;
}

// The votes are thread-local, so this clears only those of the calling thread.
void databar_reset_votes()
{
    votes().reset();
}

} // namespace hbx::linear
