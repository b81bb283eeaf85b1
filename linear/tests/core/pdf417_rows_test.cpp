// PDF417 row reading: single scan lines across the rows of zint PDF417 and MicroPDF417 symbols and
// of composite components give their rows of items, forwards and backwards, with the codewords
// and row indicators the standard defines; the edge cases of the row reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zint.h>

#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

#include "context.h"
#include "pdf417_read.h"
#include "scan_flags.h"
#include "scanline.h"
#include "support/core_decode.h"
#include "support/pdf417_measure.h"

using namespace hbx::linear;

namespace {

// The PDF417 scan of one row sampled at 4 samples a module; null when the line gave none.
struct Fixture : lineartest::CoreDecode {
    const ScanRecord *decode(const hbx::test::ElementRow &row, bool reversed)
    {
        hbx::test::ScanLineOptions o;
        o.reversed = reversed;
        o.samples_per_module = 4;
        o.phase = 0.3;
        const ScanRecord *s = CoreDecode::decode(row, o, kPdf417);
        return s && s->symbology == kPdf417 ? s : nullptr;
    }
};

// The kinds of a row's items: 'L' a side RAP, 'C' a centre RAP, 'c' a codeword.
void expect_layout(const std::vector<int32_t> &items, const std::vector<char> &layout)
{
    ASSERT_EQ(items.size(), layout.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int32_t kind = items[i] & 0x6000;
        EXPECT_EQ(kind, layout[i] == 'L' ? 0x2000 : layout[i] == 'C' ? 0x4000 : 0) << i;
    }
}

int32_t item(int value, int row)
{
    return 3 * (row % 3) * 1024 + value;
}

} // namespace

TEST(Pdf417Rows, StandardRowsBothWays)
{
    Fixture f;
    for (int columns : {1, 2, 5, 13, 30}) {
        const lineartest::PdfSymbol p = lineartest::pdf417_symbol(uint32_t(columns), 3 + columns, columns, 2);
        ASSERT_EQ(p.columns, columns);
        const int rows = p.symbol.rows;
        for (int r = 0; r < rows; r += std::max(1, rows / 7)) {
            std::vector<int32_t> expected{kPdfStart};
            const auto [left, right] = lineartest::pdf417_row_indicators(r, rows, columns, 2);
            expected.push_back(item(left, r));
            for (int j = 0; j < columns; ++j)
                expected.push_back(item(p.codewords[std::size_t(r * columns + j)], r));
            expected.push_back(item(right, r));
            expected.push_back(kPdfStop);
            for (bool reversed : {false, true}) {
                SCOPED_TRACE(std::to_string(columns) + " columns, row " + std::to_string(r) +
                             (reversed ? ", reversed" : ""));
                const ScanRecord *s = f.decode(hbx::test::element_row(p.symbol, r), reversed);
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(s->chars.items, expected);
                EXPECT_EQ(s->chars.aux, reversed ? kPdfReverse : kPdfForward);
                EXPECT_EQ(pdf417_validate(f.ctx, s->chars), kNoError);
            }
        }
    }
}

