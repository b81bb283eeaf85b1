// Code 39, Codabar and ITF on their edge cases: reading direction, the tri-optic "$" ends, stops
// inside the data, parity, the strict start and stop settings, pair width jumps; their validation
// and messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zint.h>

#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

#include "codabar.h"
#include "code39.h"
#include "context.h"
#include "itf.h"
#include "scan_flags.h"
#include "scanline.h"
#include "support/core_decode.h"

using namespace hbx::linear;

namespace {

using Fixture = lineartest::CoreDecode;
using lineartest::chars_of;
using lineartest::text_of;

hbx::test::ElementRow row_of(int barcode, const char *data)
{
    return hbx::test::element_row(hbx::test::make_symbol(barcode, data), 0);
}

// Code 39 rows with narrow 1 and wide 3 modules; zint's "*X*" rows spliced into longer ones.
hbx::test::ElementRow code39(const char *data)
{
    hbx::test::ElementRow r = row_of(BARCODE_CODE39, data);
    for (double &w : r.widths)
        w = w > 1.5 ? 3 : 1;
    return r;
}

// The nine elements of "$" (ISO/IEC 16388: n W n W n W n n n).
const std::vector<double> kDollar{1, 3, 1, 3, 1, 3, 1, 1, 1};

} // namespace

TEST(Code39, DirectionTriOpticAndInnerStops)
{
    Fixture f;
    // *ABC* read backwards comes out in its own order, read direction 2.
    const ScanRecord *s = f.decode(code39("ABC"), true);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(text_of(*s), "ABC");
    EXPECT_EQ(s->direction & 0x2, 0x2);
    EXPECT_EQ(s->chars.items.front(), '*');

    // "$" at both ends (zint cannot draw it): decoded, but valid only as tri-optic.
    hbx::test::ElementRow tri = code39("ABC");
    std::copy(kDollar.begin(), kDollar.end(), tri.widths.begin());
    std::copy(kDollar.begin(), kDollar.end(), tri.widths.end() - 9);
    s = f.decode(tri);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(text_of(*s), "$ABC$");
    EXPECT_EQ(code39_validate(f.ctx, s->chars), kNoStart);
    f.ctx.settings.symbology(kCode39).flags = kCode39TriOptic;
    EXPECT_EQ(code39_validate(f.ctx, s->chars), kNoError);
    f.ctx.settings.symbology(kCode39).flags = 0;

    // *A*B*: with struc[3] the first stop ends the symbol; without, the last one does and the
    // inner "*" is reported by validation.
    hbx::test::ElementRow a = code39("A"), b = code39("B");
    a.widths.push_back(1);
    a.widths.insert(a.widths.end(), b.widths.begin() + 10, b.widths.end());
    s = f.decode(a);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(text_of(*s), "A");
    f.ctx.settings.symbology(kCode39).struc = pack_struc(0, {1, 0, 0, 0, 0});
    s = f.decode(a);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->chars.items, (std::vector<int32_t>{'*', 'A', '*', 'B', '*'}));
    EXPECT_EQ(code39_validate(f.ctx, s->chars), kUnexpectedStartStop);
}

TEST(Code39, CharactersAndValidation)
{
    Context ctx;
    // "A" (W n n n n W n n W) as 30/10 widths, then its ninth element breaking the odd parity.
    const uint16_t a[] = {30, 10, 10, 10, 10, 30, 10, 10, 30};
    for (int i = 0; i < 9; ++i)
        ctx.ring.at(100 + i).width = a[i];
    EXPECT_EQ(code39_decode_char(ctx, 100, true), 'A');
    ctx.ring.at(108).width = 10;
    EXPECT_EQ(code39_decode_char(ctx, 100, true), -1);

    struct Case {
        std::vector<int32_t> v;
        int expected;
    } cases[] = {
        {{}, kNoDataChars},
        {{'*', 'A', -1, '*'}, kBadChar},
        {{'*', 'A', 'B'}, kNoStop},
        {{'A', 'B', 'C'}, kNoStart},
        {{'*', 'A', '*'}, kNoError},
    };
    for (const Case &c : cases)
        EXPECT_EQ(code39_validate(ctx, chars_of(c.v)), c.expected) << c.v.size();
    ByteVector data;
    code39_to_data(ctx, data, chars_of({'*', 'C', 'O', 'D', 'E', '*'}));
    EXPECT_EQ(std::string(data.bytes.begin(), data.bytes.end()), "CODE");
}

