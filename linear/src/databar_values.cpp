/*
 * Converts DataBar characters between module widths, packed integer items and numeric values, and
 * works out the checks that tie a symbol's characters together. Both directions rest on
 * patterns_below, which counts width patterns so that a pattern can be ranked among those of its
 * size; a group table then joins the ranks of two interleaved element sets into one value.
 * Measured widths are first rounded to whole modules from sums of neighbours, while packed items
 * are expanded back to widths for weighted sums and geometry. One parity function derives the
 * check value from the characters and the other reads the one the symbol carries, both on the same
 * scale.
 */
#include "databar_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "databar.h"

namespace hbx::linear {

namespace {

// Rows run from the largest first-set sum downwards in steps of two, and databar_char_value relies
// on this to find a row as (bound - s) / 2. The start values g must also rise, because
// group_widths takes the last row whose g does not exceed the value. The same holds for the
// outside and inside tables.
constexpr std::array<DataBarGroup, 5> kExpandedGroups{{
    {12, 7, 5, 2, 4, 0}, {10, 5, 7, 4, 20, 348}, {8, 4, 9, 5, 52, 1388}, {6, 3, 11, 6, 104, 2948},
    {4, 1, 13, 8, 204, 3988}}};
constexpr std::array<DataBarGroup, 5> kOutsideGroups{{
    {12, 8, 4, 1, 1, 0}, {10, 6, 6, 3, 10, 161}, {8, 4, 8, 5, 34, 961}, {6, 3, 10, 6, 70, 2015},
    {4, 1, 12, 8, 126, 2715}}};
constexpr std::array<DataBarGroup, 4> kInsideGroups{{
    {10, 7, 5, 2, 4, 0}, {8, 5, 7, 4, 20, 336}, {6, 3, 9, 6, 48, 1036}, {4, 1, 11, 8, 81, 1516}}};
// These rows are ordered by start value and not by module sum, so databar_limited_char_value
// reaches them through its own map. The two sums of a row add up to 26 modules.
constexpr std::array<DataBarGroup, 7> kLimitedGroups{{
    {17, 6, 9, 3, 28, 0}, {13, 5, 13, 4, 728, 183064}, {9, 3, 17, 6, 6454, 820064}, {15, 5, 11, 4, 203, 1000776},
    {11, 4, 15, 5, 2408, 1491021}, {19, 8, 7, 1, 1, 1979845}, {7, 1, 19, 8, 16632, 1996939}}};

// In both finder tables the first four widths add up to 14 modules and the fifth is 1;
// databar_finder_index depends on this to scale its input.
constexpr std::array<std::array<int, 5>, 9> kFinders{{
    {3, 8, 2, 1, 1}, {3, 5, 5, 1, 1}, {3, 3, 7, 1, 1}, {3, 1, 9, 1, 1}, {2, 7, 4, 1, 1}, {2, 5, 6, 1, 1},
    {2, 3, 8, 1, 1}, {1, 5, 7, 1, 1}, {1, 3, 9, 1, 1}}};
constexpr std::array<std::array<int, 5>, 6> kExpandedFinders{{
    {1, 8, 4, 1, 1}, {3, 6, 4, 1, 1}, {3, 4, 6, 1, 1}, {3, 2, 8, 1, 1}, {2, 6, 5, 1, 1}, {2, 2, 9, 1, 1}}};

// Powers of 3 modulo m, the check weights of every DataBar variant.
template <std::size_t N>
constexpr std::array<int, N> powers_of_3(int m, int first)
{
    std::array<int, N> w{};
    int v = 1;
    // Reducing at each step keeps v below m, so it cannot overflow. With m = 89 and first = 14 the
    // result starts at 20, which lets the right-hand Limited weights continue where the 14
    // left-hand ones stop.
    for (int k = 0; k < first; ++k)
        v = v * 3 % m;
    for (auto &x : w) {
        x = v;
        v = v * 3 % m;
    }
    return w;
}
constexpr auto kWeights79 = powers_of_3<32>(79, 0);
constexpr auto kLimitedLeftWeights = powers_of_3<14>(89, 0);
constexpr auto kLimitedRightWeights = powers_of_3<14>(89, 14);
// Holds 23 rows of eight weights, which is why databar_expanded_weighted accepts rows 0 to 22.
constexpr auto kWeights211 = powers_of_3<184>(211, 0);
static_assert(kWeights79[8] == 4 && kWeights79[31] == 59, "DataBar weights");
static_assert(kLimitedRightWeights[0] == 20 && kLimitedRightWeights[13] == 74, "Limited weights");
static_assert(kWeights211[8] == 20 && kWeights211[176] == 45 && kWeights211[183] == 89, "Expanded weights");

// The check value of each (odd value, even value) cell of the Limited check characters: runs of
// consecutive columns per row, in value order.
struct CheckRun {
    int row, first_col, count;
};
constexpr std::array<CheckRun, 16> kLimitedCheckRuns{{
    {0, 0, 21}, {1, 0, 21}, {2, 0, 2}, {2, 3, 1}, {2, 10, 1}, {2, 15, 1}, {3, 0, 4}, {3, 10, 7}, {3, 19, 1},
    {6, 0, 5}, {6, 6, 1}, {6, 15, 6}, {10, 0, 8}, {10, 10, 1}, {15, 1, 5}, {15, 7, 2}}};
// The runs above cover values 0-85; the last three stand alone.
constexpr std::array<std::array<int, 2>, 3> kLimitedCheckTail{{{15, 11}, {16, 1}, {-1, -1}}};

std::array<std::array<int8_t, 21>, 21> make_limited_check_table()
{
    std::array<std::array<int8_t, 21>, 21> t{};
    // Cells that no run fills stay at -1, which marks a pair of patterns that is no check
    // character.
    for (auto &row : t)
        row.fill(-1);
    int v = 0;
    for (const CheckRun &r : kLimitedCheckRuns)
        for (int c = 0; c < r.count; ++c)
            t[static_cast<std::size_t>(r.row)][static_cast<std::size_t>(r.first_col + c)] = static_cast<int8_t>(v++);
    // The runs hand out 0 to 86, so the two real cells here receive 87 and 88; the negative entry
    // is only padding and is skipped. Since v carries on from the loop above, reordering either
    // list would renumber the check characters.
    for (const auto &cell : kLimitedCheckTail)
        if (cell[0] >= 0)
            t[static_cast<std::size_t>(cell[0])][static_cast<std::size_t>(cell[1])] = static_cast<int8_t>(v++);
    return t;
}

const std::array<std::array<int8_t, 21>, 21> &limited_check_table()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const auto t = make_limited_check_table();
    return t;
}

int64_t binomial(int n, int r)
{
    if (r < 0 || n < 0 || r > n)
        return 0;
    r = std::min(r, n - r);
    int64_t v = 1;
    // The division is exact because v equals C(n - r + i, i) after step i. For C(5, 2) it goes 1,
    // 4, 10.
    for (int i = 1; i <= r; ++i)
        v = v * (n - r + i) / i;
    return v;
}

// The patterns counted below element `bar` of width `w` (the standard's value arithmetic).
int64_t patterns_below(int n, int elements, int bar, int w, int widest, int flag, bool narrow_so_far)
{
    // Counts the ways to split the n - w modules that remain over the elements after `bar`, each
    // at least 1 wide. Here n is what was left before `bar` took its width, not the total of the
    // character.
    int64_t sub = binomial(n - w - 1, elements - bar - 2);
    // With flag 0 a pattern needs a 1-module element somewhere. If none has occurred yet, the
    // splits in which the remaining elements are all 2 or wider are taken off again.
    if (flag == 0 && !narrow_so_far && n - w - (elements - bar - 1) >= elements - bar - 1)
        sub -= binomial(n - w - (elements - bar), elements - bar - 2);
    if (elements - bar - 1 > 1) {
        int64_t less = 0;
        // Takes off the splits in which a later element is wider than `widest`: for each such
        // width the other elements are counted, and the result is multiplied by the number of
        // places the wide element can take.
        for (int mxw = n - w - (elements - bar - 2); mxw > widest; --mxw)
            less += binomial(n - w - mxw - 1, elements - bar - 3);
        sub -= less * (elements - 1 - bar);
    } else if (n - w > widest) {
        // Only one element remains and it must take all n - w modules, so a single pattern drops
        // out when that is too wide.
        --sub;
    }
    return sub;
}

int group_value(std::span<const int> w, int widest, int flag)
{
    return databar_pattern_value(w, widest, flag);
}

bool has_narrow(std::span<const int> w)
{
    return std::find(w.begin(), w.end(), 1) != w.end();
}

int sum(std::span<const int> w)
{
    return std::accumulate(w.begin(), w.end(), 0);
}

int widest(std::span<const int> w)
{
    return w.empty() ? 0 : *std::max_element(w.begin(), w.end());
}

DataBarCharKind kind_of(int32_t item)
{
    // The Expanded and Limited bits are tested first, since the colour bit tells inside from
    // outside only for items that carry neither.
    if (item & kDbExpanded)
        return DataBarCharKind::kExpanded;
    if (item & kDbLimited)
        return DataBarCharKind::kLimited;
    return (item & kDbColour) ? DataBarCharKind::kInside : DataBarCharKind::kOutside;
}

// Widths of value v of a group table, interleaved into element order.
std::vector<int> group_widths(int v, DataBarCharKind kind)
{
    const auto groups = databar_groups(kind);
    const DataBarGroup *grp = nullptr;
    // Keeps the last row whose start value is not above v, so for outside value 175 it picks the
    // row that starts at 161.
    for (const DataBarGroup &g : groups)
        if (g.g <= v)
            grp = &g;
    const int half = kind == DataBarCharKind::kLimited ? 7 : 4;
    const bool expanded = kind == DataBarCharKind::kExpanded;
    // The binomial ignores the width limit, so in most rows this bound lies beyond the next row's
    // start. It takes effect in the last row: an outside value is rejected from 2715 + 126 * 1 =
    // 2841 on.
    if (!grp || v >= grp->g + grp->t * static_cast<int>(binomial(grp->first_modules - 1, half - 1)))
        return {};
    // The quotient ranks the first set and the remainder the second. Outside value 175 gives 175 -
    // 161 = 14, hence rank 1 for the first set and rank 4 for the second. The flags must match
    // those in databar_char_value and databar_limited_char_value, or the ranks would name other
    // patterns.
    const auto first = databar_pattern_widths((v - grp->g) / grp->t, grp->first_modules, half, grp->first_widest,
                                              expanded ? 0 : 1);
    const auto second = databar_pattern_widths((v - grp->g) % grp->t, grp->second_modules, half,
                                               grp->second_widest, expanded ? 1 : 0);
    std::vector<int> out(static_cast<std::size_t>(2 * half));
    // In an inside character the first set occupies the second, fourth, sixth and eighth elements;
    // in the other kinds it starts with the first element.
    const bool first_even = kind == DataBarCharKind::kInside;
    for (int i = 0; i < half; ++i) {
        out[static_cast<std::size_t>(2 * i + (first_even ? 1 : 0))] = first[static_cast<std::size_t>(i)];
        out[static_cast<std::size_t>(2 * i + (first_even ? 0 : 1))] = second[static_cast<std::size_t>(i)];
    }
    return out;
}

uint32_t module_pattern(std::span<const int> widths, bool last_dark, int &modules)
{
    uint32_t p = 0;
    modules = 0;
    // Elements alternate; the last one's colour is given, the others follow from it.
    const std::size_t n = widths.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The colour is worked out backwards from the last element, so odd and even element counts
        // need no separate treatment. Widths {1, 1} with last_dark true give the bits 01, the last
        // module being the lowest bit.
        const bool dark = ((n - 1 - i) % 2 == 0) == last_dark;
        for (int k = 0; k < widths[i]; ++k)
            p = (p << 1) | (dark ? 1u : 0u);
        modules += widths[i];
    }
    return p;
}

