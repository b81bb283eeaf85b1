// Data segments and the message: symbols from zint in every mode, and hand-made bit streams for the
// cases an encoder does not write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <hbx/rs.h>

#include "data_segments.h"
#include "qr_tables.h"
#include "matrix_decode.h"
#include "zint_qr_matrix.h"

using namespace hbx::qr;
using namespace qrdata;

namespace {

// Builds a data bit stream field by field.
struct Bits {
    std::vector<uint8_t> bits;
    Bits &put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            bits.push_back(uint8_t((value >> i) & 1));
        return *this;
    }
    Bits &byte_segment(std::string_view s, int version = 1)
    {
        put(4, 4).put(uint32_t(s.size()), version <= 9 ? 8 : 16);
        for (char c : s)
            put(uint8_t(c), 8);
        return *this;
    }
    Bits &alphanumeric_segment(std::string_view s)
    {
        static constexpr std::string_view kSet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
        put(2, 4).put(uint32_t(s.size()), 9);
        for (size_t i = 0; i + 1 < s.size(); i += 2)
            put(uint32_t(kSet.find(s[i]) * 45 + kSet.find(s[i + 1])), 11);
        if (s.size() % 2)
            put(uint32_t(kSet.find(s.back())), 6);
        return *this;
    }
};

DataRead decode(const Bits &b, int version = 1, int *status = nullptr)
{
    DataRead r;
    const int st = decode_bit_stream(version, b.bits, r);
    if (status)
        *status = st;
    return r;
}

std::vector<int> modes(const DataRead &r)
{
    std::vector<int> out;
    for (const DataSegment &s : r.segments)
        out.push_back(s.mode);
    return out;
}

int modifier(const DataRead &r)
{
    return aim_modifier(r.fnc1_first, r.fnc1_second, r.eci_present);
}

struct ZintCase {
    const char *name;
    std::string data;
    QrRequest request;
    std::string message;     // expected escaped message
    std::vector<int> modes;  // expected segment modes in order
    int modifier;
    std::string first_text;  // text of the first segment
};

void PrintTo(const ZintCase &c, std::ostream *os) { *os << c.name; }

class QrZintSegments : public testing::TestWithParam<ZintCase> {};

TEST_P(QrZintSegments, DecodeAsEncoded)
{
    const ZintCase &c = GetParam();
    const MatrixDecode d = decode_matrix(zint_matrix(c.data, c.request));
    ASSERT_EQ(d.status, HBXQR_SUCCESS);
    EXPECT_EQ(d.data.message, c.message);
    std::vector<int> got = modes(d.data);
    if (!got.empty() && got.back() == ModeTerminator)
        got.pop_back();
    EXPECT_EQ(got, c.modes);
    EXPECT_EQ(modifier(d.data), c.modifier);
    ASSERT_FALSE(d.data.segments.empty());
    EXPECT_EQ(d.data.segments[0].text, c.first_text);
    // Segments follow each other without gaps.
    for (size_t i = 1; i < d.data.segments.size(); ++i)
        EXPECT_EQ(d.data.segments[i].start, d.data.segments[i - 1].start + d.data.segments[i - 1].bits);
}

const std::string kKanji = "\xE6\xBC\xA2\xE5\xAD\x97"; // two Kanji in UTF-8

