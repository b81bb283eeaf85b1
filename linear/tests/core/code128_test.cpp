// Code 128: the character table against zint's symbols, validation, the message of every code set
// with shifts, function characters, unread characters and the composite link flag, the
// shortest-encoding check, and the start code a reversed read leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zint.h>

#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

#include "code128.h"
#include "code128_tables.h"
#include "context.h"
#include "scan_flags.h"
#include "scanline.h"

using namespace hbx::linear;

namespace {

// Widths of the module string zint drew, from module `from`, `count` elements.
std::string widths_at(const hbx::test::Symbol &s, int from, int count)
{
    std::string out;
    int c = from;
    for (int k = 0; k < count && c < s.cols; ++k) {
        const bool dark = s.dark(0, c);
        int w = 0;
        while (c < s.cols && s.dark(0, c) == dark) {
            ++w;
            ++c;
        }
        out += char('0' + w);
    }
    return out;
}

IntVector chars_of(std::vector<int32_t> v)
{
    IntVector c;
    c.items = std::move(v);
    return c;
}

// The values with their check character and the stop.
IntVector symbol_of(std::vector<int32_t> v)
{
    int32_t check = v[0];
    for (std::size_t i = 1; i < v.size(); ++i)
        check += int32_t(i) * v[i];
    v.push_back(check % 103);
    v.push_back(kC128Stop);
    return chars_of(std::move(v));
}

} // namespace

// Every character zint draws in set B, the starts, the stop, FNC1 and FNC3 match the table.
TEST(Code128, TableMatchesZint)
{
    for (int v = 0; v <= 95; ++v) {
        const std::string data(1, char(v + 32));
        const hbx::test::Symbol s = hbx::test::make_symbol(BARCODE_CODE128B, data);
        EXPECT_EQ(widths_at(s, 11, 6), kCode128Widths[std::size_t(v)]) << v;
        if (v == 0) {
            EXPECT_EQ(widths_at(s, 0, 6), kCode128Widths[kC128StartB]);
            EXPECT_EQ(widths_at(s, s.cols - 13, 7), kCode128Widths[kC128Stop]);
        }
    }
    EXPECT_EQ(widths_at(hbx::test::make_symbol(BARCODE_CODE128, "\x01"), 0, 6), kCode128Widths[kC128StartA]);
    EXPECT_EQ(widths_at(hbx::test::make_symbol(BARCODE_CODE128, "1234"), 0, 6), kCode128Widths[kC128StartC]);
    EXPECT_EQ(widths_at(hbx::test::make_symbol(BARCODE_GS1_128, "[01]09521234543213"), 11, 6),
              kCode128Widths[kC128Fnc1]);
    hbx::test::SymbolOptions init;
    init.reader_init = true;
    EXPECT_EQ(widths_at(hbx::test::make_symbol(BARCODE_CODE128, "A", init), 11, 6), kCode128Widths[96]);
}

TEST(Code128, Validation)
{
    const Context ctx;
    struct Case {
        std::vector<int32_t> v;
        uint32_t flags;
        int expected;
    } cases[] = {
        {{104, 33, 34, 102, 106}, 1, kNoError},
        {{104, 33, -1, 102, 106}, 1, kBadChar},
        {{104, 33, 34, 102, 105}, 1, kNoStop},
        {{33, 33, 34, 102, 106}, 1, kNoStart},
        {{104, 106}, 1, kTooShort},
        {{104, 1, 106}, 1, kTooShort},
        {{104, 33, 105, 34, 102, 106}, 1, kUnexpectedStartStop},
        {{208, 1, 2, 3, 4, 5, 209}, 5, kNoError},
        {{208, 1, 2, 3, 4, 209}, 5, kTooShort},
        {{104, 1, 2, 3, 4, 5, 209}, 6, kNoStart},
        {{208, 1, 2, 3, 4, 5, 106}, 5, kNoStop},
    };
    for (const Case &c : cases) {
        IntVector v = chars_of(c.v);
        v.flags = c.flags;
        EXPECT_EQ(code128_validate(ctx, v), c.expected) << c.v.size() << " values, start " << c.v[0];
    }
}

