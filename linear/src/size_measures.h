// What a decoded scan measures before any grading: the geometry of its characters and the size
// figures (module width, X dimension, print gain, wide:narrow ratio), the print-gain tolerance of
// its symbology at that X dimension, and the ISO/IEC 15416 measuring aperture that suits it.
#pragma once

#include <cstdint>

#include "polyscan.h"
#include "settings.h"

namespace hbx::linear {

class Context;

// Fills the scan's character geometry from its character values (through its symbology's row) and
// the size figures of its result; `pitch` is the result's sample pitch in nanometres per timer
// unit. A scan without characters keeps its size figures.
void measure_characters(const Context &ctx, ScanSlot &slot, float pitch);

// The print gain a symbol of this symbology, X dimension (micrometres) and wide:narrow ratio
// tolerates, as a fraction of the module; -1 for a symbology without one.
float gain_tolerance(const SizeRecord &size, int symbology, float x_um);

// Options of desired_aperture. The scan-line decode passes only the GS1 bit (and bit 3, which the
// aperture ignores); bits 1 and 2 choose larger apertures and lower X limits for other callers.
enum : uint32_t {
    kApertureGs1 = 1u << 0,
    kApertureBit1 = 1u << 1,
    kApertureBit2 = 1u << 2,
};

// The measuring aperture in micrometres that suits a decoded result, from its symbology and its
// X dimension (module width x pitch); 0 when none applies.
int desired_aperture(const LinearResult &result, uint32_t options);

} // namespace hbx::linear
