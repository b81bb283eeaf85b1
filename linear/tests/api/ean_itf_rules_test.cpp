// EAN/UPC add-ons and ITF lengths through the exports: an EAN-8 add-on only with flags bit 7, a
// 3-digit add-on only with flags bit 6; and the combination's rules on real decodes (add-on reads
// win over reads of the main symbol alone, a longer ITF read with three votes wins, a read
// without add-on agrees with one with it).
#include <gtest/gtest.h>

#include <string>

#include <zint.h>

#include <hbx/param_tree.h>

#include "support/line_decode.h"

using namespace lineartest;

namespace {

hbx::test::ElementRow row_of(int barcode, const char *data)
{
    const hbx::test::Symbol s = hbx::test::make_symbol(barcode, data);
    return hbx::test::element_row(s, s.rows - 1);
}

// The first n elements of a row (a read that stops before an add-on, or within it).
hbx::test::ElementRow cut(hbx::test::ElementRow row, std::size_t n)
{
    row.widths.resize(n);
    return row;
}

int decode_into(hbx_polyscan *ps, const hbx::test::ElementRow &row, bool reversed = false)
{
    hbx::test::ScanLineOptions o;
    o.reversed = reversed;
    return decode_line(ps, hbx::test::sample_row(row, o), 330).rc;
}

} // namespace

class EanItfRules : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(init_with_flags("EAN/UPC", 0), 0); }
    void TearDown() override { ASSERT_EQ(init_with_flags("EAN/UPC", 0), 0); }
};