TEST(Codabar, CharactersValidationAndMessage)
{
    Context ctx;
    // "1" (n n n n W W n) as 10/25 widths; then two wide bars.
    const uint16_t one[] = {10, 10, 10, 10, 25, 25, 10};
    for (int i = 0; i < 7; ++i)
        ctx.ring.at(200 + i).width = one[i];
    EXPECT_EQ(codabar_decode_char(ctx, 200, true), '1');
    ctx.ring.at(200).width = 25;
    EXPECT_EQ(codabar_decode_char(ctx, 200, true), -1);

    struct Case {
        std::vector<int32_t> v;
        int expected;
    } cases[] = {
        {{'A', 'B'}, kNoDataChars},
        {{'A', -1, 'B'}, kBadChar},
        {{'1', '2', 'B'}, kNoStart},
        {{'A', '2', '3'}, kNoStop},
        {{'A', 'C', '2', 'B'}, kUnexpectedStartStop},
        {{'A', '1', '2', '3', '4', 'B'}, kNoError},
    };
    for (const Case &c : cases)
        EXPECT_EQ(codabar_validate(ctx, chars_of(c.v)), c.expected) << c.v.size();
    // Start and stop belong to the message.
    ByteVector data;
    EXPECT_EQ(codabar_to_data(ctx, data, chars_of({'A', '1', '2', '3', '4', 'B'})), kNoError);
    EXPECT_EQ(std::string(data.bytes.begin(), data.bytes.end()), "A1234B");

    // A symbol read stop first: direction 2, characters in the symbol's order.
    Fixture f;
    hbx::test::ElementRow row = row_of(BARCODE_CODABAR, "A1234B");
    for (double &w : row.widths)
        w = w > 1.5 ? 2.5 : 1;
    const ScanRecord *s = f.decode(row, true);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(text_of(*s), "A1234B");
    EXPECT_EQ(s->direction & 0x2, 0x2);
}

TEST(Itf, StopsPairJumpsAndValidation)
{
    // 1234567890 with narrow 1 and wide 3: the pair 56 begins like a stop (wide bar, narrow
    // space, narrow bar) and a wide space follows it.
    hbx::test::ElementRow row = row_of(BARCODE_C25INTER, "1234567890");
    for (double &w : row.widths)
        w = w > 1.5 ? 3 : 1;
    Fixture f;
    SymbologySettings &itf = f.ctx.settings.symbology(kItf);
    const ScanRecord *s = f.decode(row);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(text_of(*s), "1234567890"); // a stop inside the data needs a real quiet zone

    // With quiet zones of two elements, the first stop that passes ends the symbol (struc[3]).
    itf.struc = pack_struc(0, {1, 0, 0, 1, 1});
    s = f.decode(row);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(text_of(*s), "1234");
    itf.struc = pack_struc(0, {1, 0, 0, 0, 1});
    s = f.decode(row);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(text_of(*s), "1234567890");

    // The pair 78 printed 1.3 times as wide: the symbol ends at the candidate before 56.
    for (int i = 0; i < 10; ++i)
        row.widths[std::size_t(4 + 30 + i)] *= 1.3;
    s = f.decode(row);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->chars.items, (std::vector<int32_t>{kItfStart, 0x12, 0x34, kItfStop}));

    Context ctx;
    struct Case {
        std::vector<int32_t> v;
        int expected;
    } cases[] = {
        {{10, 11}, kNoDataChars},
        {{11, 0x12, 11}, kNoStart},
        {{10, 0x12, 10}, kNoStop},
        {{10, -1, 11}, kBadChar},
        {{10, 0xA1, 11}, kNotAllowedChar},
        {{10, 0x1A, 11}, kNotAllowedChar},
        {{10, 0x12, 0x34, 11}, kNoError},
    };
    for (const Case &c : cases)
        EXPECT_EQ(itf_validate(ctx, chars_of(c.v)), c.expected) << c.v.size();
    ByteVector data;
    itf_to_data(ctx, data, chars_of({10, 0x12, -1, 11}));
    EXPECT_EQ(std::string(data.bytes.begin(), data.bytes.end()), "12\xff\xff");
}
