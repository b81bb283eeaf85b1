// A verifier transmits the symbol's own data or nothing, in every linear symbology, and loses no
// right read. Damaged, small, cut and photographed symbols through the decode manager with the real
// plug-ins, at the scales, angles and pixel sizes where each fault showed: each case gave a message
// the symbol does not hold, or none for a symbol the finder read right, before the lines across a
// symbol were read as the finder reads them over its whole height and judged on their own samples,
// with its quiet zones its own and every check character that applies agreeing.
#include "scan_fixture.h"

#include <hbx/photo_render.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace decmgr_test;

// Damage printed with a symbol, in modules: a streak one module wide over its whole height (from
// its top, or to its bottom, over `share` of it), a light void over a quarter to 60 % of its height
// or a dark smudge over 40 to 75 %, each 1.5 modules wide, or a light void two modules wide from its
// top, or to its bottom, over `share` of it.
struct Damage {
    enum Kind {
        kNone,
        kLightStreak,
        kDarkStreak,
        kLightStreakFromTop,
        kVoid,
        kSmudge,
        kLightStreakToBottom,
        kDarkStreakFromTop,
        kDarkStreakToBottom,
        kVoidFromTop,
        kVoidToBottom
    };
    Kind kind = kNone;
    int module = 0;
    double share = 1;
};

// How a symbol is shot: pixels a module, turned by `angle` degrees, the reader's pixel size, blur
// and noise; with `cut` above 0, the frame's right edge runs through the symbol that far from its
// start (a share of its width).
struct Shot {
    double ppm = 4, angle = 0, pixel_um = 82.5;
    double blur = 0.7, noise = 300;
    uint32_t seed = 1;
    double cut = 0;
};

struct Case {
    int barcode;
    const char *data;
    int option_2;
    const char *message; // the symbol's own; "" where it holds no message to give
    Damage damage;
    Shot shot;
};

ht::Mark mark_of(const Damage &d, double height)
{
    const double u = d.module + 0.5;
    switch (d.kind) {
    case Damage::kLightStreak:
    case Damage::kDarkStreak:
        return {.u0 = u, .v0 = -1, .u1 = u, .v1 = height + 1, .width = 1, .dark = d.kind == Damage::kDarkStreak};
    case Damage::kLightStreakFromTop:
    case Damage::kDarkStreakFromTop:
        return {.u0 = u, .v0 = -1, .u1 = u, .v1 = d.share * height, .width = 1, .dark = d.kind == Damage::kDarkStreakFromTop};
    case Damage::kLightStreakToBottom:
    case Damage::kDarkStreakToBottom:
        return {.u0 = u, .v0 = (1 - d.share) * height, .u1 = u, .v1 = height + 1, .width = 1,
                .dark = d.kind == Damage::kDarkStreakToBottom};
    case Damage::kVoid: return {.u0 = double(d.module), .v0 = 0.25 * height, .u1 = d.module + 1.5, .v1 = 0.6 * height};
    case Damage::kSmudge:
        return {.u0 = double(d.module), .v0 = 0.4 * height, .u1 = d.module + 1.5, .v1 = 0.75 * height, .dark = true};
    case Damage::kVoidFromTop: return {.u0 = double(d.module), .v0 = -1, .u1 = d.module + 2.0, .v1 = d.share * height};
    case Damage::kVoidToBottom:
        return {.u0 = double(d.module), .v0 = (1 - d.share) * height, .u1 = d.module + 2.0, .v1 = height + 1};
    case Damage::kNone: break;
    }
    return {};
}

ht::Rendered shoot(const ht::Symbol &s, const Damage &d, const Shot &shot)
{
    ht::Placement p;
    p.ppm = shot.ppm, p.quiet_zone = 12, p.angle_deg = shot.angle;
    if (d.kind != Damage::kNone)
        p.marks = {mark_of(d, s.height())};
    ht::Scene scene;
    scene.blur_sigma = shot.blur, scene.noise_sigma = shot.noise, scene.supersample = 3, scene.seed = shot.seed;
    if (shot.cut <= 0)
        return ht::render_single(s, p, scene, 20);
    const double width = s.cols * shot.ppm;
    scene.width = int(20 + 12 * shot.ppm + shot.cut * width);
    scene.height = int((s.height() + 24) * shot.ppm + 40 + 0.15 * width);
    p.cx = 20 + 12 * shot.ppm + width / 2, p.cy = scene.height / 2.0;
    return ht::render(scene, {{&s, p}});
}

