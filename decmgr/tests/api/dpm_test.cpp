// Direct part marks: a dot-peened Data Matrix on a dull part is found by the DPM decode, graded
// against a DPM reference, and shown on the DPM image; the live view adjustment brings any part to
// the same light level.
#include "scan_fixture.h"

#include <hbx/img.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace decmgr_test;

constexpr const char *kMark = "SN 4711-0815";

// Round dots on a part that reflects little: light at a third of full scale.
ht::Rendered dotted(ht::Symbol &sym)
{
    sym = ht::make_symbol(BARCODE_DATAMATRIX, kMark);
    ht::Scene scene;
    scene.width = 800;
    scene.height = 600;
    scene.blur_sigma = 0.8;
    scene.noise_sigma = 200;
    scene.supersample = 3;
    ht::Placement p;
    p.cx = 400, p.cy = 300, p.angle_deg = 8;
    p.ppm = 9;
    p.quiet_zone = 3;
    p.dark = 4000;
    p.light = 21000;
    p.dots = true;
    p.dot_diameter = 0.75;
    return ht::render(scene, {{&sym, p}});
}

TEST(Dpm, DotPeenedMarkDecodesAndGradesAgainstAReference)
{
    ht::Symbol sym;
    const ht::Rendered r = dotted(sym);
    Handle h;
    hand_over(h, *r.image.get());

    ASSERT_EQ(hbx_dec_mgr_decode_dpm(h, 0), 1);
    EXPECT_EQ(message_of(h, 0), kMark);
    TDecMgrDecodeInfo d{};
    ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, 0), 0);
    EXPECT_EQ(d.Kind, HBX_DEC_MGR_KIND_DATAMATRIX);
    EXPECT_GT(d.DpmReference, 0.0);

    // The DPM image: the frame with its light elements at 78 % of full scale.
    uint32_t count = 0;
    const uint16_t *dpm = hbx_dec_mgr_get_dpm_image(h, 0, &count);
    ASSERT_NE(dpm, nullptr);
    ASSERT_EQ(count, 800u * 600u);
    EXPECT_NEAR(dpm[10 + 10 * 800], 0.78 * 65535, 0.03 * 65535); // the part around the mark

    ASSERT_EQ(hbx_dec_mgr_verify(h, 0, 125), 0);
    TDecMgrVerificationInfo v{};
    ASSERT_EQ(hbx_dec_mgr_get_verification_info(h, &v, 0), 0);
    EXPECT_GT(v.DpmReference, 0.0);
    EXPECT_EQ(v.Graded, 1);
    const auto list = params_of(h, 0);
    // Cell contrast is (light - dark) / light of the reference's levels, which the list shows as mean
    // light and mean dark; the dots' blurred edges keep it below the part's own 81 %.
    const hbx_param *cc = find_param(list, hbx_param_cell_contrast);
    const hbx_param *md = find_param(list, hbx_param_mean_dark), *ml = find_param(list, hbx_param_mean_light);
    ASSERT_TRUE(cc && md && ml);
    ASSERT_TRUE(cc->p.iso.has_value);
    const double light = ml->p.percent.u.d.value, dark = md->p.percent.u.d.value;
    EXPECT_NEAR(light, 78.0, 1.0); // the DPM image's light level
    EXPECT_NEAR(cc->p.iso.value.u.d.value, (light - dark) / light * 100, 0.2);
    EXPECT_GT(cc->p.iso.value.u.d.value, 60.0);
    EXPECT_LT(cc->p.iso.value.u.d.value, 81.0);
    // Rtarget: the part's light level over the reader's 100 %, the gain of the DPM image undone.
    const hbx_param *rt = find_param(list, hbx_param_rtarget);
    ASSERT_NE(rt, nullptr);
    ASSERT_TRUE(rt->p.iso.has_value);
    EXPECT_NEAR(rt->p.iso.value.u.d.value, 21000.0 / 65535 * 100, 3.0);
    EXPECT_EQ(find_param(list, hbx_param_symbol_contrast), nullptr);

    // The plain decode of the same frame has no DPM image for its codes.
    const int n = hbx_dec_mgr_decode(h, 0);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(hbx_dec_mgr_get_dpm_image(h, i, &count), nullptr);
    EXPECT_EQ(count, 0u);
}

// The live view: the same light level whatever the part reflects, measured inside the crop
// rectangle when there is one; the caller frees the result with img_free.
TEST(Dpm, ImageAdjustBringsThePartToOneLightLevel)
{
    ht::Symbol sym;
    const ht::Rendered r = dotted(sym);
    img dst{};
    ASSERT_EQ(hbx_dec_mgr_dpm_image_adjust(&dst, r.image.get(), nullptr), 0);
    ASSERT_EQ(dst.width, 800);
    ASSERT_EQ(dst.height, 600);
    EXPECT_NEAR(dst.data[5 + 5 * 800], 0.78 * 65535, 0.03 * 65535);
    img_free(&dst);

    // Inside a dark corner only: brought up much further, limited to full scale elsewhere.
    ht::Image frame(200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            frame.at(x, y) = x < 100 ? 5000 : 40000;
    const irect dark{0, 0, 49, 49};
    ASSERT_EQ(hbx_dec_mgr_dpm_image_adjust(&dst, frame.get(), &dark), 0);
    EXPECT_NEAR(dst.data[10], 0.78 * 65535, 2);
    EXPECT_EQ(dst.data[150], 65535);
    img_free(&dst);

    img empty{};
    EXPECT_EQ(hbx_dec_mgr_dpm_image_adjust(&dst, &empty, nullptr), HBX_DEC_MGR_ENOIMG);
    EXPECT_EQ(hbx_dec_mgr_dpm_image_adjust(nullptr, frame.get(), nullptr), HBX_DEC_MGR_EINVAL);
}

} // namespace
