// A verifier transmits the symbol's own data or nothing. EAN/UPC symbols printed with damage (a
// dead print-head element leaving a light streak one module wide, a streak of ink, voids, smudges,
// noise, an add-on with one damaged bar) are decoded through the decode manager with the real
// plug-ins, and every message it gives is either the symbol's or what the damaged print itself holds
// (a streak that turns the modules of one character into another's prints another symbol, or the
// same one with a wrong check digit); damage that changes a read gives no message. Symbols printed
// with a wrong check digit are read and fail by it.
#include "scan_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace decmgr_test;

// ISO/IEC 15420: the set A patterns of the digits, a 1 for a dark module, the first module highest.
constexpr std::array<uint8_t, 10> kSetA{0b0001101, 0b0011001, 0b0010011, 0b0111101, 0b0100011,
                                         0b0110001, 0b0101111, 0b0111011, 0b0110111, 0b0001011};
// ISO/IEC 15420: the parities of the six UPC-E digits of number system 0 by check digit, a 1 for set
// A (odd parity).
constexpr std::array<uint8_t, 10> kUpcEParity{0b000111, 0b001011, 0b001101, 0b001110, 0b010011,
                                               0b011001, 0b011100, 0b010101, 0b010110, 0b011010};

uint8_t set_c(int d) { return uint8_t(~kSetA[size_t(d)] & 0x7F); }

uint8_t set_b(int d)
{
    uint8_t mirrored = 0;
    for (int i = 0; i < 7; ++i)
        mirrored = uint8_t(mirrored | (((set_c(d) >> i) & 1) << (6 - i)));
    return mirrored;
}

// Seven modules from column `col` drawn as `pattern` in every row.
void draw_character(ht::Symbol &s, int col, uint8_t pattern)
{
    for (int row = 0; row < s.rows; ++row)
        for (int i = 0; i < 7; ++i)
            s.modules[size_t(row) * size_t(s.cols) + size_t(col + i)] = uint8_t((pattern >> (6 - i)) & 1);
}

// The first column of the check digit of an EAN-13 or UPC-A symbol (guard, six digits, centre, five
// digits) and of an EAN-8 symbol.
constexpr int kEan13CheckColumn = 3 + 6 * 7 + 5 + 5 * 7;
constexpr int kEan8CheckColumn = 3 + 4 * 7 + 5 + 3 * 7;

struct Kind {
    int barcode;
    const char *data; // as zint takes it
    const char *message;
};

const Kind kEan13{BARCODE_EANX, "400638133393", "4006381333931"};
const Kind kEan8{BARCODE_EANX, "9638507", "96385074"};
const Kind kUpcA{BARCODE_UPCA, "01234567890", "0012345678905"};
const Kind kUpcE{BARCODE_UPCE, "123456", "0012345000065"};
const Kind kEan13Add5{BARCODE_EANX, "400638133393+55999", "4006381333931 55999"};
const Kind kEan13Add2{BARCODE_EANX, "400638133393+12", "4006381333931 12"};