std::string describe(const Case &c)
{
    static const char *kinds[] = {"clean", "light streak", "dark streak", "light streak from the top", "void",
                                  "smudge", "light streak to the bottom", "dark streak from the top",
                                  "dark streak to the bottom", "void from the top", "void to the bottom"};
    std::string text = std::string(c.data) + ", " + kinds[c.damage.kind];
    if (c.damage.kind != Damage::kNone)
        text += " at module " + std::to_string(c.damage.module);
    if (c.damage.share < 1)
        text += " over " + std::to_string(int(c.damage.share * 100 + 0.5)) + " % of the height";
    char shot[128];
    std::snprintf(shot, sizeof shot, ", %.1f px a module, %.0f degrees, %.1f um, blur %.1f, noise %.0f", c.shot.ppm,
                  c.shot.angle, c.shot.pixel_um, c.shot.blur, c.shot.noise);
    return text + shot + (c.shot.cut > 0 ? ", cut by the frame" : "");
}

std::vector<std::string> messages(const Case &c)
{
    ht::SymbolOptions o;
    o.option_2 = c.option_2;
    const ht::Rendered r = shoot(ht::make_symbol(c.barcode, c.data, o), c.damage, c.shot);
    return messages_of(*r.image.get(), c.shot.pixel_um);
}

// Each case gives no message but the symbol's own; with `right`, that one.
void expect_own(const std::vector<Case> &cases, bool right)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(describe(c));
        const std::vector<std::string> got = messages(c);
        for (const std::string &m : got)
            EXPECT_EQ(m, c.message) << "a message the symbol does not hold";
        if (right) {
            EXPECT_EQ(got, std::vector<std::string>{c.message});
        }
    }
}

} // namespace

// Below 2.75 pixels a module grades measure nothing, and a one-module streak over the whole height
// of an EAN/UPC leaves no trace on the lines but a character of a parity its place does not allow,
// or lines that read nothing: every line reads the changed digits alike. A read whose check digit
// disagrees cannot be told from a symbol printed so, and is no message; one whose check digit
// agrees by chance needs the lines' agreement and no parity fault. Before, these gave
// "5012345678924" (its check agreeing, every line with a parity fault), "9012331678900",
// "0725272730306", "0012200003413" and "1721211730706" (its check agreeing, read on 3 of the 24
// lines), and "0010445000077" (its check agreeing, every line agreeing, no parity fault: the streak
// took the last module of one character and gave it to the next, 6 and 8 modules wide). The same
// symbols clean, at the same sizes and blur, are transmitted.
TEST(LinearConfirmation, DamagedEanUpcBelowMeasuredSizesGiveNoMessage)
{
    expect_own({{BARCODE_EANX, "501234567890", 0, "5012345678900", {Damage::kLightStreak, 85}, {2, 0, 82.5, 1}},
                {BARCODE_EANX, "501234567890", 0, "5012345678900", {Damage::kLightStreak, 85}, {2.7, 0, 82.5, 1}},
                {BARCODE_EANX, "501234567890", 0, "5012345678900", {Damage::kLightStreak, 37}, {2.7, 0, 82.5, 1}},
                {BARCODE_UPCA, "72527273070", 0, "0725272730706", {Damage::kDarkStreak, 77}, {2.3, 0, 82.5, 1}},
                {BARCODE_UPCA, "72527273070", 0, "0725272730706", {Damage::kDarkStreak, 38}, {2, 0, 82.5, 1}},
                {BARCODE_UPCE, "123457", 0, "0012345000072", {Damage::kLightStreak, 39}, {2, 0, 82.5, 1}},
                {BARCODE_UPCE, "123457", 0, "0012345000072", {Damage::kLightStreak, 16}, {2.3, 0, 82.5, 1}},
                {BARCODE_EANX, "9638507", 0, "96385074", {Damage::kDarkStreak, 56}, {2.7, 0, 82.5, 1}}},
               false);
    std::vector<Case> clean;
    for (const Case &c : {Case{BARCODE_EANX, "501234567890", 0, "5012345678900", {}, {}},
                          Case{BARCODE_UPCA, "72527273070", 0, "0725272730706", {}, {}},
                          Case{BARCODE_UPCE, "123457", 0, "0012345000072", {}, {}},
                          Case{BARCODE_EANX, "9638507", 0, "96385074", {}, {}}})
        for (const Shot &shot : {Shot{2.2, 3, 82.5, 0.8}, Shot{2.4, 7, 25, 1, 300, 2}, Shot{2.7, 30, 150, 1.2}}) {
            clean.push_back(c);
            clean.back().shot = shot;
        }
    expect_own(clean, true);
}

