// The per-symbol threshold step that opens every decode: the grey levels of the symbol area, the
// thresholds of sampling and of the dark/light decisions, the module sizes re-measured with them and the
// version estimated from the finder distance.
#pragma once

#include "qr_handle.h"
#include "qr_otsu.h"
#include "qr_symbol.h"

namespace hbx::qr {

// Fills threshold_accurate, dark_level, light_level, global_threshold, local_threshold,
// binary_threshold, the finder module sizes, module_x, module_y and provisional_version; sets status 1
// when the module sizes cannot be re-measured. Reads the handle's sample and search images.
void global_threshold(const Handle &h, Symbol &s);

// Histogram of the pixels inside the quadrilateral by the even-odd rule of xy_in_iquad (points on left
// and top edges inside, on right and bottom edges outside), found row by row; `count` pixels.
Histogram histogram_in_quad(const GreyView &im, const iquad &q, uint64_t &count);

// The histograms of two quadrilaterals (same rule), built in one pass over the image.
struct QuadHistograms {
    Histogram a, b;
    uint64_t a_count = 0, b_count = 0;
};
QuadHistograms histograms_in_quads(const GreyView &im, const iquad &a, const iquad &b);

// The version a finder distance implies: the finder centres lie size - 7 modules apart, size = 4 v + 17.
int32_t version_from_finder_distance(double ul_ur_distance, double module_x);

} // namespace hbx::qr
