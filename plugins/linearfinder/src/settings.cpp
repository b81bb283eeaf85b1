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

namespace hbx::linear_finder {

LaetusSettings &laetus_settings()
{
    // Process-wide by design: one reading configuration for every search of the process.
    static LaetusSettings record;
    return record;
}

void read_laetus_settings(LaetusSettings &s, ini *store)
{
    const LaetusSettings def;
    const char *sec = "laetus";
    auto i = [&](const char *key, int d) { return ini_get_int(store, sec, key, d); };
    auto d = [&](const char *key, double v) { return ini_get_double(store, sec, key, v); };
    auto flag = [&](const char *key, bool v) { return (i(key, v ? 1 : 0) & 1) != 0; };
    s.min_margin = i("min_margin", int(def.min_margin));
    s.max_bar = i("max_bar", int(def.max_bar));
    s.min_bar = i("min_bar", int(def.min_bar));
    s.min_space = i("min_space", int(def.min_space));
    s.zero_thresh = i("zero_thresh", int(def.zero_thresh));
    s.auto_thresh = d("auto_thresh", def.auto_thresh);
    s.shortest_code = i("shortest_code", def.shortest_code);
    s.enabled = flag("enabled", def.enabled);
    s.decode_negatives = flag("decode_negatives", def.decode_negatives);
    s.auto_wide_space = flag("auto_wide_space", def.auto_wide_space);
    s.allow_coloured_narrow = flag("allow_coloured_narrow", def.allow_coloured_narrow);
    s.allow_wider_narrow_space = flag("allow_wider_narrow_space", def.allow_wider_narrow_space);
    s.allow_all_narrow = flag("allow_all_narrow", def.allow_all_narrow);
    s.allow_all_wide = flag("allow_all_wide", def.allow_all_wide);
    s.include_space_gain = flag("include_space_gain", def.include_space_gain);
    s.coloured_bar_count = i("coloured_bar_count", def.coloured_bar_count);
    s.max_auto_wide = i("max_auto_wide", def.max_auto_wide);
    s.default_type = i("default_type", def.default_type);
    s.threshold = d("threshold", def.threshold);
    s.aperture = d("aperture", def.aperture);
    s.max_skew = d("max_skew", def.max_skew);
    s.loglevel = i("loglevel", def.loglevel);
    s.min_height = i("min_height", int(def.min_height));
    s.max_defect = d("max_defect", def.max_defect);
    s.min_dark = d("min_dark", def.min_dark);
    s.min_light = d("min_light", def.min_light);
}

} // namespace hbx::linear_finder
