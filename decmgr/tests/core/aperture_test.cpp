// The measuring aperture: the reader's optics already blur by its base aperture, so the image is
// blurred only by what the chosen aperture asks beyond that (less the allowance base_aperture_inc),
// never below the base aperture; and the aperture named is the one the image is blurred to.
#include "aperture_filter.h"
#include "dpm_reference.h"

#include <hbx/captured_stderr.h>
#include <hbx/ini.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

using namespace hbx::decmgr;

TEST(Aperture, BlurIsWhatTheApertureAsksBeyondTheOptics)
{
    struct Case {
        const char *name;
        const char *ini;
        int aperture;
        double pixel, reader_base;
        int effective;
        bool disc;
        double size;
    };
    const Case cases[] = {
        // No base aperture: sigma = a / pixel / 4.
        {"plain", "", 125, 25, 0, 125, false, 1.25},
        // Base 100: 60 of it are allowed for, 40 remain in the optics' favour: (125 - 40) / 25 / 4.
        {"reader base", "", 125, 25, 100, 125, false, 0.85},
        // An aperture below the base is measured at the base.
        {"below base", "", 50, 25, 100, 100, false, 0.6},
        // No allowance and an aperture at the base: a plain copy.
        {"copy", "[general]\nbase_aperture_inc=0\n", 100, 25, 100, 100, false, 0},
        // A base of the settings above the reader's is the least aperture measured, and the image is
        // blurred to it from what the reader's optics gave it: as 200 asked for (200 - 100) / 25 / 4,
        // where only the allowance (60) was blurred and 200 named.
        {"settings' base above the reader's", "[general]\nbase_aperture=200\nbase_aperture_inc=0\n", 150, 25,
         100, 200, false, 1.0},
        {"as asked", "[general]\nbase_aperture_inc=0\n", 200, 25, 100, 200, false, 1.0},
        // One below the reader's takes less from the aperture: blurred beyond the optics.
        {"settings' base below the reader's", "[general]\nbase_aperture=40\n", 125, 25, 100, 125, false, 1.25},
        // Without a reader's base (a plain image) the settings' is what the optics gave.
        {"settings' base, no reader's", "[general]\nbase_aperture=100\n", 125, 25, 0, 125, false, 0.85},
        // Reduced by b'^2 / a instead: 125 - 40^2 / 125.
        {"new sigma", "[general]\nnew_sigma_function=1\n", 125, 25, 100, 125, false, (125 - 1600.0 / 125) / 100},
        // A disc of radius a / pixel / 2.
        {"disc", "[general]\ncircular_aperture=1\nsigma_div=8\n", 125, 25, 0, 125, true, 2.5},
        {"sigma_div", "[general]\nsigma_div=5\n", 125, 25, 0, 125, false, 1.0},
        {"no pixel size", "", 125, 0, 0, 125, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ini *store = ini_parse(c.ini);
        ASSERT_NE(store, nullptr);
        const ApertureBlur b = aperture_blur(ApertureSettings::read(store), c.aperture, c.pixel, c.reader_base);
        ini_free(store);
        EXPECT_EQ(b.effective_um, c.effective);
        EXPECT_EQ(b.disc, c.disc);
        EXPECT_NEAR(b.size_px, c.size, 1e-9);
    }
}

// Every value of section "general" the apertures come from has a range that keeps every sensible one
// (a decode aperture as a scan keeps apertures, to 10 mm; a base aperture to 200 µm, an allowance that
// only takes from it, a sigma divisor from 3.5 to 10); a value outside it, or a truth value that is
// none, keeps its default and is said once on standard error. A base aperture of a kilometre graded
// every symbol at it, one of 1e300 overflowed the aperture in effect, a sigma divisor of 1e-300 or a
// decode aperture of INT_MAX blurred every symbol away; within the old ranges a base aperture of
// 10 mm graded at 10 mm an image blurred by 60 µm (as did a positive allowance at the aperture
// asked), and a sigma divisor of 1 graded clean symbols F and hid the Data Matrix ones.
TEST(Aperture, SettingsOutOfRangeKeepTheirDefaults)
{
    using Case = hbx::test::OutOfRange<ApertureSettings>;
    const auto decode = [](const ApertureSettings &s) { return double(s.decode_aperture); };
    const auto base = [](const ApertureSettings &s) { return s.base_aperture; };
    const auto inc = [](const ApertureSettings &s) { return s.base_aperture_inc; };
    const auto div = [](const ApertureSettings &s) { return s.sigma_div; };
    const auto disc = [](const ApertureSettings &s) { return double(s.circular_aperture); };
    const auto reduced = [](const ApertureSettings &s) { return double(s.new_sigma_function); };
    // A key holds one value in a section: two sections of cases.
    const std::initializer_list<Case> first{
        {"decode_aperture", "2147483647", decode}, {"base_aperture", "1e300", base},
        {"base_aperture_inc", "-1e9", inc},        {"sigma_div", "1e-300", div},
        {"circular_aperture", "round", disc},          {"new_sigma_function", "maybe", reduced},
    };
    const std::initializer_list<Case> second{
        {"decode_aperture", "-5", decode}, {"base_aperture", "1e9", base}, {"base_aperture_inc", "inf", inc},
        {"sigma_div", "nan", div},
    };
    const std::initializer_list<Case> third{
        {"base_aperture", "10000", base}, {"base_aperture_inc", "60", inc}, {"sigma_div", "1", div}};
    const std::initializer_list<Case> fourth{
        {"base_aperture", "201", base}, {"base_aperture_inc", "-201", inc}, {"sigma_div", "3.4", div}};
    for (const auto &cases : {first, second, third, fourth}) {
        ini *store = ini_parse(hbx::test::section_text("general", cases).c_str());
        ASSERT_NE(store, nullptr);
        hbx::test::expect_defaults_kept("general", cases, ApertureSettings{},
                                        [&] { return ApertureSettings::read(store); });
        ini_free(store);
    }

    // The ends of each range, and the truth values as they always read, are taken as given.
    std::string log;
    for (const char *text : {"[general]\ndecode_aperture=10000\nbase_aperture=0\nbase_aperture_inc=0\n"
                             "sigma_div=3.5\ncircular_aperture=yes\nnew_sigma_function=True\n",
                             "[general]\ndecode_aperture=0\nbase_aperture=200\nbase_aperture_inc=-200\n"
                             "sigma_div=10\ncircular_aperture=no\nnew_sigma_function=False\n"}) {
        ini *store = ini_parse(text);
        ASSERT_NE(store, nullptr);
        log += hbx::test::captured_stderr([&] {
            const ApertureSettings s = ApertureSettings::read(store);
            EXPECT_EQ(s.decode_aperture, ini_get_int(store, "general", "decode_aperture", -1));
            EXPECT_EQ(s.base_aperture, ini_get_double(store, "general", "base_aperture", -1));
            EXPECT_EQ(s.base_aperture_inc, ini_get_double(store, "general", "base_aperture_inc", -1));
            EXPECT_EQ(s.sigma_div, ini_get_double(store, "general", "sigma_div", -1));
            EXPECT_EQ(s.circular_aperture, ini_get_bool(store, "general", "circular_aperture", false));
            EXPECT_EQ(s.new_sigma_function, ini_get_bool(store, "general", "new_sigma_function", false));
        });
        ini_free(store);
    }
    EXPECT_EQ(log, "");
}

// Blurred only inside the outline's bounding box; a copy when nothing is to be blurred.
TEST(Aperture, AppliedAroundTheOutlineOnly)
{
    std::vector<uint16_t> src(64 * 64), dst(64 * 64, 1);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            src[size_t(x + 64 * y)] = (x / 4 + y / 4) % 2 ? 60000 : 5000;
    img s{src.data(), 64, 64}, d{dst.data(), 64, 64};
    apply_aperture(&d, &s, ApertureBlur{100, false, 0}, nullptr);
    EXPECT_EQ(dst, src);
    const iquad box{{{10, 10}, {30, 10}, {30, 30}, {10, 30}}};
    apply_aperture(&d, &s, ApertureBlur{100, false, 1.5}, &box);
    EXPECT_EQ(dst[0], src[0]);                 // outside: as it was
    EXPECT_NE(dst[20 + 64 * 20], src[20 + 64 * 20]); // inside: blurred
}

// A blur made in bands of rows (the host asked between two) is the blur made at once, pixel for
// pixel, for Gaussians and discs of several sizes, over the whole frame and over a symbol's box:
// each band is blurred with the rows its kernel reaches. A wide box under a large kernel is cut
// into bands of fewer rows. Told to stop, the bands end there. A kernel that reaches the image's
// shorter side and a box no taller than a band are blurred at once, unasked.
TEST(Aperture, BlurInBandsIsTheBlurAtOnce)
{
    struct Case {
        int width, height;
        ApertureBlur blur;
        int asks; // between two bands
        std::optional<iquad> box;
    };
    const auto box = [](int x0, int y0, int x1, int y1) { return iquad{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}; };
    const Case cases[] = {
        {48, 700, {75, false, 1.25}, 2},
        {48, 700, {75, false, 0.2}, 2},
        {160, 700, {300, false, 25}, 2},
        {48, 700, {75, true, 2.5}, 2},
        {48, 700, {75, true, 47.5}, 0},
        {48, 256, {75, false, 1.25}, 0},
        {48, 700, {75, false, 0}, 0},
        // Around a symbol: bands from the box's top, each of 256 rows.
        {300, 700, {75, false, 1.25}, 2, box(40, 30, 259, 669)},
        {300, 700, {75, true, 2.5}, 2, box(40, 30, 259, 669)},
        // 980 columns under 241 taps: bands of 30 rows.
        {1000, 300, {1000, false, 40}, 9, box(10, 5, 989, 294)},
        {300, 700, {75, false, 1.25}, 0, box(40, 30, 259, 285)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.blur.disc ? " disc " : " Gaussian ")
                                        << c.blur.size_px << (c.box ? " in a box" : ""));
        std::vector<uint16_t> src(size_t(c.width) * size_t(c.height));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const unsigned hash = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u);
                src[size_t(x) + size_t(c.width) * size_t(y)] = uint16_t(5000 + 40 * y + hash % 20000);
            }
        // As the verification blurs: into a copy of the frame, changed inside the box only.
        std::vector<uint16_t> once = src, banded = src;
        img s{src.data(), c.width, c.height}, o{once.data(), c.width, c.height}, b{banded.data(), c.width, c.height};
        const iquad *quad = c.box ? &*c.box : nullptr;
        apply_aperture(&o, &s, c.blur, quad);
        int asks = 0;
        EXPECT_TRUE(apply_aperture_in_bands(&b, &s, c.blur, [&] { return ++asks > 0; }, quad));
        EXPECT_EQ(banded, once);
        EXPECT_EQ(asks, c.asks);
        if (c.asks > 0) {
            asks = 0;
            EXPECT_FALSE(apply_aperture_in_bands(&b, &s, c.blur, [&] { return ++asks < c.asks; }, quad));
            EXPECT_EQ(asks, c.asks);
        }
    }
}

