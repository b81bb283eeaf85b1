// Code 128 and GS1-128 scan lines through the exports: zint symbols of every code set, shift and
// function character zint makes, sampled at 2.5 to 10 samples per module, forwards and reversed,
// clean and blurred with noise, decode to the exact escaped message with the right sub-symbology,
// X dimension and position along the line.
#include <gtest/gtest.h>

#include <cmath>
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
    std::string expected; // as hbx_linear_msgstr writes it
    int subsymb;
    bool reader_init = false;
};

const std::vector<Case> &cases()
{
    static const std::vector<Case> c{
        {"set B", BARCODE_CODE128, "Hello, World!", "Hello, World!", hbx_subsymb_code128},
        {"set C", BARCODE_CODE128, "123456789012", "123456789012", hbx_subsymb_code128},
        {"set A control characters", BARCODE_CODE128, "AB\x01\x02\x03\x04" "CD", "AB\x01\x02\x03\x04" "CD",
         hbx_subsymb_code128},
        {"shift", BARCODE_CODE128, "ab\x09" "cd", "ab\x09" "cd", hbx_subsymb_code128},
        {"B to C to B", BARCODE_CODE128, "X1234567Y", "X1234567Y", hbx_subsymb_code128},
        {"backslash", BARCODE_CODE128, "a\\b", "a\\\\b", hbx_subsymb_code128},
        // A Latin-1 byte is FNC4 and the byte's low seven bits.
        {"FNC4", BARCODE_CODE128, "Caf\xe9", "Caf\\4i", hbx_subsymb_code128},
        {"FNC3", BARCODE_CODE128, "PROG", "\\3PROG", hbx_subsymb_code128, true},
        {"GS1-128", BARCODE_GS1_128, "[01]09521234543213[10]ABC123[21]XYZ",
         "\\10109521234543213" "10ABC123\\121XYZ", hbx_subsymb_gs1_128},
    };
    return c;
}

hbx::test::Symbol symbol_of(const Case &c)
{
    hbx::test::SymbolOptions o;
    o.reader_init = c.reader_init;
    return hbx::test::make_symbol(c.barcode, c.data, o);
}

} // namespace

class Code128Lines : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(hbx_linear_init(nullptr), 0); }
};

TEST_F(Code128Lines, DecodeToTheEscapedMessage)
{
    const double x_um = 330;
    PolyscanPtr ps = new_polyscan();
    for (const Case &c : cases()) {
        const hbx::test::Symbol symbol = symbol_of(c);
        for (const LineVariant &v : line_variants({2.5, 3.3, 5.0, 7.1, 10.0}, 0.37)) {
            SCOPED_TRACE(std::string(c.name) + " at " + v.name);
            hbx_linear_reset_polyscan(ps.get());
            const LineResult r = decode_symbol(ps.get(), symbol, v.options, x_um);
            ASSERT_EQ(r.rc, 0);
            EXPECT_EQ(message(ps.get()), c.expected);
            EXPECT_EQ(hbx_linear_get_subsymb(ps.get()), c.subsymb);
            EXPECT_EQ(r.out.symbology, HBX_SYMBOLOGY_CODE128);
            EXPECT_EQ((r.out.direction & HBX_DIRECTION_REVERSED) != 0, v.options.reversed);
            EXPECT_NEAR(r.out.x_dimension, x_um, 0.03 * x_um);
            EXPECT_NEAR(r.out.symbol_start, r.line.edges.front(), 1.0);
            EXPECT_NEAR(r.out.symbol_start + r.out.symbol_length, r.line.edges.back(), 1.0);
            EXPECT_EQ(r.out.left_quiet_zone, 10);
            EXPECT_EQ(r.out.right_quiet_zone, 10);
        }
    }
}
