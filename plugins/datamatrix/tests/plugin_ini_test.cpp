// The plug-in's section of the decode manager's INI store.
#include "core/dmx_decoder.h"
#include "core/options.h"
#include "core/plugin_handle.h"
#include "host_context.h"

#include <hbx/captured_stderr.h>
#include <hbx/ini.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct Store {
    std::unique_ptr<ini, decltype(&ini_free)> s;
    explicit Store(const char *text) : s(ini_parse(text), ini_free) {}
};

} // namespace

TEST(PluginIni, PlugInKeys)
{
    struct Case {
        const char *text;
        bool blur;
        int report_mode, report_tables;
        const char *report_base;
    };
    const Case cases[] = {
        {"[dmx]\n", true, 0, 0, "modvalues"},
        {"[dmx]\nblurring=0\nmodarray=-5\n", false, 0, 0, "modvalues"},
        {"[DMX]\nmodarray=6\nmodoutfile=report/run 1\n", true, 2, 1, "report/run 1"},
        {"[other]\nblurring=0\nmodarray=3\n", true, 0, 0, "modvalues"}, // another section
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        HostContext host(32, 32, 10.0);
        auto store = std::make_unique<Store>(c.text);
        ASSERT_NE(store->s, nullptr);
        host.ctx.store = store->s.get();
        DMXPluginHandle *h = hbxdmx_init(&host.ctx, 0, "dmx", nullptr);
        store.reset(); // the handle keeps its own copy of the report base name
        host.ctx.store = nullptr;
        EXPECT_EQ(hbxdmx_need_decode_blur(h), c.blur);
        EXPECT_EQ(h->state->report_mode, c.report_mode);
        EXPECT_EQ(h->state->report_tables, c.report_tables);
        EXPECT_EQ(h->state->report_base, c.report_base);
        hbxdmx_free(h);
    }
    // Without a context nothing is read.
    HostContext host(32, 32, 10.0);
    Store store("[dmx]\nblurring=1\nmodarray=2\n");
    host.ctx.store = store.s.get();
    DMXPluginHandle *h = hbxdmx_init(&host.ctx, -1, "dmx", nullptr);
    EXPECT_FALSE(hbxdmx_need_decode_blur(h));
    EXPECT_EQ(h->state->report_mode, 0);
    hbxdmx_free(h);
}

TEST(PluginIni, DecodeKeys)
{
    struct Case {
        const char *text;
        int argument;
        double aperture;     // what the decoder is set up with
        int stick_result;    // hbxdmx_decode_stick on an image without DPM reference
        int stick_len;
    };
    const Case cases[] = {
        {"[dmx]\n", 0, 50, 1, -1},                                   // 5 x 10 um, DPM pass skipped
        {"[dmx]\naperture=120\n", 80, 120, 1, -1},                   // the key wins over the argument
        {"[dmx]\naperture_pixel_multiplier=7\n", 0, 70, 1, -1},
        {"[dmx]\naperture_pixel_multiplier=-2\n", 0, 50, 1, -1},     // 0 or less: the default
        {"[dmx]\ndpm_only=no\nstick_len=4\n", 0, 50, 0, 4},          // the DPM pass runs
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        HostContext host(32, 32, 10.0);
        Store store(c.text);
        host.ctx.store = store.s.get();
        DMXConfig seen{};
        DMXPluginHandle *h = hbxdmx_init(&host.ctx, 0, "dmx", nullptr);
        h->search = [&](DMXDecoder &d) {
            seen = d.config();
            return 2;
        };
        ASSERT_EQ(hbxdmx_decode(h, c.argument, nullptr), 0);
        EXPECT_EQ(seen.aperture, c.aperture);
        EXPECT_EQ(seen.dpm.stick_len, -1);
        seen = {};
        EXPECT_EQ(hbxdmx_decode_stick(h, c.argument, nullptr), c.stick_result);
        if (c.stick_result == 0) {
            EXPECT_EQ(seen.dpm.stick_len, c.stick_len);
        }
        hbxdmx_free(h);
    }
}