// The DPM gain brings the light side of the pixels to 78 %; the reference undoes it, so that the
// plug-ins' light element reflectance (light mean / reference / 65535 x 88 / 78) is the original
// light level over the reader's 100 % level.
TEST(DpmReference, GainAndReferenceCancel)
{
    std::vector<uint16_t> raw(100 * 100);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = i % 3 ? 20000 : 5000;
    const img r{raw.data(), 100, 100};
    const double gain = dpm_gain(r, nullptr);
    EXPECT_NEAR(gain, 0.78 * 65535 / 20000, 1e-9);
    std::vector<uint16_t> dpm(raw.size());
    apply_gain(dpm, raw, gain);
    const img d{dpm.data(), 100, 100};
    for (uint16_t pixel_max : {uint16_t(65535), uint16_t(50000)}) {
        const hbx_dpm_ref ref = dpm_reference(d, nullptr, gain, pixel_max);
        EXPECT_NEAR(ref.light_mean, 0.78 * 65535, 1);
        EXPECT_NEAR(ref.dark_mean, 5000 * gain, 1);
        EXPECT_GT(ref.threshold, ref.dark_mean);
        EXPECT_LT(ref.threshold, ref.light_mean);
        EXPECT_EQ(ref.stick_len, -1);
        const double rt = ref.light_mean / ref.reference / 65535 * 88 / 78;
        EXPECT_NEAR(rt, 20000.0 / pixel_max, 1e-4);
    }
    // A black frame still gives a finite gain (no division by zero), saturating nothing it need not.
    std::vector<uint16_t> black(100, 0);
    EXPECT_TRUE(std::isfinite(dpm_gain(img{black.data(), 10, 10}, nullptr)));
}

} // namespace
