// DataBar Expanded built from data characters is the symbol zint draws for the same bit stream:
// character widths, check character, finder sequence and guards, over methods with fixed fields and
// one with a general-purpose field, from three to six finders.
#include <hbx/databar_expanded.h>
#include <hbx/scan_line.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <string>

using namespace hbx::test;

namespace {

// 12 GTIN digits as four 10-bit groups.
std::string gtin_groups(int a, int b, int c, int d)
{
    return gs1_bits(a, 10) + gs1_bits(b, 10) + gs1_bits(c, 10) + gs1_bits(d, 10);
}

} // namespace

TEST(DataBarExpanded, SameAsZintForTheSameBits)
{
    SymbolOptions gs1;
    gs1.input_mode = GS1_MODE;
    struct Case {
        const char *data;
        std::string bits;
    };
    const Case cases[] = {
        // Method 0100 (AI 01 and 3103): six symbol characters, three finders.
        {"[01]98898765432106[3103]001750", "0 0100" + gtin_groups(889, 876, 543, 210) + gs1_bits(1750, 15)},
        // Method 0111000 (AI 01, 3103 and 11): eight, four finders.
        {"[01]90012345678908[3103]001750[11]100312",
         "0 0111000" + gtin_groups(1, 234, 567, 890) + gs1_bits(300000 + 1750, 20) +
             gs1_bits(10 * 384 + 2 * 32 + 12, 16)},
        // Method 1 and a general-purpose field of numeric pairs: twelve, six finders.
        {"[01]98898765432106[21]12345678901234567[22]12",
         "0 1 00 1001" + gtin_groups(889, 876, 543, 210) + gs1_numeric("2112345678901234567F2212")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        const ElementRow built = element_row(databar_expanded_symbol(databar_expanded_chars(c.bits)), 0);
        const ElementRow zint = element_row(make_symbol(BARCODE_DBAR_EXP, c.data, gs1), 0);
        EXPECT_EQ(built.widths, zint.widths);
    }
}
