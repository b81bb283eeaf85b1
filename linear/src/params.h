// The result parameter tree of a verified polyscan: the combined block of grades and values with
// each scan's values beside it, the dimensional checks, check characters, PDF417 figures, one block
// per scan with its profile, characters and elements located in the image, and the decoded
// characters as texts. The application reads the tree field by field, so the order of the nodes,
// their ids, instances, kinds, decimals, limits and statuses are the interface.
#pragma once

#include <span>

#include <hbx/param_tree.h>

#include "polyscan.h"

namespace hbx::linear {

struct ParamOptions {
    double symbol_offset = 0; // samples from the start of each scan line to the symbol's first edge
    bool itf14_check = false; // a 14-digit ITF reports its check digit
    double symbol_height = 0; // millimetres, for the PDF417 row height
    double default_xdim = 0;  // micrometres, when the combined result has none
    int profile_step = 1;     // the profile keeps every profile_step-th sample; below 1 counts as 1
};

// Overwrites root (whatever it owned is not freed) with the tree of ps; `scan_lines` holds one line
// (start where the first sample lies, end) per scan, in image pixels, and must cover every scan.
// Answers the number of children of root.
int build_params(hbx_param &root, const Polyscan &ps, std::span<const hbx_param_line> scan_lines,
                 const ParamOptions &options);

} // namespace hbx::linear