float zero_bits(uint32_t pattern, int modules)
{
    int ones = 0;
    // Counts the set bits among the low `modules` bits, so what is returned is the number of clear
    // ones. The longest item, a Limited character of 26 modules, still fits the 32-bit pattern.
    for (int i = 0; i < modules && i < 32; ++i)
        ones += (pattern >> i) & 1u;
    return static_cast<float>(modules - ones);
}

} // namespace

// The span refers to a constant table and stays valid for the life of the program.
std::span<const DataBarGroup> databar_groups(DataBarCharKind kind)
{
    switch (kind) {
    case DataBarCharKind::kOutside: return kOutsideGroups;
    case DataBarCharKind::kInside: return kInsideGroups;
    case DataBarCharKind::kExpanded: return kExpandedGroups;
    case DataBarCharKind::kLimited: return kLimitedGroups;
    }
    return {};
}

// The index is not checked here: it must be 0 to 8, or 0 to 5 for Expanded. databar_char_geometry
// tests it before calling.
const std::array<int, 5> &databar_finder_widths(int index, bool expanded)
{
    return expanded ? kExpandedFinders[static_cast<std::size_t>(index)] : kFinders[static_cast<std::size_t>(index)];
}

int databar_finder_index(std::array<int64_t, 4> e)
{
    // By (first width - 1, second width - 1).
    static constexpr std::array<std::array<int, 8>, 3> kIndex{{{-1, -1, 8, -1, 7, -1, -1, 0x10},
                                                               {-1, 0x15, 6, -1, 5, 0x14, 4, -1},
                                                               {3, 0x13, 2, 0x12, 1, 0x11, -1, 0}}};
    const int64_t c = e[0] + e[2];
    // e[0] + e[2] spans the first four elements, 14 modules in total, so X is the module size
    // times 1000 and h is half of it, used for rounding to the nearest module.
    const int64_t X = (1000 * c + 7) / 14, h = (1000 * c + 7) / 28;
    if (X <= 0)
        return -1;
    std::array<int64_t, 4> n{};
    for (std::size_t k = 0; k < 4; ++k)
        n[k] = (h + 1000 * e[k]) / X;
    // The last two elements of a finder are both 1 module wide, so their sum must round to 2, and
    // the first four must still make 14 after rounding.
    if (n[3] != 2 || n[0] + n[2] != 14)
        return -1;
    // As the fourth element is 1 wide, n[1] - n[2] is the second width less 1, and a is the first
    // width less 1. Widths 3, 8, 2, 1, 1 give the sums 11, 10, 3, 2, so b = 7, a = 2 and the index
    // is 0.
    const int64_t b = n[1] - n[2], a = n[0] - b - 2;
    if (a < 0 || a > 2 || b < 0 || b > 7)
        return -1;
    return kIndex[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
}

int databar_combinations(int n, int r)
{
    if (n < 1 || n > 18 || r < 1 || r > n)
        return 0;
    return static_cast<int>(binomial(n - 1, r - 1));
}

int databar_pattern_value(std::span<const int> widths, int widest, int flag)
{
    const int elements = static_cast<int>(widths.size());
    if (elements <= 1)
        return 0;
    int n = sum(widths);
    int64_t val = 0;
    bool narrow = false;
    // For each element, adds the patterns that have a narrower width at this place, which ranks
    // patterns in ascending order of their widths from the left. The last element is fixed by the
    // total and adds nothing. For {1, 2, 1} with widest 3 and flag 1, the first element adds 0 and
    // the second adds 1, so the value is 1.
    for (int bar = 0; bar < elements - 1; ++bar) {
        const int wb = widths[static_cast<std::size_t>(bar)];
        int w = 1;
        bool narrow_here = true;
        for (; w < wb; ++w, narrow_here = false)
            val += patterns_below(n, elements, bar, w, widest, flag, narrow || narrow_here);
        // patterns_below needs to know whether a 1-module element has already been placed, so this
        // must be updated before moving on.
        narrow = narrow || wb == 1;
        n -= wb;
    }
    return static_cast<int>(val);
}

std::vector<int> databar_pattern_widths(int value, int modules, int n, int widest, int flag)
{
    std::vector<int> out(static_cast<std::size_t>(std::max(n, 0)));
    if (n <= 0)
        return out;
    int64_t val = value;
    int rest = modules;
    bool narrow = false;
    for (int bar = 0; bar < n - 1; ++bar) {
        int w = 1;
        bool narrow_here = true;
        int64_t sub = 0;
        // Widens the element while the rank still covers every pattern with the narrower width.
        // Value 1 with 4 modules and 3 elements stays at 1 for the first element, moves to 2 for
        // the second and leaves 1 for the last. The test against rest ends the loop for a value
        // beyond the last pattern.
        for (;; ++w, narrow_here = false) {
            sub = patterns_below(rest, n, bar, w, widest, flag, narrow || narrow_here);
            val -= sub;
            if (val < 0 || w >= rest)
                break;
        }
        // Gives back the last subtraction, which went one width too far, so that val is again the
        // rank among the patterns that start with the chosen widths.
        val += sub;
        narrow = narrow || w == 1;
        rest -= w;
        out[static_cast<std::size_t>(bar)] = w;
    }
    out[static_cast<std::size_t>(n - 1)] = std::max(rest, 0);
    return out;
}

int databar_char_value(std::span<const int, 9> p, int n, int g)
{
    const int total = std::accumulate(p.begin(), p.begin() + 8, 0);
    // The eight elements span n modules, so X is the module size times 1000; the ninth entry
    // belongs to the finder and is left out of the total.
    const int64_t X = 1000LL * total / n;
    if (X <= 0)
        return -1;
    const int64_t h = X / 2;
    std::array<int, 8> w{};
    int64_t next = g;
    for (int i = 7; i >= 0; --i) {
        // Each pair sum is rounded to modules and the neighbour's known width subtracted, starting
        // from the finder element g. Sums of a bar and a space are used because ink spread widens
        // one and narrows the other by about the same amount. A pair of 4 modules beside a width
        // of 1 leaves 3.
        const int64_t v = (1000LL * (p[static_cast<std::size_t>(i)] + p[static_cast<std::size_t>(i) + 1]) + h) / X - next;
        if (v <= 0)
            return -1;
        w[static_cast<std::size_t>(i)] = static_cast<int>(v);
        next = v;
    }
    DataBarCharKind kind;
    int bound = 12;
    bool first_even = false;
    switch (n) {
    case 16: kind = DataBarCharKind::kOutside; break;
    case 17: kind = DataBarCharKind::kExpanded; break;
    case 15:
        kind = DataBarCharKind::kInside;
        bound = 10;
        first_even = true;
        break;
    default: return -1;
    }
    std::array<int, 4> first{}, second{};
    for (std::size_t i = 0; i < 4; ++i) {
        first[i] = w[2 * i + (first_even ? 1 : 0)];
        second[i] = w[2 * i + (first_even ? 0 : 1)];
    }
    const int s = sum(first);
    // The first set has an even sum from 4 up to the bound, so each step of two below the bound is
    // one row further down the table.
    if (s % 2 != 0 || s <= 3 || s > bound)
        return -1;
    const auto groups = databar_groups(kind);
    const std::size_t row = static_cast<std::size_t>((bound - s) / 2);
    if (row >= groups.size())
        return -1;
    const DataBarGroup &grp = groups[row];
    if (grp.first_modules != s || widest(first) > grp.first_widest)
        return -1;
    const bool expanded = kind == DataBarCharKind::kExpanded;
    // The set ranked with flag 0 must contain a 1-module element, because patterns without one
    // have no rank. For Expanded this is the first set, for the other kinds the second, which is
    // tested below.
    if (expanded && (!has_narrow(first) || w[0] > 4))
        return -1;
    if (sum(second) != grp.second_modules || widest(second) > grp.second_widest)
        return -1;
    if (!expanded && !has_narrow(second))
        return -1;
    if (kind == DataBarCharKind::kInside && w[0] > 4)
        return -1;
    // Reverses group_widths: first rank 1 and second rank 4 in the outside row that starts at 161
    // give 161 + 10 * 1 + 4 = 175.
    return grp.g + grp.t * group_value(first, grp.first_widest, expanded ? 0 : 1) +
           group_value(second, grp.second_widest, expanded ? 1 : 0);
}

std::optional<std::array<int, 14>> databar_limited_widths(std::span<const int, 14> w, int x, int anchor)
{
    if (x <= 0)
        return std::nullopt;
    std::array<int64_t, 13> d{};
    for (std::size_t i = 0; i < 13; ++i)
        d[i] = 1000LL * (w[i] + w[i + 1]);
    std::array<int, 14> m{};
    const int64_t h = x / 2;
    // The chain needs one known width to start from, and the sign of the anchor tells which end
    // has it. With x = 3000 and a pair sum of 10, (10000 + 1500) / 3000 = 3 modules, so a known
    // width of 1 gives 2 for its neighbour.
    if (anchor < 1) {
        m[13] = -anchor;
        for (int i = 12; i >= 0; --i)
            m[static_cast<std::size_t>(i)] =
                static_cast<int>((d[static_cast<std::size_t>(i)] + h) / x - m[static_cast<std::size_t>(i) + 1]);
    } else {
        m[0] = anchor;
        for (std::size_t i = 0; i < 13; ++i)
            m[i + 1] = static_cast<int>((d[i] + h) / x - m[i]);
    }
    // A wrong rounding carries on along the chain and can push a width to zero or below, so the
    // whole set is tested at the end. An anchor of 0 is rejected here too.
    if (std::any_of(m.begin(), m.end(), [](int v) { return v < 1; }))
        return std::nullopt;
    return m;
}

int databar_limited_char_value(std::span<const int, 14> m)
{
    // Group row (0-based) by the odd-set sum 7, 9, ..., 19.
    constexpr std::array<int, 7> kRowOfOddSum{6, 2, 4, 1, 3, 0, 5};
    std::array<int, 7> odd{}, even{};
    for (std::size_t i = 0; i < 7; ++i) {
        odd[i] = m[2 * i];
        even[i] = m[2 * i + 1];
    }
    const int s = sum(odd);
    if (s % 2 == 0 || s < 7 || s > 19)
        return -1;
    // An odd sum of 15 gives (15 - 7) / 2 = 4, which maps to row 3, the one with 15 first-set
    // modules.
    const DataBarGroup &grp = kLimitedGroups[static_cast<std::size_t>(kRowOfOddSum[static_cast<std::size_t>((s - 7) / 2)])];
    if (grp.first_modules != s || widest(odd) > grp.first_widest)
        return -1;
    if (sum(even) != grp.second_modules || !has_narrow(even) || widest(even) > grp.second_widest)
        return -1;
    return grp.t * group_value(odd, grp.first_widest, 1) + grp.g + group_value(even, grp.second_widest, 0);
}

int databar_limited_weighted(std::span<const int, 14> m, bool right)
{
    // The two sides use consecutive runs of powers, so swapping the left and right characters
    // changes the combined sum.
    const auto &wt = right ? kLimitedRightWeights : kLimitedLeftWeights;
    int s = 0;
    for (std::size_t i = 0; i < 14; ++i)
        s += m[i] * wt[i];
    return s % 89;
}

int databar_limited_check_value(std::span<const int> m)
{
    if (m.size() < 12)
        return -1;
    std::array<int, 6> odd{}, even{};
    for (std::size_t i = 0; i < 6; ++i) {
        odd[i] = m[2 * i];
        even[i] = m[2 * i + 1];
    }
    // Six elements with a sum of 8 have 21 patterns, so each rank lies in 0 to 20 and indexes the
    // table directly. Only the first 12 widths are read; elements after them are ignored.
    if (sum(odd) != 8 || sum(even) != 8 || widest(odd) > 3 || widest(even) > 3 || !has_narrow(even))
        return -1;
    const int a = group_value(odd, 3, 1), b = group_value(even, 3, 0);
    if (a < 0 || a > 20 || b < 0 || b > 20)
        return -1;
    return limited_check_table()[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
}

std::vector<int> databar_limited_check_widths(int v)
{
    const auto &t = limited_check_table();
    // Searches the table for the cell that holds v and turns its row and column back into the odd
    // and even patterns. The test v >= 0 keeps -1 from matching an unassigned cell. Value 21, for
    // example, sits in row 1, column 0.
    for (int a = 0; a < 21; ++a)
        for (int b = 0; b < 21; ++b)
            if (t[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] == v && v >= 0) {
                const auto odd = databar_pattern_widths(a, 8, 6, 3, 1);
                const auto even = databar_pattern_widths(b, 8, 6, 3, 0);
                std::vector<int> out;
                for (std::size_t i = 0; i < 6; ++i) {
                    out.push_back(odd[i]);
                    out.push_back(even[i]);
                }
                // Two closing 1-module elements complete the 14 widths and bring the total to 18
                // modules.
                out.push_back(1);
                out.push_back(1);
                return out;
            }
    return {};
}

std::vector<int> databar_item_widths(int32_t item)
{
    if (item == -1 || db_is_finder(item) || db_is_guard(item))
        return {};
    auto w = group_widths(db_value(item), kind_of(item));
    // Group tables describe characters from the outer end, so a character read from the other side
    // has to be turned round to match symbol order.
    if (item & kDbReversed)
        std::reverse(w.begin(), w.end());
    return w;
}

int databar_weighted(int32_t item, int position)
{
    // Clearing the reversed bit yields the widths from the outer end, the order the weights
    // expect. A missing item stays negative without that bit and still gives no widths, so it ends
    // in -1, as do finders, guards and Limited characters. The position must be 0 to 3, as it is
    // not checked.
    const auto w = databar_item_widths(item & ~kDbReversed);
    if (w.size() != 8)
        return -1;
    int s = 0;
    for (std::size_t i = 0; i < 8; ++i)
        s += w[i] * kWeights79[static_cast<std::size_t>(8 * position) + i];
    return s % 79;
}

int databar_expanded_weighted(int32_t item, int row)
{
    const auto w = databar_item_widths(item & ~kDbReversed);
    if (w.size() != 8 || row < 0 || row > 22)
        return -1;
    int s = 0;
    for (std::size_t i = 0; i < 8; ++i)
        s += w[i] * kWeights211[static_cast<std::size_t>(8 * row) + i];
    return s % 211;
}

int databar_char_geometry(CharGeometryRecord &r, int32_t item)
{
    // The record is cleared first, so an item that returns 0 leaves no values from an earlier use.
    r = {};
    if (item == -1)
        return 0;
    const bool colour = (item & kDbColour) != 0;
    auto fill = [&](std::span<const int> widths, bool last_dark) {
        int modules = 0;
        r.pattern = module_pattern(widths, last_dark, modules);
        r.advance = r.elements = static_cast<uint16_t>(widths.size());
        r.modules = static_cast<uint16_t>(modules);
        r.bar_modules = zero_bits(r.pattern, modules);
    };
    const int32_t v = db_value(item);
    // Finders are excluded before the guard values are compared, as both kinds use the same low 24
    // bits.
    if (!db_is_finder(item) && (v == kDbGuard || v == kDbLimitedLeft)) {
        const std::array<int, 1> one{1};
        fill(one, !colour);
    } else if (!db_is_finder(item) && v == kDbLimitedRight) {
        const std::array<int, 2> two{1, 1};
        fill(two, colour);
    } else if (db_is_finder(item) && (item & kDbLimited)) {
        auto w = databar_limited_check_widths(v);
        if (w.empty())
            return 0;
        if (item & kDbReversed)
            std::reverse(w.begin(), w.end());
        fill(w, colour);
    } else if (db_is_finder(item)) {
        const bool expanded = (item & kDbExpanded) != 0;
        if (v > (expanded ? 5 : 8))
            return 0;
        // Both calls return a reference to the same constant array, so the two iterators form a
        // valid range. The copy is needed because the widths may be reversed.
        auto w = std::vector<int>(databar_finder_widths(v, expanded).begin(), databar_finder_widths(v, expanded).end());
        if (item & kDbReversed)
            std::reverse(w.begin(), w.end());
        fill(w, !colour);
    } else {
        const auto w = databar_item_widths(item);
        if (w.empty())
            return 0;
        fill(w, colour);
    }
    return r.elements;
}

int databar_finder_pair_check(int left, int right)
{
    if (left < 0 || right < 0)
        return -1;
    // The pair is read as a two-digit number in base 9. Pairs (0, 8) and (8, 0) give 8 and 72 and
    // are not allowed, and closing those two gaps maps the remaining 79 pairs onto 0 to 78: (8, 8)
    // gives 80 and so 78.
    const int x = (9 * left + right) & 0xFFFF;
    if (x == 8 || x == 72)
        return -1;
    if (x > 72)
        return x - 2;
    if (x >= 9)
        return x - 1;
    return x;
}

int databar_parity_compute(const IntVector &chars, const ByteVector &)
{
    const auto &it = chars.items;
    // -2 means that the items do not form a symbol of this kind, while -1 means that a needed
    // character is missing or has no valid widths.
    if (it.size() < 3 || it[2] >= 0)
        return -2;
    if (it[2] & kDbLimited) {
        if (it.size() < 5 || it[1] == -1 || it[3] == -1)
            return -1;
        const auto l = databar_item_widths(it[1]), r = databar_item_widths(it[3]);
        if (l.size() != 14 || r.size() != 14)
            return -1;
        return (databar_limited_weighted(std::span<const int, 14>(l.data(), 14), false) +
                databar_limited_weighted(std::span<const int, 14>(r.data(), 14), true)) % 89;
    }
    if (it[2] & kDbExpanded) {
        // The order of the items is checked first, since the rows below are taken from whichever
        // finder stands next to a character.
        if (databar_expanded_sequence(chars).result != 0)
            return -2;
        int total = 0, n = 0;
        for (std::size_t i = 0; i < it.size(); ++i) {
            const int32_t item = it[i];
            if (db_is_finder(item) || db_is_guard(item))
                continue;
            ++n; // the missing characters count as symbol characters too
            if (i + 1 < it.size() && db_is_finder(it[i + 1])) {
                const int32_t f = it[i + 1];
                if (db_value(f) == 0 && !(f & kDbReversed))
                    continue; // the check character is not weighted
                // A finder supplies two consecutive rows, the first for the character before it
                // and the second for the one after it. Finder 1 gives rows 3 and 4, and its
                // reversed form 5 and 6; reversed finder 5 reaches the last row, 22.
                const int row = 4 * db_value(f) + ((f & kDbReversed) ? 2 : 0) - 1;
                const int s = databar_expanded_weighted(item, row);
                if (s < 0)
                    return -1;
                total += s;
            } else if (i > 0 && db_is_finder(it[i - 1])) {
                const int32_t f = it[i - 1];
                const int s = databar_expanded_weighted(item, 4 * db_value(f) + ((f & kDbReversed) ? 2 : 0));
                if (s < 0)
                    return -1;
                total += s;
            }
        }
        // The check value also carries the character count, check character included. Five
        // characters with a remainder of 10 give 211 * 1 + 10 = 221.
        return (211 * (n - 4) + total % 211) & 0xFFFF;
    }
    if (it.size() != 8)
        return -2;
    // Pairs an item index with its weight position. The right half is stored with the fourth
    // character before the third, hence 3 before 2.
    constexpr std::array<std::pair<std::size_t, int>, 4> kPlaces{{{1, 0}, {3, 1}, {4, 3}, {6, 2}}};
    int total = 0;
    for (const auto &[index, position] : kPlaces) {
        const int s = databar_weighted(it[index], position);
        if (s < 0)
            return -1;
        total += s;
    }
    return total % 79;
}

int databar_parity_read(const IntVector &chars, const ByteVector &)
{
    const auto &it = chars.items;
    if (it.size() < 3 || it[2] >= 0)
        return -2;
    // Expanded carries its check value in the first character, Limited in the check item between
    // its two characters. The mask strips the flag bits from the item.
    if (it[2] & kDbExpanded)
        return it[1] == -1 ? -1 : it[1] & 0xFFFF;
    if (it[2] & kDbLimited)
        return it[2] & 0xFFFF;
    if (it.size() != 8)
        return -2;
    if (it[5] == -1 || !db_is_finder(it[5]))
        return -1;
    // The result lies in 0 to 78, the same range as the sum modulo 79 in databar_parity_compute.
    return databar_finder_pair_check(db_value(it[2]), db_value(it[5]));
}

int gs1_check_digit(std::span<const char, 13> d)
{
    int s = 0;
    for (std::size_t i = 0; i < 13; ++i)
        s += (d[i] - '0') * (i % 2 == 0 ? 3 : 1);
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten. Twelve zeros
    // and a 1 give the sum 3 and the check digit 7.
    return (10 - s % 10) % 10;
}

void gtin_text(ByteVector &data, double value)
{
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%013.0f", value);
    // The format pads to at least 13 places, so a longer number ends up here and is appended
    // without a check digit.
    if (n != 13) {
        data.append(std::string_view(text, static_cast<std::size_t>(std::max(n, 0))));
        return;
    }
    data.append(std::string_view(text, 13));
    data.push(static_cast<uint8_t>('0' + gs1_check_digit(std::span<const char, 13>(text, 13))));
}

void databar_number_text(ByteVector &data, const IntVector &chars)
{
    const auto &it = chars.items;
    // Reads up to index 6 without a size test, so the caller must pass a full symbol.
    auto v = [&](std::size_t i) -> double { return it[i] == -1 ? -1.0 : static_cast<double>(db_value(it[i])); };
    // Inside characters have 1597 values and outside ones 2841, and 2841 * 1597 = 4537077 is the
    // number of values of one half. Each half is outside * 1597 + inside, and the left half is the
    // upper digit. The result stays below 2^53, so a double holds it exactly.
    double x = (1597.0 * v(1) + v(3)) * 4537077.0 + 1597.0 * v(6) + v(4);
    data.link = 0;
    // A number above 13 digits marks a linked symbol: 10000000000005 sets the link to 8 and leaves
    // 5, which is written as 00000000000055 with its check digit.
    if (x > 9999999999999.0) {
        data.link = 8;
        x -= 10000000000000.0;
    }
    gtin_text(data, x);
}

} // namespace hbx::linear
