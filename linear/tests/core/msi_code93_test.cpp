// MSI and Code 93: zint symbols decoded forwards and backwards to their text with their check
// characters; the edge cases of both decoders on hand-made element runs; the full-ASCII text of
// Code 93 and the decodability of clean renders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zint.h>

#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

#include "code93.h"
#include "context.h"
#include "msi.h"
#include "scan_flags.h"
#include "scanline.h"
#include "support/core_decode.h"

using namespace hbx::linear;

namespace {

using lineartest::chars_of;
using lineartest::text_of;

// The row sampled at `spm` samples a module, read forwards or backwards.
struct Fixture : lineartest::CoreDecode {
    using CoreDecode::decode;
    const ScanRecord *decode(const hbx::test::ElementRow &row, bool reversed, double spm)
    {
        hbx::test::ScanLineOptions o;
        o.reversed = reversed;
        o.samples_per_module = spm;
        return decode(row, o);
    }
};

hbx::test::ElementRow msi_row(const char *digits)
{
    hbx::test::SymbolOptions o;
    o.option_2 = 1; // modulo-10 check digit
    return hbx::test::element_row(hbx::test::make_symbol(BARCODE_MSI_PLESSEY, digits, o), 0);
}

// Widths (timer units) into the ring from `at`: a quiet-zone space, then bars and spaces.
void load(Context &ctx, int at, const std::vector<int> &widths)
{
    for (std::size_t i = 0; i < widths.size(); ++i) {
        RingEntry &e = ctx.ring.at(at + int(i));
        e.width = uint16_t(widths[i]);
        e.kind = i % 2 == 0 ? kLightEnded : kDarkEnded;
    }
}

// MSI elements of narrow 10 and wide 20 units: start, the digits, stop.
std::vector<int> msi_elements(const std::vector<int> &digits)
{
    std::vector<int> w{20, 10};
    for (int d : digits)
        for (int k = 3; k >= 0; --k) {
            const bool one = ((d >> k) & 1) != 0;
            w.push_back(one ? 20 : 10);
            w.push_back(one ? 10 : 20);
        }
    w.insert(w.end(), {10, 20, 10});
    return w;
}

} // namespace

TEST(Msi, ZintSymbolsBothWays)
{
    Fixture f;
    for (const char *digits : {"1234567", "80523", "42", "9999999999"}) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(digits) + (reversed ? " reversed" : ""));
            const ScanRecord *s = f.decode(msi_row(digits), reversed);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->symbology, kMsi);
            EXPECT_EQ(text_of(*s), digits);
            EXPECT_EQ(s->chars.items.front(), kMsiStart);
            EXPECT_EQ(s->chars.items.back(), kMsiStop);
            EXPECT_EQ(s->checks[0].read, s->checks[0].computed);
            EXPECT_GE(s->checks[0].read, 0);
            EXPECT_EQ(msi_validate(f.ctx, s->chars), kNoError);
            EXPECT_EQ((s->direction & 0x2) != 0, reversed);
        }
    }
}

