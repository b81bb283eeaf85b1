// The per-symbol threshold step that opens every decode: the grey levels of the symbol area, the
// thresholds of sampling and of the dark/light decisions, the module sizes re-measured with them and the
// version estimated from the finder distance.
#pragma once

#include "qr_handle.h"
#include "qr_symbol.h"

namespace hbx::qr {

// Fills threshold_accurate, dark_level, light_level, global_threshold, local_threshold,
// binary_threshold, the finder module sizes, module_x, module_y and provisional_version; sets status 1
// when the module sizes cannot be re-measured. Reads the handle's sample and search images.
void global_threshold(Handle &h, Symbol &s);

// The version a finder distance implies: the finder centres lie size - 7 modules apart, size = 4 v + 17.
int32_t version_from_finder_distance(double ul_ur_distance, double module_x);

} // namespace hbx::qr