// MicroPDF417 rows of every column count: the layout of their column count with the RAP kinds in
// place, the same items both ways (a 1-column row is not read from its right end), and RAP
// numbers one higher from row to row.
TEST(Pdf417Rows, MicroRowsBothWays)
{
    Fixture f;
    struct Case {
        int columns, bytes;
        int forward_variant;
        std::vector<char> layout; // 'L' side RAP, 'C' centre RAP, 'c' codeword
    } cases[] = {
        {1, 1, kPdfMicroOne, {'L', 'c', 'L'}},
        {1, 12, kPdfMicroOne, {'L', 'c', 'L'}},
        {2, 5, kPdfMicroTwo, {'L', 'c', 'c', 'L'}},
        {2, 40, kPdfMicroTwo, {'L', 'c', 'c', 'L'}},
        {3, 10, kPdfMicroOne, {'L', 'c', 'C', 'c', 'c', 'L'}},
        {3, 60, kPdfMicroOne, {'L', 'c', 'C', 'c', 'c', 'L'}},
        {4, 20, kPdfMicroTwo, {'L', 'c', 'c', 'C', 'c', 'c', 'L'}},
        {4, 120, kPdfMicroTwo, {'L', 'c', 'c', 'C', 'c', 'c', 'L'}},
    };
    for (const Case &c : cases) {
        const hbx::test::Symbol sym = lineartest::micro_symbol(c.columns, c.bytes);
        ASSERT_EQ(lineartest::micro_columns(sym), c.columns);
        int previous_left = 0;
        for (int r = 0; r < sym.rows; ++r) {
            SCOPED_TRACE(std::to_string(c.columns) + " columns, " + std::to_string(sym.rows) + " rows, row " +
                         std::to_string(r));
            const ScanRecord *s = f.decode(hbx::test::element_row(sym, r), false);
            ASSERT_NE(s, nullptr);
            const std::vector<int32_t> items = s->chars.items;
            EXPECT_EQ(s->chars.aux, c.forward_variant);
            expect_layout(items, c.layout);
            if (::testing::Test::HasFatalFailure())
                return;
            EXPECT_EQ(pdf417_validate(f.ctx, s->chars), kNoError);
            const int left = items[0] & 0xFF;
            if (r > 0)
                EXPECT_EQ(left, previous_left % 52 + 1);
            previous_left = left;

            const ScanRecord *back = f.decode(hbx::test::element_row(sym, r), true);
            if (c.columns == 1) {
                EXPECT_EQ(back, nullptr);
                continue;
            }
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->chars.items, items);
            EXPECT_EQ(back->chars.aux, kPdfMicroReverse);
        }
    }
}

// The rows of CC-A and CC-B components over EAN-13, EAN-8 and UPC-E (4, 3 and 2 columns): each
// row of the component gives the layout of its width, forwards and backwards.
TEST(Pdf417Rows, CompositeComponentRows)
{
    Fixture f;
    struct Case {
        const char *name;
        int barcode;
        const char *primary;
        int cc; // 1 CC-A, 2 CC-B
        std::vector<char> layout;
        int forward_variant;
    } cases[] = {
        {"EAN-13 CC-A", BARCODE_EANX_CC, "331234567890", 1, {'L', 'c', 'c', 'C', 'c', 'c', 'L'}, kPdfMicroTwo},
        {"EAN-8 CC-A", BARCODE_EANX_CC, "1234567", 1, {'c', 'C', 'c', 'c', 'L'}, kPdfCcA},
        {"UPC-E CC-A", BARCODE_UPCE_CC, "0654321", 1, {'L', 'c', 'c', 'L'}, kPdfMicroTwo},
        {"EAN-13 CC-B", BARCODE_EANX_CC, "331234567890", 2, {'L', 'c', 'c', 'C', 'c', 'c', 'L'}, kPdfMicroTwo},
        {"EAN-8 CC-B", BARCODE_EANX_CC, "1234567", 2, {'L', 'c', 'C', 'c', 'c', 'L'}, kPdfMicroOne},
        {"UPC-E CC-B", BARCODE_UPCE_CC, "0654321", 2, {'L', 'c', 'c', 'L'}, kPdfMicroTwo},
    };
    for (const Case &c : cases) {
        hbx::test::SymbolOptions o;
        o.option_1 = c.cc;
        o.primary = c.primary;
        const hbx::test::Symbol sym = hbx::test::make_symbol(c.barcode, "[10]ABC123[21]X", o);
        int rows = 0;
        for (int r = 0; r < sym.rows; ++r) {
            SCOPED_TRACE(std::string(c.name) + ", row " + std::to_string(r));
            const hbx::test::ElementRow row = hbx::test::element_row(sym, r);
            const ScanRecord *s = f.decode(row, false);
            if (s == nullptr)
                break; // the separator below the component
            ++rows;
            const std::vector<int32_t> items = s->chars.items;
            EXPECT_EQ(s->chars.aux, c.forward_variant);
            expect_layout(items, c.layout);
            if (::testing::Test::HasFatalFailure())
                return;
            EXPECT_EQ(pdf417_validate(f.ctx, s->chars), kNoError);
            // A CC-A row of three columns has no left RAP to be found from the right.
            if (c.forward_variant == kPdfCcA)
                continue;
            const ScanRecord *back = f.decode(row, true);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->chars.items, items);
            EXPECT_EQ(back->chars.aux, kPdfMicroReverse);
        }
        EXPECT_GE(rows, 3) << c.name;
    }
}

