// GS1 compressed data: the general-purpose field's modes, the DataBar Expanded methods and the
// composite methods on hand-written bit streams, and the checked bounds of the stream and output.
#include <gtest/gtest.h>

#include <string>

#include <hbx/databar_expanded.h>

#include "gs1_compressed.h"

using namespace hbx::linear;
using hbx::test::gs1_numeric;
using hbx::test::gs1_text;

namespace {

// A stream from '0' and '1' (other characters are spacing).
Gs1Bits bits_of(const std::string &s)
{
    std::string b;
    for (char c : s)
        if (c == '0' || c == '1')
            b += c;
    Gs1Bits bits(int(b.size()));
    for (std::size_t i = 0; i < b.size(); ++i)
        bits.put(int(i), 1, b[i] == '1' ? 1u : 0u);
    return bits;
}

std::string bin(int value, int n)
{
    std::string s;
    for (int i = n - 1; i >= 0; --i)
        s += ((value >> i) & 1) ? '1' : '0';
    return s;
}

const std::string F = "\x80";

// Latches of the general-purpose field: numeric to alphanumeric, alphanumeric to ISO/IEC 646, and
// either back to numeric.
const std::string kToAlnum = "0000 ", kToIso = "00100 ", kToNumeric = "000 ";

TEST(Gs1Compressed, GeneralField)
{
    struct Case {
        const char *name;
        std::string bits;
        int mode;
        bool ok;
        std::string out;
    };
    const Case cases[] = {
        {"numeric pair", bin(8 + 1 * 11 + 2, 7), kGs1Numeric, true, "12"},
        {"FNC1 as first digit", bin(8 + 10 * 11 + 3, 7), kGs1Numeric, true, F + "3"},
        {"trailing FNC1 dropped", bin(8 + 1 * 11 + 10, 7), kGs1Numeric, true, "1"},
        {"four bits 0000 write nothing", "0000", kGs1Numeric, true, ""},
        {"six bits: the last digit", "0101 11", kGs1Numeric, true, "4"},
        {"three bits end", "111", kGs1Numeric, true, ""},
        {"every trailing FNC1 dropped", bin(8 + 0 * 11 + 10, 7) + "0000 011110", kGs1Numeric, true, "0"},
        {"latch to alphanumeric", "0000 100000 111110 111111", kGs1Numeric, true, "A/^"},
        {"alphanumeric FNC1 back to numeric", "01111 " + bin(8 + 4 * 11 + 5, 7), kGs1Alphanumeric, true,
         F + "45"},
        {"ISO/IEC 646 letters and specials", "11101000 1011010 ", kGs1Iso646, true, "!a"},
        {"ISO/IEC 646 code 254", "11111110 0000", kGs1Iso646, false, ""},
        {"ISO/IEC 646 code 255", "11111111", kGs1Iso646, false, ""},
        {"ISO/IEC 646 reserved code", "11111101 " + bin(8 + 12, 7), kGs1Iso646, true, "^11"},
        {"upper-case mode is not a general mode", "000000", kGs1UpperCase, false, ""},
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(gs1_general_decode(bits_of(c.bits), 0, out, c.mode, 100), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST(Gs1Compressed, ExpandedMethods)
{
    const std::string gtin = bin(1, 10) + bin(234, 10) + bin(567, 10) + bin(890, 10); // 9 001234567890 8
    const int date = 10 * 384 + 2 * 32 + 12;                                           // 12 March 2010
    struct Case {
        const char *name;
        int method;
        std::string bits;
        bool ok;
        std::string out;
    };
    const Case cases[] = {
        {"01 with its first digit", 1, "0001" + gtin, true, "0110012345678902"},
        {"3103", 4, gtin + bin(1750, 15), true, "01900123456789083103001750"},
        {"3202 below 10000", 5, gtin + bin(9999, 15), true, "01900123456789083202009999"},
        {"3203 from 10000", 5, gtin + bin(10000, 15), true, "01900123456789083203000000"},
        {"392x", 12, gtin + "10" + bin(8 + 1 * 11 + 2, 7), true, "0190012345678908392212"},
        {"393x", 13, gtin + "01" + bin(978, 10), true, "01900123456789083931978"},
        {"310x and 11", 56, gtin + bin(0, 4) + bin(1750, 16) + bin(date, 16), true,
         "0190012345678908310000175011100312"},
        {"320x and 17", 63, gtin + bin(0, 4) + bin(1750, 16) + bin(date, 16), true,
         "0190012345678908320000175017100312"},
        {"no date from 38400", 56, gtin + bin(0, 4) + bin(1750, 16) + bin(38400, 16), true,
         "01900123456789083100001750"},
        {"a group above 999", 4, bin(1000, 10) + gtin.substr(10) + bin(1, 15), false, ""},
        {"stream shorter than its fixed fields", 5, gtin, false, ""},
        {"general field only", 0, bin(8 + 1 * 11 + 2, 7), true, "12"},
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(gs1_expanded_decode(bits_of(c.bits), c.method, out, 100), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST(Gs1Compressed, CompositeMethods)
{
    const int date = 10 * 384 + 2 * 32 + 12;
    struct Case {
        const char *name;
        std::string bits;
        bool ok;
        std::string out;
    };
    const Case cases[] = {
        {"method 0", "0" + bin(8 + 2 * 11 + 1, 7), true, "21"},
        {"11 and 10", "10" + bin(date, 16) + "0" + bin(8 + 1 * 11 + 2, 7), true, "1110031210" "12"},
        {"17 with an empty 10", "10" + bin(date, 16) + "1" + bin(8 + 10 * 11 + 5, 7), true, "171003125"},
        {"no date, 10 in alphanumeric", "10 11 0000 100000", true, "10A"},
        {"date cut short", "10" + bin(1, 8), false, ""},
        {"90 with 21 after its FNC1", "11 0 10 00011 0000 100001 01111 " + bin(8 + 1 * 11 + 2, 7), true,
         "903BB" + F + "2112"},
        {"90 with 8004 and nothing after", "11 11 11 00000 0001 000010", true, "90D" "B8004"},
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(gs1_composite_decode(bits_of(c.bits), out, 100), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST(Gs1Compressed, BoundsAreChecked)
{
    // A stream longer than the old fixed buffer is kept whole, and reads and writes outside it fail.
    Gs1Bits bits(2000);
    EXPECT_TRUE(bits.put(1990, 10, 0x3FF));
    EXPECT_EQ(bits.get(1990, 10), 0x3FF);
    EXPECT_FALSE(bits.put(1995, 10, 1));
    EXPECT_EQ(bits.get(1995, 10), -1);
    EXPECT_FALSE(bits.put(0, 0, 1));
    EXPECT_FALSE(bits.put(0, 17, 1));
    EXPECT_FALSE(bits.put(-1, 4, 1));
    EXPECT_EQ(bits.get(0, 17), -1);

    // An element string that outgrows its limit fails the decode instead of being cut.
    std::string many;
    for (int i = 0; i < 200; ++i)
        many += bin(8 + 1 * 11 + 2, 7);
    std::string out;
    EXPECT_FALSE(gs1_general_decode(bits_of(many), 0, out, kGs1Numeric, 64));
    out.clear();
    EXPECT_TRUE(gs1_general_decode(bits_of(many), 0, out, kGs1Numeric, 400));
    EXPECT_EQ(out.size(), 400u);
    EXPECT_FALSE(gs1_general_decode(bits_of(many), 1401, out, kGs1Numeric, 1000)); // start past the end
}

// An FNC1 of the alphanumeric or ISO/IEC 646 set returns to numeric mode, yet some printers write
// the numeric latch 000 after it. Read as numeric data the latch shifts every later bit: "W2U2Q50…"
// and "79B5K" where "422123…" and "15991231" were printed. It is passed over where the bits, read
// as numeric data, begin no element string (a latch, an FNC1, digits no AI begins with, an SSCC or
// GTIN cut short) and after it they do. Numeric data that truly begin with 000 there (AI 00 to 03), an FNC1
// of numeric mode and padding read as before; where neither reading begins an element string, or
// both may and the one without the latch only with a GTIN whose check digit fails, the field is not
// decoded.
TEST(Gs1Compressed, NumericLatchAfterFnc1)
{
    struct Case {
        const char *name;
        std::string bits;
        bool ok;
        std::string out;
    };
    const std::string ab = gs1_numeric("10") + kToAlnum + gs1_text("ABF");
    const std::string ab_iso = gs1_numeric("21") + kToAlnum + kToIso;
    const Case cases[] = {
        {"latch before 15991231",
         gs1_numeric("10123456") + kToAlnum + gs1_text("A1234AF") + kToNumeric + gs1_numeric("15991231"), true,
         "10123456A1234A" + F + "15991231"},
        {"latch before 422123, 21 and 4230",
         gs1_numeric("1012") + kToAlnum + gs1_text("AF") + kToNumeric + gs1_numeric("422123F21123456F423012"), true,
         "1012A" + F + "422123" + F + "21123456" + F + "423012"},
        {"latch before 8004 (read as 04)", ab + kToNumeric + gs1_numeric("800412345678"), true,
         "10AB" + F + "800412345678"},
        {"latch before 7003 (read as 02 and no GTIN)", ab + kToNumeric + gs1_numeric("70032512311530"), true,
         "10AB" + F + "70032512311530"},
        {"latch after an ISO/IEC 646 FNC1, before 90",
         ab_iso + gs1_text("ab1F", true) + kToNumeric + gs1_numeric("901234"), true, "21ab1" + F + "901234"},
        {"GTIN after an FNC1, no latch", ab + gs1_numeric("0109501101530003"), true, "10AB" + F + "0109501101530003"},
        {"SSCC after an FNC1, no latch", ab + gs1_numeric("00106141411234567897"), true,
         "10AB" + F + "00106141411234567897"},
        {"GTIN after an ISO/IEC 646 FNC1", ab_iso + gs1_text("abF", true) + gs1_numeric("02095011015300033712"), true,
         "21ab" + F + "02095011015300033712"},
        {"GTIN after an FNC1 of numeric mode", gs1_numeric("21123F0109501101530003"), true,
         "21123" + F + "0109501101530003"},
        {"padding after an FNC1", ab + kToAlnum + kToIso, true, "10AB"},
        // A GTIN whose check digit fails is the symbol's, unless past the latch an element string
        // may begin too (7x here; none begins with 5 or 6).
        {"GTIN misprinted, nothing past a latch", ab + gs1_numeric("0108412345678904"), true,
         "10AB" + F + "0108412345678904"},
        {"GTIN misprinted, an element string past a latch", ab + gs1_numeric("0295012345678904"), false, ""},
        {"latch before a GTIN misprinted", ab + kToNumeric + gs1_numeric("0109501101530004"), true,
         "10AB" + F + "0109501101530004"},
        {"latch before a latch", ab + kToNumeric + kToAlnum + gs1_text("CD"), false, ""},
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(gs1_general_decode(bits_of(c.bits), 0, out, kGs1Numeric, 100), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.name;
        }
    }

    // A composite's AI 90 data end in an FNC1 that the data of the AI it announced follow, not an
    // element string: numeric data from 000 there read as they stand.
    std::string out;
    EXPECT_TRUE(gs1_composite_decode(bits_of("11 0 10 00011 0000 " + gs1_text("BF") + gs1_numeric("0712")), out,
                                     100));
    EXPECT_EQ(out, "903BB" + F + "210712");
}

} // namespace