INSTANTIATE_TEST_SUITE_P(
    Modes, QrZintSegments,
    testing::Values(
        ZintCase{"numeric", "0123456789012", {.level = 2}, "0123456789012", {ModeNumeric}, 1, "0123456789012"},
        ZintCase{"alphanumeric", "HBX $%*+-./:", {.level = 2}, "HBX $%*+-./:", {ModeAlphanumeric}, 1, "HBX $%*+-./:"},
        ZintCase{"byte_with_backslash", "a\\b\x01\xFF", {.level = 2}, "a\\\\b\x01\xFF", {ModeByte}, 1, "a\\\\b\x01\xFF"},
        // Shift JIS 0x8ABF and 0x8E9A, passed through unconverted.
        ZintCase{"kanji", kKanji, {.level = 2, .input_mode = UNICODE_MODE}, "\x8A\xBF\x8E\x9A", {ModeKanji}, 1,
                 "\x8A\xBF\x8E\x9A"},
        ZintCase{"mixed", "abcdefgh0123456789012345678ABCDEFGHIJKLMN", {.level = 1, .version = 5},
                 "abcdefgh0123456789012345678ABCDEFGHIJKLMN", {ModeByte, ModeNumeric, ModeAlphanumeric}, 1,
                 "abcdefgh"},
        // Cyrillic Zhe in ISO/IEC 8859-5 is 0xB6; the ECI is only reported.
        ZintCase{"eci_one_byte", "\xD0\x96", {.level = 2, .input_mode = UNICODE_MODE, .eci = 7}, "\xB6",
                 {ModeEci, ModeByte}, 2, "000007"},
        ZintCase{"eci_two_bytes", "xyz", {.level = 2, .eci = 899}, "xyz", {ModeEci, ModeByte}, 2, "000899"},
        ZintCase{"eci_three_bytes", "xyz", {.level = 2, .eci = 123456}, "xyz", {ModeEci, ModeByte}, 2, "123456"},
        ZintCase{"gs1", "[01]09501101530003[10]AB-123[17]140704", {.level = 2, .input_mode = GS1_MODE},
                 "0109501101530003" "10AB-123\\117140704", {ModeFnc1First, ModeNumeric, ModeAlphanumeric, ModeNumeric},
                 3, ""},
        ZintCase{"gs1_with_eci", "[01]09501101530003[10]AB", {.level = 2, .input_mode = GS1_MODE, .eci = 3},
                 "010950110153000310AB", {ModeFnc1First, ModeEci, ModeNumeric, ModeAlphanumeric}, 4, ""}),
    [](const testing::TestParamInfo<ZintCase> &i) { return std::string(i.param.name); });

TEST(QrSegments, Gs1PercentSignsAndSeparators)
{
    struct Case {
        const char *data;
        std::string message;
        int mode; // of the segment holding the field data
    };
    // zint writes a data "%" as "%%" and FNC1 as "%" in alphanumeric mode; in byte mode FNC1 is GS and
    // "%" stays data.
    const Case cases[] = {
        {"[10]A%B12[21]X%Y", "10A%B12\\121X%Y", ModeAlphanumeric},
        {"[10]ab%cd[21]x", "10ab%cd\\121x", ModeByte},
        {"[10]ab%%cd", "10ab%%cd", ModeByte},
        {"[10]a%", "10a%", ModeByte},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        const MatrixDecode d = decode_matrix(zint_matrix(c.data, {.level = 2, .input_mode = GS1_MODE}));
        ASSERT_EQ(d.status, HBXQR_SUCCESS);
        EXPECT_EQ(d.data.message, c.message);
        EXPECT_EQ(d.data.fnc1_first, 1);
        ASSERT_GE(d.data.segments.size(), 2u);
        EXPECT_EQ(d.data.segments[1].mode, c.mode);
    }
}