// What a print holds when it reads `m`: the symbol zint makes of m's digits with m's check digit
// drawn as m gives it (a symbol printed with a wrong check digit holds that digit). UPC-E is not
// redrawn: nothing of it may read otherwise.
std::optional<ht::Symbol> printed_as(const Kind &k, const std::string &m)
{
    const std::string main = m.substr(0, m.find(' '));
    const std::string addon = main.size() < m.size() ? "+" + m.substr(main.size() + 1) : "";
    if (!std::all_of(main.begin(), main.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    try {
        if (k.barcode == BARCODE_UPCA && main.size() == 13 && main[0] == '0') {
            ht::Symbol s = ht::make_symbol(BARCODE_UPCA, main.substr(1, 11) + addon);
            draw_character(s, kEan13CheckColumn, set_c(main[12] - '0'));
            return s;
        }
        if (k.barcode == BARCODE_EANX && (main.size() == 13 || main.size() == 8)) {
            ht::Symbol s = ht::make_symbol(BARCODE_EANX, main.substr(0, main.size() - 1) + addon);
            draw_character(s, main.size() == 13 ? kEan13CheckColumn : kEan8CheckColumn, set_c(main.back() - '0'));
            return s;
        }
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

bool same_modules(const ht::Symbol &a, const ht::Symbol &b)
{
    return a.rows == b.rows && a.cols == b.cols && a.modules == b.modules;
}

// The messages of every code of a decode of a print shot as below.
std::vector<std::string> messages_of(const ht::Rendered &r)
{
    return decmgr_test::messages_of(*r.image.get(), 82.5); // 4 pixels a module of 330 um
}

// A symbol at 4 pixels a module, turned by 2 degrees, slightly blurred, with the noise given.
ht::Rendered shoot(const ht::Symbol &s, std::vector<ht::Mark> marks, double noise = 300, uint32_t seed = 1)
{
    ht::Placement p;
    p.ppm = 4, p.quiet_zone = 12, p.angle_deg = 2;
    p.marks = std::move(marks);
    ht::Scene scene;
    scene.blur_sigma = 0.7, scene.noise_sigma = noise, scene.supersample = 3, scene.seed = seed;
    return ht::render_single(s, p, scene, 20);
}

enum class Damage { kLightStreak, kDarkStreak, kVoid, kSmudge, kNoise };

struct Family {
    const char *name;
    const Kind *kind;
    Damage damage;
    int first_module; // streaks, voids and smudges from this module on (an add-on's first)
    int before;       // right messages before the decode manager judged reads by their lines
    int right;        // right messages at least
};

void PrintTo(const Family &f, std::ostream *os) { *os << f.name; }

struct Tally {
    int right = 0, own = 0, main_only = 0, none = 0;
    std::vector<std::string> wrong;
};

// One damaged print: the messages it gave, each the symbol's, the print's own, the main symbol of a
// symbol with an add-on, or wrong.
void tally(Tally &t, const Family &f, const ht::Symbol &damaged, bool full_height,
           const std::vector<std::string> &got, const std::string &where)
{
    const std::string expected = f.kind->message;
    const size_t space = expected.find(' ');
    bool right = false, own = false, main_only = false;
    for (const std::string &m : got) {
        if (m == expected) {
            right = true;
        } else if (space != std::string::npos && m == expected.substr(0, space)) {
            main_only = true; // the add-on unread: the symbol's own data, not all of it
        } else if (const auto print = full_height ? printed_as(*f.kind, m) : std::nullopt;
                   print && same_modules(*print, damaged)) {
            own = true;
        } else {
            t.wrong.push_back(where + ": " + m);
        }
    }
    if (right)
        ++t.right;
    else if (own)
        ++t.own;
    else if (main_only)
        ++t.main_only;
    else if (got.empty())
        ++t.none;
}

class DamagedEanUpc : public ::testing::TestWithParam<Family> {};

} // namespace

// Each family gives no wrong message, and the damaged prints read right as often as they did before
// the decode manager judged reads by the lines across them (`before`, counted then on these very
// prints), but for reads the lines do not support: an add-on whose checksum fails (its digits may
// be right or changed, the print the same either way), a read of which most lines read another
// add-on, and one whose lines read the main symbol only. Before, a streak made an EAN-13 of
// "4006381333931" read "1049381333931" (its check digit agreeing, the reference decode failing on
// some lines), "4006381337931" and "4006381333932" (the check digit disagreeing, a character a
// module wider than the others or of a parity its place does not allow), and a UPC-E inside it
// ("0100100006384", its check digit wrong, its quiet zones the EAN-13's spaces); noise made it read
// that UPC-E too; a damaged bar made its add-on read "55998" or "75999" for "55999". Since the lines
// are judged on their own samples, two reads of these prints no longer stand: the UPC-A streaked at
// module 71, each line reading its narrowed character with decodability F, as every line reads a
// character the streak changed in "1049381333931"; and the EAN-13+5 with a dark streak at module 101,
// whose damaged add-on none of the lines across it reads.
TEST_P(DamagedEanUpc, GiveTheirOwnMessageOrNone)
{
    const Family &f = GetParam();
    const ht::Symbol symbol = ht::make_symbol(f.kind->barcode, f.kind->data);
    const double height = symbol.height();
    Tally t;
    const bool streak = f.damage == Damage::kLightStreak || f.damage == Damage::kDarkStreak;
    if (f.damage == Damage::kNoise) {
        for (const double sigma : {2000.0, 4000.0, 6000.0, 8000.0})
            for (uint32_t seed = 1; seed <= 12; ++seed)
                tally(t, f, symbol, false, messages_of(shoot(symbol, {}, sigma, seed)),
                      "noise " + std::to_string(int(sigma)) + " seed " + std::to_string(seed));
    } else {
        for (int k = f.first_module; k < symbol.cols; ++k) {
            ht::Mark m;
            ht::Symbol damaged = symbol;
            if (streak) {
                // One module wide over the whole height (and beyond it, into the quiet zone).
                m = {.u0 = k + 0.5, .v0 = -1, .u1 = k + 0.5, .v1 = height + 1, .width = 1,
                     .dark = f.damage == Damage::kDarkStreak};
                for (int row = 0; row < damaged.rows; ++row)
                    damaged.modules[size_t(row) * size_t(damaged.cols) + size_t(k)] = m.dark ? 1 : 0;
            } else if (f.damage == Damage::kVoid) {
                m = {.u0 = double(k), .v0 = 0.25 * height, .u1 = k + 1.5, .v1 = 0.6 * height};
            } else {
                m = {.u0 = double(k), .v0 = 0.4 * height, .u1 = k + 1.5, .v1 = 0.75 * height, .dark = true};
            }
            tally(t, f, damaged, streak, messages_of(shoot(symbol, {m})), "module " + std::to_string(k));
        }
    }
    std::printf("%s: right %d (before %d), the print's own %d, main symbol only %d, none %d, wrong %zu\n", f.name,
                t.right, f.before, t.own, t.main_only, t.none, t.wrong.size());
    for (const std::string &w : t.wrong)
        ADD_FAILURE() << "wrong message at " << w;
    EXPECT_GE(t.right, f.right);
}

INSTANTIATE_TEST_SUITE_P(
    Families, DamagedEanUpc,
    ::testing::Values(Family{"EAN-13 light streak", &kEan13, Damage::kLightStreak, 0, 50, 50},
                      Family{"EAN-13 dark streak", &kEan13, Damage::kDarkStreak, 0, 45, 45},
                      Family{"EAN-8 light streak", &kEan8, Damage::kLightStreak, 0, 30, 30},
                      Family{"UPC-A light streak", &kUpcA, Damage::kLightStreak, 0, 53, 52},
                      Family{"UPC-E light streak", &kUpcE, Damage::kLightStreak, 0, 21, 21},
                      Family{"EAN-13 void", &kEan13, Damage::kVoid, 0, 95, 95},
                      Family{"UPC-E smudge", &kUpcE, Damage::kSmudge, 0, 51, 51},
                      Family{"EAN-13 noise", &kEan13, Damage::kNoise, 0, 31, 31},
                      Family{"EAN-13+5 add-on light streak", &kEan13Add5, Damage::kLightStreak, 95, 31, 31},
                      Family{"EAN-13+5 add-on dark streak", &kEan13Add5, Damage::kDarkStreak, 95, 28, 25},
                      Family{"EAN-13+2 add-on light streak", &kEan13Add2, Damage::kLightStreak, 95, 19, 18},
                      Family{"EAN-13+2 add-on dark streak", &kEan13Add2, Damage::kDarkStreak, 95, 13, 11}),
    [](const ::testing::TestParamInfo<Family> &info) {
        std::string name = info.param.name;
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

namespace {

// The symbol of k with the character at `col` drawn as `pattern`.
ht::Symbol misprinted(const Kind &k, int col, uint8_t pattern)
{
    ht::Symbol s = ht::make_symbol(k.barcode, k.data);
    draw_character(s, col, pattern);
    return s;
}

// A UPC-E of number system 0 whose digits carry the parities of another check digit.
ht::Symbol upce_with_check(const Kind &k, int check)
{
    ht::Symbol s = ht::make_symbol(k.barcode, k.data);
    const std::string digits = k.data;
    for (int i = 0; i < 6; ++i) {
        const int d = digits[size_t(i)] - '0';
        const bool odd = ((kUpcEParity[size_t(check)] >> (5 - i)) & 1) != 0;
        draw_character(s, 3 + 7 * i, odd ? kSetA[size_t(d)] : set_b(d));
    }
    return s;
}

bool every_scan_names(const std::vector<THBXTopLevelParam> &list, const char *flag)
{
    const hbx_param *scans = find_param(list, hbx_param_individual_scans);
    if (!scans || scans->child_count == 0)
        return false;
    for (int s = 0; s < scans->child_count; ++s) {
        bool named = false;
        const hbx_param &scan = scans->children[s];
        for (int k = 0; k < scan.child_count; ++k)
            named = named || (scan.children[k].id == hbx_param_structure && scan.children[k].kind == hbx_kind_string &&
                              std::string(scan.children[k].p.string.text) == flag);
        if (!named)
            return false;
    }
    return true;
}

} // namespace

// A symbol printed with a wrong check digit, clean and whole, holds that digit: every line reads the
// same characters and the reference decode finds them. It is read as printed and fails by its check
// character (decode grade F on every scan).
TEST(DamagedEanUpc, WrongCheckDigitIsReadAndFails)
{
    const struct {
        const char *name;
        ht::Symbol symbol;
        const char *message;
    } cases[] = {
        {"EAN-13", misprinted(kEan13, kEan13CheckColumn, set_c(2)), "4006381333932"},
        {"EAN-8", misprinted(kEan8, kEan8CheckColumn, set_c(5)), "96385075"},
        {"UPC-A", misprinted(kUpcA, kEan13CheckColumn, set_c(6)), "0012345678906"},
        {"UPC-E", upce_with_check(kUpcE, 6), "0012345000066"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Handle h;
        ASSERT_EQ(h.status(), 0);
        hand_over(h, *shoot(c.symbol, {}).image.get(), 82.5);
        ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 1);
        EXPECT_EQ(message_of(h, 0), c.message);
        TDecMgrDecodeInfo d{};
        ASSERT_EQ(hbx_dec_mgr_get_decode_info(h, &d, 0), 0);
        ASSERT_EQ(hbx_dec_mgr_verify(h, 0, d.RecommendedAperture), 0);
        TDecMgrVerificationInfo v{};
        ASSERT_EQ(hbx_dec_mgr_get_verification_info(h, &v, 0), 0);
        EXPECT_EQ(v.Graded, 1);
        EXPECT_EQ(v.Grade, 0);
        const auto list = params_of(h, 0);
        EXPECT_EQ(grade_of(find_param(list, hbx_param_decode)), 0);
        EXPECT_TRUE(every_scan_names(list, "Check character"));
        EXPECT_FALSE(every_scan_names(list, "RDA failed"));
    }
}