TEST(Msi, EdgeCases)
{
    Context ctx;
    // A pair of equal bar and space is neither bit.
    load(ctx, 0, {100, 15, 15, 10, 20});
    EXPECT_EQ(msi_bit(ctx, 1, true), -1);
    EXPECT_EQ(msi_bit(ctx, 3, true), 0);
    load(ctx, 0, {100, 10, 20, 20, 10, 15, 15, 20, 10});
    EXPECT_EQ(msi_digit(ctx, 1, true), -1);

    // A digit read forwards and backwards (its pairs met last first) gives the same value.
    const std::vector<int> e = msi_elements({6, 9, 2});
    std::vector<int> line{100};
    line.insert(line.end(), e.begin(), e.end());
    line.push_back(100);
    load(ctx, 0, line);
    EXPECT_EQ(msi_digit(ctx, 3, true), 6);
    std::vector<int> back(line.rbegin(), line.rend());
    load(ctx, 200, back);
    EXPECT_EQ(msi_start_stop(ctx, 201, false), kMsiStop);
    EXPECT_EQ(msi_digit(ctx, 204, false), 2);
    EXPECT_EQ(msi_digit(ctx, 212, false), 9);

    // The decode of the run: the digits in symbol order either way.
    IntVector v;
    EXPECT_EQ(msi_decode_chars(ctx, v, 0, int(line.size()) - 1, 1, 9), int(line.size()) - 1);
    EXPECT_EQ(v.items, (std::vector<int32_t>{123, 6, 9, 2, 125}));
    v.clear_all();
    EXPECT_EQ(msi_decode_chars(ctx, v, 200, 200 + int(line.size()) - 1, 2, 9), 200 + int(line.size()) - 1);
    EXPECT_EQ(v.items, (std::vector<int32_t>{123, 6, 9, 2, 125}));

    // A digit more than 5 % wider than the one before it ends the read; 4 % does not.
    for (double step : {1.04, 1.06}) {
        std::vector<int> w = msi_elements({1, 2, 3, 4});
        for (int i = 2 + 16; i < 2 + 24; ++i)
            w[std::size_t(i)] = int(w[std::size_t(i)] * step + 0.5);
        std::vector<int> l2{100};
        l2.insert(l2.end(), w.begin(), w.end());
        l2.push_back(100);
        load(ctx, 400, l2);
        IntVector d;
        const int end = msi_decode_chars(ctx, d, 400, 400 + int(l2.size()) - 1, 1, 9);
        EXPECT_EQ(end != 400, step < 1.05) << step;
    }

    // Quiet-zone modes: 1 tests nothing, 2 wants t / 2, 3 wants t; a look-ahead
    // of 0 takes one digit as the reference.
    std::vector<int> narrow_zone = line;
    narrow_zone[0] = 12; // t = 3 x (a digit / 4) = 90 units
    load(ctx, 600, narrow_zone);
    struct ZoneCase {
        int quiet, follow, zone, expected;
    } zones[] = {
        {1, 2, 12, 1}, {2, 2, 44, 0}, {2, 2, 45, 1}, {3, 2, 89, 0}, {3, 2, 90, 1}, {2, 0, 44, 0}, {3, 0, 90, 1},
    };
    for (const ZoneCase &z : zones) {
        ctx.ring.at(600).width = uint16_t(z.zone);
        EXPECT_EQ(msi_find_start(ctx, 600, pack_start(0, z.quiet, 3, z.follow), ctx.row(kMsi)), z.expected)
            << z.quiet << " " << z.follow << " " << z.zone;
    }
    // Look-ahead 2 needs two digits after the start: a run with one fails.
    load(ctx, 800, {100, 20, 10, 10, 20, 10, 20, 10, 20, 10, 20, 10, 20, 100});
    EXPECT_EQ(msi_find_start(ctx, 800, pack_start(0, 0, 3, 1), ctx.row(kMsi)), 1);
    EXPECT_EQ(msi_find_start(ctx, 800, pack_start(0, 0, 3, 2), ctx.row(kMsi)), 0);
    // The quiet zone must be a space.
    ctx.ring.at(800).kind = kDarkEnded;
    EXPECT_EQ(msi_find_start(ctx, 800, pack_start(0, 0, 3, 1), ctx.row(kMsi)), 0);
}

TEST(Msi, ValidationAndData)
{
    Context ctx;
    struct Case {
        std::vector<int32_t> v;
        int expected;
    } cases[] = {
        {{}, kNoDataChars},           {{123, 1, -1, 125}, kBadChar},  {{123, 1, 12, 3, 125}, kNotAllowedChar},
        {{1, 2, 3, 125}, kNoStart},   {{123, 1, 2, 3}, kNoStop},      {{123, 1, 125}, kTooShort},
        {{123, 1, 2, 125}, kNoError},
    };
    for (const Case &c : cases)
        EXPECT_EQ(msi_validate(ctx, chars_of(c.v)), c.expected) << c.v.size();
    ByteVector data;
    msi_to_data(ctx, data, chars_of({123, 1, 2, 3, 6, 125}));
    EXPECT_EQ(std::string(data.bytes.begin(), data.bytes.end()), "123");
    msi_to_data(ctx, data, chars_of({123, 1, -1, 3, 6, 125}));
    EXPECT_EQ(data.bytes, (std::vector<uint8_t>{'1', 0xFF, '3'}));
    CharGeometryRecord g;
    EXPECT_EQ(msi_char_geometry(g, 5), 8);
    EXPECT_EQ(g.pattern, 0b01100110u);
    EXPECT_EQ(msi_char_geometry(g, kMsiStop), 3);
    EXPECT_EQ(g.pattern, 0b010u);
}

