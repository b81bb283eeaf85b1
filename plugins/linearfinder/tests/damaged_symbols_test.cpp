// Damaged symbols searched as the decode manager searches (default settings): per family, how many
// scenes give the symbol's message, how many nothing, and how many something the symbol does not
// hold. A piece of a linear symbol cut off by a void between two light runs looks like a
// pharmacode (bars of allowed widths between quiet zones); such a read is as wrong as a wrong
// message. No family may give one, and each reads its symbol at least as often as it did before
// pharmacode reads were held to a pharmacode's widths (pharmacodes with grown and shrunk bars,
// slanted, among them).
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zint.h>

#include "finder_host.h"

namespace ht = hbx::test;
using namespace lftest;

namespace {

struct Counts {
    int right = 0, none = 0, wrong = 0;
};

// One scene of a family: its damage (module units), print growth and resolution; or a code drawn
// from bars and spaces of its own (modules of the family's module).
struct Scene {
    std::vector<ht::Mark> marks;
    double growth_px;
    double ppm;
    double angle;
    std::vector<int> widths{}; // empty: the family's symbol
};

struct Family {
    const char *name;
    int barcode;
    const char *data;
    const char *message; // a pharmacode's: "pharmacode <value>"
    double module_um;
    std::vector<Scene> scenes;
    int least_right; // scenes read right before
};

std::string message_or_value(const hbx_linear_find_result &e)
{
    return e.laetus != nullptr ? "pharmacode " + std::to_string(e.laetus->standard_read) : message_of(e);
}

Counts search_family(const Family &f)
{
    default_settings();
    const ht::Symbol symbol = ht::make_symbol(f.barcode, f.data);
    Counts c;
    uint32_t seed = 0;
    for (const Scene &s : f.scenes) {
        const ht::Symbol drawn = s.widths.empty() ? symbol : ht::bar_row_symbol(s.widths, 12000 / f.module_um);
        ht::Placement p;
        p.ppm = s.ppm;
        p.angle_deg = s.angle;
        p.quiet_zone = 4000 / f.module_um; // 4 mm
        p.marks = s.marks;
        p.growth_px = s.growth_px;
        ht::Scene scene;
        scene.blur_sigma = 0.8, scene.noise_sigma = 400, scene.supersample = 3, scene.seed = ++seed;
        const ht::Rendered r = ht::render_single(drawn, p, scene, 40);
        Results res(8);
        find(res, r.image.get(), f.module_um / s.ppm);
        bool right = false, wrong = false;
        std::string found;
        for (int i = 0; i < res.count; ++i) {
            const std::string m = message_or_value(res.entries[size_t(i)]);
            if (m.empty())
                continue; // a symbol located, its message not read: nothing transmitted
            found += " [" + m + "]";
            (m == f.message ? right : wrong) = true;
        }
        if (wrong) {
            const ht::Mark none{};
            const ht::Mark &m = s.marks.empty() ? none : s.marks.front();
            ADD_FAILURE() << f.name << ": damage from module " << m.u0 << " to " << m.u1 << ", growth "
                          << s.growth_px << " px, at " << s.ppm << " pixels a module, " << s.angle
                          << " degrees, gives" << found;
        }
        ++(wrong ? c.wrong : right ? c.right : c.none);
    }
    std::printf("%-48s %2zu scenes: %2d right, %2d none, %2d wrong\n", f.name, f.scenes.size(), c.right, c.none,
                c.wrong);
    return c;
}

void expect_family(const Family &f)
{
    const Counts c = search_family(f);
    EXPECT_EQ(c.wrong, 0) << f.name;
    EXPECT_GE(c.right, f.least_right) << f.name;
}

// Scenes of one mark moved across the symbol from module `from` in steps of `step`, each of the
// widths given, from v0 to v1 down the bars, at 3 pixels a module upright and 4 turned by 7 degrees.
std::vector<Scene> sweep(double from, double step, int places, std::vector<double> widths, double v0, double v1,
                         bool dark)
{
    std::vector<Scene> out;
    for (int k = 0; k < places; ++k)
        for (double w : widths)
            for (const auto &[ppm, angle] : {std::pair{3.0, 0.0}, std::pair{4.0, 7.0}}) {
                const double u0 = from + k * step;
                out.push_back({{ht::Mark{.u0 = u0, .v0 = v0, .u1 = u0 + w, .v1 = v1, .dark = dark}}, 0, ppm, angle});
            }
    return out;
}

constexpr double kEanHeight = 50; // zint's EAN-13 bars, in modules

// The bars and spaces (10 um modules) of a pharmacode printed with its bars spread: each as much as
// `spread` of its width wider or narrower at random, and `gain` um wider, about its centre, so that
// the spaces beside it lose what it gains. Bars of `narrow` and `wide`, spaces of `space` um.
std::vector<int> printed_pharmacode(int value, double narrow, double wide, double space, double spread, double gain,
                                    std::mt19937 &random)
{
    std::vector<double> nominal, bars;
    std::uniform_real_distribution<double> off(-spread, spread);
    for (int v = value; v > 0;) {
        nominal.insert(nominal.begin(), v % 2 == 1 ? narrow : wide);
        v = (v - (v % 2 == 1 ? 1 : 2)) / 2;
    }
    for (double w : nominal)
        bars.push_back(w * (1 + off(random)) + gain);
    std::vector<int> widths;
    for (size_t i = 0; i < bars.size(); ++i) {
        if (i > 0)
            widths.push_back(int(std::lround((space - (bars[i - 1] - nominal[i - 1]) / 2 - (bars[i] - nominal[i]) / 2) / 10)));
        widths.push_back(int(std::lround(bars[i] / 10)));
    }
    return widths;
}

} // namespace

