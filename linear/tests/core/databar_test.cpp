// The DataBar row on a context of its own: the items a scan line decodes to, the character
// arithmetic, the Expanded finder-sequence and data rules, and the joining of scans.
#include <gtest/gtest.h>

#include <zint.h>

#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

#include "context.h"
#include "databar.h"
#include "databar_values.h"
#include "scanline.h"

using namespace hbx::linear;

namespace {

// Each test case builds its own Fixture, so changed settings and filled slots do not carry over.
// Tests change ctx.settings after construction and before items(), because decode_scanline takes
// this same context.
struct Fixture {
    Context ctx;
    std::unique_ptr<Polyscan> ps;

    Fixture()
    {
        linear_init_ex(ctx, nullptr, Hooks{});
        ps = polyscan_for_caller(10);
    }

    // The items of the scan a line decodes to; empty when it decodes nothing.
    std::vector<int32_t> items(const hbx::test::ScanLine &line)
    {
        hbx_scanline_result out{};
        // A return of 0 alone does not prove a decode. The count before the call shows whether a
        // scan was added, and it keeps the index scan_count - 1 below from reaching under slot 0.
        const int before = ps->scan_count;
        if (decode_scanline(ctx, *ps, out, line.samples, 50, HBX_SCAN_GS1, -1, -1) != 0 || ps->scan_count == before)
            return {};
        // The newest scan is returned. With one call per Fixture that is slot 0, which the tests
        // then read directly.
        return ps->slots[std::size_t(ps->scan_count - 1)].scan->chars.items;
    }
};

hbx::test::ScanLine row_line(const hbx::test::Symbol &s, int row, bool reversed)
{
    hbx::test::ScanLineOptions o;
    o.samples_per_module = 5;
    o.reversed = reversed;
    return hbx::test::sample_row(hbx::test::element_row(s, row), o);
}

std::string text(const ByteVector &d)
{
    return std::string(d.bytes.begin(), d.bytes.end());
}

// Taking uint32_t lets the tests write items with the top bit set, such as 0x80000000, without a
// narrowing error in the braces. The cast stores the same bits as the signed item.
IntVector items(std::initializer_list<uint32_t> v)
{
    IntVector c;
    for (uint32_t x : v)
        c.items.push_back(static_cast<int32_t>(x));
    return c;
}

TEST(DataBarValues, CombinationsAndFinderPairs)
{
    // The expected values are the binomial of n - 1 over r - 1: 18 and 9 give 17 over 8 = 24310,
    // not 18 over 9 = 48620. An n of 19, an r of 0 and an r above n all answer 0.
    struct { int n, r, expected; } combos[] = {{1, 1, 1}, {18, 9, 24310}, {19, 1, 0}, {19, 9, 0}, {5, 0, 0},
                                              {5, 6, 0}, {18, 18, 1}, {0, 0, 0}};
    for (const auto &c : combos)
        EXPECT_EQ(databar_combinations(c.n, c.r), c.expected) << c.n << "," << c.r;
    // 9 x L + R of 8 and 72 are no symbol's pair; the checks above 8 close up the gaps.
    struct { int l, r, expected; } pairs[] = {{0, 8, -1}, {8, 0, -1}, {0, 7, 7}, {1, 0, 8}, {7, 8, 70},
                                             {8, 1, 71}, {8, 8, 78}, {-1, 0, -1}};
    // Worked through: 1 and 0 make 9, which becomes 8; 7 and 8 make 71, which becomes 70; 8 and 1
    // make 73, past both gaps, which becomes 71. The highest pair, 8 and 8, makes 80 and becomes
    // 78. A missing finder, -1, gives no check.
    for (const auto &p : pairs)
        EXPECT_EQ(databar_finder_pair_check(p.l, p.r), p.expected) << p.l << "," << p.r;
}

TEST(DataBarValues, EveryCharacterValueSurvivesWidthsAndBack)
{
    struct Kind { int32_t flags; int count; int modules; };
    // Expanded 0-4095, outside 0-2840, inside 0-1596: widths rebuilt from the value and read again
    // through the decoder's own arithmetic (module size 100 units, known finder element of 1).
    for (const Kind k : {Kind{kDbExpanded, 4096, 17}, Kind{0, 2841, 16}, Kind{kDbColour, 1597, 15}}) {
        for (int v = 0; v < k.count; ++v) {
            // The flags or'ed into the value choose the kind of character whose widths are built,
            // so the same number gives different widths in each of the three rounds.
            const auto w = databar_item_widths(v | k.flags);
            ASSERT_EQ(w.size(), 8u) << v;
            std::array<int, 9> p{};
            for (std::size_t i = 0; i < 8; ++i)
                p[i] = w[i] * 100;
            // The ninth entry is the finder element next to the character: 100 units, which is the
            // 1 module passed as the last argument below.
            p[8] = 100;
            EXPECT_EQ(databar_char_value(p, k.modules, 1), v) << k.modules << " modules, value " << v;
        }
    }
    // 2013570 is the highest value tried, one below the 2013571 by which a Limited symbol's number
    // is split into its left and right characters.
    for (int v : {0, 183063, 183064, 1000776, 1996938, 2013570}) {
        const auto w = databar_item_widths(v | kDbLimited);
        // This has to stop the test: the copy below would run past the array of 14 if more widths
        // came back.
        ASSERT_EQ(w.size(), 14u);
        std::array<int, 14> m{};
        std::copy(w.begin(), w.end(), m.begin());
        EXPECT_EQ(databar_limited_char_value(m), v);
    }
    for (int v = 0; v < 89; ++v)
        EXPECT_EQ(databar_limited_check_value(databar_limited_check_widths(v)), v);
}

TEST(DataBarValues, WideFirstElementIsRefused)
{
    // An inside character whose first element is 5 modules: a valid width pattern, no character.
    const std::array<int, 9> p{500, 100, 100, 100, 200, 100, 200, 200, 100};
    // The eight widths add up to 1500 units, exactly 15 modules, so the refusal cannot come from a
    // wrong total.
    EXPECT_EQ(databar_char_value(p, 15, 1), -1);
}

TEST(DataBarData, ToDataCases)
{
    const Context ctx;
    struct Case {
        IntVector chars;
        int rc;
        const char *text;
        int link;
    };
    // Limited values at and above 2015133531096 are reported less that amount, with linkage.
    const int64_t big = 2015133531096LL + 1234;
    // The amount taken off is 1000776 x 2013571, so left is 1000776 and right is 1234. What
    // remains is 1234, padded to 13 digits and followed by its check digit 8: 00000000012348.
    const auto left = static_cast<uint32_t>(big / 2013571), right = static_cast<uint32_t>(big % 2013571);
    const Case cases[] = {
        {items({0xFFFFFD, left | kDbLimited, 0x88000000, right | kDbLimited, 0xFFFFFE}), 0, "00000000012348", 7},
        {items({0xFFFFFD, 0x08000000, 0x88000000, 0x08000001, 0xFFFFFE}), 0, "00000000000017", 0},
        {items({0x40FFFFFF, 0x83, 0x80000006, 0x60000286, 0x40FFFFFF}), 0, "GS1 Databar upper, 131:6:646|", 4},
        {items({0xFFFFFF, 0xFFFFFFFF, 0x80000006, 0x60000286, 0xFFFFFF}), 0, "GS1 Databar lower, ???:6:646|", 4},
        {items({0xFFFFFF, 1, 0x80000000, 2, 3, 0xA0000001, 4}), -1, "Invalid Databar-14|", -1},
    };
    for (const Case &c : cases) {
        ByteVector d;
        EXPECT_EQ(databar_to_data(ctx, d, c.chars), c.rc);
        EXPECT_EQ(text(d), c.text);
        EXPECT_EQ(d.link, c.link);
    }
}

TEST(DataBarData, ValidationCodes)
{
    const Context ctx;
    // Four items are too few: -99. A guard, finder or character out of its place gives -188.
    // Limited opens with 0xFFFFFD and closes with 0xFFFFFE: the closing guard in front gives -189,
    // a wrong last item -187. The last case shows that the two DataBar-14 guards may differ.
    struct { IntVector chars; int code; } cases[] = {
        {items({0xFFFFFF, 1, 0x80000000, 2}), -99},
        {items({0x80000000, 1, 0x80000001, 2, 0xFFFFFF}), -188},
        {items({0xFFFFFF, 1, 0x80000000, 0x80000001, 0xFFFFFF}), -188},
        {items({0xFFFFFF, 1, 2, 3, 0xFFFFFF}), -188},
        {items({0xFFFFFE, 1, 0x88000000, 2, 0xFFFFFE}), -189},
        {items({0xFFFFFD, 1, 0x88000000, 2, 0xFFFFFD}), -187},
        {items({0xFFFFFD, 1, 0x88000000, 2, 0xFFFFFE}), 0},
        {items({0xFFFFFF, 1, 0x80000000, 2, 0x4}), -187},
        {items({0x40FFFFFF, 1, 0x80000000, 2, 0xFFFFFF}), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(databar_validate(ctx, c.chars), c.code);
}

TEST(DataBarData, ExpandedSequenceRules)
{
    // The low bits number the finder, A = 0 to E = 4, and 0x20000000 tells the second form of a
    // letter from the first: A1 is 0x90000000, A2 is 0xB0000000.
    const uint32_t A1 = 0x90000000, A2 = 0xB0000000, B1 = 0x90000001, C1 = 0x90000002, D2 = 0xB0000003,
                   E2 = 0xB0000004;
    const uint32_t G = 0xFFFFFF, d = 0x10000001;
    // Method 0111000 (date and weight) takes exactly 8 symbol characters: 9 is too many.
    const uint32_t m56 = 0x10000380;
    // The finders A1 E2 B1 D2 C1 form a valid sequence, so only the character count can fail: one
    // before A1 and two after each of the first four finders make 9. The method sits in m56 after
    // the linkage bit: 0x380 is 0 0111000 0000 in twelve bits.
    const IntVector nine = items({G, d, A1, m56, d, E2, d, d, B1, d, d, D2, d, d, C1, G});
    EXPECT_EQ(databar_expanded_sequence(nine).result, kDbErrTooManyChars);
    ByteVector data;
    EXPECT_EQ(databar_to_data(Context{}, data, nine), kDbErrTooManyChars);
    EXPECT_EQ(text(data), "Invalid GS1 Databar (Expanded) (-9998)|");
    // A segment that does not begin with A1, a repeated finder, and finders of no sequence.
    EXPECT_EQ(databar_expanded_sequence(items({G, d, B1, d, d, 0xB0000001, d, G})).result, kDbIncomplete);
    EXPECT_EQ(databar_expanded_sequence(items({G, d, A1, d, d, A2, d, d, A1, d, G})).result, kDbErrSequence);
    EXPECT_EQ(databar_expanded_sequence(items({G, d, A1, d, d, D2, d, G})).result, kDbErrSequence);
    // One finder: incomplete, with the triplet text.
    ByteVector one;
    // A row that is merely incomplete is no failure: the call returns 0 and the text says how much
    // was read, while the rows refused above return their error code.
    EXPECT_EQ(databar_to_data(Context{}, one, items({G, d, A1, d, G})), 0);
    EXPECT_EQ(text(one), "GS1 Databar (Expanded): 1 triplet|");
    EXPECT_EQ(one.link, 5);
}

TEST(DataBarDecoder, CheckCharactersHoldWhenEnforced)
{
    hbx::test::SymbolOptions gs1;
    gs1.input_mode = GS1_MODE;
    const hbx::test::Symbol symbols[] = {
        hbx::test::make_symbol(BARCODE_DBAR_OMN, "0952123454321"),
        hbx::test::make_symbol(BARCODE_DBAR_LTD, "0952123454321"),
        hbx::test::make_symbol(BARCODE_DBAR_EXP, "[01]98898765432106[3202]012345[10]ABC", gs1),
    };
    for (const auto &s : symbols) {
        for (bool reversed : {false, true}) {
            Fixture f;
            // Set before the line is decoded, so that the check characters are enforced for this
            // read.
            f.ctx.settings.symbology(kDataBar).cdmthd = {1, 1};
            const auto got = f.items(row_line(s, 0, reversed));
            ASSERT_FALSE(got.empty()) << s.barcode << (reversed ? " reversed" : "");
            const ScanRecord &scan = *f.ps->slots[0].scan;
            EXPECT_EQ(scan.symbology, kDataBar);
            // Without this the comparison below would also pass for two equal negative values,
            // that is, with no check read at all.
            EXPECT_GE(scan.checks[0].read, 0);
            EXPECT_EQ(scan.checks[0].read, scan.checks[0].computed);
        }
    }
}

TEST(DataBarDecoder, BlurredNoisyLinesOfEveryVariant)
{
    hbx::test::SymbolOptions gs1;
    gs1.input_mode = GS1_MODE;
    // The 13 digits given to zint come back as 14, with check digit 3 added. In the Expanded data
    // 0x80 ends the variable-length field 3922 before the next one. The literal is split after
    // \x80 because a hex escape would otherwise swallow the digits 10.
    struct Case {
        hbx::test::Symbol symbol;
        const char *data;
    } cases[] = {
        {hbx::test::make_symbol(BARCODE_DBAR_OMN, "0952123454321"), "09521234543213"},
        {hbx::test::make_symbol(BARCODE_DBAR_LTD, "0952123454321"), "09521234543213"},
        {hbx::test::make_symbol(BARCODE_DBAR_EXP, "[01]90012345678908[3922]795[10]AB", gs1),
         "01900123456789083922795\x80" "10AB"},
    };
    for (const Case &c : cases) {
        // At 3.5 samples per module the element edges do not all fall on whole samples, as they do
        // at 5.
        for (double spm : {3.5, 5.0}) {
            for (bool reversed : {false, true}) {
                hbx::test::ScanLineOptions o;
                o.samples_per_module = spm;
                o.reversed = reversed;
                // Scaling by spm keeps the blur at 0.3 module at both resolutions.
                o.blur_sigma = 0.3 * spm;
                o.noise_sigma = 0.02;
                // A fixed seed makes the noise repeatable, and each combination gets its own: 35
                // and 42 at 3.5 samples, 50 and 57 at 5.
                o.seed = uint32_t(spm * 10) + (reversed ? 7 : 0);
                Fixture f;
                const auto got = f.items(hbx::test::sample_row(hbx::test::element_row(c.symbol, 0), o));
                ASSERT_FALSE(got.empty()) << c.data << " " << spm << (reversed ? " reversed" : "");
                EXPECT_EQ(text(f.ps->slots[0].scan->data), c.data) << spm << (reversed ? " reversed" : "");
            }
        }
    }
}

TEST(DataBarDecoder, StrucBit2RefusesLimited)
{
    const auto s = hbx::test::make_symbol(BARCODE_DBAR_LTD, "0952123454321");
    Fixture plain;
    // The five items are guard, left character, check character, right character, guard. This read
    // proves that the line decodes when the bit is clear, so the refusal below is due to the bit.
    EXPECT_EQ(plain.items(row_line(s, 0, false)).size(), 5u);
    Fixture strict;
    strict.ctx.settings.symbology(kDataBar).struc |= 4u;
    strict.ctx.settings.symbology(kItf).options = 0; // nothing else may read the line
    const auto got = strict.items(row_line(s, 0, false));
    // Another symbology may still read the line. Slot 0 is looked at only when something was
    // decoded.
    EXPECT_TRUE(got.empty() || strict.ps->slots[0].scan->symbology != kDataBar);
}

} // namespace

namespace {

// Bar records of a row as the profile analysis leaves them: quiet zone, elements, quiet zone, in
// samples of `spm` per module, the light quiet zones above the bars.
DecodabilityList bars_of(const std::vector<double> &modules, double spm = 5)
{
    DecodabilityList list;
    list.bars.assign(kElementCapacity, BarRecord{});
    list.bars[0] = {0, float(10 * spm), 60000};
    // Element 0 is the first bar and goes to record 1, after the quiet zone, so even indexes are
    // dark (3000) and odd ones light (60000).
    for (std::size_t i = 0; i < modules.size(); ++i)
        list.bars[i + 1] = {0, float(modules[i] * spm), uint16_t(i % 2 == 0 ? 3000 : 60000)};
    list.bars[modules.size() + 1] = {0, float(10 * spm), 60000};
    // last_bar is the index of the trailing quiet zone, not of the last printed bar: 10 elements
    // give 11.
    list.last_bar = uint16_t(modules.size() + 1);
    return list;
}

std::vector<double> modules_of(const hbx::test::Symbol &s, int row)
{
    return hbx::test::element_row(s, row).widths;
}

struct Measured {
    int count = 0;
    float smallest = 1;
    std::vector<int32_t> items;
    IsoValues iso;
};

// The list is taken by value because the measurement writes its records into it.
Measured measure(DecodabilityList list)
{
    const Context ctx;
    Measured m;
    m.count = databar_decodability(ctx, list, m.iso, 0);
    for (int i = 0; i < m.count; ++i) {
        // With no records smallest stays 1, so a row that is not DataBar must be judged by count
        // and iso.decodability instead.
        m.smallest = std::min(m.smallest, list.records[std::size_t(i)].decodability);
        m.items.push_back(list.records[std::size_t(i)].value);
    }
    return m;
}

TEST(DataBarDecodability, CleanRendersOfEveryVariant)
{
    // The votes are cleared by a call that takes no context, so they outlive the fresh Context in
    // measure() and could carry over from an earlier test.
    databar_reset_votes();
    hbx::test::SymbolOptions gs1;
    gs1.input_mode = GS1_MODE;
    struct Case {
        const char *name;
        hbx::test::Symbol symbol;
        int records;
    } cases[] = {
        {"DataBar", hbx::test::make_symbol(BARCODE_DBAR_OMN, "0952123454321"), 8},
        {"Limited", hbx::test::make_symbol(BARCODE_DBAR_LTD, "0952123454321"), 5},
        {"Expanded", hbx::test::make_symbol(BARCODE_DBAR_EXP, "[01]98898765432106[3202]012345", gs1), 14},
    };
    // Every item has a record: 2 guards, 2 finders and 4 characters make 8; Limited has 5;
    // Expanded has 2 guards, 4 finders and 8 characters, 14 in all.
    for (const Case &c : cases) {
        const Measured m = measure(bars_of(modules_of(c.symbol, 0)));
        EXPECT_EQ(m.count, c.records) << c.name;
        EXPECT_GT(m.smallest, 0.9f) << c.name;
    }
}

TEST(DataBarDecodability, EdgeCases)
{
    databar_reset_votes();
    // A halfway distance: elements 5 and 6 span 2.5 modules.
    const std::vector<int> halfway{8, 8, 8, 8, 8, 8, 12, 4};
    // The widths add up to 64, so with 8 modules a module is 8 units. The elements at indexes 5
    // and 6 make 20 units, 2.5 modules, as far as possible from a whole number, hence 0.
    EXPECT_EQ(databar_char_decodability(halfway, 8), 0.0f);
    const std::vector<int> exact{8, 8, 8, 8, 8, 8, 16, 8};
    // Here 72 units over 9 modules again give 8 per module, and every neighbouring pair is exactly
    // 2 or 3 modules. A single element, as below, has no pair that could lower the 1.
    EXPECT_EQ(databar_char_decodability(exact, 9), 1.0f);
    EXPECT_EQ(databar_char_decodability(std::vector<int>{5}, 1), 1.0f);

    // Nothing of DataBar: the decodability value is 0.
    const Measured none = measure(bars_of({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.iso.decodability, 0.0f);

    // A right finder that does not go with the characters' check: nothing is DataBar (nor Limited
    // nor Expanded). The pair check is the decoder's, so 9 x L + R = 8 or 72 fails the same way.
    const auto s = hbx::test::make_symbol(BARCODE_DBAR_OMN, "0952123454321");
    auto m = modules_of(s, 0);
    const Measured good = measure(bars_of(m));
    ASSERT_EQ(good.count, 8);
    EXPECT_EQ(good.items[0], 0x40FFFFFF);
    // Item 5 is the right finder, after guard, character, finder and two characters; its low four
    // bits are its number. The modulo below keeps the replacement within 0 to 8 and always
    // different from it.
    const int right = good.items[5] & 0xF;
    const auto &other = databar_finder_widths((right + 1) % 9, false);
    for (int k = 0; k < 5; ++k)
        m[std::size_t(30 + k)] = other[std::size_t(4 - k)]; // the right finder is drawn mirrored
    const Measured bad = measure(bars_of(m));
    EXPECT_EQ(bad.count, 0);
    EXPECT_EQ(bad.iso.decodability, 0.0f);
}

} // namespace
