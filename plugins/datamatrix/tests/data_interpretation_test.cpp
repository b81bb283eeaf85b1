// Interpretation of data codewords: the encodation schemes, function characters and the
// message escape, from codeword sequences and from symbols made by libzint.
#include "codeword_symbol.h"
#include "zint_matrix.h"

#include "core/dmx_status.h"
#include "decode/data_interpretation.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace hbx::dmx {
namespace {

using Bytes = std::vector<uint8_t>;
using test::packEdifact;
using test::packTriple;
using test::randomise255;

// Joins codeword runs in the order given, so that a row can put single codewords before and after
// the runs that packTriple and packEdifact return.
Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies by length, so a zero byte or a byte above 0x7F in a message reaches the comparison
// unchanged.
std::string str(const Bytes& b)
{
    return std::string(b.begin(), b.end());
}

// One expected stretch of the message in a single encodation. The bytes are in the escaped form of
// the message, except for an ECI segment, which holds the six-digit ECI number.
struct Segment {
    int mode;
    std::string bytes;
};

// One codeword sequence and what the interpreter must make of it. In the message a data backslash
// is doubled, so that backslash 1 can only mean FNC1. The variant is 1 for plain data, 2 for FNC1
// first and 3 for FNC1 second; an ECI turns these into 4, 5 and 6.
struct Case {
    const char* name;
    Bytes codewords;
    std::string message;
    std::vector<Segment> segments;
    int variant;
};

// Compares segments by position, so a split or merged segment fails as well as a wrong byte.
void expectSegments(const DMXInterpreter& in, const std::vector<Segment>& want)
{
    // The size check has to stop this helper, because the loop indexes the interpreter's list by
    // the expected count. It ends only the helper: the caller still checks the variant.
    ASSERT_EQ(in.segments().size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(in.segments()[i].mode, want[i].mode) << "segment " << i;
        EXPECT_EQ(str(in.segments()[i].bytes), want[i].bytes) << "segment " << i;
    }
}

TEST(DataInterpretation, CodewordSequences)
{
    const std::string bs = "\\";
    // An ASCII codeword is the character plus 1, so 66 is A, and a digit pair is its value plus
    // 130, so 150 is 20. Upper Shift adds 128: 93 gives 92 + 128 = 0xDC. A one-codeword ECI is the
    // codeword minus 1; with two it is (c1 - 128) x 254 + c2 - 1 + 127, so 191, 254 gives 63 x 254
    // + 253 + 127 = 16382. In EDIFACT 124 starts with the six bits 011111, the unlatch value 31.
    // The second argument of randomise255 is the codeword's position counted from 1, the latch
    // included.
    const std::vector<Case> cases = {
        {"letter then pad; codewords after the pad are not read", {66, 129, 66}, "A", {{ModeAscii, "A"}}, 1},
        {"FNC1 first then a digit pair", {232, 150}, bs + "120", {{ModeAscii, bs + "1"}, {ModeNumeric, "20"}}, 2},
        {"FNC1 after a letter is in second position", {66, 232, 67}, "A" + bs + "1B", {{ModeAscii, "A" + bs + "1B"}}, 3},
        {"FNC1 after a digit pair is in second position",
         {142, 232},
         "12" + bs + "1",
         {{ModeNumeric, "12"}, {ModeAscii, bs + "1"}},
         3},
        {"FNC1 in third position records nothing", {66, 67, 232}, "AB" + bs + "1", {{ModeAscii, "AB" + bs + "1"}}, 1},
        {"only the first FNC1 counts", {232, 66, 232}, bs + "1A" + bs + "1", {{ModeAscii, bs + "1A" + bs + "1"}}, 2},
        {"backslash is doubled", {93}, bs + bs, {{ModeAscii, bs + bs}}, 1},
        {"Upper Shift of a backslash codeword", {235, 93}, "\xDC", {{ModeAscii, "\xDC"}}, 1},
        {"Upper Shift waits over codeword 0", {235, 0, 66}, "\xC1", {{ModeAscii, "\xC1"}}, 1},
        {"ECI 26 goes to a segment only", {241, 27, 66}, "A", {{ModeEci, "000026"}, {ModeAscii, "A"}}, 4},
        {"ECI in two codewords", {241, 128, 1, 66}, "A", {{ModeEci, "000127"}, {ModeAscii, "A"}}, 4},
        {"ECI in three codewords", {241, 192, 1, 1, 66}, "A", {{ModeEci, "016383"}, {ModeAscii, "A"}}, 4},
        {"ECI largest two-codeword value", {241, 191, 254, 66}, "A", {{ModeEci, "016382"}, {ModeAscii, "A"}}, 4},
        {"invalid ECI codeword 0 is dropped", {241, 0, 66}, "A", {{ModeAscii, "A"}}, 4},
        {"invalid second ECI codeword is consumed", {241, 130, 255, 66}, "A", {{ModeAscii, "A"}}, 4},
        {"FNC1 first then ECI", {232, 241, 27, 66}, bs + "1A", {{ModeAscii, bs + "1"}, {ModeEci, "000026"}, {ModeAscii, "A"}}, 5},
        {"FNC1 second then ECI",
         {66, 232, 241, 27},
         "A" + bs + "1",
         {{ModeAscii, "A" + bs + "1"}, {ModeEci, "000026"}},
         6},
        {"macro 05 wraps the message",
         {236, 66},
         "[)>\x1E" "05\x1D" "A\x1E\x04",
         {{ModeMacro, "[)>\x1E" "05\x1D"}, {ModeAscii, "A"}, {ModeMacro, "\x1E\x04"}},
         1},
        {"macro 06 wraps the message",
         {237, 66},
         "[)>\x1E" "06\x1D" "A\x1E\x04",
         {{ModeMacro, "[)>\x1E" "06\x1D"}, {ModeAscii, "A"}, {ModeMacro, "\x1E\x04"}},
         1},
        {"Structured Append moves the first FNC1 position to codeword 5",
         {233, 1, 2, 3, 232, 66},
         bs + "1A",
         {{ModeAscii, bs + "1A"}},
         2},
        {"Reader Programming and undefined codewords are ignored", {234, 242, 255, 66}, "A", {{ModeAscii, "A"}}, 1},
        {"C40 then unlatch", cat({{230}, packTriple(14, 15, 16), {254, 66}}), "ABCA", {{ModeC40, "ABC"}, {ModeAscii, "A"}}, 1},
        {"C40 with one codeword left reads it in ASCII",
         cat({{230}, packTriple(14, 15, 16), {66}}),
         "ABCA",
         {{ModeC40, "ABC"}, {ModeAscii, "A"}},
         1},
        {"C40 shift sets", cat({{230}, packTriple(0, 5, 1), packTriple(0, 1, 23), packTriple(2, 1, 3)}),
         "\x05!" + bs + bs + "a ", {{ModeC40, "\x05!" + bs + bs + "a "}}, 1},
        {"C40 FNC1 and Upper Shift", cat({{230}, packTriple(1, 27, 1), packTriple(30, 14, 1), packTriple(30, 3, 3)}),
         bs + "1\xC1\xA0 ", {{ModeC40, bs + "1\xC1\xA0 "}}, 1},
        {"C40 FNC1 under Upper Shift is one byte", cat({{230}, packTriple(1, 30, 1), packTriple(27, 3, 3)}),
         "\x9D  ", {{ModeC40, "\x9D  "}}, 1},
        {"C40 shift at the end is dropped", cat({{230}, packTriple(14, 15, 0)}), "AB", {{ModeC40, "AB"}}, 1},
        {"Text sets", cat({{239}, packTriple(14, 2, 1), packTriple(2, 27, 3)}), "aA{ ", {{ModeText, "aA{ "}}, 1},
        {"X12", cat({{238}, packTriple(14, 1, 2), packTriple(0, 3, 13), {254}}), "A*>\r 9", {{ModeX12, "A*>\r 9"}}, 1},
        {"EDIFACT with unlatch in the last value",
         cat({{240}, packEdifact(1, 2, 48, 31), {66}}),
         "AB0A",
         {{ModeEdifact, "AB0"}, {ModeAscii, "A"}},
         1},
        {"EDIFACT unlatch in the first value leaves two codewords for ASCII",
         {240, 124, 66, 67},
         "AB",
         {{ModeAscii, "AB"}},
         1},
        {"EDIFACT unlatch in the second value",
         cat({{240}, {packEdifact(1, 31, 0, 0)[0], packEdifact(1, 31, 0, 0)[1]}, {66, 67}}),
         "AAB",
         {{ModeEdifact, "A"}, {ModeAscii, "AB"}},
         1},
        {"EDIFACT with two codewords left ends the mode", {240, 66, 67}, "AB", {{ModeAscii, "AB"}}, 1},
        {"Base256 length 0 runs to the end",
         {231, randomise255(0, 2), randomise255('A', 3), randomise255('B', 4)},
         "AB",
         {{ModeBase256, "AB"}},
         1},
        {"Base256 with a length, escape and ASCII after",
         {231, randomise255(2, 2), randomise255('\\', 3), randomise255(200, 4), 66},
         bs + bs + "\xC8" "A",
         {{ModeBase256, bs + bs + "\xC8"}, {ModeAscii, "A"}},
         1},
        {"only pad codewords", {129, 129, 129}, "", {}, 1},
    };
    for (const Case& c : cases) {
        // All rows share the assertions below, so the row's name is what tells a failure apart.
        SCOPED_TRACE(c.name);
        // A new interpreter for each row keeps the message, segments and variant of one sequence
        // out of the next.
        DMXInterpreter in;
        // A failed status ends the whole test here, so the rows after it do not run.
        ASSERT_EQ(in.interpret(c.codewords), StatusOk);
        EXPECT_EQ(str(in.message()), c.message);
        expectSegments(in, c.segments);
        EXPECT_EQ(in.variant(), c.variant);
    }
}

// A Base256 field of 250 bytes or more needs two length codewords, both randomised like the data
// that follows them.
TEST(DataInterpretation, Base256TwoCodewordLength)
{
    // Length 300 = 250 x (250 - 249) + 50.
    Bytes cw{231, randomise255(250, 2), randomise255(50, 3)};
    // Built next to the codewords from the same letters, so the two cannot drift apart.
    std::string want;
    // The letters repeat every seven bytes, so a lost or doubled byte shifts the rest of the text
    // and shows up in the comparison.
    for (int i = 0; i < 300; ++i) {
        // The randomising depends on the position counted from 1. The codeword about to be
        // appended stands at size + 1: the first data byte goes to position 4, after the latch and
        // the two length codewords.
        cw.push_back(randomise255(i % 7 + 'a', static_cast<int>(cw.size()) + 1));
        want += static_cast<char>(i % 7 + 'a');
    }
    // A plain ASCII codeword behind the field reads as A only when the field ends after exactly
    // 300 bytes. A longer count would swallow it, a shorter one would leave randomised bytes to be
    // read as ASCII.
    cw.push_back(66);
    DMXInterpreter in;
    EXPECT_EQ(in.interpret(cw), StatusOk);
    EXPECT_EQ(str(in.message()), want + "A");
}

// Each sequence breaks a rule of its encodation and must give StatusBadCodewords. That differs
// from the codewords in the first test that are merely ignored or dropped, such as 242 or an
// invalid ECI.
TEST(DataInterpretation, InvalidSequencesFailAsBadCodewords)
{
    // The largest C40 triple, 39, 39, 39, packs to 1600 x 39 + 40 x 39 + 39 = 63999, which the
    // pair 255, 255 exceeds. EDIFACT 125 has the same unlatch bits as 124 but also a set bit after
    // them. The first Base256 row announces five bytes and brings one; in the second, 251 calls
    // for another length codeword and the data ends. Structured Append needs three codewords after
    // 233.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"C40 pair above 63999", {230, 255, 255}},
        {"C40 shift 2 value 28", cat({{230}, packTriple(1, 28, 3)})},
        {"C40 shift 1 value 32", cat({{230}, packTriple(0, 32, 3)})},
        {"C40 shift 3 value 35", cat({{230}, packTriple(2, 35, 3)})},
        {"Text shift 2 value 31", cat({{239}, packTriple(1, 31, 3)})},
        {"EDIFACT unlatch with bits after it", {240, 125, 66, 67}},
        {"Base256 shorter than its length", {231, randomise255(5, 2), randomise255(65, 3)}},
        {"Base256 without its second length codeword", {231, randomise255(251, 2)}},
        {"Structured Append cut short", {233, 1}},
    };
    for (const auto& [name, cw] : cases) {
        SCOPED_TRACE(name);
        DMXInterpreter in;
        // A wrong status does not stop the loop, so one run shows every row that fails.
        EXPECT_EQ(in.interpret(cw), StatusBadCodewords);
    }
}

