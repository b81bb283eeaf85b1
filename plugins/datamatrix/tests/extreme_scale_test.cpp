// Pixel sizes and apertures at the ends of what a decode context or an argument can carry: pixels
// of a millimetre or a metre (a scan record or a PNG resolution says so), apertures far beyond the
// image. Each decode and verification ends and says what it found; the search's cost is set by
// the pixels, not by how large the context says they are.
#include "core/plugin_handle.h"
#include "host_context.h"

#include <hbx/ini.h>
#include <hbx/photo_render.h>
#include <hbx/symbol_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

namespace ht = hbx::test;

constexpr const char *kMessage = "HBX station sample: Data Matrix";

// A hand-held photograph of a printed symbol (8-pixel modules, slant, uneven light, blur and
// noise): the noise gives the finder many short edges to keep.
const ht::Image &photographed()
{
    static const ht::Image image = [] {
        const int paperW = 345, paperH = 322;
        const uint16_t board = uint16_t(0.82 * 65535);
        const ht::Placement p{.cx = paperW / 2.0, .cy = paperH / 2.0, .ppm = 8, .angle_deg = -9, .quiet_zone = 4,
                              .dark = uint16_t(0.05 * 65535), .light = board};
        const ht::Symbol symbol = ht::make_symbol(BARCODE_DATAMATRIX, kMessage);
        const ht::Rendered paper = ht::render({.width = paperW, .height = paperH, .supersample = 4}, {{&symbol, p}});
        const ht::Photo ph{.width = 300, .height = 280, .far_scale = 0.93, .tilt_deg = 200, .surround = board,
                           .light_low = 0.85, .light_angle_deg = 120, .blur_sigma = 0.9, .noise_sigma = 60, .seed = 102};
        return ht::photograph(paper.image, ph);
    }();
    return image;
}

struct Outcome {
    std::string message; // empty: nothing decoded
    int verifyStatus = -99;
    int graded = 0;
};

// Decoded at the decode manager's decode aperture (five pixels), then verified with `verifyUm`
// (0: the aperture the plug-in recommends), the context's reader saying the pixels are pixelUm wide.
Outcome decodeAndVerify(double pixelUm, int verifyUm, const char *iniText = "[dmx]\n")
{
    const ht::Image &im = photographed();
    HostContext host(im.width(), im.height(), pixelUm);
    const std::unique_ptr<ini, decltype(&ini_free)> store(ini_parse(iniText), ini_free);
    host.ctx.store = store.get();
    std::memcpy(host.raw.data(), im.get()->data, host.raw.size() * 2);
    host.filtered = host.raw;
    host.dpm = host.raw;
    DMXPluginHandle *h = hbxdmx_init(&host.ctx, 0, "dmx", nullptr);
    Outcome o;
    const double decodeUm = 5 * pixelUm;
    hbxdmx_decode(h, std::isfinite(decodeUm) && decodeUm < 2e9 ? int(decodeUm) : 0, nullptr);
    TDecMgrDecodeInfo info{};
    if (hbxdmx_get_dec_info(h, &info, 0) == 0) {
        o.message.resize(size_t(info.MessageLength));
        hbxdmx_get_tx_msg(h, o.message.data(), 0);
        o.verifyStatus = hbxdmx_verify(h, 0, verifyUm > 0 ? verifyUm : info.RecommendedAperture, -1);
        o.graded = h->results.at(0).graded;
    }
    hbxdmx_free(h);
    return o;
}

// Pixels of a millimetre and more: the aperture the plug-in recommends for such modules (500 um)
// is then a fraction of a pixel. The symbol is read and graded as at any pixel size; verification
// took 21 s at 1 mm, minutes at 1 cm and did not end at a metre, the finder laying scan lines and
// keeping legs ever finer than the pixels.
TEST(ExtremeScale, LargePixelsDecodeAndVerify)
{
    for (double pixelUm : {15.0, 1000.0, 10000.0, 1e6}) {
        SCOPED_TRACE(pixelUm);
        const Outcome o = decodeAndVerify(pixelUm, 0);
        EXPECT_EQ(o.message, kMessage);
        EXPECT_EQ(o.verifyStatus, 0);
        EXPECT_EQ(o.graded, 1);
    }
    // Five pixels of 1e300 um are no int: the decode aperture is the largest int, one pixel here,
    // too fine for this noisy photograph. The decode ends without a symbol.
    EXPECT_EQ(decodeAndVerify(1e300, 0).message, "");
}

// Apertures far beyond the image, and a context whose pixel size is no size at all: verification
// ends; without a usable pixel size nothing is decoded.
TEST(ExtremeScale, ApertureAndPixelSizeAtTheirLimits)
{
    for (int apertureUm : {999999, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(apertureUm);
        const Outcome o = decodeAndVerify(15, apertureUm);
        EXPECT_EQ(o.message, kMessage);
        EXPECT_EQ(o.verifyStatus, 0);
    }
    for (double pixelUm : {0.0, -15.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min()}) {
        SCOPED_TRACE(pixelUm);
        EXPECT_EQ(decodeAndVerify(pixelUm, 500).message, "");
    }
}

// A Sauvola window of two kilometres in the settings hung the decode: the key keeps its default
// (20 apertures).
TEST(ExtremeScale, SauvolaWindowOfTheSettings)
{
    const Outcome o = decodeAndVerify(15, 0, "[dmx]\nsauvolaWinMicrons=2147483647\n");
    EXPECT_EQ(o.message, kMessage);
    EXPECT_EQ(o.graded, 1);
}

} // namespace