// Light voids across the full height: over the left half the start guard and a few digits stand
// between the quiet zone and the void (read before as pharmacodes 7, 31, 129, ...); over the right
// half the digits after the void up to the end guard and the quiet zone.
TEST(DamagedSymbols, Ean13WithVoids)
{
    expect_family({"EAN-13, void over part of its left half", BARCODE_EANX, "590123412345", "5901234123457", 330,
                   sweep(8, 6, 6, {6, 10}, -1, kEanHeight + 1, false), 0});
    expect_family({"EAN-13, void over part of its right half", BARCODE_EANX, "590123412345", "5901234123457", 330,
                   sweep(50, 6, 6, {6, 10}, -1, kEanHeight + 1, false), 0});
}

// Dark smudges over the bars, across their full height or across a third of it: the rest of the
// bars still read.
TEST(DamagedSymbols, Ean13WithSmudges)
{
    expect_family({"EAN-13, smudge across its full height", BARCODE_EANX, "590123412345", "5901234123457", 330,
                   sweep(5, 12, 4, {3, 8}, -1, kEanHeight + 1, true), 0});
    expect_family({"EAN-13, smudge across a third of its height", BARCODE_EANX, "590123412345", "5901234123457",
                   330, sweep(5, 12, 4, {3, 8}, kEanHeight / 3, 2 * kEanHeight / 3, true), 16});
}

// UPC-E and ITF-14 with light voids across their full height: after a void, UPC-E's end guard holds
// three bars as wide as its spaces, and ITF's stop narrow and wide bars with spaces as wide as its
// narrow bars (read before as pharmacodes 7 and 8).
TEST(DamagedSymbols, UpcEAndItfWithVoids)
{
    const double upce = ht::make_symbol(BARCODE_UPCE, "123456").height();
    expect_family({"UPC-E, void across its full height", BARCODE_UPCE, "123456", "0012345000065", 330,
                   sweep(5, 6, 6, {6, 10}, -1, upce + 1, false), 0});
    const double itf = ht::make_symbol(BARCODE_ITF14, "1540014128876").height();
    expect_family({"ITF-14, void across its full height", BARCODE_ITF14, "1540014128876", "15400141288763", 330,
                   sweep(6, 12, 6, {6, 10}, -1, itf + 1, false), 0});
}

// Code 128 with light voids across its full height: its bars and spaces are one to four modules,
// as EAN/UPC's.
TEST(DamagedSymbols, Code128WithVoids)
{
    const double height = ht::make_symbol(BARCODE_CODE128, "LOT 4711-B").height();
    expect_family({"Code 128, void across its full height", BARCODE_CODE128, "LOT 4711-B", "LOT 4711-B", 330,
                   sweep(6, 10, 7, {6, 10}, -1, height + 1, false), 0});
}

