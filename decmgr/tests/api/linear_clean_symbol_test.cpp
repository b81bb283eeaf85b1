// Every clean linear symbol is transmitted with its own data, whatever its kind: each DataBar
// Expanded data method, EAN/UPC with either add-on, MSI with either check it may carry; and the same
// symbols damaged by a streak or void give their own message or none; EAN/UPC printed with uniform
// bar gain or loss is transmitted and graded low. Before, a DataBar Expanded
// read combined from several lines compared as another read than one line's read of the same text,
// a UPC-E with a 5-digit add-on graded "RDA failed" on every line, and an MSI with a MOD 11 check
// was never read, and EAN/UPC with bar gain was refused: its digits 1, 2, 7 and 8 grade low on every
// line by the bar widths that tell 1 from 7 and 2 from 8, which the confirmation took for damage.
#include "scan_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace decmgr_test;

struct Kind {
    int barcode;
    const char *data;
    int option_2;
    const char *message;
};

// The data methods of DataBar Expanded (ISO/IEC 24724), and the general field alone.
const Kind kDataBarExpanded[] = {
    {BARCODE_DBAR_EXP, "[10]123456A", 0, "10123456A"},
    {BARCODE_DBAR_EXP, "[21]12345678", 0, "2112345678"},
    {BARCODE_DBAR_EXP, "[01]98898765432106", 0, "0198898765432106"},
    {BARCODE_DBAR_EXP, "[01]90012345678908[3103]001750", 0, "01900123456789083103001750"},
    {BARCODE_DBAR_EXP, "[01]90012345678908[3203]010000", 0, "01900123456789083203010000"},
    {BARCODE_DBAR_EXP, "[01]90012345678908[3922]795", 0, "01900123456789083922795"},
    {BARCODE_DBAR_EXP, "[01]90012345678908[3932]0401234", 0, "019001234567890839320401234"},
    {BARCODE_DBAR_EXP, "[01]90012345678908[3102]001750[11]100312", 0, "0190012345678908310200175011100312"},
    {BARCODE_DBAR_EXP, "[01]90012345678908[3202]000156[17]101231", 0, "0190012345678908320200015617101231"},
    {BARCODE_DBAR_EXP, "[01]98898765432106[10]AB-12[21]x/9", 0, "019889876543210610AB-12\\121x/9"},
};

// EAN-8 takes no add-on (ISO/IEC 15420), and the library reads none by default.
const Kind kEanUpcWithAddOn[] = {
    {BARCODE_UPCE, "123456+12", 0, "0012345000065 12"},
    {BARCODE_UPCE, "123456+54321", 0, "0012345000065 54321"},
    {BARCODE_UPCA, "01234567890+12", 0, "0012345678905 12"},
    {BARCODE_UPCA, "01234567890+54321", 0, "0012345678905 54321"},
    {BARCODE_EANX, "501234567890+12", 0, "5012345678900 12"},
    {BARCODE_EANX, "501234567890+54321", 0, "5012345678900 54321"},
};

// zint's check options 1 (modulo 10) and 3 (MOD 11 weighted 2 to 7; a different digit for
// "2468013579", 10 printed "10"). The check digits are not data.
const Kind kMsi[] = {
    {BARCODE_MSI_PLESSEY, "2468013579", 1, "2468013579"},
    {BARCODE_MSI_PLESSEY, "2468013579", 3, "2468013579"},
    {BARCODE_MSI_PLESSEY, "80527419", 3, "80527419"},
    {BARCODE_MSI_PLESSEY, "10000044", 3, "10000044"},
};

struct Shot {
    double ppm, angle, pixel_um, blur;
    uint32_t seed;
};

// 2.25 to 8 pixels a module, turned either way, at the pixel sizes of the readers (at 1.5 px the
// finder reads none of these symbols itself, at 2 px not every DataBar Expanded).
const Shot kShots[] = {
    {2.5, 0, 150, 0.5, 3}, {2.25, -4, 82.5, 0.6, 5}, {2.75, 6, 50, 0.7, 7},
    {4, -20, 25, 0.7, 11}, {6, 33, 82.5, 0.8, 13}, {8, -2, 10, 0.8, 17},
};

