#include "qr_settings.h"

#include <hbx/ini_range.hpp>

#include <algorithm>
#include <climits>

namespace hbx::qr {

// Every value has a range; out of range keeps the default (a window of a kilometre in
// micrometres would binarise over gigapixels).
Settings load_settings(ini *store, const char *section)
{
    const Settings d;
    Settings s;
    const auto get_int = [&](const char *key, int def, int lo, int hi) {
        return ini_int_in(store, section, key, def, {lo, hi});
    };
    const auto get_double = [&](const char *key, double def, double lo, double hi) {
        return ini_double_in(store, section, key, def, {lo, hi});
    };
    // At least one light module must surround a symbol; the standard asks for four.
    s.qz_size = ini_int_clamped(store, section, "qz_size", d.qz_size, {1, 4});
    s.finder_bar_gain_tol = get_double("finder_bar_gain_tol", d.finder_bar_gain_tol, 0, 10);
    s.edge_threshold1 = get_int("edge_threshold1", d.edge_threshold1, -131070, 131070);
    s.edge_threshold2 = get_int("edge_threshold2", d.edge_threshold2, -131070, 131070);
    s.axis_elongation_tol = get_double("axis_elongation_tol", d.axis_elongation_tol, 0, 10);
    s.axis_angle_tol = get_double("axis_angle_tol", d.axis_angle_tol, 0, 10);
    s.continuous_15415 = get_int("continuous_15415", d.continuous_15415, INT_MIN, INT_MAX);
    s.otsu_modulation = get_int("otsu_modulation", d.otsu_modulation, 0, 3);
    s.mean_min_max_percent = get_int("mean_min_max_percent", d.mean_min_max_percent, 0, 50);
    s.sauvola_win_um = get_int("sauvola_win_um", d.sauvola_win_um, 0, 100000);
    s.sauvola_k = get_double("sauvola_k", d.sauvola_k, 0, 1);
    s.decode_stick_len = get_int("decode_stick_len", d.decode_stick_len, -1, 1000);
    return s;
}

} // namespace hbx::qr