namespace {

// A row's widths (x 20 timer units) between two quiet zones in a fresh ring; the newest position.
int load_row(Context &ctx, const std::vector<double> &widths)
{
    ctx.ring.at(0).width = 8192;
    ctx.ring.at(0).kind = kTimedOut;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        RingEntry &e = ctx.ring.at(1 + int(i));
        e.width = uint16_t(20 * widths[i]);
        e.kind = i % 2 == 0 ? kDarkEnded : kLightEnded;
    }
    const int newest = 1 + int(widths.size());
    ctx.ring.at(newest).width = 8192;
    ctx.ring.at(newest).kind = kTimedOut;
    return newest;
}

} // namespace

TEST(Pdf417Rows, DamagedRows)
{
    Context ctx;
    linear_init_ex(ctx, nullptr, {});
    const lineartest::PdfSymbol p = lineartest::pdf417_symbol(7, 4, 3, 1);
    const std::vector<double> row = hbx::test::element_row(p.symbol, 1).widths;
    const uint32_t struc = ctx.settings.symbology(kPdf417).struc;
    IntVector v;

    // Without its stop the row ends with the stream; the check then misses the stop.
    std::vector<double> no_stop(row.begin(), row.end() - 9);
    int newest = load_row(ctx, no_stop);
    EXPECT_EQ(pdf417_find_start(ctx, 0, ctx.settings.symbology(kPdf417).start, ctx.row(kPdf417)) & kPdfForward,
              kPdfForward);
    EXPECT_EQ(pdf417_decode_chars(ctx, v, 0, newest, kPdfForward, struc), newest);
    EXPECT_EQ(v.count(), 6);
    EXPECT_EQ(v.items.front(), kPdfStart);
    EXPECT_EQ(pdf417_validate(ctx, v), kNoStop);
    // ... unless the row must end with its stop.
    v.clear_all();
    EXPECT_EQ(pdf417_decode_chars(ctx, v, 0, newest, kPdfForward, struc | 4u), 0);

    // A codeword whose bars and spaces are all alike is skipped by whole pairs until 16/17 of a
    // codeword has gone by; with struc bit 0 clear the row goes on and keeps -(pairs x 2 + 1).
    std::vector<double> damaged = row;
    for (int i = 0; i < 8; ++i)
        damaged[std::size_t(8 + 8 + 8 + i)] = 17.0 / 8;
    newest = load_row(ctx, damaged);
    v.clear_all();
    EXPECT_EQ(pdf417_decode_chars(ctx, v, 0, newest, kPdfForward, struc), 0); // bit 0 set: refused
    v.clear_all();
    EXPECT_EQ(pdf417_decode_chars(ctx, v, 0, newest, kPdfForward, struc & ~1u), newest);
    ASSERT_EQ(v.count(), 3 + 4);
    EXPECT_EQ(v.items[3], -9);
    EXPECT_EQ(v.items[4], item(p.codewords[5], 1));
    EXPECT_EQ(v.items.back(), kPdfStop);
    EXPECT_EQ(pdf417_validate(ctx, v), kBadChar);
}