// Whole symbols built from chosen codewords: the sub-symbology code and the failures of the
// matrix step.
TEST(DataInterpretation, SubSymbologyAndFailuresOfWholeSymbols)
{
    // The same data goes into an ordinary square size and a rectangular DMRE size, since the
    // sub-symbology code depends on both the size and the variant.
    const SymbolSize* square = sizeForSymbol(16, 16);
    const SymbolSize* dmre = sizeForSymbol(8, 64);
    // Both lookups return pointers that the rows dereference, so a size not found must end the
    // test here.
    ASSERT_TRUE(square && dmre);
    struct SymCase {
        const SymbolSize* size;
        Bytes data;
        int subSymbology;
    };
    // The two halves hold the same six data sequences, one for each variant. On the square the
    // code equals the variant; on the DMRE size it is the variant plus 6, so FNC1 first gives 2
    // and 8. Naming the type in the first element lets the braced list be deduced.
    for (const SymCase& c : {SymCase{square, {66}, 1},
                             {square, {232, 150}, 2},
                             {square, {66, 232}, 3},
                             {square, {241, 27, 66}, 4},
                             {square, {232, 241, 27, 66}, 5},
                             {square, {66, 232, 241, 27}, 6},
                             {dmre, {66}, 7},
                             {dmre, {232, 150}, 8},
                             {dmre, {66, 232}, 9},
                             {dmre, {241, 27, 66}, 10},
                             {dmre, {232, 241, 27, 66}, 11},
                             {dmre, {66, 232, 241, 27}, 12}}) {
        Matrix m = test::matrixFromDataCodewords(*c.size, c.data);
        // The null pointer means that there is no inspection area to fill, and false asks for a
        // decode without grading.
        ASSERT_EQ(decodeMappingMatrix(m, nullptr, false), StatusOk);
        EXPECT_EQ(m.subSymbology(), c.subSymbology);
        EXPECT_TRUE(m.isDecoded());
    }

    // The interpreter accepts a run of pad codewords and returns an empty message, but a whole
    // symbol without data must report StatusNotAvailable and stay undecoded.
    Matrix pads = test::matrixFromDataCodewords(*square, {});
    EXPECT_EQ(decodeMappingMatrix(pads, nullptr, false), StatusNotAvailable);
    EXPECT_FALSE(pads.isDecoded());

    // ECI 26 with no character after it leaves the message empty, since ECI digits go only to a
    // segment. The test requires a failure without fixing which status it is.
    Matrix eciOnly = test::matrixFromDataCodewords(*square, {241, 27});
    EXPECT_NE(decodeMappingMatrix(eciOnly, nullptr, false), StatusOk);

    // The interpreter's status for an impossible C40 pair must come through the matrix step
    // unchanged.
    Matrix bad = test::matrixFromDataCodewords(*square, {230, 255, 255});
    EXPECT_EQ(decodeMappingMatrix(bad, nullptr, false), StatusBadCodewords);
}