struct Mark {
    enum { kNone, kLightStreak, kDarkStreak, kVoid } kind = kNone;
    double at = 0; // share of the symbol's width
};

ht::Symbol symbol_of(const Kind &k)
{
    ht::SymbolOptions o;
    o.option_2 = k.option_2;
    if (k.barcode == BARCODE_DBAR_EXP)
        o.input_mode = GS1_MODE;
    return ht::make_symbol(k.barcode, k.data, o);
}

// `growth`: each bar's edges moved out (in: negative) by this share of a module, uniform print gain.
ht::Rendered render(const ht::Symbol &symbol, const Shot &s, Mark m, double growth = 0)
{
    ht::Placement p;
    p.ppm = s.ppm, p.angle_deg = s.angle, p.quiet_zone = 12, p.growth_px = growth * s.ppm;
    const double u = std::floor(m.at * symbol.cols) + 0.5, h = symbol.height();
    switch (m.kind) {
    case Mark::kLightStreak:
    case Mark::kDarkStreak:
        p.marks = {{.u0 = u, .v0 = -1, .u1 = u, .v1 = h + 1, .width = 1, .dark = m.kind == Mark::kDarkStreak}};
        break;
    case Mark::kVoid: p.marks = {{.u0 = u - 0.5, .v0 = 0.2 * h, .u1 = u + 1, .v1 = 0.8 * h}}; break;
    case Mark::kNone: break;
    }
    ht::Scene scene;
    scene.blur_sigma = s.blur, scene.noise_sigma = 300, scene.supersample = 3, scene.seed = s.seed;
    return ht::render_single(symbol, p, scene, 20);
}

std::vector<std::string> shoot(const Kind &k, const Shot &s, Mark m)
{
    return messages_of(*render(symbol_of(k), s, m).image.get(), s.pixel_um);
}

std::string describe(const Kind &k, const Shot &s)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s (option %d), %.2f px a module, %.0f degrees, %.1f um", k.data, k.option_2,
                  s.ppm, s.angle, s.pixel_um);
    return text;
}

void expect_transmitted(const std::vector<Kind> &kinds)
{
    for (const Kind &k : kinds)
        for (const Shot &s : kShots) {
            SCOPED_TRACE(describe(k, s));
            EXPECT_EQ(shoot(k, s, {}), std::vector<std::string>{k.message});
        }
}

// Streaks one module wide over the whole height and voids over most of it, across the symbol: its
// own message or none.
void expect_no_other_message(const std::vector<Kind> &kinds)
{
    const Mark marks[] = {{Mark::kLightStreak, 0.2}, {Mark::kDarkStreak, 0.35}, {Mark::kLightStreak, 0.5},
                          {Mark::kDarkStreak, 0.65}, {Mark::kVoid, 0.8},        {Mark::kLightStreak, 0.9}};
    int shot = 0;
    for (const Kind &k : kinds)
        for (const Mark &m : marks) {
            const Shot &s = kShots[1 + shot++ % 5];
            SCOPED_TRACE(describe(k, s) + ", mark at " + std::to_string(m.at));
            for (const std::string &got : shoot(k, s, m))
                EXPECT_EQ(got, k.message) << "a message the symbol does not hold";
        }
}

} // namespace

TEST(LinearCleanSymbols, DataBarExpandedOfEveryDataMethodIsTransmitted)
{
    expect_transmitted({std::begin(kDataBarExpanded), std::end(kDataBarExpanded)});
}

TEST(LinearCleanSymbols, EanUpcWithAddOnsIsTransmitted)
{
    expect_transmitted({std::begin(kEanUpcWithAddOn), std::end(kEanUpcWithAddOn)});
}

TEST(LinearCleanSymbols, MsiWithEitherCheckIsTransmitted)
{
    expect_transmitted({std::begin(kMsi), std::end(kMsi)});
}

TEST(LinearCleanSymbols, DamagedSymbolsGiveNoOtherMessage)
{
    expect_no_other_message({std::begin(kMsi), std::end(kMsi)});
    expect_no_other_message({std::begin(kDataBarExpanded), std::begin(kDataBarExpanded) + 4});
}