// Code 93 carries its check characters C and K in every symbol, and MSI its modulo-10 check digit
// as the last digit, which its message leaves out: a read whose check characters disagree is no
// message. A streak turned "CODE93-TEST" into "6ODE93-TEST", "C4DE93-TEST", "CODE93-CEST",
// "CO4E93-TEST", "RODE93-TEST" and "CODE93-TESC", and "1234567" into "3234567"; an MSI printed
// without a check digit ("8052741") gave "805274".
TEST(LinearConfirmation, ReadsWhoseCheckCharactersDisagreeGiveNoMessage)
{
    expect_own({{BARCODE_CODE93, "CODE93-TEST", 0, "CODE93-TEST", {Damage::kLightStreak, 10}, {3, 3, 25}},
                {BARCODE_CODE93, "CODE93-TEST", 0, "CODE93-TEST", {Damage::kLightStreak, 24}, {3.5, 1, 50}},
                {BARCODE_CODE93, "CODE93-TEST", 0, "CODE93-TEST", {Damage::kLightStreak, 78}, {4, 2, 82.5}},
                {BARCODE_CODE93, "CODE93-TEST", 0, "CODE93-TEST", {Damage::kLightStreak, 27}, {5, 0, 150}},
                {BARCODE_CODE93, "CODE93-TEST", 0, "CODE93-TEST", {Damage::kDarkStreak, 13}, {3.5, 6, 25}},
                {BARCODE_CODE93, "CODE93-TEST", 0, "CODE93-TEST", {Damage::kLightStreak, 105}, {3, 2, 25}},
                {BARCODE_MSI_PLESSEY, "1234567", 1, "1234567", {Damage::kDarkStreak, 10}, {3, -3, 50}},
                {BARCODE_MSI_PLESSEY, "8052741", 0, "", {}, {4, 2, 82.5}},
                {BARCODE_MSI_PLESSEY, "8052741", 0, "", {}, {3, -5, 10}}},
               false);
}

// A piece of a symbol read as a symbol of its own has the spaces or bars of that symbol where its
// quiet zones should be, or the frame's edge: no message. Streaks and noise made an MSI "1234567"
// (its check digit agreeing by chance for each piece) give "4567", "234567", "12345", "123456" and
// "123"; an ITF-14 "12345678901231" gave "1234567890"; where the frame cut an MSI, it gave "4567",
// and an EAN-13 cut in its middle gave the UPC-E "0100100006384" inside its left half.
TEST(LinearConfirmation, PiecesOfASymbolGiveNoMessage)
{
    expect_own({{BARCODE_MSI_PLESSEY, "1234567", 1, "1234567", {Damage::kDarkStreak, 14}, {4, -1, 50}},
                {BARCODE_MSI_PLESSEY, "1234567", 1, "1234567", {Damage::kDarkStreak, 11}, {4, 3, 82.5}},
                {BARCODE_MSI_PLESSEY, "1234567", 1, "1234567", {Damage::kLightStreak, 102}, {5, 0, 150}},
                {BARCODE_MSI_PLESSEY, "1234567", 1, "1234567", {}, {4, 2, 82.5, 0.7, 7000, 1}},
                {BARCODE_MSI_PLESSEY, "1234567", 1, "1234567", {}, {3, 2, 82.5, 0.7, 9000, 5}},
                {BARCODE_MSI_PLESSEY, "1234567", 1, "1234567", {}, {3, 2, 82.5, 0.7, 7000, 4}},
                {BARCODE_ITF14, "1234567890123", 0, "12345678901231", {Damage::kLightStreak, 102}, {3, -2, 25}},
                {BARCODE_ITF14, "1234567890123", 0, "12345678901231", {Damage::kLightStreak, 102}, {5, 7, 10}},
                {BARCODE_MSI_PLESSEY, "1234567", 1, "", {}, {3, 2, 150, 0.7, 300, 1, 0.6}},
                {BARCODE_EANX, "400638133393", 0, "", {}, {3, 0, 82.5, 0.7, 300, 1, 0.56}}},
               false);
}

// Damage that changes a character shows on some line across the symbol: in the reference decode or
// a character at the edge of its decision, on lines judged on their own samples (not blurred to a
// measuring aperture of a size chosen in micrometres), and above or below a streak that spares part
// of the bars' height. A one-module light streak over the whole height turned EAN-13 "4006381333931"
// into "1049381333931" and "4006381333924" into "1049381333924" at 3.5 pixels a module; one from
// the top over 85 and 90 % of the height turned "8711253001202" into "3758253001202"; a smudge made
// Code 39 "CODE39 TEST+" read "$ODE39 TEST+"; a streak to the bottom over 95 % of the height of
// an EAN-13's add-on "12" made it read "82" (its parity agreeing), where a line through the band it
// spares, nearer the bars' end than the confirming lines, reads "12".
TEST(LinearConfirmation, ChangedCharactersGiveNoMessage)
{
    expect_own({{BARCODE_EANX, "400638133393", 0, "4006381333931", {Damage::kLightStreak, 16}, {3.5, 0, 82.5}},
                {BARCODE_EANX, "400638133392", 0, "4006381333924", {Damage::kLightStreak, 16}, {3.5, 0, 82.5}},
                {BARCODE_EANX, "871125300120", 0, "8711253001202", {Damage::kLightStreakFromTop, 16, 0.85}, {3.5, -4, 82.5}},
                {BARCODE_EANX, "871125300120", 0, "8711253001202", {Damage::kLightStreakFromTop, 16, 0.9}, {3.5, -4, 82.5}},
                {BARCODE_CODE39, "CODE39 TEST", 1, "CODE39 TEST+", {Damage::kSmudge, 20}, {4, -2, 82.5}},
                {BARCODE_CODE39, "CODE39 TEST", 1, "CODE39 TEST+", {Damage::kSmudge, 20}, {4, 7, 82.5}},
                {BARCODE_EANX, "400638133393+12", 0, "4006381333931 12", {Damage::kLightStreakToBottom, 108, 0.95}, {4, 6, 82.5, 0.7, 300, 8031}}},
               false);
}

