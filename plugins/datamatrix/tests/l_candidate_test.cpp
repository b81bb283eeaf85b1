// L candidates: the right-angle and map tests of their set-up, the exclusion by region hints,
// duplicate tests, the yardstick, the fixed order of decode attempts with the mode flags
// restored after each, the bar and band tests before either search and the solid-leg test before
// the slow one, and the decode of the whole L of symbols with several data regions.
#include "finder/l_candidate.h"
#include "rendered_l.h"

#include "core/dmx_decoder.h"
#include "core/dmx_status.h"
#include "stage_result.h"

#include <hbx/symbol_render.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace hbx::dmx::testing {
namespace {

LegLine legAt(Point from, double angleDeg, double length, uint8_t colour)
{
    const double r = angleDeg * std::numbers::pi / 180;
    LineSegment2D line(from, {from.x + length * std::cos(r), from.y - length * std::sin(r)});
    line.fromPointAngle(from, std::fmod(angleDeg, 360.0)); // the exact angle, for the tolerance bounds
    return {line, colour};
}

TEST(LCandidate, RightAngleTestAndLegOrder)
{
    PlainMap m(200, 200, 4);
    const Point c{50, 150};
    struct Case {
        double difference;
        bool right;
    };
    for (const Case k : {Case{85, true}, Case{95, true}, Case{265, true}, Case{275, true}, Case{84.9, false},
                         Case{180, false}, Case{275.1, false}}) {
        SCOPED_TRACE(k.difference);
        const LegLine a = legAt(c, 10, 80, kColourDark);
        const LegLine b = legAt(c, 10 + k.difference, 80, kColourLight);
        LCandidate cand;
        if (!k.right) {
            EXPECT_EQ(statusOf([&] { return cand.setLegs(c, a, b, 0, &m.ctx); }), StatusGeometry);
            continue;
        }
        bool set = false;
        ASSERT_EQ(statusOf([&] { return set = valueOf(cand.setLegs(c, a, b, 0, &m.ctx)); }), 0);
        ASSERT_TRUE(set);
        LCandidate swapped;
        ASSERT_EQ(statusOf([&] { return set = valueOf(swapped.setLegs(c, b, a, 0, &m.ctx)); }), 0);
        ASSERT_TRUE(set);
        // Leg 1 lies about 90 degrees anticlockwise of leg 2, whichever way round they came.
        double d = std::fmod(cand.leg1().line.angle() - cand.leg2().line.angle() + 360, 360);
        EXPECT_NEAR(d, 90, 5.01);
        EXPECT_TRUE(quasiEquals(swapped.endA(), cand.endA(), kPointIdentity));
        EXPECT_TRUE(quasiEquals(swapped.endB(), cand.endB(), kPointIdentity));
        EXPECT_EQ(cand.lightL(), cand.leg2().colour == kColourLight);
    }
}

TEST(LCandidate, CornerOutsideTheMapIsNoCandidate)
{
    PlainMap m(100, 100, 4);
    LCandidate cand;
    EXPECT_FALSE(valueOf(cand.setLegs({-0.6, 50}, legAt({-0.6, 50}, 0, 60, 0), legAt({-0.6, 50}, 90, 40, 255), 0, &m.ctx)));
    EXPECT_FALSE(cand.decodable());
    EXPECT_FALSE(cand.legsSet());
    EXPECT_EQ(statusOf([&] { return cand.computeCorners(); }), StatusGeometry);
    EXPECT_EQ(statusOf([&] { return cand.tryDecode(); }), StatusGeometry);
    // Rounded into the map: a candidate.
    EXPECT_TRUE(valueOf(cand.setLegs({-0.4, 50}, legAt({-0.4, 50}, 0, 60, 0), legAt({-0.4, 50}, 90, 40, 255), 0, &m.ctx)));
}

TEST(LCandidate, CornersRunRoundTheWholeL)
{
    PlainMap m(200, 200, 4);
    LCandidate cand;
    const Point c{40, 160};
    ASSERT_TRUE(valueOf(cand.setLegs(c, legAt(c, 0, 100, kColourDark), legAt(c, 90, 100, kColourLight), 0, &m.ctx)));
    const std::array<Point, 4> o = cand.outline();
    // A, the opposite corner, B and C in turn.
    const std::array<Point, 4> want{Point{40, 60}, Point{140, 60}, Point{140, 160}, Point{40, 160}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(o[i].x, want[i].x, 1e-9) << i;
        EXPECT_NEAR(o[i].y, want[i].y, 1e-9) << i;
    }
    EXPECT_TRUE(insidePolygon({45, 155}, o)); // next to C
}

TEST(LCandidate, RegionHintsOfExcludingTypesDiscardTheCandidate)
{
    PlainMap m(300, 300, 4);
    const Point c{40, 200};
    const LegLine leg2 = legAt(c, 0, 120, kColourDark), leg1 = legAt(c, 90, 120, kColourLight);
    struct Case {
        const char *name;
        iquad hint;
        bool overlapping;
    };
    const Case cases[] = {
        {"over the open sides", {{{150, 70}, {190, 70}, {190, 110}, {150, 110}}}, true},
        {"around the symbol", {{{0, 0}, {299, 0}, {299, 299}, {0, 299}}}, true},
        // Wholly inside, next to the corner of the L: it crosses no edge of the open sides.
        {"inside next to the corner", {{{50, 170}, {70, 170}, {70, 190}, {50, 190}}}, true},
        {"beside the symbol", {{{200, 100}, {260, 100}, {260, 160}, {200, 160}}}, false},
    };
    for (const Case &k : cases) {
        for (int type : {-1, 0, 1, 2}) {
            SCOPED_TRACE(std::string(k.name) + " type " + std::to_string(type));
            const std::vector<LCandidate> seeds{LCandidate(k.hint, type)};
            m.ctx.hintSeeds = seeds.data();
            m.ctx.hintSeedCount = seeds.size();
            LCandidate cand;
            const bool excluded = k.overlapping && type != -1 && type != 1;
            EXPECT_EQ(valueOf(cand.setLegs(c, leg2, leg1, 0, &m.ctx)), !excluded);
            EXPECT_EQ(cand.decodable(), !excluded);
        }
    }
    m.ctx.hintSeedCount = 0;
}

TEST(LCandidate, NearAndSameCandidates)
{
    PlainMap m(300, 300, 4); // U = 5 pixels
    const Point c{40.2, 200.2};
    LCandidate a, b, far;
    ASSERT_TRUE(valueOf(a.setLegs(c, legAt(c, 0, 100, 0), legAt(c, 90, 100, 255), 0, &m.ctx)));
    const Point c2{40.6, 200.2}; // 0.4 pixel on, rounding to the next pixel
    ASSERT_TRUE(valueOf(b.setLegs(c2, legAt(c2, 0, 100, 0), legAt(c2, 90, 100, 255), 0, &m.ctx)));
    const Point c3{46, 200.2};
    ASSERT_TRUE(valueOf(far.setLegs(c3, legAt(c3, 0, 100, 0), legAt(c3, 90, 100, 255), 0, &m.ctx)));
    m.ctx.modes.fast = false;
    EXPECT_TRUE(a.isNear(a));
    EXPECT_FALSE(a.isNear(b));
    EXPECT_FALSE(a.isSame(b));
    m.ctx.modes.fast = true;
    EXPECT_TRUE(a.isNear(b));
    EXPECT_FALSE(a.isNear(far));
    EXPECT_FALSE(a.isNear(LCandidate(-1))); // no points yet
    const Point c4{40.4, 199.6};
    LCandidate same;
    ASSERT_TRUE(valueOf(same.setLegs(c4, legAt(c4, 0, 100, 0), legAt(c4, 90, 100, 255), 0, &m.ctx)));
    EXPECT_TRUE(a.isSame(same));
}

// A candidate that records every clock-track search and answers with a script.
struct Recorder final : LCandidate {
    struct Call {
        bool square, fast, second;
        size_t list1, list2;
    };
    std::vector<Call> calls;
    std::vector<int> script; // per call: 0 fail, 1 decode, other values the status it fails with
    Result<bool> findClockTracks(TransitionSamples &side1, TransitionSamples &side2) override
    {
        calls.push_back({square(), context()->modes.fast, context()->modes.secondLists, side1.size(), side2.size()});
        const int answer = calls.size() <= script.size() ? script[calls.size() - 1] : 0;
        if (answer > 1)
            return Status(answer);
        return answer == 1;
    }
};

struct Variant {
    bool square, fast, second;
    bool operator==(const Recorder::Call &c) const { return square == c.square && fast == c.fast && second == c.second; }
};

struct OrderCase {
    const char *name;
    bool verify, fast, second;
    std::vector<int> script;
    std::vector<Variant> expected;
    bool decoded;
    int thrown;
};

TEST(LCandidate, DecodeVariantsRunInFixedOrderAndRestoreFlags)
{
    test::Placement pl;
    pl.ppm = 6;
    pl.angle_deg = 11;
    RenderedL r(dataMatrix("Variants", 4), pl);
    const Variant fastSqSecond{true, true, true}, fastSqFirst{true, true, false}, fastRectSecond{false, true, true},
        fastRectFirst{false, true, false}, slowSq{true, false, false}, slowRect{false, false, false};
    const std::vector<OrderCase> cases = {
        {"find run, nothing found", false, true, true, {}, {fastSqSecond, fastSqFirst, fastRectSecond, fastRectFirst, slowSq}, false, 0},
        {"fast without second lists", false, true, false, {}, {fastSqFirst, fastRectFirst, slowSq}, false, 0},
        {"reference area decode", true, false, false, {}, {slowSq, slowRect}, false, 0},
        {"slow only", false, false, false, {}, {slowSq}, false, 0},
        {"decoded on the first lists", false, true, true, {0, 1}, {fastSqSecond, fastSqFirst}, true, 0},
        {"decoded rectangular", false, true, true, {0, 0, 0, 1}, {fastSqSecond, fastSqFirst, fastRectSecond, fastRectFirst}, true, 0},
        // An unusable clock track fails only its pass.
        {"clock track unusable", false, true, true, {12, 12, 0, 12}, {fastSqSecond, fastSqFirst, fastRectSecond, fastRectFirst, slowSq}, false, 0},
        // Any other error ends the attempt.
        {"no symbol", false, true, true, {0, 15}, {fastSqSecond, fastSqFirst}, false, 15},
    };
    for (const OrderCase &k : cases) {
        SCOPED_TRACE(k.name);
        r.ctx.modes = {k.verify, k.fast, k.second, false};
        Recorder cand;
        cand.script = k.script;
        ASSERT_TRUE(valueOf(cand.setLegs(r.c, r.leg2, r.leg1, 0, &r.ctx)));
        const Result<bool> attempt = cand.tryDecode();
        const int thrown = int(attempt.status());
        const bool decoded = attempt.valueOr(false);
        EXPECT_EQ(thrown, k.thrown);
        EXPECT_EQ(decoded, k.decoded);
        ASSERT_EQ(cand.calls.size(), k.expected.size());
        for (size_t i = 0; i < k.expected.size(); ++i) {
            EXPECT_TRUE(k.expected[i] == cand.calls[i]) << "call " << i;
            // Each search hands over transition lists of both sides.
            EXPECT_GT(cand.calls[i].list1, 2u) << "call " << i;
            EXPECT_GT(cand.calls[i].list2, 2u) << "call " << i;
        }
        EXPECT_EQ(r.ctx.modes.verify, k.verify);
        EXPECT_EQ(r.ctx.modes.fast, k.fast);
        EXPECT_EQ(r.ctx.modes.secondLists, k.second);
        if (!decoded && thrown == 0) {
            EXPECT_TRUE(cand.square());
        }
    }
}

// Only an L whose legs are solid bars about a module thick, with data beside them, goes on to the
// slow search: the true L of rendered symbols does; the corner of a drawn frame, the edges of a
// wide bar and the line of a bar code's bar ends do not, nor bars of unlike thickness or with
// little beside them (those still go to the fast search).
TEST(LCandidate, SlowSearchOnlyForSolidLegsOfAboutAModule)
{
    struct Rendered {
        const char *name;
        test::Symbol symbol;
        double ppm, angle;
        bool inverted;
    };
    const std::vector<Rendered> symbols = {
        {"square, turned", dataMatrix("Solid legs", 4), 6, 11, false},
        {"small modules", dataMatrix("Solid legs"), 2.5, 33, false},
        {"rectangular", dataMatrix("Solid legs of a long one", 30), 4, -7, false},
        {"light on dark", dataMatrix("Solid", 2), 5, 4, true},
    };
    for (const Rendered &k : symbols) {
        SCOPED_TRACE(k.name);
        test::Placement pl;
        pl.ppm = k.ppm;
        pl.angle_deg = k.angle;
        pl.inverted = k.inverted;
        RenderedL r(k.symbol, pl);
        r.ctx.modes = {false, true, true, false};
        LCandidate cand;
        ASSERT_TRUE(valueOf(cand.setLegs(r.c, r.leg2, r.leg1, 0, &r.ctx)));
        EXPECT_TRUE(valueOf(cand.solidLegs()));
        std::array<double, 2> thickness{};
        EXPECT_TRUE(valueOf(cand.barsWithData(&thickness)));
        EXPECT_TRUE(valueOf(cand.alikeBarsWithData(thickness)));
    }

    // Drawn Ls on a light map: U = 5, G = 30; the corner at (30, 170), legs along +x and up.
    enum Inside { Data, Nothing, WideBar, BarEnds, UnlikeBars, SparseData };
    const auto draw = [](PlainMap &m, Inside inside) {
        if (inside == WideBar) {
            m.dark(30, 110, 90, 170);
            return;
        }
        if (inside == BarEnds) {
            // Bars of five pixels, five apart, ending on the bottom leg's line: only the left leg
            // is a bar.
            for (int x = 40; x < 150; x += 10)
                m.dark(x, 50, x + 5, 170);
        } else {
            // The bottom leg, five pixels thick (twenty for unlike bars).
            m.dark(30, inside == UnlikeBars ? 150 : 165, 150, 170);
        }
        m.dark(30, 50, 35, 170); // the left leg
        // Modules of data about half dark, or one in ten.
        if (inside == Data || inside == UnlikeBars)
            for (int y = 50; y < 150; y += 5)
                for (int x = 35; x < 150; x += 5)
                    if ((x / 5 + y / 5 + (x * y) % 3) % 2 == 0)
                        m.dark(x, y, x + 5, y + 5);
        if (inside == SparseData)
            for (int y = 50; y < 165; y += 5)
                for (int x = 35; x < 150; x += 5)
                    if ((7 * (x / 5) + 3 * (y / 5)) % 10 == 0)
                        m.dark(x, y, x + 5, y + 5);
    };
    struct Drawn {
        const char *name;
        Inside inside;
        bool bars;  // barsWithData: on to the fast search
        bool solid; // solidLegs
        bool slow;  // on to the slow search
    };
    for (const Drawn &k : {Drawn{"data beside the legs", Data, true, true, true},
                           Drawn{"a drawn frame", Nothing, false, false, false},
                           Drawn{"a wide bar", WideBar, false, false, false},
                           Drawn{"bar ends", BarEnds, true, false, false},
                           Drawn{"bars of five and twenty pixels", UnlikeBars, true, true, false},
                           Drawn{"little data", SparseData, true, true, false}}) {
        SCOPED_TRACE(k.name);
        PlainMap m(200, 200, 4);
        draw(m, k.inside);
        const Point c{30, 170};
        const double len = k.inside == WideBar ? 60 : 120;
        // Verification decodes what it is given: both slow variants run whatever the legs.
        for (const bool verify : {false, true}) {
            m.ctx.modes = {verify, false, false, false};
            Recorder cand;
            ASSERT_TRUE(valueOf(cand.setLegs(c, legAt(c, 0, len, 0), legAt(c, 90, len, 255), 0, &m.ctx)));
            EXPECT_EQ(valueOf(cand.solidLegs()), k.solid);
            EXPECT_FALSE(valueOf(cand.tryDecode()));
            EXPECT_EQ(cand.calls.size(), verify ? 2u : k.slow ? 1u : 0u) << "verify " << verify;
        }
        // A find run: the bar tests refuse only the slow search; the fast passes see every L (the
        // wide bar and the bar ends are turned away by the fast search itself).
        m.ctx.modes = {false, true, true, false};
        Recorder cand;
        ASSERT_TRUE(valueOf(cand.setLegs(c, legAt(c, 0, len, 0), legAt(c, 90, len, 255), 0, &m.ctx)));
        std::array<double, 2> thickness{};
        EXPECT_EQ(valueOf(cand.barsWithData(&thickness)), k.bars);
        EXPECT_EQ(valueOf(cand.solidEdges()), k.inside != BarEnds);
        if (k.bars) {
            EXPECT_EQ(valueOf(cand.alikeBarsWithData(thickness)), k.inside == Data || k.inside == BarEnds);
        }
        EXPECT_FALSE(valueOf(cand.tryDecode()));
        size_t fastCalls = 0;
        for (const Recorder::Call &call : cand.calls)
            fastCalls += call.fast ? 1 : 0;
        EXPECT_EQ(fastCalls != 0, k.inside != BarEnds && k.inside != WideBar);
        EXPECT_EQ(cand.calls.size() - fastCalls, k.slow ? 1u : 0u);
    }
}

TEST(LCandidate, YardstickAndAspectOfTheFastSearch)
{
    // A blank map and verification mode: nothing but the yardstick stops the search.
    PlainMap m(200, 200, 4); // U = 5: the square yardstick is 35 pixels
    const Point c{30, 170};
    struct Case {
        double leg1, leg2;
        bool square;
        bool searched;
    };
    for (const Case k : {Case{40, 59, true, true}, Case{40, 60, true, false}, Case{34, 40, true, false},
                         Case{26, 150, false, true}, Case{24, 150, false, false}}) {
        SCOPED_TRACE(std::to_string(k.leg1) + " " + std::to_string(k.leg2));
        m.ctx.modes = {true, true, true, false};
        Recorder cand;
        ASSERT_TRUE(valueOf(cand.setLegs(c, legAt(c, 0, k.leg2, 0), legAt(c, 90, k.leg1, 255), 0, &m.ctx)));
        cand.setSquare(k.square);
        EXPECT_FALSE(valueOf(cand.searchFast()));
        EXPECT_EQ(cand.calls.size(), k.searched ? 1u : 0u);
    }
}

} // namespace
} // namespace hbx::dmx::testing

