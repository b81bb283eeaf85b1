#include "core/aperture.h"

#include <climits>

namespace hbx::dmx {

int choose_aperture(int ini_aperture, int argument, int multiplier, int default_multiplier, double pixel_size_um)
{
    if (ini_aperture > 0)
        return ini_aperture;
    if (argument > 0)
        return argument;
    const int m = multiplier > 0 ? multiplier : default_multiplier;
    // A pixel size no aperture is made of gives none (the decode refuses it); one beyond an int
    // gives the largest.
    const double um = m * pixel_size_um;
    if (!(um >= 0))
        return 0;
    return um < double(INT_MAX) ? static_cast<int>(um) : INT_MAX;
}

} // namespace hbx::dmx
