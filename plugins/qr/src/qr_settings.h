// The plug-in's tuning values and how they are read from the caller's INI section.
#pragma once

#include <hbx/ini.h>

namespace hbx::qr {

struct Settings {
    int qz_size = 4;                  // quiet zone in modules, 1..4
    double finder_bar_gain_tol = 0.6; // tolerance of the finder run ratios, in modules
    int edge_threshold1 = 1500;       // first derivative threshold of the edge lists
    int edge_threshold2 = 3000;       // second derivative threshold
    double axis_elongation_tol = 0.15;
    double axis_angle_tol = 0.1;
    int continuous_15415 = 1;
    int otsu_modulation = 2;
    int mean_min_max_percent = 1;
    int sauvola_win_um = 4000;
    double sauvola_k = 0.15;
    int decode_stick_len = 0;
};

// The twelve settings of `section`, each key missing (or a null store) giving its default;
// qz_size is clamped to 1..4, continuous_15415 is a flag, every other value outside its range
// keeps the default and is reported on standard error.
Settings load_settings(ini *store, const char *section);

} // namespace hbx::qr
