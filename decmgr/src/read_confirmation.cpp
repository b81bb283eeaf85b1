#include "read_confirmation.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace hbx::decmgr {

namespace {

// Scan flags (their names in the result tree) that say the characters do not make the symbol:
// the symbology's validation of a decode, a decode that failed, a scan that read another decode.
constexpr std::array<std::string_view, 17> kFaults{
    "Too short",         "Not digit",     "Unexpected or invalid addon", "Addon length", "No characters",
    "Bad character",     "Incorrect start", "Incorrect stop",            "Bad start",    "Bad centre",
    "Bad stop",          "Unexpected start/stop", "Bad structure",       "No code",      "Decode fail",
    "Mismatched scan",   "No decode"};

// The first child with the id (the tree is only read).
const hbx_param *child(const hbx_param &p, int id)
{
    return hbx_param_find(const_cast<hbx_param *>(&p), id, 0);
}

} // namespace

LineRead graded_line(const hbx_param &scan_info)
{
    LineRead l;
    l.outcome = LineRead::Outcome::kSame;
    for (int k = 0; k < scan_info.child_count; ++k) {
        const hbx_param &c = scan_info.children[k];
        if (c.id != hbx_param_structure || c.kind != hbx_kind_string || c.p.string.text == nullptr)
            continue;
        const std::string_view name = c.p.string.text;
        l.reference_failed = l.reference_failed || name == "RDA failed";
        l.parity = l.parity || name == "Parity";
        l.margin = l.margin || name == "Margin infringement";
        l.fault = l.fault || std::find(kFaults.begin(), kFaults.end(), name) != kFaults.end();
    }
    // Each character's decodability grade, the least; a line without characters has none.
    double least = 0;
    bool any = false;
    if (const hbx_param *chars = child(scan_info, hbx_param_encodation)) {
        for (int k = 0; k < chars->child_count; ++k) {
            const hbx_param *v = child(chars->children[k], hbx_param_decodability);
            if (!v || v->kind != hbx_kind_iso || !v->p.iso.has_grade)
                continue;
            const double grade = v->p.iso.grade.type == hbx_type_int ? v->p.iso.grade.u.i : v->p.iso.grade.u.d.value;
            least = any ? std::min(least, grade) : grade;
            any = true;
        }
    }
    l.least_grade = least;
    return l;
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

bool message_stands(const ReadEvidence &e, const ConfirmPolicy &p)
{
    const auto confirms = [](const LineRead &l) { return l.confirms(); };
    const auto with_margin = [](const LineRead &l) { return l.confirms() && l.least_grade >= kMarginGrade; };
    const auto same = [](const LineRead &l) { return l.outcome == LineRead::Outcome::kSame; };
    if (std::none_of(e.lines.begin(), e.lines.end(), confirms))
        return false;
    const auto reads = std::count_if(e.lines.begin(), e.lines.end(), same);
    const auto others = std::count_if(e.lines.begin(), e.lines.end(),
                                      [](const LineRead &l) { return l.outcome == LineRead::Outcome::kOther; });
    const bool conflict = others >= reads || std::any_of(e.lines.begin(), e.lines.end(), [&](const LineRead &l) {
                              return same(l) && (l.reference_failed || l.parity);
                          });
    if (conflict && std::none_of(e.lines.begin(), e.lines.end(), with_margin))
        return false;
    for (size_t d = 0; d < e.checks.size(); ++d) {
        if (e.checks[d].agrees)
            continue;
        if (int(d) != p.printed_check)
            return false;
        const bool clean = std::all_of(e.lines.begin(), e.lines.end(), [&](const LineRead &l) {
            return with_margin(l) && !l.parity && !l.margin;
        });
        if (!clean)
            return false;
    }
    return true;
}

} // namespace hbx::decmgr
