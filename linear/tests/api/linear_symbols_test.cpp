// EAN/UPC (with add-ons), Code 39, Codabar and ITF scan lines through the exports: zint symbols at
// 2.5 to 8 samples per module, forwards and reversed, clean and blurred with noise, decode to the
// text the library gives (UPC-A and UPC-E as 13 digits, an add-on after a space, Codabar with its
// start and stop, ITF-14 with its check digit) with the right sub-symbology.
#include <gtest/gtest.h>

#include <string>

#include <zint.h>

#include <hbx/param_tree.h>

#include "support/line_decode.h"

using namespace lineartest;
using hbx::test::ScanLineOptions;

namespace {

struct Case {
    const char *name;
    int barcode;
    std::string data;
    std::string expected;
    int symbology;
    int subsymb;
    int option_2 = 0;
    // zint draws Codabar at the smallest wide:narrow ratio, 2, where the decision at 5/8 of the
    // widest bar leaves a quarter of a module, about what a blur of 0.3 module takes from a first
    // edge; printed symbols sit nearer 2.5.
    double ratio = 0;
};

const std::vector<Case> &cases()
{
    static const std::vector<Case> c{
        {"EAN-13", BARCODE_EANX, "590123412345", "5901234123457", 0, hbx_subsymb_ean13},
        {"EAN-13 + 2", BARCODE_EANX, "590123412345+12", "5901234123457 12", 0, hbx_subsymb_ean13_2},
        {"EAN-13 + 5", BARCODE_EANX, "590123412345+52495", "5901234123457 52495", 0, hbx_subsymb_ean13_5},
        {"EAN-8", BARCODE_EANX, "9638507", "96385074", 0, hbx_subsymb_ean8},
        {"UPC-A", BARCODE_UPCA, "01234567890", "0012345678905", 0, hbx_subsymb_upca},
        {"UPC-A + 2", BARCODE_UPCA, "01234567890+12", "0012345678905 12", 0, hbx_subsymb_upca_2},
        {"UPC-A + 5", BARCODE_UPCA, "01234567890+52495", "0012345678905 52495", 0, hbx_subsymb_upca_5},
        {"UPC-E", BARCODE_UPCE, "123456", "0012345000065", 0, hbx_subsymb_upce},
        {"UPC-E + 2", BARCODE_UPCE, "123456+12", "0012345000065 12", 0, hbx_subsymb_upce_2},
        {"UPC-E + 5", BARCODE_UPCE, "123456+52495", "0012345000065 52495", 0, hbx_subsymb_upce_5},
        {"Code 39", BARCODE_CODE39, "CODE 39-$/+%.", "CODE 39-$/+%.", 1, hbx_subsymb_code39},
        {"Code 39 with check", BARCODE_CODE39, "CODE39", "CODE39W", 1, hbx_subsymb_code39, 1},
        {"Codabar", BARCODE_CODABAR, "A40156-$:/.+B", "A40156-$:/.+B", 3, hbx_subsymb_codabar, 0, 2.5},
        {"ITF", BARCODE_C25INTER, "1234567890", "1234567890", 2, hbx_subsymb_itf},
        {"ITF odd length", BARCODE_C25INTER, "1234567", "01234567", 2, hbx_subsymb_itf},
        {"ITF-14", BARCODE_ITF14, "1540014128876", "15400141288763", 2, hbx_subsymb_itf14},
    };
    return c;
}

} // namespace

class LinearSymbols : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(hbx_linear_init(nullptr), 0); }
};

TEST_F(LinearSymbols, DecodeToTheirText)
{
    PolyscanPtr ps = new_polyscan();
    for (const Case &c : cases()) {
        hbx::test::SymbolOptions so;
        so.option_2 = c.option_2;
        const hbx::test::Symbol symbol = hbx::test::make_symbol(c.barcode, c.data, so);
        const int row = symbol.rows - 1; // ITF-14's bearer bars are rows of their own
        hbx::test::ElementRow elements = hbx::test::element_row(symbol, row);
        if (c.ratio > 0)
            elements = with_wide_ratio(elements, c.ratio);
        for (const LineVariant &v : line_variants({2.5, 3.2, 4.5, 6.0, 8.0}, 0.29)) {
            SCOPED_TRACE(std::string(c.name) + " at " + v.name);
            hbx_linear_reset_polyscan(ps.get());
            const LineResult r = decode_line(ps.get(), hbx::test::sample_row(elements, v.options), 330);
            EXPECT_EQ(r.rc, 0);
            if (r.rc != 0)
                continue;
            EXPECT_EQ(message(ps.get()), c.expected);
            EXPECT_EQ(r.out.symbology, c.symbology);
            EXPECT_EQ(hbx_linear_get_subsymb(ps.get()), c.subsymb);
            EXPECT_EQ((r.out.direction & HBX_DIRECTION_REVERSED) != 0, v.options.reversed);
            EXPECT_NEAR(r.out.symbol_start, r.line.edges.front(), 1.0);
            EXPECT_NEAR(r.out.symbol_start + r.out.symbol_length, r.line.edges.back(), 1.0);
            EXPECT_NEAR(r.out.x_dimension, 330, 0.03 * 330);
        }
    }
}

// Many noise realisations of blurred lines (sigma 0.3 module) read right or not at all: a reverse
// read that starts with an add-on or a wide bar is as good as a forward one.
TEST_F(LinearSymbols, BlurredLinesNeverReadWrong)
{
    PolyscanPtr ps = new_polyscan();
    struct Case {
        int barcode;
        const char *data;
        const char *expected;
    } cases[] = {
        {BARCODE_CODE128, "Hello, World!", "Hello, World!"},
        {BARCODE_EANX, "590123412345+12", "5901234123457 12"},
        {BARCODE_UPCE, "123456+12", "0012345000065 12"},
    };
    for (const Case &c : cases) {
        const hbx::test::ElementRow row = hbx::test::element_row(hbx::test::make_symbol(c.barcode, c.data), 0);
        int read = 0;
        for (int seed = 0; seed < 40; ++seed) {
            hbx::test::ScanLineOptions o;
            o.samples_per_module = seed % 2 ? 3.3 : 5;
            o.reversed = seed % 4 >= 2;
            o.phase = 0.025 * seed;
            o.blur_sigma = 0.3 * o.samples_per_module;
            o.noise_sigma = 0.02;
            o.seed = uint32_t(seed) + 100;
            hbx_linear_reset_polyscan(ps.get());
            if (decode_line(ps.get(), hbx::test::sample_row(row, o), 330).rc != 0)
                continue;
            ++read;
            EXPECT_EQ(message(ps.get()), c.expected) << "seed " << seed;
        }
        EXPECT_GE(read, 38) << c.data;
    }
}
