#include "aperture.h"

#include <array>
#include <utility>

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

int aperture_code(double module_um)
{
    // Lower bound of the module size -> code, ascending.
    static constexpr std::array<std::pair<double, int>, 6> bands{{
        {100, 50}, {150, 75}, {190, 125}, {250, 200}, {500, 400}, {750, 500},
    }};
    int code = 0;
    for (const auto &[from, c] : bands)
        if (module_um >= from)
            code = c;
    return code;
}

} // namespace hbx::dmx
