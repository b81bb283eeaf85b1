// The "linear" settings: one record for the process, zero until read.
#include <cstring>

#include <hbx/ini.h>

#include "finder.h"

namespace hbx::linear_finder {

hbxl_settings &settings()
{
    // Process-wide by design: the host reads and changes the record through the address that
    // hbxl_set_continue_cb returns.
    static hbxl_settings record{};
    return record;
}

void read_linear_settings(hbxl_settings &s, ini *store, const char *section)
{
    auto i = [&](const char *key, int def) { return ini_get_int(store, section, key, def); };
    auto d = [&](const char *key, double def) { return ini_get_double(store, section, key, def); };
    s.canny_threshold1 = i("canny.threshold1", 50);
    s.canny_threshold2 = i("canny.threshold2", 100);
    s.canny_aperture_size = i("canny.aperture_size", 3);
    s.sauvola_enable = i("sauvola.enable", 0);
    s.sauvola_window = i("sauvola.window", 100);
    s.sauvola_k = d("sauvola.k", 0.15);
    s.hough_rho = d("hough.rho", 1);
    s.hough_theta = d("hough.theta", 1) * 0.017453292519943295;
    s.hough_quality_threshold = d("hough.quality_threshold", 30);
    s.hough_minimal_length = d("hough.minimal_length", 40);
    s.hough_max_gap = d("hough.max_gap", 20);
    s.hough_zoom = i("hough.zoom", 0);
    s.angle.num_bins = i("angle.num_bins", 180);
    s.angle.peak_threshold = i("angle.peak_threshold", 6);
    s.angle.min_bars = i("angle.min_bars", 6);
    s.angle.n_distances = i("angle.n_distances", 24);
    s.angle.lumpiness = i("angle.lumpiness", 1);
    s.angle.falloff = d("angle.falloff", 0.5);
    s.scan.min_lines = i("scan.min_lines", 25);
    s.scan.end_ignore = d("scan.end_ignore", 150);
    s.scan.max_bar_break = d("scan.max_bar_break", 50);
    s.scan.extend_aperture = d("scan.extend_aperture", 99);
    s.scan.max_skew = d("scan.max_skew", 30);
    s.scan.pdf417_scans = i("scan.pdf417_scans", 270);
    s.scan.vfy_dmask = i("scan.vfy_dmask", 2);
}

} // namespace hbx::linear_finder
