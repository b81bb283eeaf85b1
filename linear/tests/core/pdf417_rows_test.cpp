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
#include "support/pdf417_measure.h"

using namespace hbx::linear;

namespace {

struct Fixture {
    Context ctx;
    std::unique_ptr<Polyscan> ps = polyscan_for_caller(4);

    Fixture() { linear_init_ex(ctx, nullptr, {}); }

    // The PDF417 scan of one sampled row; null when the line gave none.
    const ScanRecord *decode(const hbx::test::ElementRow &row, bool reversed, double spm = 4)
    {
        hbx::test::ScanLineOptions o;
        o.reversed = reversed;
        o.samples_per_module = spm;
        o.phase = 0.3;
        const hbx::test::ScanLine line = hbx::test::sample_row(row, o);
        polyscan_reset(*ps);
        hbx_scanline_result out{};
        if (decode_scanline(ctx, *ps, out, line.samples, 50, 0, kPdf417, -1) != 0)
            return nullptr;
        const ScanRecord *s = ps->slots[0].scan.get();
        return s->symbology == kPdf417 ? s : nullptr;
    }
};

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
            ASSERT_EQ(items.size(), c.layout.size());
            for (std::size_t i = 0; i < items.size(); ++i) {
                const int32_t kind = items[i] & 0x6000;
                EXPECT_EQ(kind, c.layout[i] == 'L' ? 0x2000 : c.layout[i] == 'C' ? 0x4000 : 0) << i;
            }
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
            ASSERT_EQ(items.size(), c.layout.size());
            for (std::size_t i = 0; i < items.size(); ++i) {
                const int32_t kind = items[i] & 0x6000;
                EXPECT_EQ(kind, c.layout[i] == 'L' ? 0x2000 : c.layout[i] == 'C' ? 0x4000 : 0) << i;
            }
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
