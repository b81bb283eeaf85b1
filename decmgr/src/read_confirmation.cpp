#include "read_confirmation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string_view>
#include <vector>

namespace hbx::decmgr {

namespace {

// Scan flags (their names in the result tree) that say the characters do not make the symbol:
// the symbology's validation of a decode, a decode that failed, a scan that read another decode.
// An add-on whose mean module differs from its main symbol's ("Unexpected or invalid addon") is no
// such fault: that is a size measure, and perspective narrows the modules along a line, the add-on's
// at its far end most; its checks, its bars where it lies and its zones judge it.
constexpr std::array<std::string_view, 16> kFaults{
    "Too short",         "Not digit",     "Addon length",          "No characters", "Bad character",
    "Incorrect start",   "Incorrect stop", "Bad start",            "Bad centre",    "Bad stop",
    "Unexpected start/stop", "Bad structure", "No code",           "Decode fail",   "Mismatched scan",
    "No decode"};

// The first child with the id (the tree is only read).
const hbx_param *child(const hbx_param &p, int id)
{
    return hbx_param_find(const_cast<hbx_param *>(&p), id, 0);
}

// A symbology that asks for a zone of one module at most (GS1 DataBar) has its guard there, no zone.
constexpr double kLeastZone = 1;
// Modules of light from which a narrow zone against other print is no space of the read's symbol,
// but the read's own zone: a piece of an MSI symbol has a space of two modules there, against its
// bars that a streak darkens into a wide block or a piece of the rest of them; the narrowest zones
// of symbols printed beside other print or side by side are three modules.
constexpr double kLeastNarrowZone = 2.5;
// Edges that make bars: light that the edge of a pack or the frame ends has one.
constexpr int kLeastEdges = 4;
// Modules by which a measured zone may fall short of the required width and still be whole: the
// middle of the read's levels, where a light run is measured to, lies within half a module of its
// edges once blurred.
constexpr double kWholeZoneSlack = 0.5;

// Modules of a read's end whose dark and light a zone beside it is measured against: light that
// falls off across a photographed symbol leaves its dim side's zone below the middle of the whole
// read, where its end's own bars and spaces (a guard and a character or two) are as dim.
constexpr double kZoneLevelModules = 12;

// The middle of the read [first, last]'s own dark and light (less a tenth at either end for noise):
// what lies above it along a line is light.
double middle_of(std::span<const double> samples, int first, int last)
{
    std::vector<double> own(samples.begin() + first, samples.begin() + last + 1);
    const auto at = [&](size_t k) {
        std::nth_element(own.begin(), own.begin() + ptrdiff_t(k), own.end());
        return own[k];
    };
    return (at(own.size() / 10) + at(own.size() - 1 - own.size() / 10)) / 2;
}

} // namespace

bool zone_own(const ZoneRead &z)
{
    if (z.required <= kLeastZone)
        return true;
    if (z.cut)
        return z.modules >= z.required - kWholeZoneSlack;
    return z.modules >= kOwnZoneShare * z.required ||
           (z.modules >= kLeastNarrowZone && (!z.bar_beyond || z.symbol_beyond));
}

bool zone_whole(const ZoneRead &z)
{
    return z.required <= kLeastZone || z.modules >= z.required - kWholeZoneSlack;
}

ZonePair measure_zones(std::span<const double> samples, int first, int last, double module, double required_before,
                       double required_after)
{
    ZonePair z;
    z.before.required = required_before;
    z.after.required = required_after;
    const int n = int(samples.size());
    if (n == 0 || !(module > 0))
        return z;
    first = std::clamp(first, 0, n - 1);
    last = std::clamp(last, first, n - 1);
    const double middle = middle_of(samples, first, last);
    // Samples from i in steps of `step` on the same side of `level`.
    const auto run = [&](int i, int step, bool is_light, double level) {
        int k = i;
        while (k >= 0 && k < n && (samples[size_t(k)] > level) == is_light)
            k += step;
        return (k - i) * step;
    };
    // The read's widest bar.
    int widest_bar = 0;
    for (int i = first; i <= last;) {
        const bool is_light = samples[size_t(i)] > middle;
        const int length = std::min(run(i, 1, is_light, middle), last + 1 - i);
        if (!is_light)
            widest_bar = std::max(widest_bar, length);
        i += std::max(length, 1);
    }
    const auto zone = [&](int from, int step, double level, ZoneRead &zr) {
        const int light_samples = run(from, step, true, level);
        const int end = from + step * light_samples;
        zr.modules = light_samples / module;
        zr.cut = end < 0 || end >= n;
        // A bar is a module or more narrower than the widest read where edges blur.
        zr.bar_beyond = !zr.cut && run(end, step, false, level) < widest_bar + module;
    };
    // Each zone against the middle of the read's end beside it.
    const int near = std::max(2, int(std::ceil(kZoneLevelModules * module)));
    zone(first - 1, -1, middle_of(samples, first, std::min(last, first + near)), z.before);
    zone(last + 1, 1, middle_of(samples, std::max(first, last - near), last), z.after);
    return z;
}

bool holds_bars(std::span<const double> samples, int first, int last, int from, int to)
{
    const int n = int(samples.size());
    if (n == 0)
        return false;
    first = std::clamp(first, 0, n - 1);
    last = std::clamp(last, first, n - 1);
    from = std::clamp(from, 0, n);
    to = std::clamp(to, from, n);
    const double middle = middle_of(samples, first, last);
    int edges = 0;
    for (int i = from + 1; i < to; ++i)
        edges += (samples[size_t(i)] > middle) != (samples[size_t(i - 1)] > middle) ? 1 : 0;
    return edges >= kLeastEdges;
}

void add_grading(LineRead &l, const hbx_param &scan_info)
{
    for (int k = 0; k < scan_info.child_count; ++k) {
        const hbx_param &c = scan_info.children[k];
        if (c.id != hbx_param_structure || c.kind != hbx_kind_string || c.p.string.text == nullptr)
            continue;
        const std::string_view name = c.p.string.text;
        l.reference_failed = l.reference_failed || name == "RDA failed";
        l.parity = l.parity || name == "Parity";
        l.fault = l.fault || std::find(kFaults.begin(), kFaults.end(), name) != kFaults.end();
    }
    // Each character's decodability grade, the least; a line without characters has none. Where
    // the grade has one beneath it with the line's print gain taken out of the bars, that one:
    // uniform gain is a misprint the grade fails, no damage to the characters.
    double least = 0;
    bool any = false;
    if (const hbx_param *chars = child(scan_info, hbx_param_encodation)) {
        for (int k = 0; k < chars->child_count; ++k) {
            const hbx_param *v = child(chars->children[k], hbx_param_decodability);
            if (v && v->kind == hbx_kind_iso)
                if (const hbx_param *margin = child(*v, hbx_param_decodability)) {
                    v = margin;
                    l.margins = true;
                }
            if (!v || v->kind != hbx_kind_iso || !v->p.iso.has_grade)
                continue;
            const double grade = v->p.iso.grade.type == hbx_type_int ? v->p.iso.grade.u.i : v->p.iso.grade.u.d.value;
            least = any ? std::min(least, grade) : grade;
            any = true;
        }
    }
    l.least_grade = least;
}

std::vector<CheckRead> tree_checks(const hbx_param &root)
{
    std::vector<CheckRead> checks;
    for (int k = 0; k < root.child_count; ++k) {
        const hbx_param &c = root.children[k];
        if (c.id != hbx_param_cdok || c.kind != hbx_kind_check)
            continue;
        // Not valid: the check could not be computed from the characters read.
        const bool same =
            c.p.check.read.type == c.p.check.expected.type && c.p.check.read.u.i == c.p.check.expected.u.i;
        checks.push_back(CheckRead{c.valid != 0 && same});
    }
    return checks;
}

namespace {

// The lines of which a reading holds `holds`, each counted once.
template <class Pred>
int lines_where(const ReadEvidence &e, Pred holds)
{
    std::vector<bool> hit(size_t(std::max(e.line_count, 0)), false);
    for (const LineRead &l : e.lines)
        if (l.line >= 0 && l.line < e.line_count && holds(l))
            hit[size_t(l.line)] = true;
    return int(std::count(hit.begin(), hit.end(), true));
}

} // namespace

bool message_stands(const ReadEvidence &e, const ConfirmPolicy &p)
{
    // The reference decode finds the line's characters, each with its margin; or, where print gain
    // over the whole symbol turned a 1, 2, 7 or 8 into its partner there, it does on bars less
    // the gain (the grade fails the misprint; damage moves one character's bars alone).
    const auto with_margins = [](const LineRead &l) {
        return (!l.reference_failed || l.margins) && l.least_grade >= kMarginGrade;
    };
    // A line's read as the rule judges it, whatever its characters; `graded`: where grades measure
    // the print, with the reference decode's characters and their margins.
    const auto stands_on_line = [&](const LineRead &l, bool graded) {
        return (l.zones_own || !p.zones_tell) && !l.fault && (!e.measured || !graded || with_margins(l));
    };
    const auto same = [](const LineRead &l) { return l.outcome == LineRead::Outcome::kSame; };
    const auto reads_another = [&](const LineRead &l) {
        return l.outcome == LineRead::Outcome::kOther && l.covers && l.checks_agree && stands_on_line(l, true);
    };
    // Checks that agree, of a self-checking symbology, tell a changed character in place of the
    // grades where as many lines agree as kCheckedAgreement asks.
    const bool checked = p.self_checking && !(p.check_needed && e.checks.empty()) &&
                         std::all_of(e.checks.begin(), e.checks.end(), [](CheckRead k) { return k.agrees; });
    const auto agreeing = [&](const LineRead &l) { return same(l) && stands_on_line(l, false); };
    const int reading = lines_where(e, [](const LineRead &l) { return l.outcome != LineRead::Outcome::kNoDecode; });
    const auto enough = [&](int lines) {
        return lines >= kCheckedLeast * e.line_count && lines >= kCheckedAgreement * reading;
    };
    const bool on_checks = checked && enough(lines_where(e, agreeing));
    // Where grades measure nothing, a character of a parity its place does not allow is the one
    // trace of damage a line's structure keeps.
    const auto confirms = [&](const LineRead &l) {
        return same(l) && stands_on_line(l, !on_checks) && (e.measured || !l.parity);
    };
    // An edge line may run where an add-on's bars end under its digits and read a character there
    // otherwise: its read refuses only where the reference decode finds it, with margins, at any
    // module size.
    const auto refutes = [&](const LineRead &l) {
        const bool edge = l.line >= e.line_count;
        return l.line >= 0 && l.line < e.line_count + std::max(e.edge_lines, 0) && reads_another(l) &&
               (!edge || with_margins(l));
    };
    if (lines_where(e, confirms) == 0 || std::any_of(e.lines.begin(), e.lines.end(), refutes))
        return false;
    // ... and, of EAN/UPC (and ITF-14, whose check digit is taken as printed too), the lines' agreement the only
    // evidence: a read that damage changed on a few lines, the rest reading nothing, is confirmed
    // as a self-checking read is or not at all. (The clean symbols of other symbologies that read
    // on a few lines only at 2 pixels a module read so.)
    if (!e.measured && p.printed_check >= 0 && !enough(lines_where(e, confirms)))
        return false;
    // The lines that read the characters agree on their zones: a piece of a symbol may read in zones
    // of its own on a line where damage beside it darkens its symbol's bars into a block.
    if (p.zones_tell &&
        2 * lines_where(e, [&](const LineRead &l) { return same(l) && l.zones_own; }) <= lines_where(e, same))
        return false;
    if (p.add_on && lines_where(e, [](const LineRead &l) { return l.add_on_missing; }) >= lines_where(e, confirms))
        return false;
    if (p.main_alone && 2 * lines_where(e, [&](const LineRead &l) { return same(l) && l.add_on_beside; }) >
                            lines_where(e, same))
        return false;
    for (size_t d = 0; d < e.checks.size(); ++d) {
        if (e.checks[d].agrees)
            continue;
        if (int(d) != p.printed_check || !e.measured)
            return false;
        const auto printed_so = [&](const LineRead &l) {
            return confirms(l) && !l.parity && l.zones_whole && !l.backwards;
        };
        if (lines_where(e, printed_so) < e.line_count)
            return false;
    }
    return true;
}

} // namespace hbx::decmgr
