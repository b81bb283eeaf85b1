#include "qr_settings.h"

#include <algorithm>

namespace hbx::qr {

Settings load_settings(ini *store, const char *section)
{
    const Settings d;
    Settings s;
    const auto get_int = [&](const char *key, int def) { return ini_get_int(store, section, key, def); };
    const auto get_double = [&](const char *key, double def) { return ini_get_double(store, section, key, def); };
    // At least one light module must surround a symbol; the standard asks for four.
    s.qz_size = std::clamp(get_int("qz_size", d.qz_size), 1, 4);
    s.finder_bar_gain_tol = get_double("finder_bar_gain_tol", d.finder_bar_gain_tol);
    s.edge_threshold1 = get_int("edge_threshold1", d.edge_threshold1);
    s.edge_threshold2 = get_int("edge_threshold2", d.edge_threshold2);
    s.axis_elongation_tol = get_double("axis_elongation_tol", d.axis_elongation_tol);
    s.axis_angle_tol = get_double("axis_angle_tol", d.axis_angle_tol);
    s.continuous_15415 = get_int("continuous_15415", d.continuous_15415);
    s.otsu_modulation = get_int("otsu_modulation", d.otsu_modulation);
    s.mean_min_max_percent = get_int("mean_min_max_percent", d.mean_min_max_percent);
    s.sauvola_win_um = get_int("sauvola_win_um", d.sauvola_win_um);
    s.sauvola_k = get_double("sauvola_k", d.sauvola_k);
    s.decode_stick_len = get_int("decode_stick_len", d.decode_stick_len);
    return s;
}

} // namespace hbx::qr