TEST_F(EanItfRules, AddonsWhereTheyAreAllowed)
{
    PolyscanPtr ps = new_polyscan();
    const hbx::test::ElementRow ean8_2 = row_of(BARCODE_EANX, "9638507+12");
    // 59 elements of EAN-13, the gap, the guard and three add-on digits with their delimiters.
    const hbx::test::ElementRow three = cut(row_of(BARCODE_EANX, "590123412345+52495"), 79);
    struct Case {
        const char *name;
        const hbx::test::ElementRow &row;
        int flags;
        bool reversed;
        const char *message;
        int subsymb;
    } cases[] = {
        {"EAN-8 + 2 without flags bit 7", ean8_2, 0, false, "96385074", hbx_subsymb_ean8},
        {"EAN-8 + 2 with flags bit 7", ean8_2, 0x80, false, "96385074 12", hbx_subsymb_ean8_2},
        {"EAN-8 + 2 reversed with flags bit 7", ean8_2, 0x80, true, "96385074 12", hbx_subsymb_ean8_2},
        {"3-digit add-on without flags bit 6", three, 0, false, "5901234123457", hbx_subsymb_ean13},
        {"3-digit add-on with flags bit 6", three, 0x40, false, "5901234123457 524", hbx_subsymb_ean_unknown},
        {"2-digit add-ons refused", row_of(BARCODE_EANX, "590123412345+12"), 0x100, false, "5901234123457",
         hbx_subsymb_ean13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(init_with_flags("EAN/UPC", c.flags), 0);
        hbx_linear_reset_polyscan(ps.get());
        ASSERT_EQ(decode_into(ps.get(), c.row, c.reversed), 0);
        EXPECT_EQ(message(ps.get()), c.message);
        EXPECT_EQ(hbx_linear_get_subsymb(ps.get()), c.subsymb);
    }
}

TEST_F(EanItfRules, CombinationOfRealDecodes)
{
    const hbx::test::ElementRow with_addon = row_of(BARCODE_EANX, "590123412345+12");
    const hbx::test::ElementRow main_only = cut(with_addon, 59);
    {
        // Two reads with the add-on, then five of the main symbol alone: the add-on decode, and the
        // newest (main-only) read agrees.
        PolyscanPtr ps = new_polyscan();
        for (int i = 0; i < 7; ++i)
            ASSERT_EQ(decode_into(ps.get(), i < 2 ? with_addon : main_only, i % 2 == 1), 0);
        EXPECT_EQ(hbx_linear_stitch_scans(ps.get()), 0);
        EXPECT_EQ(hbx_linear_get_nounique(ps.get()), 2);
        EXPECT_EQ(message(ps.get()), "5901234123457 12");
        EXPECT_EQ(hbx_linear_get_subsymb(ps.get()), hbx_subsymb_ean13_2);
    }
    {
        // The first read without add-on agrees with a newest read with a 5-digit one; a read
        // with another add-on does not.
        PolyscanPtr ps = new_polyscan();
        ASSERT_EQ(decode_into(ps.get(), main_only), 0);
        ASSERT_EQ(decode_into(ps.get(), row_of(BARCODE_EANX, "590123412345+52495")), 0);
        EXPECT_EQ(hbx_linear_last_mismatch(ps.get()), 0);
        PolyscanPtr other = new_polyscan();
        ASSERT_EQ(decode_into(other.get(), with_addon), 0);
        ASSERT_EQ(decode_into(other.get(), row_of(BARCODE_EANX, "590123412345+52495")), 0);
        EXPECT_NE(hbx_linear_last_mismatch(other.get()), 0);
    }
    {
        // ITF: four reads of ten digits, then three of fourteen: the longer decode.
        const hbx::test::ElementRow ten = row_of(BARCODE_C25INTER, "1234567890");
        const hbx::test::ElementRow fourteen = row_of(BARCODE_ITF14, "1540014128876");
        for (int longer : {3, 2}) {
            PolyscanPtr ps = new_polyscan();
            for (int i = 0; i < 4 + longer; ++i)
                ASSERT_EQ(decode_into(ps.get(), i < 4 ? ten : fourteen), 0);
            hbx_linear_stitch_scans(ps.get());
            EXPECT_EQ(message(ps.get()), longer >= 3 ? "15400141288763" : "1234567890") << longer;
        }
    }
}

// ISO/IEC 15420: an add-on stands 7 to 12 modules after its main symbol and has a quiet zone of 5
// modules after it. Two EAN-13 symbols on one line, 8 to 40 modules apart: the start guard and
// first digits of the second read as a 2-digit add-on of the first ("5901234123457 04"), either
// way along the line, where nothing was asked of the bars after them; so did a 2-digit add-on 16
// modules away. The line reads the first symbol along it, alone. Add-ons 7 and 12 modules after
// their symbol, with 5 modules of quiet zone before other print, still read.
TEST_F(EanItfRules, TheStartOfAnotherSymbolIsNoAddon)
{
    PolyscanPtr ps = new_polyscan();
    const hbx::test::ElementRow first = row_of(BARCODE_EANX, "590123412345");
    const hbx::test::ElementRow second = row_of(BARCODE_EANX, "400638133393");
    // The second symbol whole, or its first `elements` only (its start guard, two digits and the
    // first space and bar of the third: read from the other end, a 2-digit add-on in front of the
    // first symbol but for the quiet zone it lacks).
    const auto pair = [&](double gap, std::size_t elements = 59) {
        hbx::test::ElementRow line = first;
        line.widths.push_back(gap);
        line.widths.insert(line.widths.end(), second.widths.begin(), second.widths.begin() + long(elements));
        return line;
    };
    // An add-on row with its gap (the element after the main symbol's 59) set, and 5 modules of
    // quiet zone after the add-on before other print (a bar).
    const auto gapped = [](const char *data, double gap) {
        hbx::test::ElementRow row = row_of(BARCODE_EANX, data);
        row.widths[59] = gap;
        row.widths.insert(row.widths.end(), {5, 2});
        return row;
    };
    const struct Case {
        std::string name;
        hbx::test::ElementRow row;
        const char *forward, *reversed;
    } cases[] = {
        {"8 modules apart", pair(8), "5901234123457", "4006381333931"},
        {"10 modules apart", pair(10), "5901234123457", "4006381333931"},
        {"12 modules apart", pair(12), "5901234123457", "4006381333931"},
        {"16 modules apart", pair(16), "5901234123457", "4006381333931"},
        {"24 modules apart", pair(24), "5901234123457", "4006381333931"},
        {"40 modules apart", pair(40), "5901234123457", "4006381333931"},
        {"the start of another 8 modules after", pair(8, 15), "5901234123457", "5901234123457"},
        {"the start of another 10 modules after", pair(10, 15), "5901234123457", "5901234123457"},
        {"add-on 7 modules after", gapped("590123412345+04", 7), "5901234123457 04", "5901234123457 04"},
        {"add-on 12 modules after", gapped("590123412345+52495", 12), "5901234123457 52495", "5901234123457 52495"},
        {"add-on 16 modules after", gapped("590123412345+04", 16), "5901234123457", "5901234123457"},
    };
    for (const Case &c : cases) {
        for (const LineVariant &v : line_variants({2.5, 3.0, 4.0, 5.0}, 0.37)) {
            SCOPED_TRACE(c.name + " at " + v.name);
            hbx_linear_reset_polyscan(ps.get());
            ASSERT_EQ(decode_line(ps.get(), hbx::test::sample_row(c.row, v.options), 330).rc, 0);
            EXPECT_EQ(message(ps.get()), v.options.reversed ? c.reversed : c.forward);
        }
    }
}

// Add-on digits 1, 7 and 8 read from the symbol's right end under heavy print gain: the bars'
// correction must take the side the digits read backwards measure.
TEST_F(EanItfRules, ReversedAddonsWithPrintGain)
{
    PolyscanPtr ps = new_polyscan();
    struct Case {
        int barcode;
        const char *data;
        const char *message;
    } cases[] = {
        {BARCODE_EANX, "590123412345+78178", "5901234123457 78178"},
        {BARCODE_UPCE, "127812+87", "0012200007819 87"},
    };
    for (const Case &c : cases) {
        for (double growth : {0.3, -0.3}) {
            for (double spm : {3.5, 6.0}) {
                hbx::test::ScanLineOptions o;
                o.reversed = true;
                o.growth = growth;
                o.samples_per_module = spm;
                o.blur_sigma = 0.2 * spm;
                SCOPED_TRACE(std::string(c.data) + " growth " + std::to_string(growth) + " at " + std::to_string(spm));
                hbx_linear_reset_polyscan(ps.get());
                ASSERT_EQ(decode_line(ps.get(), hbx::test::sample_row(row_of(c.barcode, c.data), o), 330).rc, 0);
                EXPECT_EQ(message(ps.get()), c.message);
            }
        }
    }
}

// An EAN-13 printed with quiet zones of 3 or 4 modules on a line that holds a Code 128 fragment in
// front of it (whose start fails to decode) and a bar after it: read, either way along the line,
// clean and blurred with noise. (Such lines, where an EAN/UPC read among the other symbol's
// elements is refused, read it only once its zones reached 6 modules.)
TEST_F(EanItfRules, NarrowZonesAfterAFailedStartOnTheLine)
{
    PolyscanPtr ps = new_polyscan();
    const hbx::test::ElementRow fragment = cut(row_of(BARCODE_CODE128, "HBX-42 QZ"), 31);
    const hbx::test::ElementRow ean = row_of(BARCODE_EANX, "400638133393");
    for (double zone : {3.0, 4.0, 6.0}) {
        hbx::test::ElementRow line = fragment;
        line.widths.push_back(zone);
        line.widths.insert(line.widths.end(), ean.widths.begin(), ean.widths.end());
        line.widths.insert(line.widths.end(), {zone, 4});
        for (const LineVariant &v : line_variants({3.2, 5.0}, 0.29)) {
            SCOPED_TRACE(std::to_string(zone) + " modules at " + v.name);
            hbx_linear_reset_polyscan(ps.get());
            EXPECT_EQ(decode_line(ps.get(), hbx::test::sample_row(line, v.options), 330).rc, 0);
            EXPECT_EQ(message(ps.get()), "4006381333931");
        }
    }
}
