// The "linear" and "laetus" sections held to their ranges: a value beyond its key's range keeps
// the default and is reported once on standard error, however often the section is read (the
// decode manager reads it at every decode).
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <zint.h>

#include <hbx/captured_stderr.h>
#include <hbx/ini.h>
#include <hbx/symbol_render.h>

#include "finder.h"
#include "finder_host.h"

namespace lf = hbx::linear_finder;
namespace ht = hbx::test;
using namespace lftest;

namespace {

struct Store {
    ini *s;
    explicit Store(const std::string &text) : s(ini_parse(text.c_str())) {}
    ~Store() { ini_free(s); }
};

} // namespace

TEST(SettingsRange, LinearOutOfRangeKeepsTheDefault)
{
    hbxl_settings defaults{};
    lf::read_linear_settings(defaults, nullptr, "linear");
    static constexpr const char *kSection = "linear";
    const std::initializer_list<ht::OutOfRange<hbxl_settings>> cases{
        {"hough.zoom", "100000", [](const hbxl_settings &s) { return double(s.hough_zoom); }},
        {"sauvola.window", "2147483647", [](const hbxl_settings &s) { return double(s.sauvola_window); }},
        {"canny.aperture_size", "4000", [](const hbxl_settings &s) { return double(s.canny_aperture_size); }},
        {"hough.rho", "0", [](const hbxl_settings &s) { return s.hough_rho; }},
        {"hough.theta", "-1", [](const hbxl_settings &s) { return s.hough_theta; }},
        {"angle.num_bins", "99999999999", [](const hbxl_settings &s) { return double(s.angle.num_bins); }},
        {"scan.extend_aperture", "1e9", [](const hbxl_settings &s) { return s.scan.extend_aperture; }},
        {"scan.end_ignore", "nan", [](const hbxl_settings &s) { return s.scan.end_ignore; }},
        {"scan.pdf417_scans", "2000000000", [](const hbxl_settings &s) { return double(s.scan.pdf417_scans); }}};
    // Values that stalled or blinded within the old ranges: a zoom of 8 hid both linear samples, a
    // bar-height aperture of 10 mm took a minute a decode, 10,000 PDF417 scans 30 s and 3.4 GB, and
    // none read no PDF417.
    const std::initializer_list<ht::OutOfRange<hbxl_settings>> stalling{
        {"hough.zoom", "3", [](const hbxl_settings &s) { return double(s.hough_zoom); }},
        {"scan.extend_aperture", "10000", [](const hbxl_settings &s) { return s.scan.extend_aperture; }},
        {"scan.pdf417_scans", "10000", [](const hbxl_settings &s) { return double(s.scan.pdf417_scans); }}};
    const std::initializer_list<ht::OutOfRange<hbxl_settings>> blinding{
        {"hough.zoom", "8", [](const hbxl_settings &s) { return double(s.hough_zoom); }},
        {"scan.extend_aperture", "501", [](const hbxl_settings &s) { return s.scan.extend_aperture; }},
        {"scan.pdf417_scans", "0", [](const hbxl_settings &s) { return double(s.scan.pdf417_scans); }}};
    for (const auto &list : {cases, stalling, blinding}) {
        const Store store(ht::section_text(kSection, list));
        ht::expect_defaults_kept(kSection, list, defaults, [&] {
            hbxl_settings s{};
            lf::read_linear_settings(s, store.s, kSection);
            return s;
        });
    }
}

TEST(SettingsRange, LaetusOutOfRangeKeepsTheDefault)
{
    const lf::LaetusSettings defaults;
    const std::initializer_list<ht::OutOfRange<lf::LaetusSettings>> cases{
        {"aperture", "1e9", [](const lf::LaetusSettings &s) { return s.aperture; }},
        {"min_height", "-1", [](const lf::LaetusSettings &s) { return s.min_height; }},
        {"max_bar", "99999999999", [](const lf::LaetusSettings &s) { return s.max_bar; }},
        {"shortest_code", "2000000000", [](const lf::LaetusSettings &s) { return double(s.shortest_code); }},
        {"max_skew", "inf", [](const lf::LaetusSettings &s) { return s.max_skew; }},
        {"default_type", "7", [](const lf::LaetusSettings &s) { return double(s.default_type); }},
        {"min_dark", "-5", [](const lf::LaetusSettings &s) { return s.min_dark; }}};
    const Store store(ht::section_text("laetus", cases));
    ht::expect_defaults_kept("laetus", cases, defaults, [&] {
        lf::LaetusSettings s;
        lf::read_laetus_settings(s, store.s);
        return s;
    });
}

// A Laetus aperture of a kilometre hung the decode for over 20 s: it keeps its default and the
// pharmacode is read.
TEST(SettingsRange, LaetusApertureOfTheSettingsEnds)
{
    const ht::Symbol sym = ht::make_symbol(BARCODE_PHARMA, "1234");
    const ht::Rendered r = ht::render_single(sym, {.ppm = 500 / 75.0, .quiet_zone = 14},
                                             {.blur_sigma = 0.8, .noise_sigma = 500, .supersample = 3}, 40);
    const Store store(std::string(kTunedLinear) + "[laetus]\naperture=1e9\n");
    finder().initialise(store.s, "linear");
    Results res(6);
    ASSERT_EQ(find(res, r.image.get(), 75), 1);
    ASSERT_NE(res.entries[0].laetus, nullptr);
    EXPECT_EQ(res.entries[0].laetus->standard_read, 1234);
    tuned_settings();
}
