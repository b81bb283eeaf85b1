// Check characters: the worked examples of each compute and read function, too short and unread
// input, and the two drivers that record a check (or reject the decode).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check_chars.h"
#include "symbology.h"

using namespace hbx::linear;

namespace {

IntVector chars_of(std::vector<int32_t> v)
{
    IntVector c;
    c.items = std::move(v);
    return c;
}

// Characters of a symbology whose characters are ASCII codes.
IntVector ascii(const std::string &s)
{
    return chars_of(std::vector<int32_t>(s.begin(), s.end()));
}

ByteVector bytes_of(const std::string &s)
{
    ByteVector b;
    b.append(s);
    return b;
}

struct Case {
    const char *name;
    CheckDescriptor::Fn fn;
    IntVector chars;
    ByteVector data;
    int expected;
};

// EAN/UPC digits with set A (bit 4) or set B.
int32_t A(int d) { return 0x10 | d; }
int32_t B(int d) { return d; }

// A main EAN-13 symbol (15 values) followed by an add-on guard, the add-on digits and delimiters.
IntVector with_addon(std::vector<int32_t> addon)
{
    std::vector<int32_t> v(15, A(1));
    v.push_back(46);
    for (std::size_t i = 0; i < addon.size(); ++i) {
        if (i > 0)
            v.push_back(47);
        v.push_back(addon[i]);
    }
    return chars_of(v);
}

} // namespace

