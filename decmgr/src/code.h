// One code of the scan: what located and decoded it, its outlines and message, and its last
// verification with the parameter list that came with it, and the plug-in results added to it.
#pragma once

#include "param_list.h"
#include "plugin_result.h"

#include <hbx/decmgr.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hbx::decmgr {

// The longest message a symbol holds: a QR Code of version 40 holds 7089 digits, and no other
// symbology read here comes near it, escapes (a doubled backslash, "\1" for a FNC1) included.
inline constexpr std::size_t kMaxMessageBytes = 7089;

struct Code {
    int kind = HBX_DEC_MGR_KIND_DATAMATRIX;
    int family = -1;
    int sub_type = 0;
    std::vector<iquad> quads;     // image pixels; the first is the outline the plug-in reported
    std::string message;          // escaped as the plug-ins write it
    bool decoded = false;         // the plug-in decoded it: it has a message and can be graded
    int plugin_index = -1;        // the symbol's index in its plug-in's results
    double module_size = 0;       // micrometres
    int recommended_aperture = 0; // micrometres; 0 none
    int64_t decode_time = 0;
    double dpm_reference = 0;     // > 0: found on the DPM image
    TDecMgrVerificationInfo verification{};
    ParamList params;
    PluginResults plugin_results;
    bool from_file = false;       // loaded from a scan file: no plug-in handle knows it
};

// The code as the application reads it: the fields TDecMgrDecodeInfo carries.
TDecMgrDecodeInfo decode_info(const Code &c);

// The box around every outline of a code (at least one): a stacked symbol's rows are outlines of
// their own, and each is graded through the aperture. Corners from the top left, clockwise.
iquad bounds_of(const std::vector<iquad> &quads);

// The codes of one decode in reading order: rows from the top, then left to right, by the centre of
// the box around each code's outlines. Two codes are in one row when their centres lie within half
// the smaller one's height; codes at one place keep the order they came in.
void order_by_place(std::vector<Code> &codes);

// A fresh verification record: not graded, not verified (fail reason N/A), no pass grade.
TDecMgrVerificationInfo unverified();

} // namespace hbx::decmgr
