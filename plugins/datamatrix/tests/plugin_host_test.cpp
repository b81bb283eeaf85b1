// A host that loads the plug-in module as a decode manager does and drives it through its C
// interface in the documented order.
#include "host_context.h"
#include "plugin_module.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <hbx/symbol_render.h>

#include <cstring>

namespace {

struct Api {
    decltype(&hbxdmx_init) init;
    decltype(&hbxdmx_test_init) test_init;
    decltype(&hbxdmx_set_callbacks) set_callbacks;
    decltype(&hbxdmx_need_decode_blur) need_blur;
    decltype(&hbxdmx_decode) decode;
    decltype(&hbxdmx_decode_stick) decode_stick;
    decltype(&hbxdmx_test_decode) test_decode;
    decltype(&hbxdmx_get_dec_info) get_dec_info;
    decltype(&hbxdmx_get_dec_mod_count) get_dec_mod_count;
    decltype(&hbxdmx_get_dec_mod_centres) get_dec_mod_centres;
    decltype(&hbxdmx_get_tx_msg) get_tx_msg;
    decltype(&hbxdmx_verify) verify;
    decltype(&hbxdmx_test_verify) test_verify;
    decltype(&hbxdmx_free) free;
    decltype(&libdmx_findFirst) find_first;
    decltype(&libdmx_findNext) find_next;
    decltype(&libdmx_destroyDecoder) destroy_decoder;
    decltype(&libdmx_destroyMatrixVector) destroy_mats;
    decltype(&libdmx_destroySymbolVector) destroy_syms;

    explicit Api(const Module &m)
        : init(HBX_FN(m, hbxdmx_init)), test_init(HBX_FN(m, hbxdmx_test_init)),
          set_callbacks(HBX_FN(m, hbxdmx_set_callbacks)), need_blur(HBX_FN(m, hbxdmx_need_decode_blur)),
          decode(HBX_FN(m, hbxdmx_decode)), decode_stick(HBX_FN(m, hbxdmx_decode_stick)),
          test_decode(HBX_FN(m, hbxdmx_test_decode)), get_dec_info(HBX_FN(m, hbxdmx_get_dec_info)),
          get_dec_mod_count(HBX_FN(m, hbxdmx_get_dec_mod_count)),
          get_dec_mod_centres(HBX_FN(m, hbxdmx_get_dec_mod_centres)), get_tx_msg(HBX_FN(m, hbxdmx_get_tx_msg)),
          verify(HBX_FN(m, hbxdmx_verify)), test_verify(HBX_FN(m, hbxdmx_test_verify)), free(HBX_FN(m, hbxdmx_free)),
          find_first(HBX_FN(m, libdmx_findFirst)), find_next(HBX_FN(m, libdmx_findNext)),
          destroy_decoder(HBX_FN(m, libdmx_destroyDecoder)), destroy_mats(HBX_FN(m, libdmx_destroyMatrixVector)),
          destroy_syms(HBX_FN(m, libdmx_destroySymbolVector))
    {
    }
};

class PluginHost : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.loaded()) << module.error();
        ASSERT_NE(api.init, nullptr);
        ASSERT_NE(api.destroy_syms, nullptr);
    }
    Module module;
    Api api{module};
};

int continue_calls = 0;
int keep_going(DecodeContext *, int)
{
    ++continue_calls;
    return 1;
}
int area_calls = 0;
void count_area(DecodeContext *, int, int, const iquad *, const iquad *)
{
    ++area_calls;
}

} // namespace

TEST_F(PluginHost, BlankImageThroughContext)
{
    HostContext host(160, 120, 10.0);
    DMXPluginHandle *h = api.init(&host.ctx, 0, "dmx", nullptr);
    ASSERT_NE(h, nullptr);
    continue_calls = area_calls = 0;
    api.set_callbacks(h, keep_going, count_area);
    EXPECT_TRUE(api.need_blur(h)); // "blurring" defaults to 1 with a context
    EXPECT_EQ(api.decode(h, 0, nullptr), 0);
    EXPECT_EQ(area_calls, 0);
    EXPECT_GT(continue_calls, 0); // asked at the scan lines of the search too, symbol or none

    TDecMgrDecodeInfo info;
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(api.get_dec_info(h, &info, 0), -1);
    EXPECT_EQ(info.Family, 0x5A5A5A5A); // nothing written
    EXPECT_EQ(api.get_dec_mod_count(h, 0), 15);
    struct dpoint centre;
    EXPECT_EQ(api.get_dec_mod_centres(h, 0, &centre, 1), -1);
    char msg[4];
    EXPECT_EQ(api.get_tx_msg(h, msg, 0), -1);
    EXPECT_EQ(api.verify(h, 0, 250, -1), -1);
    api.free(h);
}

TEST_F(PluginHost, StandAloneTestPath)
{
    HostContext host(96, 64, 20.0);
    DMXPluginHandle *h = api.test_init();
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(api.need_blur(h));
    EXPECT_EQ(api.test_decode(h, 100, host.raw.data(), &host.ctx.reader), 0);
    TDecMgrDecodeInfo info{};
    EXPECT_EQ(api.get_dec_info(h, &info, 0), -1);
    api.test_verify(h, 100, host.raw.data());
    EXPECT_EQ(api.test_decode(h, 100, nullptr, &host.ctx.reader), -1); // no image
    api.free(h);
    api.free(nullptr);
}

