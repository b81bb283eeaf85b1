#include <hbx/symbol_render.h>

#include "bilinear.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <numbers>

using namespace hbx::test;

namespace {

// Reads the module matrix back at the true module centres; returns the number of modules that differ.
int mismatches(const Symbol &s, const Image &im, const Geometry &g, const Placement &p)
{
    const double mid = (double(p.dark) + p.light) / 2;
    int bad = 0;
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; ++c) {
            const auto pt = g.module_centre(r, c);
            const bool looks_dark = (bilinear(im, pt.x, pt.y) < mid) != p.inverted;
            bad += looks_dark != s.dark(r, c);
        }
    return bad;
}

double mean(const Image &im)
{
    double sum = 0;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            sum += im.at(x, y);
    return sum / (double(im.width()) * im.height());
}

} // namespace

// The bit order read out of zint is right when the Data Matrix finder and clock patterns come out
// where ISO/IEC 16022 puts them: solid left and bottom edges, alternating top and right edges.
TEST(SymbolRender, ZintDataMatrixHasFinderPattern)
{
    for (int size : {1, 5, 10, 24, 25, 30}) { // square and rectangular sizes
        SCOPED_TRACE(size);
        const Symbol s = make_symbol(BARCODE_DATAMATRIX, "A", {.option_2 = size});
        for (int r = 0; r < s.rows; ++r) {
            EXPECT_TRUE(s.dark(r, 0));
            EXPECT_EQ(s.dark(r, s.cols - 1), r % 2 == 1);
        }
        for (int c = 0; c < s.cols; ++c) {
            EXPECT_TRUE(s.dark(s.rows - 1, c));
            EXPECT_EQ(s.dark(0, c), c % 2 == 0);
        }
    }
}

TEST(SymbolRender, SymbolOptionsReachZint)
{
    struct Case {
        int barcode;
        const char *data;
        SymbolOptions opt;
        int rows, cols;
    };
    const Case cases[] = {
        {BARCODE_DATAMATRIX, "123456", {.option_2 = 3}, 14, 14},
        {BARCODE_DATAMATRIX, "123456", {.option_2 = 25}, 8, 18},
        {BARCODE_DATAMATRIX, "123456", {.option_2 = 31}, 8, 48},                 // DMRE 8x48
        {BARCODE_DATAMATRIX, "[01]09501101530003", {.option_3 = DM_SQUARE, .input_mode = GS1_MODE}, 16, 16},
        {BARCODE_QRCODE, "HELLO", {.option_1 = 4, .option_2 = 5}, 37, 37},     // version 5, level H
        {BARCODE_QRCODE, "HELLO", {.option_2 = 1, .option_3 = (3 + 1) << 8}, 21, 21},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.data << " " << c.opt.option_2);
        const Symbol s = make_symbol(c.barcode, c.data, c.opt);
        EXPECT_EQ(s.rows, c.rows);
        EXPECT_EQ(s.cols, c.cols);
        EXPECT_DOUBLE_EQ(s.height(), c.rows);
    }
    EXPECT_THROW(make_symbol(BARCODE_DATAMATRIX, "[01]123", {.input_mode = GS1_MODE}), std::runtime_error);
}

