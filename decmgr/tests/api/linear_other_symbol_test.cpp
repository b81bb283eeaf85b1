// Bars of one symbol read as a symbol of their own give no message: a verifier transmits a
// symbol's own data or nothing. Scenes through the decode manager with the real plug-ins, counted
// as right (each symbol its own message), none and wrong (any message a symbol does not hold).
#include "scan_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace decmgr_test;

struct Tally {
    int right = 0, none = 0;
    std::vector<std::string> wrong;
};

// One scene: right when every symbol gave its message, none when nothing was transmitted; each
// message no symbol holds is wrong.
void tally(Tally &t, const std::vector<std::string> &got, const std::vector<std::string> &expected,
           const std::string &where)
{
    for (const std::string &m : got)
        if (std::find(expected.begin(), expected.end(), m) == expected.end())
            t.wrong.push_back(where + ": " + m);
    const bool all = std::all_of(expected.begin(), expected.end(), [&](const std::string &e) {
        return std::count(got.begin(), got.end(), e) == 1;
    });
    if (all && got.size() == expected.size())
        ++t.right;
    else if (got.empty())
        ++t.none;
}

void report(const Tally &t, const char *family, int scenes, int before, int right)
{
    std::printf("%s: right %d of %d (before %d), none %d, wrong %zu\n", family, t.right, scenes, before, t.none,
                t.wrong.size());
    for (const std::string &w : t.wrong)
        ADD_FAILURE() << "wrong message at " << w;
    EXPECT_GE(t.right, right);
}

} // namespace

// ISO/IEC 15420: an add-on stands 7 to 12 modules after its main symbol, with a quiet zone after
// it. Two EAN-13 symbols upright on one row, 4 to 20 modules apart, at 3 to 5 pixels a module: the
// start of the second was read as a 2-digit add-on of the first ("5901234123457 04"), which the
// lines across it then did not confirm, and the second symbol was not read at all (18 of the 30
// scenes had both read; the one at 3 pixels a module and 8 modules apart read the second alone,
// its lines along the row taken up by it). Both are read, each with its own message.
TEST(OtherSymbolsBars, EanSideBySideEachReadAlone)
{
    const char *data[] = {"590123412345", "400638133393"};
    const std::vector<std::string> messages{"5901234123457", "4006381333931"};
    Tally t;
    int scenes = 0;
    for (int order = 0; order < 2; ++order) {
        const ht::Symbol a = ht::make_symbol(BARCODE_EANX, data[order]);
        const ht::Symbol b = ht::make_symbol(BARCODE_EANX, data[1 - order]);
        for (const double ppm : {3.0, 4.0, 5.0}) {
            for (const double gap : {8.0, 12.0, 16.0, 24.0, 40.0}) {
                ht::Placement pa, pb;
                pa.ppm = pb.ppm = ppm;
                pa.quiet_zone = pb.quiet_zone = gap / 2;
                pa.cx = 80 + 20 * ppm + a.cols * ppm / 2, pa.cy = 200;
                pb.cx = pa.cx + (a.cols + gap + b.cols) * ppm / 2, pb.cy = pa.cy;
                ht::Scene sc;
                sc.width = int(pb.cx + b.cols * ppm / 2 + 80 + 20 * ppm), sc.height = 420;
                sc.blur_sigma = 0.8, sc.noise_sigma = 400, sc.supersample = 3;
                const ht::Rendered r = ht::render(sc, {{&a, pa}, {&b, pb}});
                tally(t, messages_of(*r.image.get(), 330 / ppm), messages,
                      std::string(data[order]) + " first, " + std::to_string(int(ppm)) + " px/module, " +
                          std::to_string(int(gap)) + " modules apart");
                ++scenes;
            }
        }
    }
    report(t, "EAN-13 side by side", scenes, 18, 30);
}

// An EAN-13 at 3 pixels a module, turned by -2 degrees, with a light void over the lower half of
// modules 41 to 50 (the end of the last left digit, the centre guard, the first right digit): lines
// through the lower half see the right half after a quiet zone, and read it as ITF "4876", whose
// outline over the bars' full height then kept the symbol's own candidates from being tried (3 of
// the 16 scenes). Lines across the rest of that outline read the EAN-13 over those bars: the EAN-13
// is read, or nothing.
TEST(OtherSymbolsBars, EanWithVoidGivesNoItf)
{
    const ht::Symbol symbol = ht::make_symbol(BARCODE_EANX, "590123412345");
    const double height = symbol.height();
    Tally t;
    int scenes = 0;
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        ht::Placement p;
        p.ppm = 3, p.quiet_zone = 12, p.angle_deg = -2;
        p.marks = {ht::Mark{.u0 = 41, .v0 = 0.5 * height, .u1 = 51, .v1 = height}};
        ht::Scene scene;
        scene.blur_sigma = 0.7, scene.noise_sigma = 300, scene.supersample = 3, scene.seed = seed;
        const ht::Rendered r = ht::render_single(symbol, p, scene, 20);
        tally(t, messages_of(*r.image.get(), 110), {"5901234123457"}, "seed " + std::to_string(seed));
        ++scenes;
    }
    report(t, "EAN-13 with a void over its lower middle", scenes, 13, 16);
}