TEST(Pdf417Rows, ValidationAndMicroRowCheck)
{
    Context ctx;
    struct Case {
        std::vector<int32_t> items;
        int32_t flags;
        int expected;
    } cases[] = {
        // Standard rows.
        {{929, 5, 6, 7, 930}, 0, kNoError},
        {{929, 5, -9, 7, 930}, 0, kBadChar},
        {{929, 5, 6, 7, 8}, 0, kNoStop},
        {{12, 5, 6, 7, 930}, 0, kNoStart},
        {{929, 5, 929, 7, 930}, 0, kUnexpectedStartStop},
        {{929, 5, 6, 930}, 0, kTooShort},
        // Micro rows: RAPs 8 apart (modulo 52), kinds in place, a data codeword read.
        {{0x2001, 5, 0x2009}, 0, kNoError},
        {{0x2001, 5, 0x2006}, 0, kBadChar}, // a step of 5
        {{0x202D, 5, 6, 0x2001}, 0, kNoError}, // 45 -> 1 is 8 modulo 52
        {{0x2001, 5, 0x4009}, 0, kBadChar},    // a centre RAP where the right one belongs
        {{0x2001, 5, 0x2006}, 1, kNoError},    // flags bit 0: the kinds are checked, not the steps
        {{5, 0x4011, 6, 7, 0x2019}, 0, kNoError},
        {{0x2001, 5, 0x4009, 6, 7, 0x2011}, 0, kNoError},
        {{0x2001, 5, 6, 0x400A, 7, 8, 0x2011}, 0, kBadChar},
        {{0x2001, 0x2009}, 0, kNoStop}, // two items are no micro row
    };
    for (const Case &c : cases) {
        ctx.settings.symbology(kPdf417).flags = c.flags;
        EXPECT_EQ(pdf417_validate(ctx, lineartest::chars_of(c.items)), c.expected) << c.items.size() << " " << c.flags;
    }
    // A micro row whose codewords all failed is refused unless flags bit 2; with bit 1 unread RAPs
    // are tolerated where their numbers still fit.
    struct Check {
        std::vector<int32_t> items;
        int32_t flags;
        int expected;
    } checks[] = {
        {{0x2001, -9, 0x2009}, 0, kBadChar},
        {{0x2001, -9, 0x2009}, 4, kNoError},
        {{0x2001, -9, -1, 0x2009}, 4, kNoError},
        {{-1, 5, 0x2007}, 2, kNoError},  // left missing: right 7 modulo 8
        {{-1, 5, 0x2009}, 2, kBadChar},
        {{0x2008, 5, -1}, 2, kBadChar},  // right missing: -(8 + 1) is 43 modulo 52
        {{0x202B, 5, -1}, 2, kNoError},  // -(43 + 1) is 8 modulo 52
        {{-1, 5, -1}, 2, kNoError},
        {{-1, 5, -1}, 0, kBadChar},
        {{-1, 5, -1}, 3, kNoError},
    };
    for (const Check &c : checks)
        EXPECT_EQ(pdf417_micro_row_check(lineartest::chars_of(c.items), c.flags), c.expected) << c.flags;
    ctx.settings.symbology(kPdf417).flags = 0;

    CharGeometryRecord g;
    EXPECT_EQ(pdf417_char_geometry(g, kPdfStart), 8);
    EXPECT_EQ(g.modules, 17);
    EXPECT_EQ(g.pattern, 0b00000000101010111u);
    EXPECT_EQ(g.bar_modules, 11);
    EXPECT_EQ(pdf417_char_geometry(g, kPdfStop), 9);
    EXPECT_EQ(g.modules, 18);
    EXPECT_EQ(g.pattern, 0b000000010111010110u);
    EXPECT_EQ(pdf417_char_geometry(g, kPdfSideRap + 1), 6); // 2,2,1,3,1,1
    EXPECT_EQ(g.pattern, 0b0011011101u);
    EXPECT_EQ(pdf417_char_geometry(g, kPdfNoRap), 6);
    EXPECT_EQ(g.pattern, 0u);
    EXPECT_EQ(pdf417_char_geometry(g, -9), 8);
    EXPECT_EQ(g.modules, 17);
    EXPECT_EQ(pdf417_char_geometry(g, 6 * 1024 + 929), 8);
    EXPECT_EQ(g.pattern, 0u);
}

