// GS1 compressed data: the general-purpose field's modes, the DataBar Expanded methods and the
// composite methods on hand-written bit streams, and the checked bounds of the stream and output.
#include <gtest/gtest.h>

#include <string>

#include "gs1_compressed.h"

using namespace hbx::linear;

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

} // namespace
