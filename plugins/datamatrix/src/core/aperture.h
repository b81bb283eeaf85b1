// Choice of the measuring aperture of a decode. The aperture reference code of a module size is
// the shared hbx::aperture_code.
#pragma once

#include <hbx/aperture_code.h>

namespace hbx::dmx {

// The INI "aperture" when above 0, else the caller's argument when above 0, else the multiplier
// (default_multiplier when 0 or less) times the pixel size, truncated to whole micrometres (0 for
// a pixel size that is negative or NaN, INT_MAX beyond it).
int choose_aperture(int ini_aperture, int argument, int multiplier, int default_multiplier, double pixel_size_um);

} // namespace hbx::dmx