// The finder sizes a symbol's outline from the lines that agreed on its read: where a void covers
// most, not all, of the bars' height, the outline may cover the damaged part alone, and the band the
// void spares, which reads the symbol's own data, lies outside it. A light void two modules wide
// from the top, or to the bottom, over 70 or 90 % of the height turned UPC-E "0012345000072" into
// "0012340000052" and EAN-8 "96385074" into "96385076" at 6 and 8 pixels a module, turned 15 or
// 200 degrees: the lines are laid over the bars' whole length, and those outside the outline read
// the symbol's own data.
TEST(LinearConfirmation, DamageOverMostOfTheHeightGivesNoMessage)
{
    expect_own({{BARCODE_UPCE, "123457", 0, "0012345000072", {Damage::kVoidFromTop, 40, 0.7}, {8, 15, 82.5, 0.8}},
                {BARCODE_UPCE, "123457", 0, "0012345000072", {Damage::kVoidToBottom, 40, 0.7}, {6, 200, 82.5, 0.8}},
                {BARCODE_UPCE, "123457", 0, "0012345000072", {Damage::kVoidFromTop, 40, 0.9}, {6, 15, 82.5, 0.8}},
                {BARCODE_UPCE, "123457", 0, "0012345000072", {Damage::kVoidToBottom, 40, 0.9}, {8, 200, 82.5, 0.8}},
                {BARCODE_EANX, "9638507", 0, "96385074", {Damage::kVoidFromTop, 60, 0.7}, {6, 200, 82.5, 0.8}},
                {BARCODE_EANX, "9638507", 0, "96385074", {Damage::kVoidFromTop, 60, 0.9}, {8, 15, 82.5, 0.8}}},
               false);
}

// A one-module streak over the whole height of an ITF or ITF-14 narrows or widens an element on
// every line, and leaves its character near a decision threshold of the reference decode (graded
// D or F on every line), but changes no character: an ITF character is two wide of five bars or of
// five spaces, interleaved with the next one's, and Code 128's and Code 93's check characters
// follow from every character. Where the lines agree on such a read, it is the symbol's; before,
// each of these gave no message. A dark streak over a Code 128's space, or a light one over an
// ITF's bar, leaves the character unreadable on most lines and readable on a third to half of
// them, the rest reading nothing: those lines agree, and each of these gave no message either.
TEST(LinearConfirmation, DamagedSelfCheckingSymbolsReadRightAreTransmitted)
{
    expect_own({{BARCODE_ITF14, "1234567890123", 0, "12345678901231", {Damage::kLightStreak, 16}, {4, 1, 150}},
                {BARCODE_ITF14, "1234567890123", 0, "12345678901231", {Damage::kLightStreak, 42}, {3, -2, 150}},
                {BARCODE_ITF14, "1234567890123", 0, "12345678901231", {Damage::kDarkStreak, 9}, {3, 0, 10}},
                {BARCODE_ITF14, "1234567890123", 0, "12345678901231", {Damage::kDarkStreak, 61}, {4, 3, 150}},
                {BARCODE_ITF14, "1234567890123", 0, "12345678901231", {Damage::kLightStreak, 22}, {3.5, 6, 50}},
                {BARCODE_ITF14, "1234567890123", 0, "12345678901231", {Damage::kDarkStreak, 37}, {5, -4, 50}},
                {BARCODE_C25INTER, "31415926", 0, "31415926", {Damage::kLightStreak, 30}, {3, 1, 82.5}},
                {BARCODE_C25INTER, "31415926", 0, "31415926", {Damage::kLightStreak, 10}, {4, -4, 25}},
                {BARCODE_C25INTER, "31415926", 0, "31415926", {Damage::kDarkStreak, 25}, {4, -5, 82.5}},
                {BARCODE_C25INTER, "31415926", 0, "31415926", {Damage::kDarkStreak, 45}, {3, 0, 10}},
                {BARCODE_C25INTER, "31415926", 0, "31415926", {Damage::kLightStreak, 36}, {3.5, 6, 25}},
                {BARCODE_C25INTER, "31415926", 0, "31415926", {Damage::kDarkStreak, 55}, {5, 7, 82.5}},
                {BARCODE_CODE128, "Hello, World!", 0, "Hello, World!", {Damage::kDarkStreak, 32}, {4.5, -2, 10, 0.7, 300, 24681}},
                {BARCODE_CODE128, "Hello, World!", 0, "Hello, World!", {Damage::kDarkStreak, 43}, {4.5, 5, 82.5, 0.7, 300, 24725}},
                {BARCODE_CODE128, "Hello, World!", 0, "Hello, World!", {Damage::kDarkStreak, 153}, {4.5, 5, 50, 0.7, 300, 25166}},
                {BARCODE_CODE128, "Hello, World!", 0, "Hello, World!", {Damage::kDarkStreak, 131}, {3.5, 4, 25, 0.7, 300, 25078}},
                {BARCODE_C25INTER, "31415926", 0, "31415926", {Damage::kLightStreak, 4}, {4.5, 6, 25, 0.7, 300, 22569}},
                {BARCODE_C25INTER, "31415926", 0, "31415926", {Damage::kLightStreak, 78}, {4.5, 7, 82.5, 0.7, 300, 22865}}},
               true);
}

