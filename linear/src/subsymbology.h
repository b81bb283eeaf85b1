// The sub-symbology of a decode (a hbx_linear_subsymb code, names in the parameter tree).
#pragma once

#include "polyscan.h"
#include "settings.h"

namespace hbx::linear {

// Flag-word fields of a PDF417 decode (second extra word of its character values).
enum : uint32_t {
    kPdf417Micro = 1u << 0,
    kPdf417Composite = 1u << 1,
};

// Code of scan `index`, or of the combined result for -1; 0 for a polyscan without scans or an
// index that holds no scan.
int get_subsymbology(const Polyscan &ps, int index, const Settings &settings);

} // namespace hbx::linear