TEST(Code93, FullAsciiBothWays)
{
    Fixture f;
    std::string every_shift;
    for (int c = 1; c < 128; ++c)
        every_shift += char(c);
    const std::string texts[] = {"CODE 93", "hello, World!", std::string("a\0b", 3) + "\x1b\x7f",
                                 "`grave` {}|~ [\\]^_ @;<=>?", every_shift.substr(0, 32), every_shift.substr(32, 32),
                                 every_shift.substr(64, 32), every_shift.substr(96)};
    for (const std::string &t : texts) {
        hbx::test::SymbolOptions o;
        o.input_mode = DATA_MODE;
        const hbx::test::ElementRow row = hbx::test::element_row(hbx::test::make_symbol(BARCODE_CODE93, t, o), 0);
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(t + (reversed ? " reversed" : ""));
            const ScanRecord *s = f.decode(row, reversed, 4);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->symbology, kCode93);
            EXPECT_EQ(text_of(*s), t);
            EXPECT_EQ(s->chars.items.front(), kCode93Start);
            EXPECT_EQ(s->chars.items.back(), kCode93Stop);
            for (const CheckRecord &c : s->checks) {
                EXPECT_EQ(c.read, c.computed);
                EXPECT_GE(c.read, 0);
            }
            EXPECT_EQ(code93_validate(f.ctx, s->chars), kNoError);
        }
    }
}

TEST(Code93, EdgeCases)
{
    Context ctx;
    // The start/stop read backwards alone is the digit 9; only with the termination bar is it a
    // reversed stop.
    load(ctx, 0, {200, 10, 40, 10, 10, 10, 10, 200});
    EXPECT_EQ(code93_decode_char(ctx, 1, true), 9);
    EXPECT_EQ(code93_find_start(ctx, 0, pack_start(0, 0, 3, 0), ctx.row(kCode93)), 0);
    load(ctx, 0, {200, 10, 10, 40, 10, 10, 10, 10, 200});
    EXPECT_EQ(code93_decode_char(ctx, 1, true), kCode93Stop);
    EXPECT_EQ(code93_find_start(ctx, 0, pack_start(0, 0, 3, 0), ctx.row(kCode93)), 2);
    // Look-ahead 2: two characters after the start must decode.
    load(ctx, 100, {200, 10, 10, 10, 10, 40, 10, /*0*/ 10, 30, 10, 10, 10, 20, 200});
    EXPECT_EQ(code93_find_start(ctx, 100, pack_start(0, 0, 3, 1), ctx.row(kCode93)), 1);
    EXPECT_EQ(code93_find_start(ctx, 100, pack_start(0, 0, 3, 2), ctx.row(kCode93)), 0);

    struct Case {
        std::vector<int32_t> v;
        int expected;
    } cases[] = {
        {{47, -1, 1, 2, 48}, kBadChar}, {{47, 1, 2, 3, 4}, kNoStop},        {{1, 2, 3, 4, 48}, kNoStart},
        {{47, 48}, kTooShort},          {{47, 47, 1, 2, 48}, kUnexpectedStartStop}, {{47, 1, 48}, kTooShort},
        {{47, 1, 2, 3, 48}, kNoError},
    };
    for (const Case &c : cases)
        EXPECT_EQ(code93_validate(ctx, chars_of(c.v)), c.expected) << c.v.size();

    // Shifts: "%" then 5 is no character and takes the 5 with it; "%W" is the grave accent;
    // a shift as the last data character has nothing to shift. A shift without its letter is no
    // Code 93 (the decoder drops such runs); one before an unread letter is only a bad character.
    struct Data {
        std::vector<int32_t> data;
        std::string text;
        int format;
    } texts[] = {
        {{44, 5, 1}, "\xff" "1", kNotAllowedChar},
        {{44, 32}, "`", kNoError},
        {{43, 10, 45, 35, 46, 35, 44, 30}, std::string("\x01:z") + '\0', kNoError},
        {{1, 43}, "1\xff", kNotAllowedChar},
        {{45, 44, 37}, "\xff.", kNotAllowedChar},
        {{1, 43, -1, 2}, "1\xff" "2", kNoError},
        {{38, 42, 36}, " %-", kNoError},
    };
    for (const Data &d : texts) {
        std::vector<int32_t> v{47};
        v.insert(v.end(), d.data.begin(), d.data.end());
        v.insert(v.end(), {0, 0, 48});
        ByteVector data;
        EXPECT_EQ(code93_to_data(ctx, data, chars_of(v)), d.format) << d.text;
        EXPECT_EQ(std::string(data.bytes.begin(), data.bytes.end()), d.text);
    }
    CharGeometryRecord g;
    EXPECT_EQ(code93_char_geometry(g, 0), 6);
    EXPECT_EQ(g.pattern, 0b011101011u);
    EXPECT_EQ(g.bar_modules, 3);
    EXPECT_EQ(code93_char_geometry(g, kCode93Stop), 7);
    EXPECT_EQ(g.modules, 10);
    EXPECT_EQ(g.pattern, 0b0101000010u);
}

