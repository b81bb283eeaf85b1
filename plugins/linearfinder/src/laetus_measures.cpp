// Laetus measures: mean widths, wide spaces, print gain, structure faults and the parameter list.
#include <array>
#include <cstring>
#include <vector>

#include "finder.h"

namespace hbx::linear_finder {

namespace {


using WidthTable = std::array<std::array<double, 6>, 4>;

// Micrometres by type (standard, minicode, boxcode, microcode) and element kind.
constexpr WidthTable kUpper{{{700, 2500, 2500, 2500, 6000, 6000},
                             {450, 1700, 1650, 1700, 6000, 6000},
                             {1100, 3100, 2100, 2100, 6000, 6000},
                             {300, 1000, 800, 800, 2500, 2500}}};
// Rows follow the code type and columns the element kind, in the same order as kKindId, so a
// change to either order has to reach all the tables.
constexpr WidthTable kLower{{{400, 1300, 900, 1200, 6000, 6000},
                             {300, 900, 550, 800, 6000, 6000},
                             {900, 2900, 1900, 1900, 6000, 6000},
                             {100, 500, 300, 300, 2500, 2500}}};
// Quiet zones carry the same figure here as in kUpper; grade_element relies on that equality to
// leave their maximum out.
constexpr WidthTable kNominal{{{500, 1500, 1000, 1500, 6000, 6000},
                               {350, 1000, 650, 1000, 6000, 6000},
                               {1000, 3000, 2000, 2000, 6000, 6000},
                               {200, 600, 400, 400, 2500, 2500}}};

constexpr std::array<int32_t, 6> kKindId{hbx_param_narrow_bar, hbx_param_wide_bar,   hbx_param_narrow_space,
                                         hbx_param_wide_space, hbx_param_left_qz, hbx_param_right_qz};

// Identifiers of the structure bits, in bit order.
constexpr std::array<int32_t, 5> kStructureId{hbx_param_wide_space_count, hbx_param_laetus_narrow_coloured_bar,
                                              hbx_param_laetus_no_wide_bar, hbx_param_laetus_no_narrow_bar,
                                              hbx_param_laetus_not_enough_bars};

// A type or kind outside the tables gives -1, which callers receive as an ordinary width in
// micrometres.
double lookup(const WidthTable &t, int type, int kind)
{
    if (type < 0 || type > 3 || kind < 0 || kind > 5)
        return -1;
    return t[size_t(type)][size_t(kind)];
}

bool is_bar(int kind) { return kind == kNarrowBar || kind == kWideBar; }
bool is_space(int kind) { return kind == kNarrowSpace || kind == kWideSpace; }

// The elements, or none when the record holds no array.
std::span<hbx_laetus_element> elements_of(const hbx_laetus_result &r)
{
    // A negative count has to stop here, since the conversion to size_t below would turn it into a
    // huge length.
    if (r.elements == nullptr || r.element_count <= 0)
        return {};
    // The span is writable even though the record is const: average_dims changes element kinds
    // through it.
    return {r.elements, size_t(r.element_count)};
}

struct Mean {
    double sum = 0;
    int n = 0;
    void add(double x)
    {
        sum += x;
        ++n;
    }
    // No widths added gives 0, which the code further down reads as "no element of this kind".
    double value() const { return n > 0 ? sum / n : 0; }
};

template <class Pred> double mean_width(std::span<const hbx_laetus_element> els, Pred pred)
{
    Mean m;
    for (const hbx_laetus_element &e : els)
        if (pred(e.kind))
            m.add(e.width);
    return m.value();
}

// Automatic wide spaces: counted backwards from the space before the last bar while each is wider than
// the mean space and followed by a wide bar (or any bar with allow_coloured_narrow).
void find_auto_wide_spaces(hbx_laetus_result &r, std::span<hbx_laetus_element> els, double mean_space,
                           const LaetusSettings &s)
{
    // Cleared before the first test, so each early return leaves the record saying that it has no
    // wide spaces.
    r.wide_space_count = 0;
    r.wide_space = 0;
    // Equal nominal widths pass, as for type 2 with 2000 for both kinds of space.
    if (laetus_nominal(r.type, kWideSpace) < laetus_nominal(r.type, kNarrowSpace) || s.max_auto_wide <= 0)
        return;
    const int count = int(els.size());
    std::vector<int> taken;
    // The last element is the right quiet zone and the one before it the last bar, so the last
    // space is at count - 3. With 9 elements the loop visits 6, 4 and 2.
    for (int i = count - 3; i >= 1 && int(taken.size()) < s.max_auto_wide; i -= 2) {
        const hbx_laetus_element &sp = els[size_t(i)];
        const bool counts = is_space(sp.kind) && sp.width > mean_space &&
                            (els[size_t(i + 1)].kind == kWideBar || s.allow_coloured_narrow);
        if (!counts)
            break;
        taken.push_back(i);
    }
    if (taken.empty())
        return;
    Mean wide;
    for (int i : taken)
        wide.add(els[size_t(i)].width);
    // A narrow space before the wide ones that is as wide as they are means the trailing spaces are
    // not a separate width class.
    const double limit = s.allow_wider_narrow_space ? wide.value() : mean_space;
    // This is the index of the earliest space taken. With 9 elements and spaces 6 and 4 taken it
    // is 9 - 5 = 4, so elements 0 to 3 are compared with the limit.
    const int before = count - (2 * int(taken.size()) + 1);
    for (int i = 0; i < before; ++i)
        if (is_space(els[size_t(i)].kind) && els[size_t(i)].width > limit)
            return;
    if (wide.value() < laetus_lower(r.type, kWideSpace))
        return;
    // Kinds change only once all tests have passed; a rejected set leaves the elements as they
    // were.
    for (int i : taken)
        els[size_t(i)].kind = kWideSpace;
    r.wide_space = wide.value();
    r.wide_space_count = int32_t(taken.size());
}

// Wide spaces named by the settings: the last coloured_bar_count spaces.
void mark_trailing_wide_spaces(hbx_laetus_result &r, std::span<hbx_laetus_element> els, const LaetusSettings &s)
{
    Mean wide;
    // Width plays no part here: the spaces are marked by position alone. With 7 elements and a
    // coloured_bar_count of 2, elements 4 and 2 become wide; a short code simply yields fewer.
    for (int i = int(els.size()) - 3; i >= 1 && wide.n < s.coloured_bar_count; i -= 2) {
        els[size_t(i)].kind = kWideSpace;
        wide.add(els[size_t(i)].width);
    }
    r.wide_space = wide.value();
    r.wide_space_count = wide.n;
}

void set_area(hbx_param &node, const iquad &q)
{
    node.location_type = hbx_location_area;
    for (size_t k = 0; k < 4; ++k)
        node.location.area[k] = {q.p[k].x, q.p[k].y};
}

hbx_param &start_entry(THBXTopLevelParam &e)
{
    // Zeroing drops whatever the entry held without releasing it, so entries must not own anything
    // when they come in.
    std::memset(&e, 0, sizeof e);
    return e.param;
}

hbx_param &bool_false(hbx_param &node, int32_t id, int32_t style)
{
    hbx_param_value v;
    return *hbx_param_init_base(&node, id, 1, hbx_value_bool(&v, 0, style));
}

} // namespace

double laetus_upper(int type, int kind) { return lookup(kUpper, type, kind); }
double laetus_lower(int type, int kind) { return lookup(kLower, type, kind); }
double laetus_nominal(int type, int kind) { return lookup(kNominal, type, kind); }

// Fills in the record's means, gain and ratio, and may turn narrow spaces into wide ones on the
// way. It has to run before check_structure and laetus_params, which read those kinds and
// measures.
double average_dims(hbx_laetus_result &r, const LaetusSettings &s)
{
    const std::span<hbx_laetus_element> els = elements_of(r);
    r.narrow_bar = mean_width(els, [](int k) { return k == kNarrowBar; });
    r.wide_bar = mean_width(els, [](int k) { return k == kWideBar; });
    // Taken over both kinds of space, before any are marked, as the threshold that separates wide
    // spaces from the rest.
    const double mean_space = mean_width(els, is_space);
    if (s.auto_wide_space)
        find_auto_wide_spaces(r, els, mean_space, s);
    else
        mark_trailing_wide_spaces(r, els, s);
    // Has to follow the marking above, or the wide spaces would still count towards the narrow
    // mean.
    r.narrow_space = mean_width(els, [](int k) { return k == kNarrowSpace; });

    // Both differences are positive when bars have grown into spaces. For type 0, narrow bars of
    // 550 against 500 give 50 and narrow spaces of 960 against 1000 give 40, so the gain is 45
    // with spaces included and 50 without.
    Mean bars, spaces;
    for (const hbx_laetus_element &e : els) {
        if (is_bar(e.kind))
            bars.add(e.width - laetus_nominal(r.type, e.kind));
        else if (is_space(e.kind))
            spaces.add(laetus_nominal(r.type, e.kind) - e.width);
    }
    r.gain = s.include_space_gain ? (bars.value() + spaces.value()) / 2 : bars.value();
    // Without narrow bars the ratio is -1, and without wide bars it is 0; laetus_params leaves the
    // ratio out in both cases.
    r.ratio = r.narrow_bar > 0 ? r.wide_bar / r.narrow_bar : -1;
    return r.ratio;
}

// Returns a set of fault bits, 0 for none; bit b is reported under kStructureId[b], so the two
// must stay in step.
int check_structure(const hbx_laetus_result &r, const LaetusSettings &s)
{
    const std::span<hbx_laetus_element> els = elements_of(r);
    // An empty code has neither wide nor narrow bars, 4 + 8 = 12, and is also too short, 16 more,
    // when a minimum is set.
    if (els.empty())
        return s.shortest_code > 0 ? 28 : 12;
    int bars = 0, wide_bars = 0, narrow_bars = 0, wide_spaces = 0, bits = 0;
    for (const hbx_laetus_element &e : els) {
        if (e.kind == kWideSpace)
            ++wide_spaces;
        // Depends on reading order: only narrow bars that come after the first wide space set this
        // bit.
        if (e.kind == kNarrowBar && wide_spaces > 0)
            bits |= 2;
        if (is_bar(e.kind))
            ++bars;
        wide_bars += e.kind == kWideBar;
        narrow_bars += e.kind == kNarrowBar;
    }
    if (wide_spaces > 3)
        bits |= 1;
    if (wide_bars == 0)
        bits |= 4;
    if (narrow_bars == 0)
        bits |= 8;
    if (bars < s.shortest_code)
        bits |= 16;
    return bits;
}

// Writes one width with its limits and status into node. A nonzero band adds a 50 micrometre
// margin outside the limits where some kinds warn instead of failing.
void grade_element(hbx_param &node, double x, int kind, int type, int band)
{
    const int32_t id = kind >= 0 && kind <= 5 ? kKindId[size_t(kind)] : int32_t(hbx_param_invalid);
    const double lower = laetus_lower(type, kind), upper = laetus_upper(type, kind);
    hbx_param_value v;
    hbx_param_init_dim_unit(&node, id, 1, hbx_unit_um, hbx_value_double(&v, x, 0));
    hbx_param_set_min(&node, hbx_value_double(&v, lower, 0), 0);
    // A maximum is given only where the upper limit lies above the nominal width, which leaves
    // quiet zones with a minimum alone.
    if (laetus_nominal(type, kind) < upper)
        hbx_param_set_max(&node, hbx_value_double(&v, upper, 0), 0);

    // Half a micrometre of tolerance keeps widths that round to the limit inside it.
    const double lo = lower - 0.5, hi = upper + 0.5, e = band != 0 ? 50 : 0;
    const bool inside = lo <= x && x <= hi;
    const bool below = e > 0 && lo - e <= x && x < lo;
    const bool above = e > 0 && hi < x && x <= hi + e;
    bool pass = inside, warn = false;
    // Narrow bars warn only when too thin, wide bars only when too thick, spaces either way. With
    // the band, a type 0 narrow bar (400 to 700) warns at 370 and fails at 340 or 730.
    switch (kind) {
    case kNarrowBar: warn = below; break;
    case kWideBar: warn = above; break;
    case kNarrowSpace:
    case kWideSpace: warn = below || above; break;
    // Quiet zones have no upper bound and no warning: any width from the lower limit up passes.
    default: pass = x >= lo; break;
    }
    node.p.dim.status = pass ? hbx_status_pass : warn ? hbx_status_warn : hbx_status_fail;
}

// Writes the entries in a fixed order and returns how many were used. The array needs room for 14:
// up to 11 general ones, the structure faults, the element widths and the reflectances.
int laetus_params(THBXTopLevelParam *entries, const hbx_laetus_result &r, const LaetusSettings &s)
{
    const std::span<hbx_laetus_element> els = elements_of(r);
    const int type = r.type;
    int n = 0;
    hbx_param_value v, second;

    hbx_param_init_base(&start_entry(entries[n++]), hbx_param_laetus_standard_read, 1,
                        hbx_value_int(&v, r.standard_read));
    hbx_param_init_base(&start_entry(entries[n++]), hbx_param_laetus_inverted_read, 1,
                        hbx_value_int(&v, r.inverted_read));
    hbx_param &gain = start_entry(entries[n++]);
    // The percentage is relative to the mean narrow bar, so it needs one above 0: a gain of 40 on
    // a bar of 500 is 8 percent.
    if (r.narrow_bar > 0)
        hbx_param_init_dim_unit_pct(&gain, hbx_param_gain, 1, hbx_unit_um, hbx_value_double(&v, r.gain, 0),
                                    hbx_value_double(&second, 100 * r.gain / r.narrow_bar, 1));
    else
        hbx_param_init_dim_unit(&gain, hbx_param_gain, 1, hbx_unit_um, hbx_value_double(&v, r.gain, 0));
    if (r.ratio > 0)
        hbx_param_init_dim_unit(&start_entry(entries[n++]), hbx_param_ratio, 1, hbx_unit_ratio,
                                hbx_value_double(&v, r.ratio, 1));
    // A mean of 0 means there are no such bars, which is reported as absent instead of being
    // graded as a width.
    if (r.narrow_bar > 0)
        grade_element(start_entry(entries[n++]), r.narrow_bar, kNarrowBar, type, 0);
    else
        bool_false(start_entry(entries[n++]), hbx_param_narrow_bar, hbx_bool_present_absent);
    if (r.wide_bar > 0)
        grade_element(start_entry(entries[n++]), r.wide_bar, kWideBar, type, 0);
    else
        bool_false(start_entry(entries[n++]), hbx_param_wide_bar, hbx_bool_present_absent);
    grade_element(start_entry(entries[n++]), r.narrow_space, kNarrowSpace, type, 0);
    if (r.wide_space_count >= 1) {
        grade_element(start_entry(entries[n++]), r.wide_space, kWideSpace, type, 0);
        hbx_param_init_base(&start_entry(entries[n++]), hbx_param_wide_space_count, 1,
                            hbx_value_int(&v, r.wide_space_count));
    }
    grade_element(start_entry(entries[n++]), els.empty() ? 0 : els.front().width, kLeftQuiet, type, 0);
    grade_element(start_entry(entries[n++]), els.empty() ? 0 : els.back().width, kRightQuiet, type, 0);
    // Entries before this index are general and those from it on are details; the last loop sorts
    // them by it.
    const int general = n;

    const int bits = check_structure(r, s);
    if (bits != 0) {
        hbx_param &st = start_entry(entries[n++]);
        // The number of children must equal the number of set bits, as the loop below fills one
        // for each: bits 12 gives two.
        hbx_param_init_array(&st, hbx_param_structure, __builtin_popcount(unsigned(bits)), 1);
        set_area(st, r.location);
        int child = 0;
        for (size_t b = 0; b < kStructureId.size(); ++b)
            if (bits & (1 << b))
                bool_false(st.children[child++], kStructureId[b], hbx_bool_pass_fail);
    }

    // Each element is located by its outline; a bar and the space after it share an instance.
    const int count = int(els.size());
    // With 7 elements the instances run 0, 1, 1, 2, 2, 3, -1: the left quiet zone is 0 and the
    // right one -1.
    auto place = [&](hbx_param &child, int i) {
        set_area(child, els[size_t(i)].quad);
        child.instance = i + 1 < count ? (i + 1) / 2 : -1;
    };
    hbx_param &widths = start_entry(entries[n++]);
    hbx_param_init_array(&widths, hbx_param_element_width, count, 0);
    for (int i = 0; i < count; ++i) {
        const hbx_laetus_element &e = els[size_t(i)];
        // Single elements are graded with the warning band, while the means above get none and can
        // only pass or fail.
        grade_element(widths.children[i], e.width, e.kind, type, 1);
        place(widths.children[i], i);
    }
    hbx_param &refl = start_entry(entries[n++]);
    hbx_param_init_array(&refl, hbx_param_reflectance, count, 0);
    for (int i = 0; i < count; ++i) {
        const hbx_laetus_element &e = els[size_t(i)];
        const int32_t id = e.kind >= 0 && e.kind <= 5 ? kKindId[size_t(e.kind)] : int32_t(hbx_param_invalid);
        hbx_param_init_percent_double(&refl.children[i], id, e.reflectance * 100, 1);
        place(refl.children[i], i);
    }

    // Runs last, when n is final, so that each entry written gets its category and is marked
    // valid.
    for (int i = 0; i < n; ++i) {
        entries[i].category = i < general ? hbx_category_general : hbx_category_details;
        hbx_param_set_valid(&entries[i].param, 1);
    }
    return n;
}

} // namespace hbx::linear_finder