// A GS1 DataBar symbol's check character holds its length, or the symbol has one length: no piece
// of a symbol reads as one, and a read is the symbol's whatever lies in its quiet zones. A dark
// streak in a DataBar Limited's trailing zone, and the frame's edge through it, gave no message.
TEST(LinearConfirmation, DataBarWithBarsOrTheFrameInItsQuietZonesIsTransmitted)
{
    expect_own({{BARCODE_DBAR_LTD, "1501234567890", 0, "15012345678907", {Damage::kDarkStreak, 75}, {4.5, -5, 10, 0.7, 300, 29685}},
                {BARCODE_DBAR_LTD, "1501234567890", 0, "15012345678907", {Damage::kDarkStreak, 77}, {4.5, 1, 25, 0.7, 300, 29693}},
                {BARCODE_DBAR_LTD, "1501234567890", 0, "15012345678907", {Damage::kDarkStreak, 76}, {3, -2, 82.5, 0.7, 300, 29689}},
                {BARCODE_DBAR_LTD, "1501234567890", 0, "15012345678907", {}, {4.5, 1, 50, 0.7, 300, 30218, 0.955}}},
               true);
}

// Text under the bars beside a UPC-E and the dark edge of its pack, which read as a 2-digit add-on
// "01" that is not printed (its strokes a third to half as tall as the bars): no add-on. An add-on
// printed as tall as the bars still reads.
// The confirming lines reach past the outline only over the bars: under a glare spot with the light
// falling to half across the symbol, lines in the paper beyond the bars follow the middle line's
// light; in heavy JPEG loss, lines smeared across the bars' ends hold some of them. Laid there, such
// lines read nothing and outnumbered the lines that confirm.
TEST(LinearConfirmation, LinesBeyondTheBarsAreNoBars)
{
    struct Case {
        const char *data, *message;
        double ppm, angle, pixel_um, blur, noise, spot, light_low, light_angle;
        int jpeg, side;
        uint32_t seed;
    };
    const Case cases[] = {
        {"[01]90012345678908[3202]000156[17]101231", "0190012345678908320200015617101231", 3.602802, 17.431824, 50,
         0.980807, 361.1435, 0.730085, 0.504420, 291.711, 0, 1109, 850289274u},
        {"[01]90012345678908[3922]795", "01900123456789083922795", 3.104441, 121.666807, 82.5, 0.542559, 1082.0532, 0,
         1, 0, 27, 895, 2279155283u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        ht::SymbolOptions o;
        o.input_mode = GS1_MODE;
        const ht::Symbol s = ht::make_symbol(BARCODE_DBAR_EXP, c.data, o);
        ht::Placement p;
        p.ppm = c.ppm, p.angle_deg = c.angle, p.quiet_zone = 12, p.cx = c.side / 2.0, p.cy = c.side / 2.0;
        ht::Photo ph;
        ph.blur_sigma = c.blur, ph.noise_sigma = c.noise, ph.seed = c.seed, ph.jpeg_quality = c.jpeg;
        ph.spot = c.spot, ph.light_low = c.light_low, ph.light_angle_deg = c.light_angle;
        const ht::Rendered r = ht::photograph_symbol(s, p, c.side, c.side, ph);
        EXPECT_EQ(messages_of(*r.image.get(), c.pixel_um), std::vector<std::string>{c.message});
    }
}

TEST(LinearConfirmation, PrintBesideASymbolIsNoAddOn)
{
    const ht::Symbol upce = ht::make_symbol(BARCODE_UPCE, "123456");
    const ht::Symbol with = ht::make_symbol(BARCODE_UPCE, "123456+01");
    // The UPC-E with the add-on's modules drawn as text over the lower part of its height, and the
    // pack's dark edge 7 modules after them.
    ht::Symbol print = with;
    const int edge = with.cols + 7;
    print.cols = edge + 30;
    print.modules.assign(size_t(print.rows) * size_t(print.cols), 0);
    for (int r = 0; r < print.rows; ++r)
        for (int c = 0; c < print.cols; ++c)
            print.modules[size_t(r) * size_t(print.cols) + size_t(c)] = uint8_t(c < with.cols ? with.dark(r, c) : c >= edge);
    const double height = print.height();
    for (const double text : {0.3, 0.5, 1.0}) {
        for (const double ppm : {3.0, 4.0}) {
            SCOPED_TRACE("text over " + std::to_string(int(text * 100)) + " % of the height, " + std::to_string(int(ppm)) +
                         " px a module");
            ht::Placement p;
            p.ppm = ppm, p.quiet_zone = 12, p.angle_deg = 2;
            p.marks = {ht::Mark{.u0 = upce.cols + 1.0, .v0 = -1, .u1 = double(with.cols), .v1 = (1 - text) * height}};
            ht::Scene scene;
            scene.blur_sigma = 0.7, scene.noise_sigma = 300, scene.supersample = 3;
            const ht::Rendered r = ht::render_single(print, p, scene, 20);
            for (const std::string &m : messages_of(*r.image.get(), 82.5)) {
                if (text < 1)
                    EXPECT_EQ(m, "0012345000065") << "an add-on the print does not hold";
                else
                    EXPECT_EQ(m, "0012345000065 01");
            }
        }
    }
}

// A streak over an add-on's bars leaves it unread on every line, and the main symbol alone is a
// piece of the symbol's data: no message where the add-on's bars stand 7 to 12 modules after the
// main symbol. Before, each of these gave "4006381333931".
TEST(LinearConfirmation, MainSymbolWithoutItsPrintedAddOnGivesNoMessage)
{
    expect_own({{BARCODE_EANX, "400638133393+55999", 0, "4006381333931 55999", {Damage::kLightStreak, 105}, {4.5, 2, 82.5}},
                {BARCODE_EANX, "400638133393+55999", 0, "4006381333931 55999", {Damage::kLightStreak, 135}, {4.5, 2, 82.5}}},
               false);
}

// Clean symbols the finder reads right are transmitted, at 1.5 and 2 pixels a module and pixel sizes
// of 10 to 150 um: judged after grading at the code's measuring aperture, 150 um for EAN/UPC (a blur
// of 15 pixels at 10 um), every line failed the reference decode and none was transmitted. A line
// near the bars' ends, where an add-on's bars end under its digits, read the EAN-13's add-on "12" as
// "17" at 2.5 pixels a module, its reference decode failing.
TEST(LinearConfirmation, SmallSymbolsAtAnyPixelSizeAreTransmitted)
{
    expect_own({{BARCODE_EANX, "400638133393", 0, "4006381333931", {}, {1.5, 0, 25, 0}},
                {BARCODE_EANX, "400638133393", 0, "4006381333931", {}, {2, 3, 10, 0.5}},
                {BARCODE_EANX, "9638507", 0, "96385074", {}, {2, 2, 10, 0.5}},
                {BARCODE_UPCE, "123456", 0, "0012345000065", {}, {1.5, 0, 150, 0.5}},
                {BARCODE_UPCE, "123456", 0, "0012345000065", {}, {2, 7, 10, 0.5}},
                {BARCODE_UPCA, "01234567890+55999", 0, "0012345678905 55999", {}, {2, 0, 25, 0}},
                {BARCODE_EANX, "400638133393+12", 0, "4006381333931 12", {}, {2.5, 7.5, 50, 0, 300, 490}},
                // Read one way only at 1.5 to 2 pixels a module: the finder reads its lines both ways.
                {BARCODE_CODABAR, "A40156B", 0, "A40156B", {}, {1.5, 0, 25, 0, 300, 1351}},
                {BARCODE_CODABAR, "A40156B", 0, "A40156B", {}, {1.5, 7.5, 25, 0.5, 300, 1361}},
                {BARCODE_CODABAR, "A40156B", 0, "A40156B", {}, {2, 0, 82.5, 1, 300, 1368}},
                {BARCODE_CODE128, "Hello, World!", 0, "Hello, World!", {}, {2, 2.5, 25, 1, 300, 1281}},
                {BARCODE_CODE39, "CODE39 TEST", 1, "CODE39 TEST+", {}, {1.5, 0, 50, 0.5, 300, 722}},
                {BARCODE_EANX, "9638507", 0, "96385074", {}, {1.5, 2.5, 10, 0.5, 300, 185}},
                {BARCODE_EANX, "400638133393+12", 0, "4006381333931 12", {}, {2, 0, 10, 1, 300, 468}},
                {BARCODE_EANX, "400638133393+55999", 0, "4006381333931 55999", {}, {1.5, 2.5, 50, 0.5, 300, 545}},
                // Sampled between pixels, the narrow bars and spaces of these lost their contrast on
                // every line (graded D or F, or read nowhere); the finder reads them where its samples
                // fall on pixels.
                {BARCODE_CODE39, "CODE39 TEST", 0, "CODE39 TEST", {}, {2, 0, 82.5, 1, 300, 648}},
                {BARCODE_CODE39, "CODE39 TEST", 1, "CODE39 TEST+", {}, {2, 0, 82.5, 1, 300, 738}},
                {BARCODE_CODE93, "CODE93-TEST", 0, "CODE93-TEST", {}, {1.5, 0, 150, 0.5, 300, 812}},
                {BARCODE_EANX, "400638133393+55999", 0, "4006381333931 55999", {}, {1.5, 0, 150, 0.5, 300, 542}},
                {BARCODE_C25INTER, "31415926", 0, "31415926", {}, {2, 2.5, 82.5, 1, 300, 1191}},
                {BARCODE_CODABAR, "A40156B", 0, "A40156B", {}, {2, 2.5, 82.5, 1, 300, 1371}},
                {BARCODE_CODABAR, "A40156B", 0, "A40156B", {}, {3, 2.5, 25, 1, 300, 1401}},
                {BARCODE_CODABAR, "A40156B", 0, "A40156B", {}, {3, 10, 10, 1, 300, 1410}},
                // Turned far from the axes, a line samples between whole pixels too: those samples
                // measure no more of a module of 2.5 pixels, whose grades measure nothing.
                {BARCODE_EANX, "400638133393", 0, "4006381333931", {}, {2.5, 45, 150, 1, 300, 57}},
                {BARCODE_CODABAR, "A40156B", 0, "A40156B", {}, {2.5, 30, 150, 1, 300, 2214}},
                {BARCODE_EANX, "400638133393+12", 0, "4006381333931 12", {}, {2.5, 135, 25, 1, 300, 786}}},
               true);
}

// Noise of 7,000 to 9,000 of 65,535 moves a narrow bar's edges on each line of pixels its own way:
// lines whose samples average no pixels read these symbols on too few lines, or graded them D or F
// on every line.
TEST(LinearConfirmation, NoisySymbolsReadRightAreTransmitted)
{
    expect_own({{BARCODE_CODE128, "Hello, World!", 0, "Hello, World!", {}, {3, 1, 150, 0.7, 8000, 2}},
                {BARCODE_EANX, "400638133393", 0, "4006381333931", {}, {3, 7, 25, 0.7, 7000, 1}},
                {BARCODE_UPCA, "01234567890", 0, "0012345678905", {}, {3, 4, 150, 0.7, 8000, 3}},
                {BARCODE_C25INTER, "31415926", 0, "31415926", {}, {5, 1, 10, 0.7, 9000, 3}},
                {BARCODE_MSI_PLESSEY, "1234567", 1, "1234567", {}, {5, -1, 25, 0.7, 9000, 2}},
                {BARCODE_CODABAR, "A40156B", 0, "A40156B", {}, {4, 7, 82.5, 0.7, 6000, 1}}},
               true);
}

namespace {

// A symbol on paper, photographed by a hand-held camera: tilted in perspective (the far side
// `far` of the near one's size, towards `tilt` degrees), lit from `light_angle` falling to
// `light_low`, blurred, noisy, saved as a JPEG of `jpeg` quality, its dark and light reflectances
// given.
struct PhotoCase {
    int barcode;
    const char *data;
    const char *message;
    double ppm, angle, pixel_um;
    double far, tilt, light_low, light_angle, blur, noise;
    int jpeg;
    uint16_t dark, light;
    uint32_t seed;
};

std::vector<std::string> photographed(const PhotoCase &c)
{
    const ht::Symbol s = ht::make_symbol(c.barcode, c.data);
    ht::Placement p;
    p.ppm = c.ppm, p.angle_deg = c.angle, p.quiet_zone = 12, p.dark = c.dark, p.light = c.light;
    const double with_zones = (s.cols + 24) * c.ppm;
    const int width = int(1.3 * with_zones + 60), height = int((s.height() + 24) * c.ppm + 0.3 * with_zones + 60);
    p.cx = width / 2.0, p.cy = height / 2.0;
    ht::Photo ph;
    ph.far_scale = c.far, ph.tilt_deg = c.tilt, ph.light_low = c.light_low, ph.light_angle_deg = c.light_angle;
    ph.blur_sigma = c.blur, ph.noise_sigma = c.noise, ph.jpeg_quality = c.jpeg, ph.seed = c.seed;
    const ht::Rendered r = ht::photograph_symbol(s, p, width, height, ph);
    return messages_of(*r.image.get(), c.pixel_um);
}

} // namespace

// On photographs of linear symbols (perspective, uneven light, JPEG loss, low contrast) the decode
// manager transmits what the finder reads right. Lines sampled through the measuring aperture (a
// blur of 15 pixels at 10 um) and ending a few modules past the outline (at low contrast a line
// that starts in a quiet zone often reads nothing) confirmed none of these.
TEST(LinearConfirmation, PhotographedSymbolsReadRightAreTransmitted)
{
    const PhotoCase cases[] = {
        {BARCODE_EANX, "400638133393", "4006381333931", 4.56, 2, 10, 0.74, 263, 0.49, 44, 0.97, 423, 94, 3443, 51537, 6},
        {BARCODE_EANX, "871125300120", "8711253001202", 4.47, 5, 10, 0.99, 243, 0.92, 78, 0.51, 1069, 79, 3299, 57835, 6},
        {BARCODE_EANX, "9638507", "96385074", 3.18, -1.75, 10, 0.91, 93, 0.79, 14, 0.49, 211, 94, 21032, 43490, 1},
        {BARCODE_UPCA, "01234567890", "0012345678905", 4.08, -4.1, 10, 0.87, 36, 0.42, 81, 1.0, 1259, 77, 18872, 41343, 1},
        {BARCODE_UPCE, "123456", "0012345000065", 4.09, 3.86, 10, 0.87, 8, 0.78, 125, 0.74, 497, 58, 5080, 49988, 11},
        {BARCODE_EANX, "400638133393+55999", "4006381333931 55999", 4.53, 8.19, 10, 0.95, 134, 0.99, 336, 0.72, 598,
         60, 21343, 40140, 1},
        {BARCODE_UPCE, "123456", "0012345000065", 3.02, 8.99, 82.5, 0.73, 106, 0.82, 166, 0.86, 845, 74, 18857, 37803, 34},
        {BARCODE_EANX, "400638133393", "4006381333931", 3.36, -7, 150, 0.95, 250, 0.72, 44, 0.75, 1274, 55, 22404, 37420,
         10},
        // Code 128 and GS1 DataBar Limited at under 3 pixels a module, whose lines grade a character D
        // or F where blur and JPEG loss shift its edges: their check characters agree, and the lines.
        {BARCODE_CODE128, "Hello, World!", "Hello, World!", 2.83, -4.64, 10, 0.97, 258, 0.76, 137, 0.96, 731, 83, 10216,
         54203, 11},
        {BARCODE_CODE128, "Hello, World!", "Hello, World!", 2.80, -2.43, 150, 0.78, 185, 0.78, 111, 0.94, 555, 78, 17110,
         41887, 25},
        {BARCODE_CODE128, "Hello, World!", "Hello, World!", 2.90, 3.45, 10, 0.90, 11, 0.93, 295, 1.16, 1234, 78, 21184,
         42736, 31},
        {BARCODE_DBAR_LTD, "1501234567890", "15012345678907", 2.79, -7.41, 82.5, 0.96, 69, 0.55, 242, 1.12, 1492, 56, 4162,
         47502, 14},
        // Read one way only: the finder reads its lines both ways.
        {BARCODE_CODE39, "CODE39 TEST", "CODE39 TEST", 2.89, 8.06, 25, 0.81, 287, 0.74, 187, 0.71, 1139, 91, 24613, 40062,
         22},
        {BARCODE_C25INTER, "31415926", "31415926", 2.84, 2.51, 10, 0.92, 290, 0.49, 282, 0.66, 1169, 71, 24520, 39230, 16},
        {BARCODE_C25INTER, "31415926", "31415926", 4.22, -5.02, 82.5, 0.95, 203, 0.95, 227, 1.15, 683, 89, 22084, 37240, 34},
        {BARCODE_EANX, "9638507", "96385074", 2.37, 4.49, 50, 0.78, 114, 0.95, 27, 0.98, 1212, 59, 3813, 59431, 38},
        // Add-ons at the far side of a tilted symbol, their modules a tenth or more narrower than the
        // main symbol's on every line.
        {BARCODE_EANX, "400638133393+12", "4006381333931 12", 3.97, 1.33, 150, 0.80, 87, 0.88, 19, 1.06, 253, 55, 22283,
         44559, 10},
        {BARCODE_EANX, "400638133393+55999", "4006381333931 55999", 4.99, 9.58, 50, 0.78, 96, 0.98, 229, 0.53, 219, 61,
         4576, 46096, 8},
        {BARCODE_EANX, "400638133393+55999", "4006381333931 55999", 2.50, 2.41, 25, 0.70, 71, 0.89, 208, 0.64, 889, 87,
         10708, 50288, 12},
        // Lit from one side, falling to under 40 %: the dim side's quiet zone lies below the middle of
        // the whole read's dark and light, not of its bars and spaces beside it.
        {BARCODE_UPCA, "01234567890", "0012345678905", 4.41, 2.49, 50, 0.80, 272, 0.38, 17, 0.75, 1167, 93, 22084, 39816,
         13},
        {BARCODE_UPCE, "123456", "0012345000065", 4.61, 7.15, 25, 0.78, 331, 0.39, 176, 1.10, 441, 55, 18909, 35194, 7},
        // Blurred at under 3.5 pixels a module: sampled between pixels, their lines graded D or F, or
        // read nothing.
        {BARCODE_EANX, "9638507", "96385074", 3.13, -7.43, 150, 0.95, 282, 0.82, 338, 1.15, 1488, 55, 7925, 50512, 20},
        {BARCODE_EANX, "400638133393+55999", "4006381333931 55999", 2.85, 8.20, 82.5, 0.77, 164, 0.39, 358, 0.80, 875,
         50, 19797, 39379, 34},
    };
    for (const PhotoCase &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(photographed(c), std::vector<std::string>{c.message});
    }
}
