// Size figures of decoded scans (module width, X dimension, print gain by the (n,k) measurement),
// the print-gain tolerance of each symbology and the measuring aperture that suits a decode.
#include <gtest/gtest.h>

#include <zint.h>

#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

#include "context.h"
#include "scanline.h"
#include "size_measures.h"

using namespace hbx::linear;

TEST(SizeMeasures, GainTolerance)
{
    struct Case {
        int symbology;
        float x_um;
        float ratio;
        double expected;
    } cases[] = {
        {kEanUpc, 330, 0, 0.305},
        {kEanUpc, 400, 0, 0.47 - 216.0 / (13 * 121)},
        {kEanUpc, 300, 0, 1 - 900.0 / (13 * 91)},
        {kEanUpc, 200, 0, 0},
        {kCode39, 250, 2.5f, 22.0 / 81},
        {kCode39, 250, 3.2f, 28.0 / 81},
        {kItf, 250, 2.5f, 0.3},
        {kItf, 250, 3.1f, 0.4125},
        {kCodabar, 250, 2.5f, 0.225},
        {kMsi, 300, 0, 0.25},
        {kMsi, 600, 0, 0.333333},
        {kCode93, 180, 0, 0.30},
        {kCode93, 250, 0, (0.45 * 250 - 25) / 250},
        {kCode128, 250, 0, 0.33},
        {kPdf417, 250, 0, 0.33},
        {kNoSymbology, 250, 0, -1},
    };
    for (const Case &c : cases) {
        SizeRecord size;
        size.ratio = c.ratio;
        EXPECT_NEAR(gain_tolerance(size, c.symbology, c.x_um), c.expected, 1e-5)
            << "symbology " << c.symbology << " at " << c.x_um;
    }
}

TEST(SizeMeasures, DesiredAperture)
{
    struct Case {
        int symbology;
        double x_um;
        const char *data;
        uint32_t options;
        int expected;
    } cases[] = {
        {kCode39, 250, "ABC", 0, 125},
        {kCode39, 90, "ABC", 0, 0},
        {kCode39, 150, "ABC", 0, 75},
        {kCode39, 500, "ABC", 0, 250},
        {kCode39, 700, "ABC", 0, 500},
        {kEanUpc, 330, "5901234123457", kApertureGs1, 150},
        {kEanUpc, 500, "5901234123457", kApertureBit2, 250},
        {kCode128, 330, "\x80" "01", kApertureGs1, 150},
        {kCode128, 500, "\x80" "01", kApertureGs1, 250},
        {kCode128, 130, "\x80" "01", kApertureGs1, 75},
        {kCode128, 0, "\x80" "01", kApertureGs1, 250},
        {kCode128, 330, "\x80" "01", 0, 250}, // outside GS1 mode: the general rule
        {kItf, 500, "15400141288763", kApertureGs1, 250},
        {kItf, 300, "15400141288763", kApertureGs1, 150},
        {kItf, 300, "1540014128", kApertureGs1, 125},
        {kMsi, 300, "1234", 0, 200},
        {kDataBar, 300, "", 0, 150},
        {kDataBar, 120, "", 0, 75},
        {9, 300, "", 0, 0},
    };
    for (const Case &c : cases) {
        LinearResult r;
        *r.symbology = c.symbology;
        r.data->append(c.data);
        r.pitch = 1000; // nanometres per timer unit: the module width is X in micrometres
        r.size.module_width = float(c.x_um);
        EXPECT_EQ(desired_aperture(r, c.options), c.expected) << "symbology " << c.symbology << " at " << c.x_um;
    }
}

// A decoded Code 128: module width from the samples per module, X from the pitch, and the bars'
// growth as print gain; a window over weighted means gives the same figures on a clean symbol.
TEST(SizeMeasures, PrintGainAndModuleWidth)
{
    for (int average : {3, -3}) {
        for (double growth : {0.0, 0.2, -0.15}) {
            Context ctx;
            ASSERT_EQ(linear_init_ex(ctx, nullptr, {}), 0);
            ctx.settings[kAverage] = average;
            const auto ps = polyscan_for_caller(2);
            hbx::test::ScanLineOptions o;
            o.samples_per_module = 6;
            o.growth = growth;
            const hbx::test::Symbol symbol = hbx::test::make_symbol(BARCODE_CODE128, "GAIN 0123456789");
            const hbx::test::ScanLine line = hbx::test::sample_row(hbx::test::element_row(symbol, 0), o);
            hbx_scanline_result out{};
            ASSERT_EQ(decode_scanline(ctx, *ps, out, line.samples, 50, 0, -1, -1), 0);
            const ScanSlot &slot = ps->slots[0];
            const SizeRecord &size = slot.result->size;
            SCOPED_TRACE("average " + std::to_string(average) + " growth " + std::to_string(growth));
            EXPECT_NEAR(size.module_width / 32, 6, 0.1);
            EXPECT_NEAR(size.print_gain, growth, 0.04);
            EXPECT_NEAR(size.x_dimension, 300, 5);
            EXPECT_FLOAT_EQ(size.gain_tolerance, 0.33f);
            EXPECT_EQ(size.ratio, 0);
            // One geometry record per character, each with its own window's figures.
            EXPECT_EQ(slot.geometry->count, slot.scan->chars.count());
            EXPECT_NEAR(slot.geometry->chars[3].gain, growth, 0.08);
            EXPECT_EQ(slot.geometry->chars[1].first_element, 7);
        }
    }
}