TEST(CheckChars, WorkedExamples)
{
    const ByteVector none;
    const IntVector no_chars;
    const Case cases[] = {
        // EAN/UPC: the standard weighting 3, 1, 3 ... from the digit before the check digit.
        {"EAN-13 computed", ean_check_digit, no_chars, bytes_of("5901234123457"), '7'},
        {"EAN-13 read: byte 12", ean_read_check_digit, no_chars, bytes_of("5901234123457"), '7'},
        {"EAN-8 computed", ean_check_digit, no_chars, bytes_of("96385074"), '4'},
        {"EAN-8 with 2-digit add-on read: byte 7", ean_read_check_digit, no_chars, bytes_of("96385074 12"), '4'},
        {"EAN-8 with add-on computed over the main part", ean_check_digit, no_chars, bytes_of("96385074 12"), '4'},
        {"EAN-13 with 5-digit add-on read", ean_read_check_digit, no_chars, bytes_of("5901234123457 52495"), '7'},
        {"11 bytes without the space: -1", ean_read_check_digit, no_chars, bytes_of("12345678901"), -1},
        {"EAN one byte: too short", ean_check_digit, no_chars, bytes_of("5"), -1},
        {"EAN unread digit", ean_check_digit, no_chars, bytes_of("59012\xff" "4123457"), -1},
        {"EAN read nothing", ean_read_check_digit, no_chars, none, -1},
        // Add-on parity: 12 gives (2 x 1 + 2) mod 4 = 0; its sets (A A) give 0 as well.
        {"2-digit add-on value", addon_parity_value, with_addon({A(1), A(2)}), none, 0},
        {"2-digit add-on pattern", addon_parity_pattern, with_addon({A(1), A(2)}), none, 0},
        {"2-digit add-on pattern B A", addon_parity_pattern, with_addon({B(3), A(4)}), none, 2},
        // 52495: 3 x (5 + 4 + 5) + 9 x (2 + 9) = 141, checksum 1; its sets G L G L L are pattern 01011.
        {"5-digit add-on value", addon_parity_value, with_addon({B(5), A(2), B(4), A(9), A(5)}), none, 1},
        {"5-digit add-on pattern", addon_parity_pattern, with_addon({B(5), A(2), B(4), A(9), A(5)}), none, 1},
        {"add-on with an unread digit", addon_parity_value, with_addon({A(1), -1}), none, -1},
        {"no add-on: not applicable", addon_parity_pattern, chars_of(std::vector<int32_t>(15, 1)), none, -2},
        // Code 39 CODE39: positions 12+24+13+14+3+9 = 75, 75 mod 43 = 32: 'W'.
        {"Code 39 modulo 43", code39_mod43_plain, ascii("*CODE39W*"), none, 'W'},
        {"Code 39 read", read_second_last, ascii("*CODE39W*"), none, 'W'},
        {"Code 39 weighted", code39_mod43_weighted, ascii("*AB?*"), none, 'V'}, // B x 1 + A x 2 = 31
        {"Code 39 too short", code39_mod43_plain, ascii("*A*"), none, -1},
        // Codabar A40156B: positions 16+4+0+1+5+6+17 = 49, 49 mod 16 = 1: the character at 15, '+'.
        {"Codabar modulo 16", codabar_mod16, ascii("A40156+B"), none, '+'},
        {"Codabar too short", codabar_mod16, ascii("A1B"), none, -1},
        // Code 128 start B, 33, 34: 104 + 33 + 68 = 205, 205 mod 103 = 102.
        {"Code 128 modulo 103", code128_mod103, chars_of({104, 33, 34, 102, 106}), none, 102},
        {"Code 128 short", code128_mod103, chars_of({105, 12, 106}), none, 105 % 103},
        {"Code 128 unread start", code128_mod103, chars_of({-1, 33, 34, 102, 106}), none, -1},
        // ITF and GTIN-14: weights 3, 1, 3 ... from the last digit before the check digit.
        {"ITF-14", mod10_weighted, no_chars, bytes_of("15400141288763"), '3'},
        {"ITF read", read_last_byte, no_chars, bytes_of("15400141288763"), '3'},
        {"ITF one digit", mod10_weighted, no_chars, bytes_of("7"), '0'},
        {"GTIN-14", gtin14_check_digit, no_chars, bytes_of("15400141288763"), '3'},
        {"GTIN of 13 bytes: not applicable", gtin14_check_digit, no_chars, bytes_of("1540014128876"), -2},
        {"GTIN read of 13 bytes: not applicable", gtin14_read_check_digit, no_chars, bytes_of("1540014128876"), -2},
        // MSI 1234567: doubled 1357 x 2 = 2714 gives 14, plus 2 + 4 + 6 = 26: check 4.
        {"MSI modulo 10", msi_mod10, chars_of({10, 1, 2, 3, 4, 5, 6, 7, 4, 11}), none, 4},
        {"MSI modulo 11", msi_mod11, chars_of({10, 1, 2, 3, 4, 5, 6, 7, 4, 11}), none, (7 * 2 + 6 * 3 + 5 * 4 + 4 * 5 + 3 * 6 + 2 * 7 + 1 * 2) % 11},
        {"MSI too short", msi_mod10, chars_of({10, 1, 11}), none, -1},
        // Code 93: C weights 1 .. 20 from the last data value, K 1 .. 15 from C.
        {"Code 93 C", code93_check_c, chars_of({47, 1, 2, 3, 0, 0, 47}), none, (3 * 1 + 2 * 2 + 1 * 3) % 47},
        {"Code 93 K", code93_check_k, chars_of({47, 1, 2, 3, 10, 0, 47}), none, (10 * 1 + 3 * 2 + 2 * 3 + 1 * 4) % 47},
        {"Code 93 too short", code93_check_c, chars_of({47, 1, 2, 47}), none, -1},
        {"third last", read_third_last, chars_of({1, 2, 3, 4}), none, 2},
        {"second last of one", read_second_last, chars_of({1}), none, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.fn(c.chars, c.data), c.expected) << c.name;
}

TEST(CheckChars, Drivers)
{
    const IntVector good{chars_of({104, 33, 34, 102, 106})};
    const IntVector bad{chars_of({104, 33, 34, 101, 106})};
    const ByteVector data = bytes_of("5901234123457");
    const ByteVector wrong = bytes_of("5901234123458");
    const CheckDescriptor code128{code128_mod103, read_second_last, kCheckMayReject, "Check character"};
    const CheckDescriptor silent{code128_mod103, read_second_last, 0, "Check character"};
    const CheckDescriptor ean{ean_check_digit, ean_read_check_digit, kCheckMayReject | kCheckOverData, "Check digit"};
    const CheckDescriptor not_implemented{check_not_applicable, check_not_applicable, 0, "Not implemented"};

    CheckRecord r{1, 1, 9};
    // A check that may reject is made with method 0 and only recorded.
    EXPECT_EQ(check_with_characters(r, code128, 0, bad, {}), 0);
    EXPECT_EQ(r.read, 101);
    EXPECT_EQ(r.computed, 102);
    EXPECT_EQ(r.mode, 0);
    // With a method it rejects a mismatch and leaves the record as it was.
    r = {1, 1, 9};
    EXPECT_EQ(check_with_characters(r, code128, 1, bad, {}), -1);
    EXPECT_EQ(r.read, 1);
    EXPECT_EQ(check_with_characters(r, code128, 1, good, {}), 0);
    EXPECT_EQ(r.read, 102);
    // A check that may not reject is made only with a method, and never rejects.
    EXPECT_EQ(check_with_characters(r, silent, 0, bad, {}), 0);
    EXPECT_EQ(r.read, -2);
    EXPECT_EQ(r.computed, -2);
    EXPECT_EQ(check_with_characters(r, silent, 1, bad, {}), 0);
    EXPECT_EQ(r.read, 101);
    // "Not implemented" leaves -2 in both values.
    EXPECT_EQ(check_with_characters(r, not_implemented, 1, good, {}), 0);
    EXPECT_EQ(r.read, -2);
    EXPECT_EQ(r.computed, -2);
    // The data driver records state 1.
    EXPECT_EQ(check_with_data(r, ean, 0, {}, wrong), 0);
    EXPECT_EQ(r.read, '8');
    EXPECT_EQ(r.computed, '7');
    EXPECT_EQ(r.mode, 1);
    EXPECT_EQ(check_with_data(r, ean, 1, {}, wrong), -1);
    EXPECT_EQ(check_with_data(r, ean, 1, {}, data), 0);
    EXPECT_EQ(r.read, '7');
}

// The descriptors of the symbology table name the functions the symbols carry their checks in.
TEST(CheckChars, TableDescriptors)
{
    const SymbologyTable &t = symbology_table();
    const IntVector code39 = ascii("*CODE39W*");
    EXPECT_EQ(t[kCode39].checks[0].compute(code39, {}), 'W');
    EXPECT_EQ(t[kCode39].checks[0].read(code39, {}), 'W');
    EXPECT_EQ(t[kItf].checks[1].compute(code39, {}), -2);
    EXPECT_STREQ(t[kItf].checks[1].name, "Not implemented");
    EXPECT_EQ(t[kEanUpc].checks[0].flags, 3);
    EXPECT_EQ(t[kDataBar].checks[1].compute({}, bytes_of("15400141288763")), '3');
}