// Without "dpm_only" in the section the DPM pass is skipped on an image without DPM reference,
// and the previous results stay.
TEST_F(PluginHost, StickPassSkippedWithoutDpmReference)
{
    HostContext host(64, 64, 10.0);
    DMXPluginHandle *h = api.init(&host.ctx, 0, "dmx", nullptr);
    ASSERT_NE(h, nullptr);
    api.set_callbacks(h, nullptr, nullptr);
    EXPECT_EQ(api.decode_stick(h, 0, nullptr), 1);
    host.ctx.dpm_ref.reference = 0.5;
    EXPECT_EQ(api.decode_stick(h, 0, nullptr), 0); // runs the pass
    api.free(h);
}

// The aperture reaches the decoder: with neither key nor argument it is 5 pixels, truncated to
// whole micrometres, and a decoder cannot be set up with an aperture of 0.
TEST_F(PluginHost, ApertureChoice)
{
    struct Case {
        int argument;
        double pixel_size;
        int result;
    };
    const Case cases[] = {
        {0, 0.1, 6},  // 5 x 0.1 = 0.5 truncates to 0: no decoder (unexpected argument)
        {0, 0.2, 0},  // 1 um
        {3, 0.1, 0},  // the argument wins
        {-4, 0.1, 6}, // a negative argument is no aperture
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument);
        HostContext host(32, 32, c.pixel_size);
        DMXPluginHandle *h = api.init(&host.ctx, 0, "dmx", nullptr);
        api.set_callbacks(h, nullptr, nullptr);
        EXPECT_EQ(api.decode(h, c.argument, nullptr), c.result);
        api.free(h);
    }
}

int stop_now(DecodeContext *, int)
{
    return 0;
}

// A host's cancel stops the search itself, not only the walk over found symbols.
TEST_F(PluginHost, CancelStopsTheSearch)
{
    HostContext host(64, 64, 10.0);
    DMXConfig cfg{};
    cfg.ctx = &host.ctx;
    cfg.section = "dmx";
    cfg.cal_high = 65535;
    cfg.pixel_size = 10;
    cfg.aperture = 50;
    cfg.width = cfg.height = 64;
    cfg.pixels = host.raw.data();
    cfg.scale = 1;
    cfg.dpm.stick_len = -1;
    cfg.user_continue = stop_now;
    DMXDecoder *dec = nullptr;
    MatrixVector *mats = nullptr;
    SymbolVector *syms = nullptr;
    EXPECT_EQ(api.find_first(&cfg, &dec, &mats, &syms, 0, nullptr, nullptr), 22);
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(api.find_next(dec), 15); // nothing stored
    api.destroy_decoder(dec);
    api.destroy_mats(&mats, 1); // empty: destroyed
    api.destroy_syms(&syms, 0);
    EXPECT_EQ(mats, nullptr);
    EXPECT_EQ(syms, nullptr);

    cfg.user_continue = keep_going;
    EXPECT_EQ(api.find_first(&cfg, &dec, &mats, &syms, 0, nullptr, nullptr), 2);
    api.destroy_decoder(dec);
    api.destroy_mats(&mats, 0);
    api.destroy_syms(&syms, 0);
}

namespace {

int host_calls = 0, host_stop_at = 0; // the call that answers stop, and every later one; 0: none
int host_answer(DecodeContext *, int)
{
    return ++host_calls >= host_stop_at && host_stop_at > 0 ? 0 : 1;
}

} // namespace

// The host's continue callback is asked all along the search of the whole image, not only after
// each symbol found: a host that says stop at its first ask gets no symbol (the search ends before
// one is found), and one that lets it run is asked more often than once a symbol.
TEST_F(PluginHost, HostContinueAskedAllAlongTheSearch)
{
    const hbx::test::Symbol a = hbx::test::make_symbol(BARCODE_DATAMATRIX, "sheet one");
    const hbx::test::Symbol b = hbx::test::make_symbol(BARCODE_DATAMATRIX, "sheet two");
    hbx::test::Placement pa, pb;
    pa.ppm = pb.ppm = 6;
    pa.cx = 110, pb.cx = 330;
    pa.cy = pb.cy = 120;
    pb.angle_deg = 7;
    const hbx::test::Rendered r = hbx::test::render(
        {.width = 440, .height = 240, .blur_sigma = 0.7, .noise_sigma = 300, .supersample = 2}, {{&a, pa}, {&b, pb}});
    HostContext host(440, 240, 10.0);
    std::memcpy(host.raw.data(), r.image.get()->data, host.raw.size() * sizeof host.raw[0]);
    host.filtered = host.dpm = host.raw;
    struct Case {
        int stop_at;
        int symbols;
    };
    for (const Case c : {Case{1, 0}, Case{0, 2}}) {
        SCOPED_TRACE(c.stop_at);
        DMXPluginHandle *h = api.init(&host.ctx, 0, "dmx", nullptr);
        ASSERT_NE(h, nullptr);
        host_calls = area_calls = 0;
        host_stop_at = c.stop_at;
        api.set_callbacks(h, host_answer, count_area);
        EXPECT_EQ(api.decode(h, 0, nullptr), 0);
        EXPECT_EQ(area_calls, c.symbols);
        if (c.stop_at > 0)
            EXPECT_EQ(host_calls, c.stop_at);
        else
            EXPECT_GT(host_calls, c.symbols);
        TDecMgrDecodeInfo info{};
        EXPECT_EQ(api.get_dec_info(h, &info, 0), c.symbols > 0 ? 0 : -1);
        api.free(h);
    }
}
