// Symbols of two to three pixels per module, located and decoded through the stand-alone decode
// of the loaded plug-in, with the aperture a station set up for such modules uses.
#include "plugin_module.h"

#include <hbx/dmx_plugin.h>

#include <hbx/symbol_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct SmallCase {
    const char *name;
    std::string data;
    int size = 0;    // zint option_2: 0 automatic, 25.. rectangles, 31.. DMRE
    int option3 = 0; // DM_DMRE for the extended rectangles
    double ppm = 2;
    double angle = 0;
    double quiet = 3; // modules
};

class SmallModules : public ::testing::TestWithParam<SmallCase> {
protected:
    void SetUp() override { ASSERT_TRUE(module.loaded()) << module.error(); }

    // Every message the stand-alone decode reads in the image.
    std::vector<std::string> read(const img &im, double ppm)
    {
        hbxr_info info{};
        info.width = uint16_t(im.width);
        info.height = uint16_t(im.height);
        info.pixel_size = 10;
        info.pixel_max = 65535;
        DMXPluginHandle *h = HBX_FN(module, hbxdmx_test_init)();
        EXPECT_NE(h, nullptr);
        std::vector<std::string> out;
        EXPECT_GE(HBX_FN(module, hbxdmx_test_decode)(h, std::max(10, int(0.8 * ppm * 10)), im.data, &info), 0);
        for (int i = 0;; ++i) {
            TDecMgrDecodeInfo d{};
            if (HBX_FN(module, hbxdmx_get_dec_info)(h, &d, i) != 0)
                break;
            std::string m(size_t(std::max(d.MessageLength, 0)), '\0');
            HBX_FN(module, hbxdmx_get_tx_msg)(h, m.data(), i);
            out.push_back(m);
        }
        HBX_FN(module, hbxdmx_free)(h);
        return out;
    }

    Module module;
};

TEST_P(SmallModules, MessageIsRead)
{
    const SmallCase &c = GetParam();
    const hbx::test::Symbol s =
        hbx::test::make_symbol(BARCODE_DATAMATRIX, c.data, {.option_2 = c.size, .option_3 = c.option3});
    hbx::test::Placement p;
    p.ppm = c.ppm;
    p.angle_deg = c.angle;
    p.quiet_zone = c.quiet;
    hbx::test::Scene scene;
    scene.blur_sigma = 0.6;
    scene.noise_sigma = 300;
    scene.supersample = 3;
    const hbx::test::Rendered r = hbx::test::render_single(s, p, scene, 30);
    EXPECT_EQ(read(*r.image.get(), c.ppm), std::vector<std::string>{c.data});
}

// The module sizes, turned and straight; symbols of 2 x 2 data regions; rectangles, the long DMRE
// rows of 8 (at 3 pixels) and 12 modules among them; a quiet zone of one module.
INSTANTIATE_TEST_SUITE_P(
    Rendered, SmallModules,
    ::testing::Values(SmallCase{"ppm2_48x48", "ppm 2: a long message of several regions 0123456789", 0, 0, 2, 0},
                      SmallCase{"ppm2_5_18x18", "ppm 2.5 turned", 0, 0, 2.5, 17},
                      SmallCase{"ppm2_5_48x48", "ppm 2.5: a long message of several regions 01234567", 0, 0, 2.5, 17},
                      SmallCase{"ppm3_32x32", "ppm 3: two by two regions, 0123456789", 10, 0, 3, 30},
                      SmallCase{"ppm2_5_32x32", "ppm 2.5: two by two regions, 012345678", 10, 0, 2.5, 0},
                      SmallCase{"dmre_8x64_3", "DMRE 8x64 row", 32, DM_DMRE, 3, 0},
                      SmallCase{"dmre_8x48_3", "DMRE 8x48", 31, DM_DMRE, 3, 10},
                      SmallCase{"dmre_12x64", "DMRE 12x64 row 0123", 37, DM_DMRE, 2.5, 0},
                      SmallCase{"rect_12x36", "rect 12x36", 28, 0, 2.5, 0},
                      SmallCase{"quiet_one_module", "one module quiet", 0, 0, 3, 17, 1}),
    [](const ::testing::TestParamInfo<SmallCase> &i) { return std::string(i.param.name); });

} // namespace
