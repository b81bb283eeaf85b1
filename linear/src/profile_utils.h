// Small operations on decoded scans shared by the pipeline, the grading and the exports.
#pragma once

#include <array>
#include <cstdint>

#include "element_ring.h"
#include "records.h"

namespace hbx::linear {

// The scan's element_count + 1 widths from the ring into its width list, in the symbol's reading
// order (backwards through the ring for a reversed read); nothing without elements.
void copy_scan_widths(ScanRecord &scan, const ElementRing &ring);

// Centres of the reference elements of a decoded scan, in samples from the symbol's first edge, in
// the order first near the start, first near the end, second near the start, second near the end;
// all 0 for a layout without them. `module_width` is in timer units.
std::array<double, 4> reference_bar_positions(const ScanRecord &scan, float module_width, int timerdiv);

// The number of 0 bits among the lowest k bits of value.
float count_zero_bits(uint32_t value, int k);

} // namespace hbx::linear
