// The vosel variant of Code 128 (two-element start, four set C values and a check character, one-bar
// stop), which zint cannot draw: found only when the parameter file asks for it (Code 128 flags
// bits 2 and 4), read in both directions, named by its check character.
#include <gtest/gtest.h>

#include <string>

#include <hbx/param_tree.h>

#include "support/code128_rows.h"
#include "support/line_decode.h"

using namespace lineartest;

class VoselVariant : public ::testing::Test {
protected:
    void TearDown() override { ASSERT_EQ(init_with_flags("Code 128", 0), 0); }
};

TEST_F(VoselVariant, NeedsFlagBitsTwoAndFour)
{
    const std::vector<int> digits{12, 34, 56, 78};
    struct Case {
        int flags;
        int check_offset;
        bool reversed;
        int rc;
        int subsymb;
    } cases[] = {
        {0x14, 0, false, 0, hbx_subsymb_code128_vosel_a},
        {0x14, 0, true, 0, hbx_subsymb_code128_vosel_a},
        {0x14, 1, false, 0, hbx_subsymb_code128_vosel_b},
        {0x14, 1, true, 0, hbx_subsymb_code128_vosel_b},
        {0x14, 5, false, 0, hbx_subsymb_code128_vosel},
        {0x04, 0, false, -1, 0}, // found, but its ends are not accepted
        {0x10, 0, false, -1, 0}, // not looked for
        {0x00, 0, true, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags) + " check +" + std::to_string(c.check_offset) +
                     (c.reversed ? " reversed" : ""));
        ASSERT_EQ(init_with_flags("Code 128", c.flags), 0);
        hbx::test::ScanLineOptions o;
        o.reversed = c.reversed;
        o.samples_per_module = 4.3;
        const hbx::test::ScanLine line = hbx::test::sample_row(code128_row(digits, true, c.check_offset), o);
        PolyscanPtr ps = new_polyscan();
        const LineResult r = decode_line(ps.get(), line, 250);
        if (c.rc != 0) {
            // No Code 128 is read (what the other symbologies make of its bars is not the question).
            EXPECT_TRUE(r.rc != 0 || r.out.symbology != HBX_SYMBOLOGY_CODE128);
            continue;
        }
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.out.symbology, HBX_SYMBOLOGY_CODE128);
        EXPECT_EQ(message(ps.get()), "12345678");
        EXPECT_EQ(hbx_linear_get_subsymb(ps.get()), c.subsymb);
        EXPECT_EQ((r.out.direction & HBX_DIRECTION_REVERSED) != 0, c.reversed);
        EXPECT_NEAR(r.out.x_dimension, 250, 7.5);
        EXPECT_NEAR(r.out.symbol_start, r.line.edges.front(), 1.0);
        EXPECT_NEAR(r.out.symbol_start + r.out.symbol_length, r.line.edges.back(), 1.0);
    }
}
