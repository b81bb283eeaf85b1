// Settings: the twelve keys with their defaults, and the quiet-zone clamp.
#include <gtest/gtest.h>

#include <zint.h>

#include <cmath>

#include <hbx/captured_stderr.h>
#include <hbx/ini.h>
#include <hbx/symbol_render.h>

#include "qr_host.h"
#include "qr_settings.h"

using namespace qrtest;
namespace ht = hbx::test;

namespace {

struct IniStore {
    ini *s;
    explicit IniStore(const char *text) : s(ini_parse(text)) {}
    ~IniStore() { ini_free(s); }
};

TEST(QrSettings, TwelveKeysWithTheirDefaults)
{
    const hbx::qr::Settings d = hbx::qr::load_settings(nullptr, "qr");
    EXPECT_EQ(d.qz_size, 4);
    EXPECT_EQ(d.finder_bar_gain_tol, 0.6);
    EXPECT_EQ(d.edge_threshold1, 1500);
    EXPECT_EQ(d.edge_threshold2, 3000);
    EXPECT_EQ(d.axis_elongation_tol, 0.15);
    EXPECT_EQ(d.axis_angle_tol, 0.1);
    EXPECT_EQ(d.continuous_15415, 1);
    EXPECT_EQ(d.otsu_modulation, 2);
    EXPECT_EQ(d.mean_min_max_percent, 1);
    EXPECT_EQ(d.sauvola_win_um, 4000);
    EXPECT_EQ(d.sauvola_k, 0.15);
    EXPECT_EQ(d.decode_stick_len, 0);

    // Every key read from the caller's section, and only from there.
    const IniStore store("[other]\nqz_size=2\n"
                         "[qr]\nqz_size=3\nfinder_bar_gain_tol=0.5\nedge_threshold1=1000\n"
                         "edge_threshold2=2000\naxis_elongation_tol=0.2\naxis_angle_tol=0.05\n"
                         "continuous_15415=0\notsu_modulation=1\nmean_min_max_percent=5\n"
                         "sauvola_win_um=3000\nsauvola_k=0.3\ndecode_stick_len=-1\n");
    const hbx::qr::Settings s = hbx::qr::load_settings(store.s, "qr");
    EXPECT_EQ(s.qz_size, 3);
    EXPECT_EQ(s.finder_bar_gain_tol, 0.5);
    EXPECT_EQ(s.edge_threshold1, 1000);
    EXPECT_EQ(s.edge_threshold2, 2000);
    EXPECT_EQ(s.axis_elongation_tol, 0.2);
    EXPECT_EQ(s.axis_angle_tol, 0.05);
    EXPECT_EQ(s.continuous_15415, 0);
    EXPECT_EQ(s.otsu_modulation, 1);
    EXPECT_EQ(s.mean_min_max_percent, 5);
    EXPECT_EQ(s.sauvola_win_um, 3000);
    EXPECT_EQ(s.sauvola_k, 0.3);
    EXPECT_EQ(s.decode_stick_len, -1);
}

TEST(QrSettings, QuietZoneIsClampedToOneToFour)
{
    const struct {
        const char *ini;
        int qz;
    } cases[] = {
        {"[qr]\nqz_size=0\n", 1},  {"[qr]\nqz_size=-3\n", 1}, {"[qr]\nqz_size=1\n", 1},
        {"[qr]\nqz_size=3\n", 3},  {"[qr]\nqz_size=7\n", 4},  {"[qr]\nqz_size=x\n", 4},
        {"[qr]\nother=1\n", 4},    {"[qr]\nqz_size=99999999999\n", 4},
    };
    QrHandle h;
    EXPECT_EQ(qr().get_qz_size(h), 4); // the default installed by init
    for (const auto &c : cases) {
        const IniStore store(c.ini);
        ASSERT_NE(store.s, nullptr);
        ASSERT_EQ(qr().load_settings(h, store.s, "qr"), 0);
        EXPECT_EQ(qr().get_qz_size(h), c.qz) << c.ini;
    }
    ASSERT_EQ(qr().load_settings(h, nullptr, "qr"), 0);
    EXPECT_EQ(qr().get_qz_size(h), 4);
    EXPECT_EQ(qr().load_settings(nullptr, nullptr, "qr"), -1);
}

// The settings reach the search: a wider quiet zone widens the outline, and a symbol printed 10 %
// wider than high is refused once the side-length tolerance is below that.
TEST(QrSettings, ApplyToTheNextLocate)
{
    static const ht::Symbol symbol = ht::make_symbol(BARCODE_QRCODE, "HBX", {.option_1 = 1, .option_2 = 1});
    const ht::Rendered r = ht::render({.width = 240, .height = 240},
                                      {{&symbol, {.cx = 120, .cy = 120, .ppm = 6, .angle_deg = 3, .quiet_zone = 4,
                                                    .stretch_x = 1.1}}});
    const hbxr_info info = reader_info(240, 240);
    QrHandle h;
    const IniStore narrow("[qr]\nqz_size=1\n");
    ASSERT_EQ(qr().load_settings(h, narrow.s, "qr"), 0);
    ASSERT_EQ(qr().locate(h, r.image.get()->data, &info, 0), 1);
    iquad one, outline;
    ASSERT_EQ(qr().get_location(h, 0, &one, &outline), 0);
    const IniStore wide("[qr]\nqz_size=4\n");
    ASSERT_EQ(qr().load_settings(h, wide.s, "qr"), 0);
    ASSERT_EQ(qr().locate(h, r.image.get()->data, &info, 0), 1);
    iquad four;
    ASSERT_EQ(qr().get_location(h, 0, &four, nullptr), 0);
    // Three more modules on each side: each corner moves 3 x 6.6 pixels along the symbol's rows and
    // 3 x 6 along its columns.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(std::hypot(one.p[k].x - four.p[k].x, one.p[k].y - four.p[k].y), std::hypot(19.8, 18), 2)
            << "corner " << k;

    const IniStore strict("[qr]\naxis_elongation_tol=0.05\n");
    ASSERT_EQ(qr().load_settings(h, strict.s, "qr"), 0);
    EXPECT_EQ(qr().locate(h, r.image.get()->data, &info, 0), 0);
}

} // namespace

// A value beyond its key's range (a Sauvola window of two kilometres, a factor no window takes, a
// number no int holds) keeps the default and is reported once on standard error, however often
// the section is read.
TEST(QrSettings, OutOfRangeKeepsTheDefault)
{
    using hbx::qr::Settings;
    const std::initializer_list<ht::OutOfRange<Settings>> cases{
        {"sauvola_win_um", "2147483647", [](const Settings &s) { return double(s.sauvola_win_um); }},
        {"sauvola_k", "-2", [](const Settings &s) { return s.sauvola_k; }},
        {"finder_bar_gain_tol", "nan", [](const Settings &s) { return s.finder_bar_gain_tol; }},
        {"axis_angle_tol", "1e300", [](const Settings &s) { return s.axis_angle_tol; }},
        {"edge_threshold1", "99999999999", [](const Settings &s) { return double(s.edge_threshold1); }},
        {"mean_min_max_percent", "101", [](const Settings &s) { return double(s.mean_min_max_percent); }},
        {"decode_stick_len", "1000000", [](const Settings &s) { return double(s.decode_stick_len); }},
    };
    const IniStore store(ht::section_text("qr", cases).c_str());
    ht::expect_defaults_kept("qr", cases, Settings{}, [&] { return hbx::qr::load_settings(store.s, "qr"); });
}