// Symbols made by zint: every encodation it writes comes back as the transmitted message.
struct ZintCase {
    const char* name;
    test::ZintRequest request;
    // The transmitted form, which can differ from the requested data: backslashes are doubled,
    // FNC1 becomes backslash 1 and the GS1 brackets are gone.
    std::string message;
    int subSymbology;
    int modeSeen; // a segment of this mode must be present, -1 for none
};

TEST(DataInterpretation, ZintSymbolsComeBackExactly)
{
    const std::string bs = "\\";
    // Forty bytes from 0x80 to 0xF5 in steps of 3. None is a backslash, so the expected message
    // equals the input without any escaping.
    std::string binary;
    for (int i = 0; i < 40; ++i)
        binary += static_cast<char>(0x80 + i * 3);
    // In the GS1 rows the batch field has no fixed length, so a separator must stand before the
    // next field: FNC1, seen as backslash 1, or the byte 0x1D when the request asks for GS.
    // Structured Append and Reader Programming leave no trace in the message or in the code, which
    // stays 1.
    const std::vector<ZintCase> cases = {
        {"C40", {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJ"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJ", 1,
         ModeC40},
        {"Text", {"the quick brown fox jumps over the lazy dog"}, "the quick brown fox jumps over the lazy dog", 1,
         ModeText},
        {"X12", {"ABC*DEF>GHI\rJKL*MNO>PQR\rSTU*VWX>YZ0\r"}, "ABC*DEF>GHI\rJKL*MNO>PQR\rSTU*VWX>YZ0\r", 1, ModeX12},
        {"EDIFACT", {"@@@@@@@@@@@@@@@@@@@@@@@@^^^^^^^^^^"}, "@@@@@@@@@@@@@@@@@@@@@@@@^^^^^^^^^^", 1, ModeEdifact},
        {"Base256", {binary}, binary, 1, ModeBase256},
        {"digit pairs", {"12345678901234567890"}, "12345678901234567890", 1, ModeNumeric},
        {"ASCII with backslash", {"a\\b"}, "a\\\\b", 1, ModeAscii},
        {"Base256 with backslash", {"\\\x80\x81\x82\x83\x84\x85\\"}, "\\\\\x80\x81\x82\x83\x84\x85\\\\", 1, -1},
        {"DMRE", {"DMRE 1234", 31, DM_DMRE}, "DMRE 1234", 7, -1},
        {"ECI", {"\xC3\xA9t\xC3\xA9", 0, 0, UNICODE_MODE, 26}, "\xC3\xA9t\xC3\xA9", 4, ModeEci},
        {"GS1", {"[01]09501101530003[10]ABC[21]XYZ", 0, 0, GS1_MODE},
         bs + "10109501101530003" + "10ABC" + bs + "121XYZ", 2, ModeAscii},
        {"GS1 with GS separators", {"[01]09501101530003[10]ABC[21]XYZ", 0, 0, GS1_MODE, 0, GS1_GS_SEPARATOR},
         bs + "10109501101530003" + "10ABC\x1D" "21XYZ", 2, ModeAscii},
        {"GS1 with ECI: FNC1 first, then the ECI", {"[01]09501101530003[10]ABC", 0, 0, GS1_MODE, 3},
         bs + "10109501101530003" + "10ABC", 5, ModeEci},
        {"GS1 DMRE", {"[01]09501101530003[10]ABC", 31, DM_DMRE, GS1_MODE}, bs + "10109501101530003" + "10ABC", 8, -1},
        {"macro 05", {"[)>\x1E" "05\x1D" "ABC123\x1E\x04"}, "[)>\x1E" "05\x1D" "ABC123\x1E\x04", 1, ModeMacro},
        {"macro 06", {"[)>\x1E" "06\x1D" "XYZ\x1E\x04"}, "[)>\x1E" "06\x1D" "XYZ\x1E\x04", 1, ModeMacro},
        {"Structured Append", {"PART TWO", 0, 0, DATA_MODE, 0, 0, 2, 3}, "PART TWO", 1, -1},
        {"Reader Programming", {"PROG", 0, 0, DATA_MODE, 0, READER_INIT}, "PROG", 1, -1},
    };
    for (const ZintCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        auto z = test::encodeWithZint(c.request, &why);
        // The reason text is printed only when no symbol was made; without this stop the next line
        // would use an empty result.
        ASSERT_TRUE(z) << why;
        // A reference into the zint result, so z has to live as long as m is used.
        Matrix& m = z->matrix;
        ASSERT_EQ(decodeMappingMatrix(m, nullptr, false), StatusOk);
        EXPECT_EQ(str(m.message()), c.message);
        EXPECT_EQ(m.subSymbology(), c.subSymbology);
        // The segments hold the message bytes in order; ECI digits only in their own segments.
        std::string joined;
        // A row with -1 asks for no particular mode and counts as satisfied from the start.
        bool seen = c.modeSeen < 0;
        for (const EncodationSegment& s : m.encodationSegments()) {
            if (s.mode != ModeEci)
                joined += str(s.bytes);
            seen = seen || s.mode == c.modeSeen;
        }
        // The macro header and trailer are segments too, so they take part in the joined text. A
        // byte missing from the segments, or recorded twice, fails here even when the message
        // itself is right.
        EXPECT_EQ(joined, c.message);
        EXPECT_TRUE(seen) << "no " << encodationModeName(c.modeSeen) << " segment";
    }
}

// An unknown mode number gives an empty name instead of failing. The zint test above relies on a
// printable name for any expected mode when it reports a missing segment.
TEST(DataInterpretation, ModeNames)
{
    EXPECT_EQ(encodationModeName(ModeAscii), "ASCII");
    EXPECT_EQ(encodationModeName(ModeNumeric), "Numeric");
    EXPECT_EQ(encodationModeName(ModeEci), "ECI");
    EXPECT_EQ(encodationModeName(9), "");
    EXPECT_EQ(encodationModeName(-1), "");
}

} // namespace
} // namespace hbx::dmx
