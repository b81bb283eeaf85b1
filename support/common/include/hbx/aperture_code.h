// The measuring aperture recommended for a module size: the aperture reference code of
// ISO/IEC 15415 (the aperture in micrometres, against the X dimension it suits). One table for every
// decoder and host that recommends an aperture.
#pragma once

#ifndef __cplusplus
#error "aperture_code.h is for the C++ side of a library"
#endif

#include <array>
#include <utility>

namespace hbx {

// 0 for module sizes below 100 micrometres (no recommendation), else 50 .. 500 micrometres.
constexpr int aperture_code(double module_um)
{
    // Lower bound of the module size -> aperture, ascending.
    constexpr std::array<std::pair<double, int>, 6> bands{{
        {100, 50}, {150, 75}, {190, 125}, {250, 200}, {500, 400}, {750, 500},
    }};
    int code = 0;
    for (const auto &[from, c] : bands)
        if (module_um >= from)
            code = c;
    return code;
}

static_assert(aperture_code(99.9) == 0 && aperture_code(100) == 50 && aperture_code(750) == 500);

} // namespace hbx