TEST(Code128, Message)
{
    Context ctx;
    struct Case {
        const char *name;
        IntVector chars;
        std::string data;
        int result;
        int link = -1;
    };
    const std::string fnc1(1, '\x80');
    const Case cases[] = {
        {"start C 12: never shorter re-encoded", symbol_of({105, 12}), "12", kNoError},
        {"the same digits in set B", symbol_of({104, 17, 18}), "12", kNoError},
        {"start B, code C, four pairs", symbol_of({104, 99, 12, 34, 56, 78}), "12345678", kSubOptimalPacking},
        {"set A controls and FNC4", symbol_of({103, 33, 65, 101, 33}), std::string("A\x01\x83" "A"), kNoError},
        {"set B FNC2, FNC3, FNC4", symbol_of({104, 97, 96, 100, 65}), std::string("\x81\x82\x83" "a"), kNoError},
        {"shift from B to A for one value", symbol_of({104, 65, 98, 73, 66}), "a\tb", kNoError},
        {"shift from A to B: set B alone is shorter", symbol_of({103, 33, 98, 65, 33}), "AaA", kSubOptimalPacking},
        {"B to C to A", symbol_of({104, 33, 99, 12, 34, 101, 65}), std::string("A1234\x01"), kNoError},
        {"an unread character in set C", symbol_of({105, 12, -1, 34}), std::string("12\xff\xff" "34"), kNoError},
        {"no start: from the third value in set A", symbol_of({7, 9, 33, 34}), "AB", kSubOptimalPacking},
        {"GS1: FNC1 first, code C last in set B: link 8", symbol_of({104, 102, 33, 99}), fnc1 + "A", kNoError, 8},
        {"GS1: code A last in set B: link 9", symbol_of({104, 102, 33, 101}), fnc1 + "A", kNoError, 9},
        {"GS1: code A last in set C: link 8", symbol_of({105, 102, 12, 101}), fnc1 + "12", kNoError, 8},
        {"GS1: code C last in set A: link 9", symbol_of({103, 102, 33, 99}), fnc1 + "A", kNoError, 9},
        {"a code change last without FNC1 first: no link", symbol_of({104, 33, 34, 99}), "AB", kSubOptimalPacking},
    };
    for (const Case &c : cases) {
        ByteVector data;
        EXPECT_EQ(code128_to_data(ctx, data, c.chars), c.result) << c.name;
        EXPECT_EQ(std::string(data.bytes.begin(), data.bytes.end()), c.data) << c.name;
        EXPECT_EQ(data.link, c.link) << c.name;
    }
    // The shorter encoding the check found starts in set C; with flags bit 1 there is no check.
    const std::vector<int32_t> shortest = code128_encode(std::vector<uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8'}, -1);
    EXPECT_EQ(shortest, (std::vector<int32_t>{105, 12, 34, 56, 78, (105 + 12 + 68 + 168 + 312) % 103, 106}));
    ctx.settings.symbology(kCode128).flags = kC128NoPackingCheck;
    ByteVector data;
    EXPECT_EQ(code128_to_data(ctx, data, symbol_of({104, 99, 12, 34, 56, 78})), kNoError);
}

// The encoder's choices: digit runs in set C, controls in A, a lone control in B by shift, and the
// code-set change a link type asks for.
TEST(Code128, ShortestEncoding)
{
    auto enc = [](const std::string &s, int link = -1) {
        std::vector<int32_t> v = code128_encode(std::vector<uint8_t>(s.begin(), s.end()), link);
        return std::vector<int32_t>(v.begin(), v.end() - 2); // without check and stop
    };
    EXPECT_EQ(enc(""), (std::vector<int32_t>{104}));
    EXPECT_EQ(enc("AB"), (std::vector<int32_t>{104, 33, 34}));
    EXPECT_EQ(enc("A1234"), (std::vector<int32_t>{104, 33, 99, 12, 34}));
    EXPECT_EQ(enc("A123"), (std::vector<int32_t>{104, 33, 17, 18, 19}));
    EXPECT_EQ(enc("\x01" "A"), (std::vector<int32_t>{103, 65, 33}));
    EXPECT_EQ(enc("a\x01" "b"), (std::vector<int32_t>{104, 65, 98, 65, 66}));
    EXPECT_EQ(enc("a\x01" "B"), (std::vector<int32_t>{104, 65, 101, 65, 34}));
    // FNC1 pairs with an even digit count, as in GS1 element strings.
    EXPECT_EQ(enc("\x80" "01"), (std::vector<int32_t>{105, 102, 1}));
    EXPECT_EQ(enc("\x80" "A", 8), (std::vector<int32_t>{104, 102, 33, 99}));
}

// Reading direction: a symbol read stop first comes out start first, its flags word 2.
TEST(Code128, ReadingDirectionInTheFlagsWord)
{
    Context ctx;
    ASSERT_EQ(linear_init_ex(ctx, nullptr, {}), 0);
    const auto ps = polyscan_for_caller(4);
    const hbx::test::Symbol symbol = hbx::test::make_symbol(BARCODE_CODE128, "DIRECTION");
    for (bool reversed : {false, true}) {
        hbx::test::ScanLineOptions o;
        o.reversed = reversed;
        const hbx::test::ScanLine line = hbx::test::sample_row(hbx::test::element_row(symbol, 0), o);
        hbx_scanline_result out{};
        ASSERT_EQ(decode_scanline(ctx, *ps, out, line.samples, 66, HBX_SCAN_GS1, -1, -1), 0);
        const ScanRecord &scan = *ps->slots[std::size_t(ps->scan_count - 1)].scan;
        EXPECT_EQ(scan.chars.flags, reversed ? 2u : 1u);
        EXPECT_EQ(scan.chars.items.front(), kC128StartB);
        EXPECT_EQ(scan.chars.items.back(), kC128Stop);
        EXPECT_EQ(scan.element_count, 6 * 11 + 8);
        // The widths leave the ring in the symbol's order: the start character first.
        EXPECT_NEAR(scan.widths[1] / 32.0, 2 * line.samples_per_module, 1.5);
        EXPECT_NEAR(scan.widths[2] / 32.0, 1 * line.samples_per_module, 1.5);
    }
}

// The start and structure settings: quiet zones of 10 modules on either side when asked for, the
// strictest start test, and lenient character matching.
TEST(Code128, SettingsOfStartAndEnd)
{
    const hbx::test::Symbol symbol = hbx::test::make_symbol(BARCODE_CODE128, "QUIET");
    auto decodes = [&](double left, double right, auto configure) {
        Context ctx;
        EXPECT_EQ(linear_init_ex(ctx, nullptr, {}), 0);
        configure(ctx.settings.symbology(kCode128));
        const auto ps = polyscan_for_caller(2);
        hbx::test::ScanLineOptions o;
        o.quiet_left = left;
        o.quiet_right = right;
        const hbx::test::ScanLine line = hbx::test::sample_row(hbx::test::element_row(symbol, 0), o);
        hbx_scanline_result out{};
        return decode_scanline(ctx, *ps, out, line.samples, 50, 0, kCode128, -1) == 0;
    };
    auto nothing = [](SymbologySettings &) {};
    auto leading10 = [](SymbologySettings &s) { s.start = pack_start(s.start, 3, 3, 1); };
    auto trailing10 = [](SymbologySettings &s) { s.struc = pack_struc(s.struc, {1, 0, 0, 1, 3}); };
    auto trailing5 = [](SymbologySettings &s) { s.struc = pack_struc(s.struc, {1, 0, 0, 1, 2}); };
    EXPECT_TRUE(decodes(6, 6, nothing));
    EXPECT_FALSE(decodes(6, 12, leading10));
    EXPECT_TRUE(decodes(10.5, 6, leading10));
    EXPECT_FALSE(decodes(12, 6, trailing10));
    EXPECT_TRUE(decodes(12, 10.5, trailing10));
    EXPECT_TRUE(decodes(12, 6, trailing5));
}

TEST(Code128, LenientMatching)
{
    Context ctx;
    // Elements whose edge distances are 2-2-2-2 modules: no character has them.
    const uint16_t w[] = {32, 32, 32, 32, 32, 192};
    for (int i = 0; i < 6; ++i)
        ctx.ring.at(10 + i).width = w[i];
    EXPECT_EQ(code128_decode_char(ctx, 10, true, false), -1);
    const int nearest = code128_decode_char(ctx, 10, true, true);
    EXPECT_GE(nearest, 0);
    EXPECT_LT(nearest, kC128StartA);
    // Bars 3 x 20 units too wide for their edge distances: the bar test fails. Leniently a data
    // character is still taken, a start character never.
    const uint16_t value0[] = {84, 12, 84, 44, 84, 44};  // 212222
    const uint16_t start_b[] = {84, 12, 52, 44, 52, 108}; // 211214
    for (int i = 0; i < 6; ++i) {
        ctx.ring.at(20 + i).width = value0[i];
        ctx.ring.at(30 + i).width = start_b[i];
    }
    EXPECT_EQ(code128_decode_char(ctx, 20, true, false), -1);
    EXPECT_EQ(code128_decode_char(ctx, 20, true, true), 0);
    EXPECT_EQ(code128_decode_char(ctx, 30, true, false), -1);
    EXPECT_EQ(code128_decode_char(ctx, 30, true, true), -1);
}

// zint packs its symbols as tightly as the encoder that checks the packing: none is flagged.
TEST(Code128, ZintSymbolsArePackedShortest)
{
    Context ctx;
    ASSERT_EQ(linear_init_ex(ctx, nullptr, {}), 0);
    const auto ps = polyscan_for_caller(64);
    struct Case {
        int barcode;
        const char *data;
    } cases[] = {
        {BARCODE_CODE128, "Hello, World!"},   {BARCODE_CODE128, "123456789012"},
        {BARCODE_CODE128, "12345"},           {BARCODE_CODE128, "X1234567Y"},
        {BARCODE_CODE128, "ab\x09" "cd"},     {BARCODE_CODE128, "AB\x01\x02\x03\x04" "CD"},
        {BARCODE_CODE128, "a1234b5678c"},     {BARCODE_CODE128, "\x01\x02" "abc"},
        {BARCODE_GS1_128, "[01]09521234543213[10]ABC123[21]XYZ"},
        {BARCODE_GS1_128, "[10]12345[21]678"},
        {BARCODE_GS1_128, "[00]095012345678901234"},
    };
    for (const Case &c : cases) {
        const hbx::test::Symbol symbol = hbx::test::make_symbol(c.barcode, c.data);
        const hbx::test::ScanLine line = hbx::test::sample_row(hbx::test::element_row(symbol, 0), {});
        hbx_scanline_result out{};
        ASSERT_EQ(decode_scanline(ctx, *ps, out, line.samples, 50, HBX_SCAN_GS1, -1, -1), 0) << c.data;
        EXPECT_EQ(ps->slots[std::size_t(ps->scan_count - 1)].scan->flags, 0u) << c.data;
    }
}