// An ITF-14 printed with a wrong check digit ("09501101530003" with 7 for its 3) is read as printed
// and fails by its check digit, as an EAN/UPC misprint does; it graded A.
TEST(LinearCleanSymbols, ItfFourteenWithAWrongCheckDigitFails)
{
    for (const Shot &s : {kShots[3], kShots[4]}) {
        SCOPED_TRACE(describe({BARCODE_C25INTER, "09501101530007", 0, ""}, s));
        Handle h;
        ASSERT_EQ(h.status(), 0);
        hand_over(h, *render(ht::make_symbol(BARCODE_C25INTER, "09501101530007"), s, {}).image.get(), s.pixel_um);
        ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 1);
        EXPECT_EQ(message_of(h, 0), "09501101530007");
        const TDecMgrVerificationInfo v = verified(h, 0);
        EXPECT_EQ(v.Graded, 1);
        EXPECT_EQ(v.Grade, 0);
        const auto list = params_of(h, 0);
        EXPECT_EQ(grade_of(find_param(list, hbx_param_decode)), 0);
        const hbx_param *check = find_param(list, hbx_param_cdok);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->p.check.read.u.i, '7');
        EXPECT_EQ(check->p.check.expected.u.i, '3');
    }
}

namespace {

// Shots for symbols printed with uniform gain: where grades measure the print, turned either way.
const Shot kGainShots[] = {{3, 4, 25, 0.6, 21}, {4, -30, 82.5, 0.7, 23}, {6, 181, 50, 0.8, 29}, {8, 92, 10, 0.7, 31}};

// The symbol of k printed with each bar edge moved by `growth` of a module, shot as s and decoded
// by h: one code, of the symbol's own message.
void decode_with_gain(Handle &h, const Kind &k, const Shot &s, double growth)
{
    ASSERT_EQ(h.status(), 0);
    hand_over(h, *render(symbol_of(k), s, {}, growth).image.get(), s.pixel_um);
    ASSERT_EQ(hbx_dec_mgr_decode(h, 0), 1);
    EXPECT_EQ(message_of(h, 0), k.message);
}

// Each kind printed with each growth, shot by kGainShots in turn and decoded as decode_with_gain
// does; then `check` of the handle, the kind and the growth.
void each_with_gain(std::span<const Kind> kinds, std::span<const double> growths,
                    const std::function<void(Handle &, const Kind &, double)> &check)
{
    int shot = 0;
    for (const Kind &k : kinds)
        for (const double growth : growths) {
            const Shot &s = kGainShots[shot++ % 4];
            SCOPED_TRACE(describe(k, s) + ", bar edges moved by " + std::to_string(growth) + " module");
            Handle h;
            ASSERT_NO_FATAL_FAILURE(decode_with_gain(h, k, s, growth));
            check(h, k, growth);
        }
}

// The value of the code's decodability parameter, in percent.
double decodability_of(const std::vector<THBXTopLevelParam> &list)
{
    const hbx_param *d = find_param(list, hbx_param_decodability);
    EXPECT_NE(d, nullptr);
    return d == nullptr ? -1 : d->p.iso.value.type == hbx_type_int ? d->p.iso.value.u.i : d->p.iso.value.u.d.value;
}

} // namespace

// Uniform bar gain or loss moves the bars of every 1, 2, 7 and 8 towards the width that tells it from
// its partner (bars 1 module from it printed, 15/13 as measured with the reference decode's
// adjustment): a misprint the grade fails, not damage. The gain is each bar edge's shift, so two
// bars' sum moves by 4 |growth| and the standard's bar term is at most (1 - 4 |growth|) 13/15.
TEST(LinearCleanSymbols, EanUpcWithUniformBarGainIsTransmittedAndGradedLow)
{
    const Kind kinds[] = {
        {BARCODE_EANX, "501234567890", 0, "5012345678900"},
        {BARCODE_EANX, "9638507", 0, "96385074"},
        {BARCODE_UPCA, "72527273070", 0, "0725272730706"},
        {BARCODE_UPCE, "123456", 0, "0012345000065"},
    };
    const double growths[] = {0.1, -0.1, 0.15, -0.15, 0.2, -0.2};
    each_with_gain(kinds, growths, [](Handle &h, const Kind &, double growth) {
        verified(h, 0);
        const auto list = params_of(h, 0);
        EXPECT_LE(decodability_of(list), 100 * (1 - 4 * std::abs(growth)) * 13 / 15 + 5);
        // The measure the confirmation judges by is no grade the code shows.
        const std::function<bool(const hbx_param &)> nested = [&](const hbx_param &p) {
            for (int i = 0; i < p.child_count; ++i) {
                const hbx_param &c = p.children[i];
                if ((p.id == hbx_param_decodability && c.id == hbx_param_decodability) || nested(c))
                    return true;
            }
            return false;
        };
        for (const THBXTopLevelParam &e : list)
            EXPECT_FALSE(nested(e.param));
    });
}

