// The "linear" settings: one record a thread, zero until read.
#include <climits>
#include <cstring>

#include <hbx/ini.h>
#include <hbx/ini_range.hpp>

#include "finder.h"

namespace hbx::linear_finder {

hbxl_settings &settings()
{
    // One a thread, so that handles on different threads search side by side, each with its own
    // settings and continue callback; the host reads and changes the record through the address
    // that hbxl_set_continue_cb returns on that thread.
    thread_local hbxl_settings record{};
    return record;
}

bool may_go_on(const hbxl_settings &s)
{
    return s.continue_cb == nullptr || s.continue_user == nullptr || s.continue_cb(s.continue_user) != 0;
}

bool Search::go_on() const
{
    if (!stopped && host != nullptr && !may_go_on(*host))
        stopped = true;
    return !stopped;
}

// Every value has a range: beyond it a setting costs without end (a Hough zoom enlarging the
// image, an aperture of a metre) or cannot search at all; out of range keeps the default. The ends of
// some are what one decode bears, a few times the default's cost, and what still reads the station's
// sample scenes: a zoom of 8 hid both linear samples (2, for modules of 2.5 to 3 pixels, costs
// twice the default), a bar-height aperture of 10 mm took a minute a decode, 10,000 PDF417 scans
// 30 s and 3.4 GB and none read no PDF417.
void read_linear_settings(hbxl_settings &s, ini *store, const char *section)
{
    auto i = [&](const char *key, int def, int lo, int hi) { return ini_int_in(store, section, key, def, {lo, hi}); };
    auto d = [&](const char *key, double def, double lo, double hi) {
        return ini_double_in(store, section, key, def, {lo, hi});
    };
    s.canny_threshold1 = i("canny.threshold1", 50, 0, 100000);
    s.canny_threshold2 = i("canny.threshold2", 100, 0, 100000);
    s.canny_aperture_size = i("canny.aperture_size", 3, 3, 7);
    s.sauvola_enable = i("sauvola.enable", 0, INT_MIN, INT_MAX);
    s.sauvola_window = i("sauvola.window", 100, 0, 10000);
    s.sauvola_k = d("sauvola.k", 0.15, 0, 1);
    s.hough_rho = d("hough.rho", 1, 0.01, 100);
    s.hough_theta = d("hough.theta", 1, 0.01, 180) * 0.017453292519943295;
    s.hough_quality_threshold = d("hough.quality_threshold", 30, 1, 100000);
    s.hough_minimal_length = d("hough.minimal_length", 40, 0, 100000);
    s.hough_max_gap = d("hough.max_gap", 20, 0, 100000);
    s.hough_zoom = i("hough.zoom", 0, 0, 2);
    s.angle.num_bins = i("angle.num_bins", 180, 1, 3600);
    s.angle.peak_threshold = i("angle.peak_threshold", 6, 0, 100000);
    s.angle.min_bars = i("angle.min_bars", 6, 0, 10000);
    s.angle.n_distances = i("angle.n_distances", 24, 1, 1000);
    s.angle.lumpiness = i("angle.lumpiness", 1, 0, 100);
    s.angle.falloff = d("angle.falloff", 0.5, 0, 1);
    s.scan.min_lines = i("scan.min_lines", 25, 0, 10000);
    s.scan.end_ignore = d("scan.end_ignore", 150, 0, 100000);
    s.scan.max_bar_break = d("scan.max_bar_break", 50, 0, 100000);
    s.scan.extend_aperture = d("scan.extend_aperture", 99, 0, 500);
    s.scan.max_skew = d("scan.max_skew", 30, 0, 90);
    s.scan.pdf417_scans = i("scan.pdf417_scans", 270, 10, 500);
    s.scan.vfy_dmask = i("scan.vfy_dmask", 2, 0, 255);
}

} // namespace hbx::linear_finder

namespace hbx::linear_finder {

LaetusSettings &laetus_settings()
{
    // One a thread, as the linear settings are: every search and Laetus call of that thread.
    thread_local LaetusSettings record;
    return record;
}

// Lengths in micrometres up to 10 cm, the aperture up to 1 cm (beyond, each sample of a line
// sums millions of pixels); flags keep any value (their lowest bit counts), but for the switch of the
// Laetus reading, a boolean.
void read_laetus_settings(LaetusSettings &s, ini *store)
{
    const LaetusSettings def;
    const char *sec = "laetus";
    auto i = [&](const char *key, int d, int lo, int hi) { return ini_int_in(store, sec, key, d, {lo, hi}); };
    auto d = [&](const char *key, double v, double lo, double hi) { return ini_double_in(store, sec, key, v, {lo, hi}); };
    auto length = [&](const char *key, double v) { return i(key, int(v), 0, 100000); };
    auto flag = [&](const char *key, bool v) { return (i(key, v ? 1 : 0, INT_MIN, INT_MAX) & 1) != 0; };
    s.min_margin = length("min_margin", def.min_margin);
    s.max_bar = length("max_bar", def.max_bar);
    s.min_bar = length("min_bar", def.min_bar);
    s.min_space = length("min_space", def.min_space);
    s.zero_thresh = i("zero_thresh", int(def.zero_thresh), -100000, 100000);
    s.auto_thresh = d("auto_thresh", def.auto_thresh, 0, 100);
    s.shortest_code = i("shortest_code", def.shortest_code, 0, 100);
    // The switch reads as the program's booleans do: "no" is off, "2" on.
    s.enabled = ini_bool_in(store, sec, "enabled", def.enabled);
    s.decode_negatives = flag("decode_negatives", def.decode_negatives);
    s.auto_wide_space = flag("auto_wide_space", def.auto_wide_space);
    s.allow_coloured_narrow = flag("allow_coloured_narrow", def.allow_coloured_narrow);
    s.allow_wider_narrow_space = flag("allow_wider_narrow_space", def.allow_wider_narrow_space);
    s.allow_all_narrow = flag("allow_all_narrow", def.allow_all_narrow);
    s.allow_all_wide = flag("allow_all_wide", def.allow_all_wide);
    s.include_space_gain = flag("include_space_gain", def.include_space_gain);
    s.coloured_bar_count = i("coloured_bar_count", def.coloured_bar_count, 0, 100);
    s.max_auto_wide = i("max_auto_wide", def.max_auto_wide, 0, 100);
    s.default_type = i("default_type", def.default_type, -1, 3);
    s.threshold = d("threshold", def.threshold, -100000, 100000);
    s.aperture = d("aperture", def.aperture, 0, 10000);
    s.max_skew = d("max_skew", def.max_skew, 0, 90);
    s.loglevel = i("loglevel", def.loglevel, 0, 10);
    s.min_height = length("min_height", def.min_height);
    s.max_defect = d("max_defect", def.max_defect, 0, 100000);
    s.min_dark = d("min_dark", def.min_dark, 0, 100000);
    s.min_light = d("min_light", def.min_light, 0, 100000);
}

} // namespace hbx::linear_finder
