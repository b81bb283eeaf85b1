// The linear path: hbxlinear.so searches the frame after the 2D plug-ins, so one frame holding a
// Data Matrix, a QR Code and an EAN-13 symbol gives three codes with their messages and outlines.
#include "scan_fixture.h"

#include <gtest/gtest.h>

#include <hbx/img.h>

#include <string>

namespace {

using namespace decmgr_test;

struct Mixed {
    ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, "DM 0815");
    ht::Symbol qr = ht::make_symbol(BARCODE_QRCODE, "QR 4711");
    ht::Symbol ean = ht::make_symbol(BARCODE_EANX, "590123412345");
    ht::Rendered rendered;
    Mixed()
    {
        ht::Scene scene;
        scene.width = 1280, scene.height = 960;
        scene.blur_sigma = 0.7, scene.noise_sigma = 300, scene.supersample = 3;
        ht::Placement a, b, c;
        a.ppm = b.ppm = 6;
        a.cx = 250, a.cy = 240;
        b.cx = 1000, b.cy = 260, b.angle_deg = 8;
        c.ppm = 4, c.cx = 640, c.cy = 640, c.angle_deg = 45, c.quiet_zone = 12;
        rendered = ht::render(scene, {{&dm, a}, {&qr, b}, {&ean, c}});
    }
};

} // namespace

TEST(LinearPath, ThreeKindsInOneFrame)
{
    const Mixed scene;
    Handle h;
    ASSERT_EQ(h.status(), 0);
    // 82.5 um pixels: the EAN-13 symbol's 4 pixels per module are 330 um. (The Data Matrix search
    // takes most of the time: it spends long on the bars of a linear symbol.)
    hand_over(h, *scene.rendered.image.get(), 82.5);
    ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 3);
    int linear = -1;
    for (int code = 0; code < 3; ++code) {
        TDecMgrDecodeInfo d{};
        ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, code), 0);
        const std::string message = message_of(h, code);
        SCOPED_TRACE(message);
        if (d.Kind == HBX_DEC_MGR_KIND_DATAMATRIX)
            EXPECT_EQ(message, "DM 0815");
        else if (d.Kind == HBX_DEC_MGR_KIND_QR)
            EXPECT_EQ(message, "QR 4711");
        else if (d.Kind == HBX_DEC_MGR_KIND_LINEAR)
            linear = code;
        else
            ADD_FAILURE() << "kind " << d.Kind;
    }
    ASSERT_GE(linear, 0);
    TDecMgrDecodeInfo d{};
    ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, linear), 0);
    EXPECT_EQ(message_of(h, linear), "5901234123457");
    EXPECT_EQ(d.Family, 2);
    EXPECT_NEAR(d.ModuleSize, 330, 330 * 0.05);
    EXPECT_GT(d.RecommendedAperture, 0);
    ASSERT_EQ(d.QuadCount, 1);
    // The outline holds the symbol's middle and lies around the symbol's centre.
    const ht::Geometry &g = scene.rendered.geometry[2];
    for (double u : {2.0, g.cols / 2.0, g.cols - 2.0}) {
        const struct dpoint p = g.to_image(u, g.height / 2);
        EXPECT_TRUE(xy_in_iquad(p.x, p.y, &d.Quads[0])) << u;
    }
    // The code at the symbol's centre is the linear one.
    const struct dpoint centre = g.to_image(g.cols / 2.0, g.height / 2);
    const ipoint at{int32_t(centre.x), int32_t(centre.y)};
    EXPECT_EQ(hbx_dec_mgr_get_code_at_point(h, &at), linear);
}
