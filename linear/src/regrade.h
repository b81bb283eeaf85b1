// Verification of a polyscan's symbol: reference profiles sampled again with the measuring aperture
// are loaded into the scan slots, then every scan is graded and the grades combined.
#pragma once

#include <cstdint>
#include <span>

#include "polyscan.h"

namespace hbx::linear {

class Context;

// The reader information of a reference profile: reflectances 0..1 scaled to 0..65535, which is
// also the reference reflectance. The sample pitch stored by decoding is kept.
void set_reference_reader(ReaderInfo &reader, int wavelength, int count);

// Loads `values` (reflectances along the scan line, at most 8191 kept) into the samples of slot
// `scan_index`, with the sample indexes of the symbol's first and last edge along the line. A scan
// read right to left gets its profile in reading order. 0; -1, writing nothing, for a slot outside
// the capacity or a negative count.
int load_reference_profile(Polyscan &ps, std::span<const double> values, int scan_index, int64_t first_edge,
                           int64_t last_edge, int wavelength);

// Combines, grades every scan against the polyscan's reader information and combines again with
// averaging; stores the aperture (micrometres), the time and the number of scans averaged.
void regrade_polyscan(const Context &ctx, Polyscan &ps, int aperture, uint64_t time);

} // namespace hbx::linear
