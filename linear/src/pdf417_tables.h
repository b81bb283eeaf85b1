// The PDF417 codeword patterns of ISO/IEC 15438 and the MicroPDF417 row address patterns of
// ISO/IEC 24728: bar and space widths one per nibble, the first bar in the highest nibble used
// (eight widths of 17 modules, six of 10).
#pragma once

#include <array>
#include <cstdint>

namespace hbx::linear {

// [cluster / 3][value]
extern const std::array<std::array<uint32_t, 929>, 3> kPdf417Patterns;
// [number - 1]: left and right RAPs, centre RAPs.
extern const std::array<uint32_t, 52> kRapSidePatterns;
extern const std::array<uint32_t, 52> kRapCentrePatterns;

} // namespace hbx::linear
