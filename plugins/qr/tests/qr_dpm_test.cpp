// Stick images for direct part marks: fixed-threshold and Sauvola two-level images, dots joined by the
// stick length, the window from the pixel size, and the replacement of earlier stick images.
#include <gtest/gtest.h>

#include <zint.h>

#include <cmath>
#include <vector>

#include <hbx/symbol_render.h>

#include "qr_dpm.h"
#include "qr_handle.h"

namespace q = hbx::qr;
namespace ht = hbx::test;

namespace {

hbxr_info info_of(int w, int h, double pixel_size = 10)
{
    hbxr_info info{};
    info.width = uint16_t(w);
    info.height = uint16_t(h);
    info.pixel_size = pixel_size;
    return info;
}

TEST(QrDpm, FixedThresholdGivesComplementaryImages)
{
    // A small ramp with the extremes present; under 40 pixels a side there is no dominant period.
    const int w = 16, h = 8;
    std::vector<uint16_t> px(size_t(w * h));
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint16_t(i * 65535 / (px.size() - 1));
    q::Handle handle;
    q::set_image(handle, px.data(), info_of(w, h));
    for (uint16_t threshold : {uint16_t(65535), uint16_t(30000), uint16_t(1)}) {
        SCOPED_TRACE(threshold);
        ASSERT_TRUE(q::dpm_binarise(handle, 0, threshold));
        ASSERT_EQ(handle.stick.size(), px.size());
        ASSERT_EQ(handle.stick_inverted.size(), px.size());
        for (size_t i = 0; i < px.size(); ++i) {
            EXPECT_EQ(handle.stick[i], px[i] >= threshold ? 65535 : 0) << i;
            EXPECT_EQ(handle.stick_inverted[i], 65535 - handle.stick[i]) << i;
        }
    }
    // Threshold 65535: light only where the pixel is 65535.
    ASSERT_TRUE(q::dpm_binarise(handle, 1, 65535));
    EXPECT_EQ(std::count(handle.stick.begin(), handle.stick.end(), 65535), 1);
}

TEST(QrDpm, StickLengthJoinsDotsOfThatSpacing)
{
    // Dark single-pixel dots 4 pixels apart along a row and along a column, on a light ground.
    const int w = 24, h = 24;
    std::vector<uint16_t> px(size_t(w * h), 50000);
    const auto at = [&](std::vector<uint16_t> &v, int x, int y) -> uint16_t & { return v[size_t(y * w + x)]; };
    at(px, 8, 12) = at(px, 12, 12) = 5000;  // row pair
    at(px, 18, 4) = at(px, 18, 8) = 5000;   // column pair
    at(px, 3, 20) = at(px, 9, 20) = 5000;   // 6 apart: not joined with length 4
    q::Handle handle;
    q::set_image(handle, px.data(), info_of(w, h));

    ASSERT_TRUE(q::dpm_binarise(handle, 4, 20000));
    std::vector<uint16_t> &s = handle.stick;
    for (int x = 8; x <= 12; ++x)
        EXPECT_EQ(at(s, x, 12), 0) << "row gap x " << x;
    for (int y = 4; y <= 8; ++y)
        EXPECT_EQ(at(s, 18, y), 0) << "column gap y " << y;
    for (int x = 4; x <= 8; ++x)
        EXPECT_EQ(at(s, x, 20), 65535) << "wide gap x " << x;
    EXPECT_EQ(at(s, 10, 13), 65535);

    // Lengths 0 (no period in so small an image) and 1 leave the two-level image as it is.
    for (unsigned len : {0u, 1u}) {
        ASSERT_TRUE(q::dpm_binarise(handle, len, 20000));
        for (size_t i = 0; i < px.size(); ++i)
            ASSERT_EQ(handle.stick[i], px[i] >= 20000 ? 65535 : 0) << "length " << len << " pixel " << i;
    }
}

TEST(QrDpm, SauvolaWindowFromThePixelSize)
{
    struct Case {
        int um;
        double pixel;
        int w, h;
        int want;
    } cases[] = {
        {4000, 25, 400, 300, 160},
        {4000, 30, 400, 300, 133},         // truncated
        {4000, 10, 300, 200, 300},         // wider than the image: its larger side
        {4000, 0, 300, 200, 0},            // no pixel size: no window
        {4000, -3, 300, 200, 0},
        {4000, std::nan(""), 300, 200, 0},
        {4000, 1e-300, 300, 200, 300},
        {0, 10, 300, 200, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(q::sauvola_window_px(c.um, c.pixel, c.w, c.h), c.want) << c.um << " um / " << c.pixel;
}

TEST(QrDpm, SauvolaOfADotPeenedSymbolGivesBothPolarities)
{
    const ht::Symbol sym = ht::make_symbol(BARCODE_QRCODE, "DPM", {.option_1 = 1, .option_2 = 1});
    const ht::Rendered r = ht::render_single(
        sym, {.ppm = 8, .quiet_zone = 4, .dark = 8000, .light = 50000, .dots = true, .dot_diameter = 0.7});
    const int w = r.image.width(), h = r.image.height();
    q::Handle handle;
    q::set_image(handle, r.image.get()->data, info_of(w, h, 25));
    // Without joining: each image marks the dots of its own polarity.
    ASSERT_TRUE(q::dpm_binarise(handle, 1, 0));
    const ht::Geometry &g = r.geometry[0];
    size_t checked = 0;
    for (int row = 0; row < sym.rows; ++row)
        for (int col = 0; col < sym.cols; ++col) {
            const struct dpoint c = g.module_centre(row, col);
            // The renderer's pixel centres lie at half-integer coordinates.
            const size_t i = size_t(std::floor(c.y)) * size_t(w) + size_t(std::floor(c.x));
            EXPECT_EQ(handle.stick[i], sym.dark(row, col) ? 0 : 65535) << row << "," << col;
            EXPECT_EQ(handle.stick_inverted[i], sym.dark(row, col) ? 65535 : 0) << row << "," << col;
            ++checked;
        }
    EXPECT_EQ(checked, size_t(21 * 21));

    // Joined with the module pitch, a run of dark modules in a row becomes one dark bar: the midpoint
    // between the two first dark modules of the finder's top edge is dark.
    const struct dpoint a = g.module_centre(0, 0), b = g.module_centre(0, 1);
    const size_t mid = size_t(std::floor((a.y + b.y) / 2)) * size_t(w) + size_t(std::floor((a.x + b.x) / 2));
    EXPECT_EQ(handle.stick[mid], 65535);
    ASSERT_TRUE(q::dpm_binarise(handle, 8, 0));
    EXPECT_EQ(handle.stick[mid], 0);

    // No usable pixel size: nothing is made and the stick images stay as they were.
    const std::vector<uint16_t> before = handle.stick;
    q::set_image(handle, r.image.get()->data, info_of(w, h, 0));
    EXPECT_FALSE(q::dpm_binarise(handle, 8, 0));
    EXPECT_EQ(handle.stick, before);
    // A fixed threshold needs no window.
    EXPECT_TRUE(q::dpm_binarise(handle, 8, 30000));
}

} // namespace