// Pharmacodes whose bars are printed up to 150 um too wide or too narrow (spaces as much narrower
// or wider), slanted by a few degrees, at 0.5 mm a module (zint's narrow bar) and 5 to 7 pixels a
// module: read as before.
TEST(DamagedSymbols, PharmacodesGrownAndShrunk)
{
    // The scenes each read right before (one of 7 reads nothing, before as now).
    for (const auto &[value, least_right] :
         {std::pair{"7", 14}, std::pair{"27", 15}, std::pair{"1234", 15}, std::pair{"98765", 15}, std::pair{"131070", 15}}) {
        std::vector<Scene> scenes;
        for (double growth_um : {-150.0, -75.0, 0.0, 75.0, 150.0})
            for (const auto &[ppm, angle] : {std::pair{5.0, -4.0}, std::pair{6.5, 0.0}, std::pair{7.0, 5.0}})
                scenes.push_back({{}, growth_um / 2 / (500 / ppm), ppm, angle}); // half on either edge
        const std::string name = std::string("pharmacode ") + value + ", bars grown and shrunk";
        const std::string message = std::string("pharmacode ") + value;
        expect_family({name.c_str(), BARCODE_PHARMA, value, message.c_str(), 500, scenes, least_right});
    }
}

// Pharmacodes as print gives them: each bar up to a quarter of its width too wide or too narrow,
// all 75 um too wide or too narrow besides, at 3 to 5 pixels a narrow bar and turned by -5 to 7
// degrees. Before, narrow bars had to lie within 1.5 times each other, wide ones within 1.35
// times, and spaces within 1.8 times (in the few scenes that read).
TEST(DamagedSymbols, PharmacodesAsPrinted)
{
    std::mt19937 random(7);
    for (const auto &[value, least_right] : {std::pair{1234, 8}, std::pair{98765, 7}, std::pair{131070, 8}}) {
        std::vector<Scene> scenes;
        for (double gain : {-75.0, 75.0})
            for (const auto &[per_bar, angle] : {std::pair{3.0, 0.0}, std::pair{3.5, -5.0}, std::pair{4.0, 7.0},
                                                 std::pair{5.0, 3.0}})
                scenes.push_back({{}, 0, per_bar / 50, angle, printed_pharmacode(value, 500, 1500, 1000, 0.25, gain, random)});
        const std::string name = "pharmacode " + std::to_string(value) + ", bars spread by print";
        const std::string message = "pharmacode " + std::to_string(value);
        expect_family({name.c_str(), BARCODE_PHARMA, "1234", message.c_str(), 10, scenes, least_right});
    }
}

// The pharmacode 4096, eleven narrow bars and one wide, gave the message "0": the MSI decoder takes
// its last bars for the digit 0 and its check digit, and the code's candidates lay in that symbol.
// Bars of 0.8 and 2.4 mm, spaces of 1.6 mm: 10 and 30 pixels, 20 pixels, at 80 um a pixel; and
// at 3.5 to 5 pixels a narrow bar, turned by -5 to 7 degrees.
TEST(DamagedSymbols, Pharmacode4096)
{
    std::mt19937 random(11);
    std::vector<Scene> scenes;
    for (const auto &[per_bar, angle] : {std::pair{10.0, 0.0}, std::pair{3.5, -5.0}, std::pair{4.0, 7.0},
                                         std::pair{5.0, 3.0}, std::pair{5.0, -2.0}})
        scenes.push_back({{}, 0, per_bar / 80, angle, printed_pharmacode(4096, 800, 2400, 1600, 0, 0, random)});
    expect_family({"pharmacode 4096", BARCODE_PHARMA, "4096", "pharmacode 4096", 10, scenes, 5});
}

// GS1 DataBar with a dark streak across its full height: at module 80 it leaves, between the right
// finder's wide space and the quiet zone, narrow bars, wide ones of two and three modules and spaces
// of one and two modules; where the left pair read and the right did not, they read as the
// pharmacode 193, at every scale and turn.
TEST(DamagedSymbols, DatabarWithDarkStreaks)
{
    const ht::Symbol databar = ht::make_symbol(BARCODE_DBAR_OMN, "0952123454321");
    const double height = databar.height();
    std::vector<Scene> scenes;
    for (int module : {77, 79, 80, 81})
        for (const auto &[ppm, angle] : {std::pair{3.0, 0.0}, std::pair{4.5, 2.0}, std::pair{5.0, -5.0}})
            scenes.push_back({{ht::Mark{.u0 = module + 0.5, .v0 = -1, .u1 = module + 0.5, .v1 = height + 1,
                                        .width = 1, .dark = true}},
                              0, ppm, angle});
    expect_family({"GS1 DataBar, dark streak across its full height", BARCODE_DBAR_OMN, "0952123454321",
                   "09521234543213", 675, scenes, 3});
}