// Clean renders measure near 1 and read their characters back; a character whose wide bar is
// drawn at the threshold between narrow and wide measures 0.
TEST(MsiCode93, Decodability)
{
    Context ctx;
    ASSERT_EQ(linear_init_ex(ctx, nullptr, {}), 0);
    auto bars_of = [](const hbx::test::ElementRow &row) {
        DecodabilityList list;
        list.bars.assign(kElementCapacity, BarRecord{});
        list.bars[0].width = 50;
        for (std::size_t i = 0; i < row.widths.size(); ++i)
            list.bars[i + 1].width = float(row.widths[i] * 5);
        list.bars[row.widths.size() + 1].width = 50;
        list.last_bar = uint16_t(row.widths.size() + 1);
        return list;
    };
    auto values = [](const DecodabilityList &list, int n, float &smallest) {
        std::vector<int32_t> v;
        smallest = 1;
        for (int i = 0; i < n; ++i) {
            v.push_back(list.records[std::size_t(i)].value);
            smallest = std::min(smallest, list.records[std::size_t(i)].decodability);
        }
        return v;
    };
    IsoValues iso{};
    float smallest = 0;
    DecodabilityList msi = bars_of(msi_row("1234"));
    int n = ctx.row(kMsi).measure_decodability(ctx, msi, iso, 0);
    EXPECT_EQ(values(msi, n, smallest), (std::vector<int32_t>{123, 1, 2, 3, 4, 4, 125}));
    EXPECT_GE(smallest, 0.9f);
    EXPECT_NEAR(iso.symbology_measures[0], 2.0, 0.01); // wide:narrow
    EXPECT_NEAR(iso.symbology_measures[2], 5.0, 0.01); // narrow width

    hbx::test::ElementRow row = hbx::test::element_row(hbx::test::make_symbol(BARCODE_CODE93, "AB"), 0);
    DecodabilityList c93 = bars_of(row);
    iso = {};
    n = ctx.row(kCode93).measure_decodability(ctx, c93, iso, 0);
    // Start, A, B, C and K check characters, stop with its termination bar.
    ASSERT_EQ(n, 6);
    EXPECT_EQ(values(c93, n, smallest), (std::vector<int32_t>{47, 10, 11, 31, 36, 48}));
    EXPECT_GE(smallest, 0.9f);
    EXPECT_NEAR(c93.records[5].total_width, 50, 1e-3);
    EXPECT_NEAR(iso.symbology_measures[3], 5 * 55, 1e-3);
    // The first bar of A (2 modules) at 1.5 modules lies on the threshold: no margin left.
    c93.bars[7].width = 7.5f;
    c93.bars[8].width = 7.5f; // the space after it keeps the character's width
    n = ctx.row(kCode93).measure_decodability(ctx, c93, iso, 0);
    EXPECT_NEAR(c93.records[1].decodability, 0, 1e-5);
}
