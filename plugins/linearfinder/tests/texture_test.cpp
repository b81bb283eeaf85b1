// The texture test of a candidate, on photographs (uneven light, blur, noise, JPEG): the edges
// among the modules of a dense matrix symbol are texture, the bar edges of a linear symbol are not.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zint.h>

#include <hbx/photo_render.h>
#include <hbx/symbol_render.h>

#include "finder.h"

namespace ht = hbx::test;
namespace lf = hbx::linear_finder;

namespace {

// One symbol on paper, photographed head-on: lit unevenly, blurred, noisy and saved as JPEG. The
// camera keeps the paper's scale and turn, so the paper's geometry is the photograph's.
ht::Rendered photographed(const ht::Symbol &symbol, double ppm, double angle)
{
    ht::Placement p;
    p.cx = 390, p.cy = 390, p.angle_deg = angle, p.ppm = ppm, p.quiet_zone = 10, p.dark = 7000, p.light = 50000;
    ht::Photo ph;
    ph.light_low = 0.4, ph.light_angle_deg = 30 + angle;
    ph.blur_sigma = 0.8, ph.noise_sigma = 600, ph.jpeg_quality = 80;
    return ht::photograph_symbol(symbol, p, 780, 781, ph);
}

// The Hough segments with the default settings, the image enlarged `zoom` times first.
std::vector<lf::Segment> segments_of(const ht::Image &image, int zoom = 1)
{
    hbxl_settings s{};
    lf::read_linear_settings(s, nullptr, "linear");
    s.hough_zoom = zoom;
    return lf::hough_segments(*image.get(), s, 1);
}

lf::Search search_of(const ht::Image &image)
{
    lf::Search in;
    in.image = image.get();
    in.pixel_size = 82.5;
    in.bounds = iquad{{{0, 0}, {image.width(), 0}, {image.width(), image.height()}, {0, image.height()}}};
    return in;
}

// Whether (x, y) lies inside the symbol, `inset` modules away from its left and right ends (within
// a module beyond its top and bottom).
bool inside(const ht::Geometry &g, double x, double y, double inset)
{
    const auto &m = g.m;
    const double det = m[1] * m[5] - m[2] * m[4];
    const double u = ((x - m[0]) * m[5] - (y - m[3]) * m[2]) / det;
    const double v = ((y - m[3]) * m[1] - (x - m[0]) * m[4]) / det;
    return u >= inset && u <= g.cols - inset && v >= -1 && v <= g.height + 1;
}

// Whether s runs along the bars of the symbol, within 3 degrees.
bool along_bars(const ht::Geometry &g, const lf::Segment &s)
{
    const double bx = g.m[2], by = g.m[5]; // the symbol's vertical axis
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    return std::fabs(dx * by - dy * bx) <= std::sin(3 * std::numbers::pi / 180) * std::hypot(dx, dy) * std::hypot(bx, by);
}

} // namespace

// Nearly every segment of a photographed dense QR Code or Data Matrix is texture (without the
// test, each took the two decodes of the normal pass on both of its scan lines).
TEST(Texture, ModulesOfPhotographedMatrixSymbols)
{
    const std::pair<const char *, ht::Symbol> symbols[] = {
        {"QR Code version 25", ht::make_symbol(BARCODE_QRCODE, ht::lot_text(800), {.option_1 = 2, .option_2 = 25})},
        {"Data Matrix 104 x 104", ht::make_symbol(BARCODE_DATAMATRIX, ht::lot_text(700), {.option_2 = 23})}};
    for (const auto &[name, symbol] : symbols)
        for (const double angle : {8.0, -40.0}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(int(angle)));
            const ht::Rendered ph = photographed(symbol, 5, angle);
            const lf::Search in = search_of(ph.image);
            int inner = 0, modules = 0, rows = 0;
            for (const lf::Segment &s : segments_of(ph.image)) {
                if (inside(ph.geometry[0], s.x0, s.y0, 0) && inside(ph.geometry[0], s.x1, s.y1, 0)) {
                    ++inner;
                    const lf::Beside b = lf::what_lies_beside(in, s);
                    modules += b == lf::Beside::Modules ? 1 : 0;
                    rows += b == lf::Beside::Rows ? 1 : 0;
                }
            }
            ASSERT_GT(inner, 100);
            EXPECT_GE(modules, inner / 2) << inner << " segments";
            EXPECT_GE(modules + rows, inner * 8 / 10) << inner << " segments";
            std::printf("modules %d rows %d of %d\n", modules, rows, inner);
        }
}

// No bar edge of a photographed linear symbol is texture, at any angle: the normal pass reads them
// all as before. (At a few pixels a module, Hough segments also run across the bars, where the
// edges of neighbouring bars lie in line; across them the picture does change all the time.)
TEST(Texture, BarsOfPhotographedLinearSymbols)
{
    const std::pair<const char *, ht::Symbol> symbols[] = {
        {"EAN-13", ht::make_symbol(BARCODE_EANX, "590123412345")},
        {"Code 128", ht::make_symbol(BARCODE_CODE128, "Hello, World!")},
        {"ITF-14", ht::make_symbol(BARCODE_ITF14, "1540014128876")},
        {"Code 39", ht::make_symbol(BARCODE_CODE39, "CODE 39")},
        {"Codabar", ht::make_symbol(BARCODE_CODABAR, "A40156B")},
        {"DataBar", ht::make_symbol(BARCODE_DBAR_OMN, "0952123454321")},
        {"DataBar Stacked", ht::make_symbol(BARCODE_DBAR_STK, "0952123454321")},
        {"DataBar Stacked Omnidirectional", ht::make_symbol(BARCODE_DBAR_OMNSTK, "0952123454321")},
        {"DataBar Expanded Stacked", ht::make_symbol(BARCODE_DBAR_EXPSTK, "[01]98898765432106[10]ABCD1234[21]XYZ9",
                                                     {.option_2 = 2, .input_mode = GS1_MODE})}};
    for (const auto &[name, symbol] : symbols)
        for (const double angle : {0.0, 35.0, 100.0}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(int(angle)));
            // DataBar Stacked's rows (5 and 7 modules) are too short for a segment of their own
            // below 6 pixels a module; its segments run across both.
            const ht::Rendered ph = photographed(symbol, symbol.barcode == BARCODE_DBAR_STK ? 6 : 3.5, angle);
            const ht::Geometry &g = ph.geometry[0];
            const lf::Search in = search_of(ph.image);
            int bars = 0;
            // Enlarged, as camera images of small modules are searched, for more segments along the bars.
            for (const lf::Segment &s : segments_of(ph.image, 2)) {
                if (inside(g, s.x0, s.y0, 1) && inside(g, s.x1, s.y1, 1) && along_bars(g, s)) {
                    ++bars;
                    EXPECT_EQ(lf::what_lies_beside(in, s), lf::Beside::Bars) << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1;
                }
            }
            EXPECT_GT(bars, 10) << "bar edges";
        }
}
