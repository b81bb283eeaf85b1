// EAN/UPC on its edge cases: the leading digit from the parity pattern, the UPC-E expansion and
// check digit, add-ons where they do not belong, validation, too few elements, a module width
// jump, the right guard with struc[2], and the geometry of digits and guards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zint.h>

#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

#include "context.h"
#include "ean_upc.h"
#include "scan_flags.h"
#include "scanline.h"

using namespace hbx::linear;

namespace {

constexpr int32_t A(int d) { return 0x10 | d; }
constexpr int32_t B(int d) { return d; }
constexpr int32_t C(int d) { return 0x30 | d; }

IntVector chars_of(std::vector<int32_t> v)
{
    IntVector c;
    c.items = std::move(v);
    return c;
}

std::vector<int32_t> ean13(std::vector<int32_t> left, std::vector<int32_t> right = {C(1), C(2), C(3), C(4), C(5), C(6)})
{
    std::vector<int32_t> v{kEanGuard};
    v.insert(v.end(), left.begin(), left.end());
    v.push_back(kEanCentre);
    v.insert(v.end(), right.begin(), right.end());
    v.push_back(kEanRightGuard);
    return v;
}

std::vector<int32_t> upce(std::vector<int32_t> digits)
{
    std::vector<int32_t> v{kEanGuard};
    v.insert(v.end(), digits.begin(), digits.end());
    v.push_back(kUpcEGuard);
    return v;
}

struct Message {
    std::string text;
    int result;
    int link;
};

Message message_of(const std::vector<int32_t> &v)
{
    const Context ctx;
    ByteVector data;
    const int r = ean_to_data(ctx, data, chars_of(v));
    return {std::string(data.bytes.begin(), data.bytes.end()), r, data.link};
}

// Sampled line decode on a context of its own: the scan record, or null.
struct Fixture {
    Context ctx;
    std::unique_ptr<Polyscan> ps = polyscan_for_caller(4);
    Fixture() { linear_init_ex(ctx, nullptr, {}); }
    const ScanRecord *decode(const hbx::test::ElementRow &row)
    {
        const hbx::test::ScanLine line = hbx::test::sample_row(row, {});
        polyscan_reset(*ps);
        hbx_scanline_result out{};
        return decode_scanline(ctx, *ps, out, line.samples, 50, 0, kEanUpc, -1) == 0 ? ps->slots[0].scan.get()
                                                                                         : nullptr;
    }
};

} // namespace

TEST(EanUpc, Messages)
{
    // The leading digit is the parity table's index of the left half's set-B pattern.
    const Message abbbaa = message_of(ean13({A(1), B(2), B(3), B(4), A(5), A(6)}));
    EXPECT_EQ(abbbaa.text, "6123456123456");
    EXPECT_EQ(abbbaa.result, kNoError);
    EXPECT_EQ(abbbaa.link, 3);
    const Message aaabbb = message_of(ean13({A(1), A(2), A(3), B(4), B(5), B(6)}));
    EXPECT_EQ(aaabbb.text, "\xff" "123456123456");
    EXPECT_EQ(aaabbb.result, kParity);
    EXPECT_EQ(message_of(ean13({A(0), A(0), A(1), A(2), A(3), A(4)})).text.substr(0, 1), "0");

    // UPC-E 1 2 3 4 5 6 in number system 0 (first digit set B) with the sets of check digit 5.
    const Message e = message_of(upce({B(1), A(2), A(3), B(4), B(5), A(6)}));
    EXPECT_EQ(e.text, "0012345000065");
    EXPECT_EQ(e.result, kNoError);
    EXPECT_EQ(e.link, 1);
    // d6 = 3 with d3 = 1: no UPC-A has such a form.
    const Message bad = message_of(upce({B(1), A(2), A(1), B(4), B(5), A(3)}));
    EXPECT_EQ(bad.text.substr(2, 10), "1210000?45");
    EXPECT_EQ(bad.result, kBadStructure);
    // d6 = 0..2, 4 and 5..9 move the digits as the expansion rules say.
    EXPECT_EQ(message_of(upce({B(1), A(2), A(3), B(4), B(5), A(1)})).text.substr(2, 10), "1210000345");
    EXPECT_EQ(message_of(upce({B(1), A(2), A(3), B(4), B(5), A(4)})).text.substr(2, 10), "1234000005");
    // A parity pattern of no check digit.
    EXPECT_EQ(message_of(upce({B(1), B(2), B(3), B(4), B(5), B(6)})).result, kParity);

    // EAN-8 with a 2-digit add-on: the message, but an unexpected add-on.
    std::vector<int32_t> ean8{kEanGuard, A(9), A(6), A(3), A(8), kEanCentre, C(5), C(0), C(7), C(4), kEanRightGuard,
                              kEanFiller, kEanFiller, kEanFiller, kEanFiller, kEanAddonGuard, A(1), kEanDelimiter, A(2)};
    const Message e8 = message_of(ean8);
    EXPECT_EQ(e8.text, "96385074 12");
    EXPECT_EQ(e8.result, kUnexpectedAddon);
    EXPECT_EQ(e8.link, 2);
}

