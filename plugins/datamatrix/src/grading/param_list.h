// The parameter list of one graded symbol: the top-level entries the application shows on its
// result pages, each a tree of parameter nodes built from the symbol's DMXResult.
#pragma once

#include <hbx/dmx_records.h>
#include <hbx/param_tree.h>

#include <array>

namespace hbx::dmx {

// Room in every list; a list uses at most 21 entries.
inline constexpr int kParamListCapacity = 27;

// Parameter identifier of each ISO slot.
inline constexpr std::array<int, DMX_ISO_SLOTS> iso_param_ids{
    hbx_param_overall,          hbx_param_decode,           hbx_param_symbol_contrast,
    hbx_param_axial_nonuniformity, hbx_param_grid_nonuniformity, hbx_param_modulation,
    hbx_param_reflectance_margin, hbx_param_unused_error_correction, hbx_param_contrast_uniformity,
    hbx_param_rmin,             hbx_param_rmax,             hbx_param_fixed_pattern_damage,
    hbx_param_cell_contrast,    hbx_param_cell_modulation,  hbx_param_mean_dark,
    hbx_param_mean_light,       hbx_param_rtarget,          hbx_param_growth,
};

// Writes the two list flags into the result (DPM from the last verification's reference;
// continuous values with DPM or bit 0 of the "continuousGrading" setting), fills list[0..n-1]
// and returns n. The list must have room for kParamListCapacity entries; the caller frees each
// entry's tree with hbx_param_free.
int buildParamList(DMXResult &result, int continuousGrading, THBXTopLevelParam *list);

// The entry parameter of one ISO slot of the result (the flags must be set).
void isoParam(hbx_param *out, const DMXResult &result, int slot);

} // namespace hbx::dmx
