// Decodability of every scan-line symbology, measured on bar records made from the element widths
// of sampled zint symbols (in samples, as the profile analysis leaves them): clean renders measure
// near 1 and read back their characters; a bar grown by 0.3 module gives the formula's value.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include <zint.h>

#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

#include "context.h"
#include "symbology.h"

using namespace hbx::linear;

namespace {

// Bar records of a row: the leading quiet zone, the elements, the trailing quiet zone.
DecodabilityList bars_of(const hbx::test::ElementRow &row, double spm = 5)
{
    DecodabilityList list;
    list.bars.assign(kElementCapacity, BarRecord{});
    list.bars[0].width = float(10 * spm);
    for (std::size_t i = 0; i < row.widths.size(); ++i)
        list.bars[i + 1].width = float(row.widths[i] * spm);
    list.bars[row.widths.size() + 1].width = float(10 * spm);
    list.last_bar = uint16_t(row.widths.size() + 1);
    return list;
}

struct Measured {
    int count;
    float smallest;
    std::vector<int32_t> values;
    IsoValues iso;
};

Measured measure(const Context &ctx, int symbology, DecodabilityList &list, uint32_t info)
{
    Measured m{};
    m.count = ctx.row(symbology).measure_decodability(ctx, list, m.iso, info);
    m.smallest = 1;
    for (int i = 0; i < m.count; ++i) {
        m.smallest = std::min(m.smallest, list.records[std::size_t(i)].decodability);
        m.values.push_back(list.records[std::size_t(i)].value);
    }
    return m;
}

hbx::test::ElementRow row_of(int barcode, const char *data, int row = 0)
{
    const hbx::test::Symbol s = hbx::test::make_symbol(barcode, data);
    return hbx::test::element_row(s, row < 0 ? s.rows - 1 : row);
}

} // namespace

TEST(Decodability, CleanRendersOfEverySymbology)
{
    Context ctx;
    ASSERT_EQ(linear_init_ex(ctx, nullptr, {}), 0);
    struct Case {
        const char *name;
        int barcode;
        const char *data;
        int symbology;
        int records;
        uint32_t info;
    } cases[] = {
        {"Code 128", BARCODE_CODE128, "Hello 123456", 4, 14, 1},
        {"EAN-13", BARCODE_EANX, "590345634504", 0, 15, 60},
        {"EAN-13 + 5", BARCODE_EANX, "590345634504+34590", 0, 25, 92},
        {"EAN-8", BARCODE_EANX, "9635604", 0, 11, 44},
        {"UPC-E", BARCODE_UPCE, "063453", 0, 8, 34},
        {"UPC-E + 2", BARCODE_UPCE, "063453+06", 0, 12, 48},
        {"Code 39", BARCODE_CODE39, "CODE 39", 1, 9, 0},
        {"Codabar", BARCODE_CODABAR, "A40156-$:/.+B", 3, 13, 0},
        {"ITF", BARCODE_C25INTER, "1234567890", 2, 7, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DecodabilityList list = bars_of(row_of(c.barcode, c.data));
        const Measured m = measure(ctx, c.symbology, list, c.info);
        EXPECT_EQ(m.count, c.records);
        EXPECT_GE(m.smallest, 0.9f);
        EXPECT_EQ(std::count(m.values.begin(), m.values.end(), -1), 0);
    }
    // Code 128: the characters read back, the stop's first six elements as a character and the
    // stop read from its end; the mean character width (11 modules) in the last measure.
    DecodabilityList list = bars_of(row_of(BARCODE_CODE128, "AB"));
    const Measured m = measure(ctx, kCode128, list, 1);
    EXPECT_EQ(m.values, (std::vector<int32_t>{104, 33, 34, (104 + 33 + 68) % 103, 106, 107}));
    EXPECT_NEAR(m.iso.symbology_measures[3], 55.0, 0.5);
    // ITF-14 with GS1 rules is measured by its sorted widths.
    ctx.settings[kGenspec] = 1;
    DecodabilityList itf14 = bars_of(row_of(BARCODE_ITF14, "1540014128876", -1));
    const Measured s = measure(ctx, kItf, itf14, 0);
    EXPECT_EQ(s.count, 9);
    EXPECT_EQ(s.values[1], 0x15);
    EXPECT_EQ(s.values[7], 0x63);
    EXPECT_GE(s.smallest, 0.9f);
    EXPECT_EQ(s.iso.symbology_measures, (std::array<float, 4>{0, 0, 0, 0}));
}

// Digits 1, 2, 7 and 8 are told from their twins by their bars; printed without the standard's
// 1/13-module bar adjustment they keep 13/15 of the margin.
TEST(Decodability, EanBarsOfOneTwoSevenEight)
{
    Context ctx;
    DecodabilityList list = bars_of(row_of(BARCODE_EANX, "1234567"));
    const Measured m = measure(ctx, kEanUpc, list, 44);
    ASSERT_EQ(m.count, 11);
    EXPECT_NEAR(list.records[2].decodability, 13.0 / 15.0, 1e-5); // the digit 2
    EXPECT_NEAR(list.records[3].decodability, 1.0, 1e-5);         // the digit 3
    EXPECT_EQ(m.values[1], 0x11);
    EXPECT_EQ(m.values[6], 0x35);
}

// A Code 39 "*A*" at narrow 10 and wide 30 samples with the second bar of "A" grown by 0.3 module
// into the space after it: that character's decodability is (RT - 13) / (RT - Z) with
// RT = 150 / 8 and the scan's narrow width Z = 10.
TEST(Decodability, GrownBarByTheFormula)
{
    Context ctx;
    hbx::test::ElementRow row = row_of(BARCODE_CODE39, "A");
    for (double &w : row.widths)
        w = w > 1.5 ? 3 : 1; // narrow 1 and wide 3 modules
    // "A" is the second character: elements 10 to 18, its second bar the third element.
    row.widths[12] += 0.3;
    row.widths[13] -= 0.3;
    DecodabilityList list = bars_of(row, 10);
    const Measured m = measure(ctx, kCode39, list, 0);
    ASSERT_EQ(m.count, 3);
    EXPECT_EQ(m.values, (std::vector<int32_t>{'*', 'A', '*'}));
    EXPECT_NEAR(list.records[1].decodability, (18.75 - 13) / (18.75 - 10), 1e-5);
    EXPECT_NEAR(list.records[0].decodability, 1.0, 1e-5);
    // The scan's figures: ratio 3, the grown bar's share of gain, X 10 samples.
    EXPECT_NEAR(m.iso.symbology_measures[0], 3.0, 1e-4);
    EXPECT_NEAR(m.iso.symbology_measures[1], (93.0 / 9 - 87.0 / 9) / (4 * 10), 1e-5);
    EXPECT_NEAR(m.iso.symbology_measures[2], 10.0, 1e-4);
}