TEST(EanUpc, Validation)
{
    const Context ctx;
    auto with_addon = [](std::vector<int32_t> v, std::vector<int32_t> addon) {
        v.push_back(kEanAddonGuard);
        v.insert(v.end(), addon.begin(), addon.end());
        return v;
    };
    const std::vector<int32_t> good = ean13({A(1), B(2), B(3), B(4), A(5), A(6)});
    struct Case {
        const char *name;
        std::vector<int32_t> v;
        int expected;
    } cases[] = {
        {"empty", {}, kEmpty},
        {"short", {kEanGuard, A(1), A(2)}, kTooShort},
        {"unread start", {-1, A(1), A(2), A(3), A(4), kEanCentre, C(1), C(2), C(3), C(4), kEanRightGuard}, kBadStart},
        {"no start", {kEanCentre, A(1), A(2), A(3), A(4), kEanCentre, C(1), C(2), C(3), C(4), kEanRightGuard}, kNoStart},
        {"unread digit", ean13({A(1), -1, B(3), B(4), A(5), A(6)}), kBadChar},
        {"wrong parity on the right", ean13({A(1), B(2), B(3), B(4), A(5), A(6)}, {C(1), C(2), 0x23, C(4), C(5), C(6)}),
         kParity},
        {"unread right guard", [&] { auto v = good; v[14] = -1; return v; }(), kBadStop},
        {"other right guard", [&] { auto v = good; v[14] = kEanCentre; return v; }(), kNoStop},
        {"bad centre", [&] { auto v = good; v[7] = kEanGuard; return v; }(), kBadCentre},
        {"good", good, kNoError},
        {"UPC-E", upce({B(1), A(2), A(3), B(4), B(5), A(6)}), kNoError},
        {"add-on of 3 entries", with_addon(good, {A(1), kEanDelimiter, A(2), kEanDelimiter}), kAddonLength},
        {"add-on guard missing", [&] { auto v = with_addon(good, {A(1), kEanDelimiter, A(2)}); v[15] = kEanGuard; return v; }(),
         kAddonError},
        {"add-on delimiter missing", with_addon(good, {A(1), kEanGuard, A(2)}), kAddonError},
        {"add-on digit of the right half", with_addon(good, {A(1), kEanDelimiter, C(2)}), kParity},
        {"good add-on", with_addon(good, {A(1), kEanDelimiter, A(2)}), kNoError},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ean_validate(ctx, chars_of(c.v)), c.expected) << c.name;
}

TEST(EanUpc, DecodingLimits)
{
    Fixture f;
    const hbx::test::ElementRow row = hbx::test::element_row(hbx::test::make_symbol(BARCODE_EANX, "590123412345"), 0);
    const ScanRecord *s = f.decode(row);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->chars.flags, 60u);

    // Fewer than 33 elements after the quiet zone: nothing, whatever they are.
    IntVector v;
    EXPECT_EQ(ean_decode_chars(f.ctx, v, 100, 132, 0xFF, 9), 100);

    // A character 1.6 times as wide as its neighbours is not read: the symbol fails.
    hbx::test::ElementRow wide = row;
    for (int i = 0; i < 4; ++i)
        wide.widths[std::size_t(7 + i)] *= 1.6;
    EXPECT_EQ(f.decode(wide), nullptr);

    // A right guard that is not one: with struc[0] clear the layout is tried and the guard read
    // as -1, with struc[2] set it is not tried.
    hbx::test::ElementRow guardless = row;
    guardless.widths[56] = 3;
    guardless.widths[57] = 1;
    f.ctx.settings.symbology(kEanUpc).struc = pack_struc(0, {0, 0, 0, 1, 0});
    s = f.decode(guardless);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->chars.items[14], -1);
    f.ctx.settings.symbology(kEanUpc).struc = pack_struc(0, {0, 0, 1, 1, 0});
    EXPECT_EQ(f.decode(guardless), nullptr);
}

TEST(EanUpc, GeometryAndUpcECheckDigit)
{
    CharGeometryRecord r;
    ean_char_geometry(r, A(0)); // 0001101: spaces are the set bits
    EXPECT_EQ(r.pattern, 0b1110010u);
    EXPECT_FLOAT_EQ(r.bar_modules, 3);
    ean_char_geometry(r, C(0));
    EXPECT_EQ(r.pattern, 0b0001101u);
    ean_char_geometry(r, B(0)); // 0100111
    EXPECT_EQ(r.pattern, 0b1011000u);
    ean_char_geometry(r, A(1)); // the bars of 1, 2, 7 and 8 are adjusted by 1/13 module
    EXPECT_FLOAT_EQ(r.bar_modules, 3 - 2.0f / 13);
    ean_char_geometry(r, B(7));
    EXPECT_FLOAT_EQ(r.bar_modules, 2 - 2.0f / 13);
    ean_char_geometry(r, kEanAddonGuard);
    EXPECT_EQ(r.advance, 4);
    EXPECT_EQ(r.elements, 3);
    ean_char_geometry(r, kEanFiller);
    EXPECT_EQ(r.elements, 0);

    // Number system 0: the set-A pattern of digits 2 to 6; number system 1: its complement.
    const int32_t ns0[] = {A(2), A(3), B(4), B(5), A(6)};
    EXPECT_EQ(ean_upce_check_digit(ns0, 0), 5);
    const int32_t ns1[] = {B(2), B(3), A(4), A(5), B(6)};
    EXPECT_EQ(ean_upce_check_digit(ns1, 1), 5);
    const int32_t none[] = {B(2), B(3), B(4), B(5), B(6)};
    EXPECT_EQ(ean_upce_check_digit(none, 0), -1);
}
