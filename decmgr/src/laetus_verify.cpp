// Verification of a pharmacode: the finder measured its elements when it read it, so the code is
// judged on its Laetus record: the linear plug-in writes the record as graded parameters (mean and
// element widths against the type's limits, quiet zones, structure faults). A pharmacode has no ISO
// grade; its status is the worst verdict among those parameters and its structure.
#include "decode_manager.h"
#include "linear_codes.h"
#include "scan_record.h"

#include <hbx/ini_range.hpp>
#include <hbx/param_tree.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace hbx::decmgr {

namespace {

// The most entries the plug-in writes for one pharmacode.
constexpr size_t kLaetusParams = 14;
// The finder's Laetus aperture when the settings name none (micrometres).
constexpr double kDefaultLaetusAperture = 150;

// The verdict a parameter carries itself: a judged width, or a bool that passes or fails (a
// structure fault, a missing bar kind); none for plain values.
int own_status(const hbx_param &p)
{
    if (p.kind == hbx_kind_dim)
        return p.p.dim.status;
    if (p.kind == hbx_kind_base && p.p.base.type == hbx_type_bool &&
        (p.p.base.u.b.style == hbx_bool_pass_fail || p.p.base.u.b.style == hbx_bool_present_absent))
        return p.p.base.u.b.value != 0 ? hbx_status_pass : hbx_status_fail;
    return hbx_status_na;
}

// The worst verdict in the tree: every element counts, not only the means.
int worst_status(const hbx_param &p)
{
    int worst = std::clamp(own_status(p), int(hbx_status_na), int(hbx_status_fail));
    for (int i = 0; i < p.child_count && p.children; ++i)
        worst = std::max(worst, worst_status(p.children[i]));
    return worst;
}

} // namespace

int DecodeManager::laetus_aperture_um() const
{
    // Out of range the finder searches with its default, so the code's aperture is that one too
    // (and within what a scan file stores, so the scan still saves); under a micrometre is none.
    const double um = ini_number_in<double>(settings_.get(), "laetus", "aperture", {0, double(kMaxApertureUm)})
                          .value_or(kDefaultLaetusAperture);
    return um >= 1 ? int(std::lround(um)) : 0;
}

void DecodeManager::verify_laetus(Code &c, int aperture_um)
{
    TDecMgrVerificationInfo &v = c.verification;
    v.Aperture = c.recommended_aperture > 0 ? c.recommended_aperture : aperture_um;
    const LinearApi &l = plugins_.linear->api;
    if (c.plugin_index < 0 || c.plugin_index >= linear_.count)
        return;
    const hbx_laetus_result *r = linear_.entries[size_t(c.plugin_index)].laetus;
    if (!r)
        return;
    // The Laetus settings are the thread's: another handle, or this one's search on another thread,
    // may have read its own since this decode.
    l.initialise(settings_.get(), "laetus");
    std::array<THBXTopLevelParam, kLaetusParams> list{};
    const int n = std::min(l.laetus_get_params(list.data(), nullptr, r), int(kLaetusParams));
    // A structure fault (too many wide spaces, a bar kind missing, too few bars) fails the code
    // whatever its widths.
    int worst = l.check_laetus_structure(r) != 0 ? int(hbx_status_fail) : int(hbx_status_na);
    for (int i = 0; i < n; ++i) {
        // The list takes the tree over: it frees it with its own.
        *c.params.add(list[size_t(i)].category) = list[size_t(i)].param;
        worst = std::max(worst, worst_status(list[size_t(i)].param));
    }
    v.FailReason = n > 0 ? worst : int(hbx_status_fail);
}

} // namespace hbx::decmgr