namespace hbx::dmx::testing {
namespace {

// The configuration of a find run over a rendered image, with an aperture of 0.8 module.
DMXConfig findConfig(const img &image, double ppm)
{
    DMXConfig cfg{};
    cfg.section = "";
    cfg.index = -1;
    cfg.cal_low = 0;
    cfg.cal_high = 65535;
    cfg.pixel_size = 10;
    cfg.aperture = 0.8 * ppm * 10;
    cfg.width = uint16_t(image.width);
    cfg.height = uint16_t(image.height);
    cfg.pixels = image.data;
    cfg.scale = 1;
    cfg.dpm.stick_len = -1;
    return cfg;
}

// A decoder set up on a rendered symbol hands its own map, lengths and hint seeds to the
// candidates it tries.
TEST(LCandidate, DecoderSetUpGivesMapAndHintsToCandidates)
{
    test::Placement pl;
    pl.ppm = 6;
    pl.angle_deg = 8;
    const test::Symbol sym = dataMatrix("Decoder", 4);
    RenderedL r(sym, pl);
    const DMXConfig cfg = findConfig(*r.rendered.image.get(), pl.ppm);
    MatrixVector mats;
    SymbolVector syms;
    const Point mid = midpoint(r.a, r.b);
    const iquad hint{{{int(mid.x) - 5, int(mid.y) - 5}, {int(mid.x) + 5, int(mid.y) - 5},
                      {int(mid.x) + 5, int(mid.y) + 5}, {int(mid.x) - 5, int(mid.y) + 5}}};
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        auto dec = valueOf(DMXDecoder::set_up_find(cfg, &mats, &syms, 1, &hint, &type));
        FinderContext ctx = dec->finder_context();
        ASSERT_EQ(ctx.map, &dec->map());
        EXPECT_EQ(ctx.hintSeedCount, 1u);
        EXPECT_DOUBLE_EQ(ctx.lengths.unit, 1.25 * 0.8 * pl.ppm);
        // The decoder's map reads the symbol: the dark L, the light quiet zone beside it.
        const Point inBar{r.c.x + 0.5 * (r.a.x - r.c.x) + 2 * r.leg2.line.directionX(),
                          r.c.y + 0.5 * (r.a.y - r.c.y) + 2 * r.leg2.line.directionY()};
        EXPECT_EQ(valueOf(dec->map().state(inBar)), kStateDark);
        EXPECT_EQ(valueOf(dec->map().state({inBar.x - 6 * r.leg2.line.directionX(), inBar.y - 6 * r.leg2.line.directionY()})),
                  kStateLight);
        ctx.modes = {false, true, true, false};
        LCandidate cand;
        EXPECT_EQ(valueOf(cand.setLegs(r.c, r.leg2, r.leg1, 0, &ctx)), type == 1);
        if (type == 1) {
            TransitionSamples f1, s1, f2, s2;
            EXPECT_TRUE(valueOf(cand.buildOpenSideGraphs(f1, s1, f2, s2)));
        }
    }
    // An area decoder thresholds the area globally.
    const iquad area{{{int(r.a.x) - 6, int(r.a.y) - 6}, {int(r.d.x) + 6, int(r.d.y) - 6},
                      {int(r.b.x) + 6, int(r.b.y) + 6}, {int(r.c.x) - 6, int(r.c.y) + 6}}};
    auto dec = valueOf(DMXDecoder::set_up_area(cfg, area));
    EXPECT_TRUE(dec->map().isGlobalThreshold());
    EXPECT_EQ(valueOf(dec->map().state({r.c.x + 2, r.c.y - 2})), kStateDark);
    EXPECT_EQ(valueOf(dec->map().state({r.c.x - 4, r.c.y + 4})), kStateLight);
}


// The L of the two full legs, as the finder stores them along a symbol's finder pattern, decodes
// symbols of several data regions and the rectangular and DMRE sizes at 2.5 to 4 pixels a
// module. With room in the image beyond the symbol, the fast region walk once went on past the
// last region of a column into the quiet zone, laid the known grid there and lost the symbol.
TEST(LCandidate, FullLegsOfSmallMultiRegionSymbolsDecode)
{
    struct Case {
        const char *name;
        int size, shape; // zint options 2 and 3
        double ppm, angle;
    };
    const std::vector<Case> cases = {
        {"32x32 at 3, 30 deg", 10, 0, 3, 30},      {"32x32 at 2.5", 10, 0, 2.5, 0},
        {"32x32 at 4, -17 deg", 10, 0, 4, -17},    {"36x36 at 3, 8 deg", 11, 0, 3, 8},
        {"44x44 at 3.5, -25 deg", 13, 0, 3.5, -25}, {"48x48 at 3, 12 deg", 14, 0, 3, 12},
        {"64x64 at 2.5, 5 deg", 16, 0, 2.5, 5},    {"64x64 at 3, -33 deg", 16, 0, 3, -33},
        {"16x48 at 3, 20 deg", 30, 0, 3, 20},      {"12x36 at 2.5, -8 deg", 28, 0, 2.5, -8},
        {"16x36 at 4, 33 deg", 29, 0, 4, 33},      {"DMRE 8x48 at 3, 10 deg", 31, DM_DMRE, 3, 10},
        {"DMRE 8x80 at 3, -15 deg", 33, DM_DMRE, 3, -15}, {"DMRE 12x88 at 2.5, 25 deg", 38, DM_DMRE, 2.5, 25},
        {"DMRE 16x64 at 3, -5 deg", 39, DM_DMRE, 3, -5},  {"DMRE 24x64 at 3.5, 15 deg", 45, DM_DMRE, 3.5, 15},
        {"DMRE 26x48 at 4, -30 deg", 47, DM_DMRE, 4, -30}, {"DMRE 8x120 at 3, 3 deg", 35, DM_DMRE, 3, 3},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &k = cases[i];
        SCOPED_TRACE(k.name);
        const std::string text = "Full L " + std::to_string(i);
        const test::Symbol sym =
            test::make_symbol(BARCODE_DATAMATRIX, text, {.option_2 = k.size, .option_3 = k.shape});
        test::Placement pl;
        pl.ppm = k.ppm;
        pl.angle_deg = k.angle;
        pl.quiet_zone = 3;
        test::Scene scene;
        scene.blur_sigma = 0.6;
        scene.noise_sigma = 300;
        scene.supersample = 3;
        const test::Rendered r = test::render_single(sym, pl, scene, 30);
        const test::Geometry &g = r.geometry[0];
        const Point a = toDecoder(g.to_image(0, 0)), b = toDecoder(g.to_image(g.cols, g.height)),
                    c = toDecoder(g.to_image(0, g.height));
        const DMXConfig cfg = findConfig(*r.image.get(), k.ppm);
        MatrixVector mats;
        SymbolVector syms;
        auto dec = valueOf(DMXDecoder::set_up_find(cfg, &mats, &syms, 0, nullptr, nullptr));
        FinderContext ctx = dec->finder_context();
        ctx.tolerant = true;
        ctx.modes = {false, true, true, false};
        LCandidate cand;
        ASSERT_TRUE(valueOf(cand.setLegs(c, {LineSegment2D(c, b), kColourDark}, {LineSegment2D(c, a), kColourLight}, 0,
                                         &ctx)));
        EXPECT_TRUE(valueOf(cand.tryDecode()));
        const std::vector<uint8_t> &m = dec->current_matrix().message();
        EXPECT_EQ(std::string(m.begin(), m.end()), text);
    }
}

} // namespace
} // namespace hbx::dmx::testing