TEST(SymbolRender, SampledModuleGridMatchesZintMatrix)
{
    struct Case {
        const char *data;
        SymbolOptions opt;
        double ppm, angle;
        bool inverted;
        double blur, noise;
    };
    const Case cases[] = {
        {"HELLO", {}, 6, 0, false, 0, 0},
        {"HELLO WORLD 0123456789", {.option_2 = 8}, 3.3, 17, false, 0.6, 300},
        {"rectangle", {.option_2 = 28}, 4.5, 90, true, 0.8, 500},
        {"DMRE symbol text", {.option_2 = 33}, 5.0, 211.5, false, 1.0, 800},
        {"a larger symbol with several data regions in it ...", {.option_2 = 14}, 3.0, -33, true, 0.5, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        const Symbol s = make_symbol(BARCODE_DATAMATRIX, c.data, c.opt);
        Placement p{.ppm = c.ppm, .angle_deg = c.angle, .inverted = c.inverted};
        const Rendered r = render_single(s, p, {.blur_sigma = c.blur, .noise_sigma = c.noise, .seed = 7});
        EXPECT_EQ(mismatches(s, r.image, r.geometry[0], p), 0);
    }
}

TEST(SymbolRender, SeveralSymbolsInOneImage)
{
    const Symbol a = make_symbol(BARCODE_DATAMATRIX, "first");
    const Symbol b = make_symbol(BARCODE_QRCODE, "second");
    const Placement pa{.cx = 60, .cy = 60, .ppm = 5, .angle_deg = 10};
    const Placement pb{.cx = 220, .cy = 100, .ppm = 4, .angle_deg = -40, .inverted = true};
    const Rendered r = render({.width = 320, .height = 200}, {{&a, pa}, {&b, pb}});
    ASSERT_EQ(r.geometry.size(), 2u);
    EXPECT_EQ(mismatches(a, r.image, r.geometry[0], pa), 0);
    EXPECT_EQ(mismatches(b, r.image, r.geometry[1], pb), 0);
    // The ground outside every quiet zone is the light value of the first symbol.
    EXPECT_EQ(r.image.at(0, 199), pa.light);
}

// Area sampling: without blur the image's grey sum is what the ink area predicts exactly (up to
// the supersampling error), whatever the rotation and stretch.
TEST(SymbolRender, InkAreaFollowsGeometry)
{
    const Symbol s = make_symbol(BARCODE_DATAMATRIX, "AREA", {.option_2 = 4});
    int dark = 0;
    for (uint8_t m : s.modules)
        dark += m;
    struct Case {
        double ppm, angle, sx, sy;
        bool dots;
        double ink_area_per_module; // in pixels
    };
    const double r = 0.85 * 5 / 2;
    const Case cases[] = {
        {5, 0, 1, 1, false, 25},
        {5, 37, 1, 1, false, 25},
        {5, 12, 1.08, 1, false, 25 * 1.08},
        {5, 0, 1, 1, true, std::numbers::pi * r * r},
        {5, 63, 1, 1, true, std::numbers::pi * r * r},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        const Placement p{.ppm = c.ppm, .angle_deg = c.angle, .dark = 0, .light = 60000, .dots = c.dots,
                          .stretch_x = c.sx, .stretch_y = c.sy};
        const Rendered img = render_single(s, p, {.supersample = 16});
        const double pixels = double(img.image.width()) * img.image.height();
        const double ink = pixels * (1 - mean(img.image) / 60000);
        EXPECT_NEAR(ink, dark * c.ink_area_per_module, 0.01 * dark * c.ink_area_per_module);
    }
}

TEST(SymbolRender, GrowthWidensDarkModules)
{
    // One isolated dark module is on the top clock track: module (0, 2) has light neighbours
    // left and right, and above it lies the quiet zone.
    const Symbol s = make_symbol(BARCODE_DATAMATRIX, "G");
    ASSERT_TRUE(s.dark(0, 2) && !s.dark(0, 1) && !s.dark(0, 3));
    const Placement base{.ppm = 10, .quiet_zone = 3, .dark = 0, .light = 60000};
    auto width_px = [&](double growth) {
        Placement p = base;
        p.growth_px = growth;
        const Rendered r = render_single(s, p);
        const auto c = r.geometry[0].module_centre(0, 2);
        double ink = 0;
        for (int x = int(c.x) - 12; x <= int(c.x) + 12; ++x)
            ink += 1 - r.image.at(x, int(c.y)) / 60000.0;
        return ink;
    };
    EXPECT_NEAR(width_px(0), 10, 0.05);
    EXPECT_NEAR(width_px(1.5), 13, 0.05);
    EXPECT_NEAR(width_px(-2), 6, 0.05);
}

TEST(SymbolRender, BlurKeepsMeanAndNoiseIsSeeded)
{
    const Symbol s = make_symbol(BARCODE_DATAMATRIX, "noise");
    const Placement p{.ppm = 4};
    const Rendered sharp = render_single(s, p);
    const Rendered soft = render_single(s, p, {.blur_sigma = 1.5});
    EXPECT_NEAR(mean(soft.image), mean(sharp.image), 20);
    const Rendered n1 = render_single(s, p, {.noise_sigma = 1000, .seed = 3});
    const Rendered n2 = render_single(s, p, {.noise_sigma = 1000, .seed = 3});
    const Rendered n3 = render_single(s, p, {.noise_sigma = 1000, .seed = 4});
    int same12 = 0, same13 = 0;
    double var = 0;
    for (int y = 0; y < n1.image.height(); ++y)
        for (int x = 0; x < n1.image.width(); ++x) {
            same12 += n1.image.at(x, y) == n2.image.at(x, y);
            same13 += n1.image.at(x, y) == n3.image.at(x, y);
            const double d = double(n1.image.at(x, y)) - sharp.image.at(x, y);
            var += d * d;
        }
    const int n = n1.image.width() * n1.image.height();
    EXPECT_EQ(same12, n);
    EXPECT_LT(same13, n / 10);
    EXPECT_NEAR(std::sqrt(var / n), 1000, 50);
}

// Damage marks land on the modules they name, in either polarity: a light streak one module wide
// lightens exactly its column, a dark rectangle darkens exactly its modules (light and dark as
// printed, so on an inverted symbol the streak reads as dark modules), and the rest of the symbol is
// drawn as without marks.
TEST(SymbolRender, MarksDamageTheModulesTheyCover)
{
    const Symbol s = make_symbol(BARCODE_DATAMATRIX, "damage marks");
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted);
        Placement p{.ppm = 6, .angle_deg = 20, .inverted = inverted};
        const int streak = 5;
        p.marks = {{.u0 = streak + 0.5, .v0 = -1, .u1 = streak + 0.5, .v1 = s.rows + 1.0, .width = 1},
                   {.u0 = 2, .v0 = 2, .u1 = 4, .v1 = 3, .dark = true}};
        const Rendered r = render_single(s, p);
        Symbol want = s;
        for (int row = 0; row < s.rows; ++row)
            want.modules[size_t(row) * size_t(s.cols) + streak] = inverted;
        for (int col : {2, 3})
            want.modules[size_t(2) * size_t(s.cols) + size_t(col)] = !inverted;
        EXPECT_EQ(mismatches(want, r.image, r.geometry[0], p), 0);
        EXPECT_GT(mismatches(s, r.image, r.geometry[0], p), s.rows / 3);
    }
}