// The decoder reads its tuning from the section the handle names.
TEST(PluginIni, TuningFromTheSection)
{
    HostContext host(32, 32, 10.0);
    Store store("[dmx2]\nPerviousSide::oversampleFactor=0.5\nLCandidate::rightAngleTolerance=7.25\n");
    host.ctx.store = store.s.get();
    DMXPluginHandle *h = hbxdmx_init(&host.ctx, 0, "dmx2", nullptr);
    hbx::dmx::Tuning seen;
    h->search = [&](DMXDecoder &d) {
        seen = d.options().tuning;
        return 2;
    };
    ASSERT_EQ(hbxdmx_decode(h, 50, nullptr), 0);
    EXPECT_EQ(seen.sideOversampleFactor, 1.0);
    EXPECT_EQ(seen.rightAngleTolerance, 7.25);
    hbxdmx_free(h);
}

// A value beyond its key's range (a window of two kilometres, no scan-line spacing, a divisor of
// 0, a number no int holds) keeps the default and is reported once on standard error, however
// often the section is read (once a process: the values here are reported nowhere else).
TEST(PluginIni, OutOfRangeKeepsTheDefaultAndIsReportedOnce)
{
    using hbx::dmx::Options;
    const std::initializer_list<hbx::test::OutOfRange<Options>> cases{
        {"sauvolaWinMicrons", "2000000000", [](const Options &o) { return double(o.sauvolaWinMicrons.value_or(-1)); }},
        {"granularityMultiplier", "0", [](const Options &o) { return double(o.tuning.granularityMultiplier); }},
        {"DMXTransitionGraph::testLThicknessOffsetDivisor", "0",
         [](const Options &o) { return o.tuning.testLThicknessOffsetDivisor; }},
        {"aperture", "99999999999", [](const Options &o) { return double(o.aperture); }},
        {"aperture_pixel_multiplier", "1000000",
         [](const Options &o) { return double(o.aperturePixelMultiplier.value_or(-1)); }},
        {"box_blur_window", "2147483647", [](const Options &o) { return double(o.boxBlurWindow); }},
        {"scale", "-3000", [](const Options &o) { return double(o.scale); }},
        {"stick_len", "1000000000", [](const Options &o) { return double(o.stickLen); }},
        {"sauvolaK", "nan", [](const Options &o) { return o.sauvolaK; }},
        {"LineSegment2D::colinearityTolerance", "1e9", [](const Options &o) { return o.tuning.colinearityTolerance; }},
        {"ClockTrack::oversampleFactor", "inf", [](const Options &o) { return o.tuning.clockOversampleFactor; }},
        {"continuousGrading", "4", [](const Options &o) { return double(o.continuousGrading); }},
    };
    Store store(hbx::test::section_text("dmx", cases).c_str());
    HostContext host(32, 32, 10.0);
    host.ctx.store = store.s.get();
    hbx::test::expect_defaults_kept("dmx", cases, Options{}, [&] {
        DMXPluginHandle *h = hbxdmx_init(&host.ctx, 0, "dmx", nullptr);
        const Options read = h->options;
        hbxdmx_free(h);
        return read;
    });
    // In range, a value reads as it always did, without a word.
    Store good("[dmx]\nsauvolaWinMicrons=100000\ngranularityMultiplier=1\nsauvolaK=0\n");
    host.ctx.store = good.s.get();
    const std::string quiet = hbx::test::captured_stderr([&] {
        DMXPluginHandle *h = hbxdmx_init(&host.ctx, 0, "dmx", nullptr);
        EXPECT_EQ(h->options.sauvolaWinMicrons, 100000);
        EXPECT_EQ(h->options.tuning.granularityMultiplier, 1);
        EXPECT_EQ(h->options.sauvolaK, 0);
        hbxdmx_free(h);
    });
    EXPECT_EQ(quiet, "");
}