// Clean rows measure near 1 and read their items back: a standard row pattern by pattern up to the
// stop with its final bar, a micro row in the layout its information word gives.
TEST(Pdf417Rows, Decodability)
{
    Context ctx;
    auto bars_of = [](const std::vector<double> &widths) {
        DecodabilityList list;
        list.bars.assign(kElementCapacity, BarRecord{});
        list.bars[0].width = 40;
        for (std::size_t i = 0; i < widths.size(); ++i)
            list.bars[i + 1].width = float(widths[i] * 4);
        list.bars[widths.size() + 1].width = 40;
        list.last_bar = uint16_t(widths.size() + 1);
        return list;
    };
    const lineartest::PdfSymbol p = lineartest::pdf417_symbol(9, 4, 3, 1);
    DecodabilityList list = bars_of(hbx::test::element_row(p.symbol, 2).widths);
    IsoValues iso{};
    const int n = ctx.row(kPdf417).measure_decodability(ctx, list, iso, 0);
    ASSERT_EQ(n, 3 + 4);
    const auto [left, right] = lineartest::pdf417_row_indicators(2, p.symbol.rows, 3, 1);
    EXPECT_EQ(list.records[0].value, kPdfStart);
    EXPECT_EQ(list.records[1].value, item(left, 2));
    EXPECT_EQ(list.records[5].value, item(right, 2));
    EXPECT_EQ(list.records[6].value, kPdfStop);
    EXPECT_NEAR(list.records[6].total_width, 18 * 4, 1e-3);
    EXPECT_NEAR(iso.symbology_measures[3], (17 * 6 + 18) * 4, 1e-3);
    for (int i = 0; i < n; ++i)
        EXPECT_GE(list.records[std::size_t(i)].decodability, 0.9f) << i;

    // A 3-column micro row: RAP, codeword, centre RAP, two codewords, RAP and the stop bar.
    const hbx::test::Symbol micro = lineartest::micro_symbol(3, 10);
    DecodabilityList mlist = bars_of(hbx::test::element_row(micro, 0).widths);
    iso = {};
    const uint32_t info = 1u | 6u << 2 | 3u << 5;
    const int m = ctx.row(kPdf417).measure_decodability(ctx, mlist, iso, info);
    ASSERT_EQ(m, 6);
    EXPECT_EQ(mlist.records[0].value & 0x6000, kPdfSideRap);
    EXPECT_EQ(mlist.records[2].value & 0x6000, kPdfCentreRap);
    EXPECT_EQ(mlist.records[5].value & 0x6000, kPdfSideRap);
    EXPECT_EQ(mlist.records[1].value & 0x6000, 0);
    EXPECT_NEAR(mlist.records[5].total_width, 11 * 4, 1e-3);
    for (int i = 0; i < m; ++i)
        EXPECT_GE(mlist.records[std::size_t(i)].decodability, 0.9f) << i;
}

// A CC-A row without left RAP whose first codeword does not decode is still a CC-A hypothesis when
// the codeword is 17/10 as wide as the centre RAP behind it; read without giving up at a bad
// codeword it keeps the skipped codeword.
TEST(Pdf417Rows, CcARowWithADamagedFirstCodeword)
{
    Context ctx;
    linear_init_ex(ctx, nullptr, {});
    hbx::test::SymbolOptions o;
    o.option_1 = 1;
    o.primary = "1234567";
    const hbx::test::Symbol sym = hbx::test::make_symbol(BARCODE_EANX_CC, "[10]ABC123[21]X", o);
    std::vector<double> row = hbx::test::element_row(sym, 1).widths;
    for (int i = 0; i < 8; ++i)
        row[std::size_t(i)] = 17.0 / 8;
    const int newest = load_row(ctx, row);
    const uint32_t start = ctx.settings.symbology(kPdf417).start;
    EXPECT_EQ(pdf417_find_start(ctx, 0, start, ctx.row(kPdf417)) & kPdfCcA, kPdfCcA);
    IntVector v;
    const uint32_t struc = ctx.settings.symbology(kPdf417).struc & ~1u;
    EXPECT_EQ(pdf417_decode_chars(ctx, v, 0, newest, kPdfCcA, struc), newest);
    ASSERT_EQ(v.count(), 5);
    EXPECT_EQ(v.items[0], -9);
    EXPECT_EQ(v.items[1] & 0x6000, kPdfCentreRap);
    EXPECT_EQ(v.items[4] & 0x6000, kPdfSideRap);
    EXPECT_EQ(v.aux, kPdfCcA);
}
