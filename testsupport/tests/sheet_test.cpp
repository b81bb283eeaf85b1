#include <hbx/sheet.h>

#include "bilinear.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cmath>

namespace ht = hbx::test;

namespace {

// Modules whose centre, found through the outline on the sheet, reads the wrong shade.
int misread_modules(const ht::Symbol &s, const ht::Sheet &sheet, size_t k)
{
    const auto &o = sheet.symbols[k].outline; // top-left, top-right, bottom-right, bottom-left
    int bad = 0;
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; ++c) {
            const double u = (c + 0.5) / s.cols, v = (r + 0.5) / s.rows;
            const double x = o[0].x + u * (o[1].x - o[0].x) + v * (o[3].x - o[0].x);
            const double y = o[0].y + u * (o[1].y - o[0].y) + v * (o[3].y - o[0].y);
            bad += (ht::bilinear(sheet.image, x, y) < 29000) != s.dark(r, c);
        }
    return bad;
}

} // namespace

// Unturned on whole pixels the image is copied as it is; turned, every module lies where the
// outline says; what falls off the sheet is cut and the rest of the sheet keeps its grey.
TEST(Sheet, PastedSymbolsLieWhereTheirOutlinesSay)
{
    const ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, "sheet", {.option_2 = 5});
    const ht::Rendered one = ht::render_single(dm, {.ppm = 6});
    ht::Sheet sheet = ht::blank_sheet(500, 300, 30000);
    const double cx = 80 + one.image.width() / 2.0, cy = 50 + one.image.height() / 2.0;
    ht::paste(sheet, one, "upright", cx, cy);
    ht::paste(sheet, one, "turned", 380, 150, 30);
    ht::paste(sheet, one, "cut", 495, 5, 10);
    ASSERT_EQ(sheet.symbols.size(), 3u);
    for (int y = 0; y < one.image.height(); ++y)
        for (int x = 0; x < one.image.width(); ++x)
            ASSERT_EQ(sheet.image.at(80 + x, 50 + y), one.image.at(x, y)) << x << ", " << y;
    EXPECT_EQ(sheet.image.at(79, 50), 30000);
    EXPECT_EQ(sheet.image.at(0, 299), 30000);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(sheet.symbols[k].message);
        EXPECT_EQ(misread_modules(dm, sheet, k), 0);
    }
    const auto turned = sheet.symbols[1];
    EXPECT_NEAR(turned.centre().x, 380, 1e-9);
    EXPECT_NEAR(turned.centre().y, 150, 1e-9);
    // Turned counter-clockwise: the top edge rises to the right by tan 30.
    EXPECT_NEAR((turned.outline[0].y - turned.outline[1].y) / (turned.outline[1].x - turned.outline[0].x),
                std::tan(30 * std::acos(-1) / 180), 1e-9);
    EXPECT_TRUE(turned.contains(380, 150));
    EXPECT_FALSE(turned.contains(cx, cy));
}

// Seeded noise repeats for its seed, spans its range and is uniform over it.
TEST(Sheet, NoiseFramesAreSeededAndSpanTheirRange)
{
    const ht::Image a = ht::noise_frame(256, 128, 7, 1000, 50000), b = ht::noise_frame(256, 128, 7, 1000, 50000);
    const ht::Image c = ht::noise_frame(256, 128, 8, 1000, 50000);
    int differ = 0, low = 0, high = 0;
    double sum = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            ASSERT_EQ(a.at(x, y), b.at(x, y));
            ASSERT_GE(a.at(x, y), 1000);
            ASSERT_LE(a.at(x, y), 50000);
            differ += a.at(x, y) != c.at(x, y);
            low += a.at(x, y) < 1000 + 490;
            high += a.at(x, y) > 50000 - 490;
            sum += a.at(x, y);
        }
    EXPECT_GT(differ, 256 * 128 * 9 / 10);
    EXPECT_GT(low, 200); // a hundredth of the range at each end holds about 328 values
    EXPECT_GT(high, 200);
    EXPECT_NEAR(sum / (256 * 128), 25500, 500);
}
