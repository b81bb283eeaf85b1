// Decoding one scan line into a polyscan: the samples go through the edge methods and the element
// decoder into the polyscan's next slot, which then gets its widths, size figures, quiet zones,
// aperture and the caller's record of where the symbol lies along the line.
#pragma once

#include <cstdint>
#include <span>

#include <hbx/linear.h>

#include "polyscan.h"

namespace hbx::linear {

class Context;

// Samples of one line the library takes at most.
inline constexpr int kMaxLineSamples = 8191;

// 0 when a symbol was decoded and added; -1 otherwise (with HBX_SCAN_KEEP_UNDECODED the line is
// still added, as an undecoded scan). `pitch_um` is micrometres per sample.
int decode_scanline(Context &ctx, Polyscan &ps, hbx_scanline_result &out, std::span<const double> samples,
                    double pitch_um, uint32_t flags, int symbology, int methods);

// A reflectance (0 to 1) as a 16-bit sample; out-of-range values are limited, NaN is 0.
uint16_t sample_from_reflectance(double value);

} // namespace hbx::linear
