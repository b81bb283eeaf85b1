#include "core/aperture.h"

namespace hbx::dmx {

int choose_aperture(int ini_aperture, int argument, int multiplier, int default_multiplier, double pixel_size_um)
{
    if (ini_aperture > 0)
        return ini_aperture;
    if (argument > 0)
        return argument;
    const int m = multiplier > 0 ? multiplier : default_multiplier;
    return static_cast<int>(m * pixel_size_um);
}

} // namespace hbx::dmx