TEST(QrSegments, Fnc1Escapes)
{
    struct Case {
        bool fnc1;
        bool alphanumeric;
        std::string bytes, message;
    };
    const Case cases[] = {
        {true, true, "A%%B%C", "A%B\\1C"},
        {false, true, "A%%B%C", "A%%B%C"},
        {true, true, "%", "\\1"},
        {true, false, "A%%B%C", "A%%B%C"},
        {true, false, "x\x1Dy\\", "x\\1y\\\\"},
        {false, false, "x\x1Dy\\", "x\x1Dy\\\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        Bits b;
        if (c.fnc1)
            b.put(5, 4);
        if (c.alphanumeric)
            b.alphanumeric_segment(c.bytes);
        else
            b.byte_segment(c.bytes);
        b.put(0, 4);
        int status = -1;
        const DataRead r = decode(b, 1, &status);
        EXPECT_EQ(status, HBXQR_SUCCESS);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(modifier(r), c.fnc1 ? 3 : 1);
    }
}

// A "%" closing an alphanumeric segment pairs with a "%" opening the next alphanumeric segment;
// otherwise it is FNC1 of its own segment.
TEST(QrSegments, PercentPendingAcrossSegments)
{
    struct Case {
        std::vector<std::string> segments; // alphanumeric; a leading "b:" makes a byte segment
        std::string message;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {{"A%", "%B"}, "A%B", {"A", "%B"}},
        {{"A%", "B"}, "A\\1B", {"A\\1", "B"}},
        {{"A%", "", "%B"}, "A\\1\\1B", {"A\\1", "", "\\1B"}},
        {{"A%", "b:%b"}, "A\\1%b", {"A\\1", "%b"}},
        {{"A%"}, "A\\1", {"A\\1"}},
    };
    for (const Case &c : cases) {
        Bits b;
        b.put(5, 4);
        for (const std::string &s : c.segments) {
            if (s.starts_with("b:"))
                b.byte_segment(s.substr(2));
            else
                b.alphanumeric_segment(s);
        }
        const DataRead r = decode(b);
        EXPECT_EQ(r.message, c.message);
        ASSERT_EQ(r.segments.size(), c.texts.size() + 1);
        for (size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(r.segments[i + 1].text, c.texts[i]);
    }
}

TEST(QrSegments, Fnc1SecondPosition)
{
    Bits with;
    with.put(9, 4).put('7', 8).alphanumeric_segment("A%B");
    DataRead r = decode(with);
    EXPECT_EQ(r.fnc1_second, '7');
    EXPECT_EQ(modifier(r), 5);
    EXPECT_EQ(r.message, "A\\1B");
    EXPECT_EQ(r.segments[0].bits, 12);

    // Application indicator 0 counts as no FNC1: no escapes, modifier 1.
    Bits zero;
    zero.put(9, 4).put(0, 8).alphanumeric_segment("A%B");
    r = decode(zero);
    EXPECT_EQ(r.fnc1_second, 0);
    EXPECT_EQ(modifier(r), 1);
    EXPECT_EQ(r.message, "A%B");
}

TEST(QrSegments, KanjiValuesToShiftJis)
{
    struct Case {
        uint32_t value;
        std::string bytes;
    };
    const Case cases[] = {{0x0000, "\x81\x40"}, {0x1740, "\xE0\x40"}, {0x173F, "\x9F\xFF"}, {0x1FFF, "\xEB\xBF"}};
    for (const Case &c : cases) {
        Bits b;
        b.put(8, 4).put(1, 8).put(c.value, 13);
        int status = -1;
        const DataRead r = decode(b, 1, &status);
        EXPECT_EQ(status, HBXQR_SUCCESS);
        EXPECT_EQ(r.message, c.bytes) << c.value;
    }
}

// Read results of single segments: the stream ends, is cut, or holds what no encoder writes.
TEST(QrSegments, SegmentResults)
{
    struct Case {
        const char *name;
        Bits bits;
        int version;
        int result;
        std::string bytes;
    };
    const Case cases[] = {
        {"three_bits_left", Bits().put(1, 3), 1, 0, ""},
        {"terminator", Bits().put(0, 4), 1, 4, ""},
        {"structured_append", Bits().put(3, 4).put(0, 16), 1, SegmentUndefinedMode, ""},
        {"indicator_6", Bits().put(6, 4).put(0, 16), 1, SegmentUndefinedMode, ""},
        {"indicator_15", Bits().put(15, 4).put(0, 16), 1, SegmentUndefinedMode, ""},
        {"count_cut", Bits().put(1, 4).put(0, 9), 1, SegmentTruncated, ""},
        {"numeric_digits_cut", Bits().put(1, 4).put(3, 10).put(12, 9), 1, SegmentTruncated, ""},
        {"numeric_three_two_one", Bits().put(1, 4).put(5, 10).put(7, 10).put(89, 7), 1, 4 + 10 + 10 + 7, "00789"},
        {"numeric_count_bits_v10", Bits().put(1, 4).put(1, 12).put(5, 4), 10, 20, "5"},
        {"numeric_group_above_999", Bits().put(1, 4).put(3, 10).put(1023, 10), 1, SegmentBadNumeric, ""},
        {"numeric_pair_above_99", Bits().put(1, 4).put(2, 10).put(100, 7), 1, SegmentBadNumeric, ""},
        {"numeric_digit_above_9", Bits().put(1, 4).put(1, 10).put(10, 4), 1, SegmentBadNumeric, ""},
        {"alphanumeric_pair", Bits().put(2, 4).put(2, 9).put(17 * 45 + 44, 11), 1, 24, "H:"},
        {"alphanumeric_last_pair", Bits().put(2, 4).put(2, 9).put(2024, 11), 1, 24, "::"},
        {"alphanumeric_pair_2025", Bits().put(2, 4).put(2, 9).put(2025, 11), 1, SegmentBadAlphanumeric, ""},
        {"alphanumeric_pair_2047", Bits().put(2, 4).put(2, 9).put(2047, 11), 1, SegmentBadAlphanumeric, ""},
        {"alphanumeric_single_45", Bits().put(2, 4).put(1, 9).put(45, 6), 1, SegmentBadAlphanumeric, ""},
        {"alphanumeric_single_63", Bits().put(2, 4).put(1, 9).put(63, 6), 1, SegmentBadAlphanumeric, ""},
        {"byte_cut", Bits().put(4, 4).put(2, 8).put('a', 8), 1, SegmentTruncated, ""},
        {"byte_count_bits_v27", Bits().put(4, 4).put(1, 16).put('a', 8), 27, 28, "a"},
        {"kanji_cut", Bits().put(8, 4).put(1, 8).put(0, 12), 1, SegmentTruncated, ""},
        {"eci_one_byte", Bits().put(7, 4).put(26, 8), 1, 12, "\x1A"},
        {"eci_two_bytes", Bits().put(7, 4).put(0x83, 8).put(0x83, 8), 1, 20, "\x03\x83"},
        {"eci_three_bytes", Bits().put(7, 4).put(0xC1, 8).put(0xE2, 8).put(0x40, 8), 1, 28, "\x01\xE2\x40"},
        {"eci_cut", Bits().put(7, 4).put(0x83, 8).put(1, 4), 1, SegmentTruncated, ""},
        {"eci_reserved_prefix", Bits().put(7, 4).put(0xE0, 8).put(0, 16), 1, SegmentUndefinedMode, ""},
        {"fnc1_second_cut", Bits().put(9, 4).put(1, 7), 1, SegmentTruncated, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SegmentParser p;
        p.bits = c.bits.bits;
        p.version = c.version;
        EXPECT_EQ(read_segment(p), c.result);
        if (c.result > 0) {
            EXPECT_EQ(p.bytes, c.bytes);
        }
    }
}

TEST(QrSegments, EciDesignatorText)
{
    Bits b;
    b.put(7, 4).put(0xC1, 8).put(0xE2, 8).put(0x40, 8).byte_segment("q").put(0, 4);
    const DataRead r = decode(b);
    ASSERT_EQ(r.segments.size(), 3u);
    EXPECT_EQ(eci_designator(r.segments[0]), 0x1E240u);
    EXPECT_EQ(r.segments[0].text, "123456");
    EXPECT_EQ(r.message, "q");
    EXPECT_EQ(modifier(r), 2);
}

// Segments read before a data error stay and make the message; the error is a data error.
TEST(QrSegments, DataErrorKeepsEarlierSegments)
{
    struct Case {
        const char *name;
        Bits bits;
        std::string message;
        size_t segments;
    };
    const Case cases[] = {
        {"structured_append_first", Bits().put(3, 4).put(0, 16), "", 0},
        {"bad_alphanumeric_after_byte", Bits().byte_segment("ok").put(2, 4).put(1, 9).put(50, 6), "ok", 1},
        {"cut_numeric_after_byte", Bits().byte_segment("ab").put(1, 4).put(9, 10).put(1, 10), "ab", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        const DataRead r = decode(c.bits, 1, &status);
        EXPECT_EQ(status, HBXQR_DATA_ERROR);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.segments.size(), c.segments);
    }
}

// Without a terminator the data simply ends; what follows a terminator is never read.
TEST(QrSegments, StreamEnds)
{
    int status = -1;
    DataRead r = decode(Bits().byte_segment("full").put(5, 3), 1, &status);
    EXPECT_EQ(status, HBXQR_SUCCESS);
    EXPECT_EQ(r.message, "full");
    r = decode(Bits().byte_segment("pad").put(0, 4).put(0xEC, 8).put(0x11, 8).put(0xF, 4), 1, &status);
    EXPECT_EQ(status, HBXQR_SUCCESS);
    EXPECT_EQ(modes(r), (std::vector<int>{ModeByte, ModeTerminator}));
}

// A symbol whose data fills every data codeword (no room for a terminator) decodes.
TEST(QrSegments, SymbolFilledWithoutTerminator)
{
    // 1-L holds 19 data codewords: byte mode header 12 bits + 17 bytes leaves 4 bits, exactly a
    // terminator; 41 digits in numeric mode fill 4 + 10 + 137 = 151 of 152 bits, too few for one.
    const std::string digits = "12345678901234567890123456789012345678901";
    const MatrixDecode d = decode_matrix(zint_matrix(digits, {.level = 1, .version = 1}));
    ASSERT_EQ(d.status, HBXQR_SUCCESS);
    EXPECT_EQ(d.data.message, digits);
    EXPECT_EQ(modes(d.data), (std::vector<int>{ModeNumeric}));
}

// Data that passes the codec but holds an alphanumeric value beyond the 45-character set (possible
// only in damaged data) gives a data error, never a read past the character table.
TEST(QrSegments, AlphanumericValueBeyondTableInSymbol)
{
    struct Case {
        const char *name;
        uint32_t value;
        int bits; // 11 for a pair, 6 for a single character
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"last_pair", 2024, 11, HBXQR_SUCCESS, "::"},
        {"pair_2025", 2025, 11, HBXQR_DATA_ERROR, ""},
        {"pair_2047", 2047, 11, HBXQR_DATA_ERROR, ""},
        {"last_single", 44, 6, HBXQR_SUCCESS, ":"},
        {"single_45", 45, 6, HBXQR_DATA_ERROR, ""},
    };
    // A 1-M symbol from zint gives the module positions and the mask; its 16 data codewords are
    // replaced with a stream of our own and fresh error correction.
    const ModuleMatrix base = zint_matrix("AB", {.level = 2, .version = 1, .mask = 4});
    const std::vector<hbxqr_codeword> placed = placed_codewords(base);
    ASSERT_EQ(placed.size(), 26u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bits b;
        b.put(2, 4).put(c.bits == 11 ? 2 : 1, 9).put(c.value, c.bits).put(0, 4);
        while (b.bits.size() % 8)
            b.put(0, 1);
        std::vector<uint8_t> word;
        for (size_t i = 0; i < b.bits.size(); i += 8) {
            uint8_t v = 0;
            for (size_t k = 0; k < 8; ++k)
                v = uint8_t(v << 1 | b.bits[i + k]);
            word.push_back(v);
        }
        for (uint8_t pad = 0xEC; word.size() < 16; pad ^= 0xEC ^ 0x11)
            word.push_back(pad);
        rs_codec *codec = nullptr;
        ASSERT_EQ(rs_init_qr(&codec, 26, 16), RS_OK);
        word.resize(26);
        rs_encode_u8(codec, word.data(), word.data() + 16);
        rs_free(codec);

        ModuleMatrix m = base;
        for (size_t i = 0; i < 26; ++i)
            for (int slot = 0; slot < 8; ++slot) {
                const int col = int(placed[i].bit[slot].column), row = int(placed[i].bit[slot].row);
                const bool dark = ((word[i] >> slot) & 1) != mask_condition(4, row, col);
                if (m.dark(col, row) != dark)
                    flip_module(m, col, row);
            }
        const MatrixDecode d = decode_matrix(m);
        EXPECT_EQ(d.mirrored, 0);
        for (const Block &blk : d.codewords.blocks)
            EXPECT_TRUE(blk.error_positions.empty());
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.data.message, c.message);
    }
}

TEST(QrSegments, ModeTableNames)
{
    EXPECT_STREQ(mode_name(ModeFnc1First), "FNC1 (1st pos)");
    EXPECT_STREQ(mode_name(ModeTerminator), "Terminator");
    EXPECT_STREQ(mode_name(8), "?");
    EXPECT_EQ(count_bits(ModeByte, 9), 8);
    EXPECT_EQ(count_bits(ModeByte, 10), 16);
    EXPECT_EQ(count_bits(ModeKanji, 40), 12);
    EXPECT_EQ(count_bits(ModeEci, 1), 0);
}

} // namespace