// Gain or loss of a quarter module and more an edge moves the bars of a 1, 2, 7 or 8 past the width
// that tells it from its partner where its bars grow towards the partner's: the reference decode
// reads the partner on every line ("RDA failed", decode F), where the decoder, taking the gain out,
// reads the print. A misprint the grade fails, not damage: transmitted and failed. It was refused.
// (UPC-E "123457" has only digits whose bars gain moves away from their partners': loss, here.)
TEST(LinearCleanSymbols, EanUpcWithGainPastTheBarTermIsTransmittedAndFailed)
{
    const struct {
        Kind kind;
        double growths[2];
    } cases[] = {
        {{BARCODE_EANX, "501234567890", 0, "5012345678900"}, {0.27, -0.3}},
        {{BARCODE_EANX, "9638507", 0, "96385074"}, {-0.27, 0.3}},
        {{BARCODE_UPCA, "72527273070", 0, "0725272730706"}, {0.3, -0.27}},
        {{BARCODE_UPCE, "123457", 0, "0012345000072"}, {-0.27, -0.3}},
        {{BARCODE_UPCE, "123456+12", 0, "0012345000065 12"}, {0.27, -0.3}},
        {{BARCODE_EANX, "400638133393+55999", 0, "4006381333931 55999"}, {-0.27, 0.3}},
    };
    int shot = 0;
    for (const auto &c : cases)
        for (const double growth : c.growths) {
            const Kind &k = c.kind;
            const Shot &s = kGainShots[shot++ % 4];
            SCOPED_TRACE(describe(k, s) + ", bar edges moved by " + std::to_string(growth) + " module");
            Handle h;
            ASSERT_NO_FATAL_FAILURE(decode_with_gain(h, k, s, growth));
            const TDecMgrVerificationInfo v = verified(h, 0);
            EXPECT_EQ(v.Graded, 1);
            EXPECT_EQ(v.Grade, 0);
            EXPECT_EQ(grade_of(find_param(params_of(h, 0), hbx_param_decode)), 0);
        }
}

// Uniform gain or loss moves the narrow elements of one kind towards the wide of the other (a
// narrow space of 1 + 2|growth| modules against a wide bar of N - 2|growth|, in loss): every
// character of an MSI or Code 39 symbol grades low by it, on every line. For MSI (N 2, a digit 12
// modules over 8 elements, threshold 1.5) the decodability is 1 - 4 |growth|. A misprint the grade
// fails, not damage: transmitted. It was refused; and from about a fifth of a module an edge on,
// where the reference decode classes a narrow element wide on some lines ("RDA failed"), it still
// is. (Code 39's grading lines, at the aperture its decode recommends, do not always read it so:
// its grade is not asked here.)
TEST(LinearCleanSymbols, TwoWidthSymbolsWithUniformBarGainAreTransmittedAndGradedLow)
{
    const Kind kinds[] = {
        kMsi[0], kMsi[2], {BARCODE_CODE39, "CODE39 TEST", 0, "CODE39 TEST"}, {BARCODE_CODE39, "CODE39 TEST", 1, "CODE39 TEST+"}};
    const double growths[] = {0.2, -0.22, 0.22, -0.2};
    each_with_gain(kinds, growths, [](Handle &h, const Kind &k, double growth) {
        if (k.barcode != BARCODE_MSI_PLESSEY)
            return;
        EXPECT_EQ(verified(h, 0).Graded, 1);
        EXPECT_LE(decodability_of(params_of(h, 0)), 100 * (1 - 4 * std::abs(growth)) + 5);
    });
}
