// Transition graphs of L candidates: transition counting along probes, the L thickness test on
// rendered symbols and on solid shapes, and the sweeps' stopping rules.
#include "rendered_l.h"
#include "tracks/transition_graph.h"

#include "tracks/clock_track_sides.h"
#include "tracks/open_side_fit.h"

#include "core/dmx_status.h"
#include "stage_result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace hbx::dmx::testing {
namespace {

struct RunCase {
    const char *name;
    std::vector<std::pair<bool, int>> runs; // (dark, pixels) from x = 0
    bool regular;
    int count;
    uint8_t colour;
};

TEST(TransitionGraph, CountsTransitionsAndChecksRunWidths)
{
    const std::vector<RunCase> cases = {
        // Measures 2 and 9: 9 >= 4 x 2.
        {"wide run after narrow", {{true, 3}, {false, 10}, {true, 2}}, false, 1, kColourLight},
        {"runs of 3 and 5", {{true, 3}, {false, 5}, {true, 2}}, true, 1, kColourLight},
        {"one pixel after three", {{true, 3}, {false, 1}, {true, 3}}, false, 1, kColourDark},
        // The run after a one-pixel run is not checked.
        {"run after one pixel", {{true, 1}, {false, 9}, {true, 2}}, true, 1, kColourLight},
        {"one dark module", {{false, 4}, {true, 6}, {false, 6}}, true, 1, kColourLight},
        // Two transitions are reported as one.
        {"into a second dark module", {{false, 4}, {true, 6}, {false, 6}, {true, 6}}, true, 1, kColourDark},
        {"three transitions", {{true, 5}, {false, 5}, {true, 5}, {false, 5}}, true, 3, kColourTie},
        {"all light", {{false, 20}}, true, 0, kColourLight},
    };
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.name);
        PlainMap m(40, 3, 4);
        int x = 0;
        for (const auto &[dark, n] : c.runs) {
            if (dark)
                m.dark(x, 0, x + n, 3);
            x += n;
        }
        TransitionSamples samples;
        const LineSegment2D probe({0, 1}, {39, 1});
        DMXTransitionGraph g(probe, LineSegment2D({0, 1}, {0, 2}), &samples, &m.ctx, false);
        int count = -5;
        uint8_t colour = 0;
        bool regular = false;
        ASSERT_TRUE(valueOf(g.countLineRuns({0, 1}, double(x), count, colour, regular)));
        EXPECT_EQ(regular, c.regular);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(valueOf(g.countLine({0, 1}, double(x), count, colour)), c.regular);
        // Asked only whether the line changes colour, both walks agree on that.
        int first = -5;
        ASSERT_TRUE(valueOf(g.countLineRuns({0, 1}, double(x), first, colour, regular, true)));
        EXPECT_EQ(first != 0, c.count != 0);
        ASSERT_TRUE(valueOf(g.countBand({Point{0, 0}, Point{0, 1}, Point{0, 2}}, double(x), first, colour, true)));
        EXPECT_EQ(first != 0, c.count != 0);
    }
}

// Below a unit of five pixels whole run lengths are compared: a corner cut of two pixels beside
// runs of five (one module each at a unit of four, probed at an angle) is regular there, while at
// a unit of five the same lengths less one (1 and 4) are not. A run of one pixel beside three is
// irregular at both.
TEST(TransitionGraph, ComparesWholeRunLengthsBelowAUnitOfFive)
{
    struct Case {
        const char *name;
        double aperture; // the unit is 1.25 apertures
        std::vector<int> runs; // alternating dark and light from x = 0
        bool regular;
    };
    const std::vector<Case> cases = {
        {"corner cut at unit 4", 3.2, {5, 5, 2, 5, 5, 5}, true},
        {"corner cut at unit 5", 4.0, {5, 5, 2, 5, 5, 5}, false},
        {"one pixel beside three at unit 4", 3.2, {3, 3, 1, 3, 3}, true},
        {"one beside five at unit 4", 3.2, {5, 5, 1, 5, 5}, false},
        {"two beside nine at unit 4", 3.2, {9, 9, 2, 9, 9}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlainMap m(60, 3, c.aperture);
        int x = 0;
        bool dark = true;
        for (int n : c.runs) {
            if (dark)
                m.dark(x, 0, x + n, 3);
            x += n;
            dark = !dark;
        }
        TransitionSamples samples;
        DMXTransitionGraph g(LineSegment2D({0, 1}, {59, 1}), LineSegment2D({0, 1}, {0, 2}), &samples, &m.ctx,
                             false);
        int count = 0;
        uint8_t colour = 0;
        bool regular = !c.regular;
        ASSERT_TRUE(valueOf(g.countLineRuns({0, 1}, double(x), count, colour, regular)));
        EXPECT_EQ(regular, c.regular);
    }
}

TEST(TransitionGraph, CountLeavingTheMapFails)
{
    PlainMap m(20, 3, 4);
    m.dark(5, 0, 8, 3);
    TransitionSamples samples;
    DMXTransitionGraph g(LineSegment2D({0, 1}, {19, 1}), LineSegment2D({0, 1}, {0, 2}), &samples, &m.ctx, false);
    int count = 0;
    uint8_t colour = 0;
    EXPECT_FALSE(valueOf(g.countLine({0, 1}, 30, count, colour)));
    EXPECT_FALSE(valueOf(g.countBand({Point{0, 0}, Point{0, 1}, Point{0, 2}}, 30, count, colour)));
    EXPECT_TRUE(valueOf(g.countBand({Point{0, 0}, Point{0, 1}, Point{0, 2}}, 20, count, colour)));
    EXPECT_EQ(count, 1);
    // A walk that stops reading at its first transition still fails where it would leave the map.
    bool regular = false;
    EXPECT_FALSE(valueOf(g.countLineRuns({0, 1}, 30, count, colour, regular, true)));
    EXPECT_FALSE(valueOf(g.countBand({Point{0, 0}, Point{0, 1}, Point{0, 2}}, 30, count, colour, true)));
    EXPECT_TRUE(valueOf(g.countBand({Point{0, 0}, Point{0, 1}, Point{0, 2}}, 20, count, colour, true)));
    EXPECT_EQ(count, 1);
}

// The pixel a probe reads is the general rounding's, at and around every half and whole
// coordinate of a large map (a few steps of the last bit either side) and at random ones; from a
// half on, adding a half and truncating gives it too (just below a half the sum rounds up to 1).
TEST(TransitionGraph, NearestPixelWithinTheBoundsRoundsHalvesAway)
{
    const auto expectRounded = [](double v) {
        ASSERT_EQ(double(nearestInBounds(v)), roundHalfAway(v)) << std::hexfloat << v;
        if (v >= 0.5) {
            ASSERT_EQ(double(nearestFromHalf(v)), roundHalfAway(v)) << std::hexfloat << v;
        }
    };
    EXPECT_EQ(nearestFromHalf(std::nextafter(0.5, 0.0)), 1u);
    for (int n = 0; n < 70000; ++n) {
        for (const double centre : {double(n), n + 0.5, n + 0.25}) {
            double below = centre, above = centre;
            for (int k = 0; k < 8; ++k) {
                if (below > -0.5)
                    expectRounded(below);
                expectRounded(above);
                below = std::nextafter(below, -1.0);
                above = std::nextafter(above, 1e9);
            }
        }
    }
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> any(-0.5, 65535.5);
    for (int i = 0; i < 200000; ++i)
        if (const double v = any(rng); v > -0.5)
            expectRounded(v);
}

// One probe's count as countLineRuns gives it, its status included.
struct LineCount {
    Status status = StatusOk;
    bool counted = false, regular = false;
    int count = 0;
    uint8_t colour = 0;
    bool operator==(const LineCount &) const = default;
};

LineCount lineCount(const DMXTransitionGraph &g, Point p, double length, bool untilTransition)
{
    LineCount c;
    const Result<bool> r = g.countLineRuns(p, length, c.count, c.colour, c.regular, untilTransition);
    c.status = r.status();
    c.counted = r.ok() && *r;
    return c;
}

// A map of random pixels, one in `oneIn` dark, read through the states, and its two-level twin.
struct RandomMaps {
    PlainMap plain;
    BinaryBWMap binary;

    RandomMaps(int width, int height, std::mt19937 &rng, unsigned oneIn)
        : plain(width, height, 3), binary(darkened(plain, rng, oneIn), uint16_t(30000))
    {
    }
    static const GreyArray &darkened(PlainMap &m, std::mt19937 &rng, unsigned oneIn)
    {
        for (uint16_t &v : m.pixels)
            v = uint16_t(rng() % oneIn == 0 ? 6000 : 52000);
        return m.grey;
    }
};

// A map holding its two-level pixels is read directly within the bounds, one thresholding on the
// fly through state() at every step: over the same states both count every probe alike, random
// lines over random maps in both polarities (many of them leaving the map).
TEST(TransitionGraph, DirectReadsCountAsStateReads)
{
    std::mt19937 rng(7);
    for (int polarity = 0; polarity < 2; ++polarity) {
        RandomMaps maps(131, 77, rng, 4);
        PlainMap &m = maps.plain;
        BinaryBWMap &binary = maps.binary;
        FinderContext direct = m.ctx;
        direct.map = &binary;
        ASSERT_NE(binary.searchPixels(), nullptr);
        ASSERT_EQ(m.map->searchPixels(), nullptr);
        if (polarity) {
            m.map->invert();
            binary.invert();
        }
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
                ASSERT_EQ(valueOf(binary.state({double(x), double(y)})), valueOf(m.map->state({double(x), double(y)})));
        std::uniform_real_distribution<double> x(-3, 134), y(-3, 80), turn(0, 6.283185307179586), len(-2, 160);
        for (int i = 0; i < 3000; ++i) {
            const Point p{x(rng), y(rng)};
            const double a = turn(rng), l = len(rng);
            const LineSegment2D probe(p, {p.x + std::cos(a), p.y + std::sin(a)});
            const LineSegment2D leg(p, {p.x - std::sin(a), p.y + std::cos(a)});
            TransitionSamples s1, s2;
            const DMXTransitionGraph read(probe, leg, &s1, &direct, false);
            const DMXTransitionGraph stated(probe, leg, &s2, &m.ctx, false);
            for (const bool until : {false, true})
                ASSERT_EQ(lineCount(read, p, l, until), lineCount(stated, p, l, until)) << i << " " << until;
        }
        // The slow sweeps read whole probe lines ahead, directly where they stay a half inside the
        // map: their samples are those read through the states, near the map's edges too.
        size_t samples = 0;
        for (int i = 0; i < 150; ++i) {
            const Point p{x(rng), y(rng)};
            const double a = turn(rng), l = std::fabs(len(rng)) + 20;
            const LineSegment2D probe(p, {p.x + std::cos(a), p.y + std::sin(a)});
            const LineSegment2D leg(p, {p.x + l * -std::sin(a), p.y + l * std::cos(a)});
            const LineSegment2D other(p, {p.x + 0.7 * l * std::cos(a), p.y + 0.7 * l * std::sin(a)});
            for (const bool diagonal : {false, true}) {
                TransitionSamples s1, s2, so;
                DMXTransitionGraph read(probe, leg, &s1, &direct, diagonal), stated(probe, leg, &s2, &m.ctx, diagonal);
                const DMXTransitionGraph across(other, other, &so, &m.ctx, diagonal);
                read.setThicknessLimit(across);
                stated.setThicknessLimit(across);
                expectOk(read.sweepLeg());
                expectOk(stated.sweepLeg());
                ASSERT_EQ(s1.size(), s2.size()) << i << " " << diagonal;
                samples += s1.size();
                for (size_t k = 0; k < s1.size(); ++k) {
                    ASSERT_EQ(s1[k].count, s2[k].count) << i << " " << k;
                    ASSERT_EQ(s1[k].colour, s2[k].colour) << i << " " << k;
                    ASSERT_EQ(s1[k].position, s2[k].position) << i << " " << k;
                }
            }
        }
        EXPECT_GT(samples, 1000u);
    }
}

// A line walk reads, a stretch at a time, the states a walk adding the direction at every step
// finds through state(): near the axes too, where whole stretches are read by a fixed stride.
// Directions a hair to many degrees off each axis, starts on and a few last bits beside pixel
// borders, lines that leave the map, stretches of every size, over random pixels in both
// polarities of a two-level map and of one thresholding on the fly.
TEST(TransitionGraph, LineWalksReadTheStatesOfTheSums)
{
    std::mt19937 rng(11);
    RandomMaps maps(97, 61, rng, 2);
    PlainMap &m = maps.plain;
    BinaryBWMap &binary = maps.binary;
    std::vector<double> offsets;
    for (const double d : {0.0, 1e-13, 1e-9, 1e-6, 1e-3, 0.1, 1.0, 3.5, 3.6, 10.0, 45.0}) {
        offsets.push_back(d);
        offsets.push_back(-d);
    }
    std::uniform_real_distribution<double> x(-1, 98), y(-1, 62), any(0, 360);
    std::uniform_int_distribution<int> col(0, 96), row(0, 60), stretch(1, 40), ulps(-3, 3);
    const auto beside = [&](double v) {
        for (int k = ulps(rng); k != 0; k += k > 0 ? -1 : 1)
            v = std::nextafter(v, k > 0 ? 1e9 : -1e9);
        return v;
    };
    size_t reads = 0, left = 0;
    for (int polarity = 0; polarity < 2; ++polarity) {
        if (polarity) {
            m.map->invert();
            binary.invert();
        }
        for (const VirtualBWMap *map : {static_cast<const VirtualBWMap *>(&binary), static_cast<const VirtualBWMap *>(m.map.get())}) {
            for (int i = 0; i < 6000; ++i) {
                const double angle = i % 10 == 9 ? any(rng) : 90.0 * (i % 4) + offsets[size_t(i / 4) % offsets.size()];
                const UnitDirection u = directionOfAngle(angle);
                // Starts at random, on pixel borders and centres, or a few last bits beside them.
                Point p{x(rng), y(rng)};
                if (i % 3 == 1)
                    p = {beside(col(rng) + 0.5), beside(row(rng) + 0.5)};
                else if (i % 3 == 2)
                    p = {beside(col(rng)), beside(row(rng) - 0.5)};
                const size_t steps = i % 2 ? 40 : 160;
                std::vector<uint8_t> expected;
                bool leaves = false;
                Point q = p;
                for (size_t k = 0; k < steps; ++k) {
                    q.x += u.x;
                    q.y += u.y;
                    const Result<int8_t> s = map->state(q);
                    if (!s.ok()) {
                        leaves = true;
                        break;
                    }
                    expected.push_back(*s != 0 ? 1 : 0);
                }
                LineWalk walk(map->searchStates(), p, u.x, u.y, steps);
                std::vector<uint8_t> got;
                for (size_t asked = 0; asked < steps && !walk.left();) {
                    // Between stretches, whether the line stays on the map to its end.
                    if (i % 5 == 0) {
                        ASSERT_EQ(walk.reaches(steps), !leaves) << i;
                    }
                    const size_t n = std::min(steps - asked, size_t(stretch(rng)));
                    std::vector<uint8_t> part(n, 7);
                    const size_t r = walk.read(part.data(), n);
                    ASSERT_LE(r, n);
                    ASSERT_EQ(r < n, walk.left());
                    got.insert(got.end(), part.begin(), part.begin() + std::ptrdiff_t(r));
                    asked += n;
                }
                ASSERT_EQ(got, expected) << i << " " << std::hexfloat << angle << " " << p.x << " " << p.y;
                ASSERT_EQ(walk.left(), leaves) << i;
                reads += got.size();
                left += leaves ? 1 : 0;
            }
        }
    }
    EXPECT_GT(reads, 500000u);
    EXPECT_GT(left, 2000u);
}

// Two probe lines counted from the reads kept of them count as the band walk stepping both
// through the map: sweeps of neighbouring probes (each line read once, for the probe after it
// too) at random angles and lengths over random pixels, a length of one or less, walks ending on
// a tie, and lines leaving the map, whose count stops where the walk leaves it.
TEST(TransitionGraph, TwoLinesCountAsTheirBand)
{
    std::mt19937 rng(13);
    RandomMaps maps(83, 71, rng, 3);
    FinderContext ctx = maps.plain.ctx;
    ctx.map = &maps.binary;
    std::uniform_real_distribution<double> x(0, 82), y(0, 70), turn(0, 360), len(-2, 120);
    size_t counted = 0, ties = 0, left = 0;
    for (int sweep = 0; sweep < 400; ++sweep) {
        const Point p{x(rng), y(rng)};
        const UnitDirection u = directionOfAngle(sweep % 2 ? turn(rng) : 90.0 * (sweep % 4) + 0.01 * (sweep % 7));
        const UnitDirection v = directionOfAngle(turn(rng));
        TransitionSamples samples;
        DMXTransitionGraph g(LineSegment2D(p, {p.x + u.x, p.y + u.y}), LineSegment2D(p, {p.x + v.x, p.y + v.y}),
                             &samples, &ctx, false);
        Point previous = p;
        for (int k = 1; k < 12; ++k) {
            const Point current{p.x + k * v.x, p.y + k * v.y};
            const double length = len(rng);
            LineCount two, band;
            const Result<bool> r2 = g.countTwoLines(previous, current, length, two.count, two.colour);
            const Result<bool> rb = g.countBand({previous, current, current}, length, band.count, band.colour);
            two.status = r2.status();
            two.counted = r2.ok() && *r2;
            band.status = rb.status();
            band.counted = rb.ok() && *rb;
            if (!two.counted)
                two.colour = band.colour = 0; // not set by a walk that fails
            ASSERT_EQ(two, band) << sweep << " " << k << " " << length;
            counted += two.counted ? 1 : 0;
            left += r2.ok() && !*r2 ? 1 : 0;
            ties += two.counted && two.colour == kColourTie ? 1 : 0;
            previous = current;
        }
    }
    EXPECT_GT(counted, 1000u);
    EXPECT_GT(left, 300u);
    EXPECT_GT(ties, 20u);
}

// Graphs on both legs of a candidate as the two searches build them.
struct LegGraphs {
    TransitionSamples f1, s1, f2, s2;
    std::unique_ptr<DMXTransitionGraph> g1, g2;

    LegGraphs(LCandidate &cand, const FinderContext *ctx, bool fast)
    {
        cand.setOpenSideLines();
        if (fast) {
            g1 = std::make_unique<DMXTransitionGraph>(cand.openSide1(), cand.leg1().line, &f1, &s1, ctx, cand.square(),
                                                      true, true);
            g2 = std::make_unique<DMXTransitionGraph>(cand.openSide2(), cand.leg2().line, &f2, &s2, ctx, cand.square(),
                                                      true, true);
        } else {
            const double d = ctx->lengths.gap;
            const LineSegment2D &l1 = cand.leg1().line, &l2 = cand.leg2().line;
            LineSegment2D p1(l1.pointAt(d), l1.pointAt(d)), p2(l2.pointAt(d), l2.pointAt(d));
            p1.through(l1.pointAt(d), {l1.pointAt(d).x + d * l2.directionX(), l1.pointAt(d).y + d * l2.directionY()});
            p2.through(l2.pointAt(d), {l2.pointAt(d).x + d * l1.directionX(), l2.pointAt(d).y + d * l1.directionY()});
            g1 = std::make_unique<DMXTransitionGraph>(p1, l1, &f1, ctx, cand.square());
            g2 = std::make_unique<DMXTransitionGraph>(p2, l2, &f2, ctx, cand.square());
        }
        g1->setThicknessLimit(*g2);
        g2->setThicknessLimit(*g1);
    }
};

struct ThicknessCase {
    const char *text;
    int size;
    double ppm;
    double angle;
    bool inverted;
};

TEST(TransitionGraph, TrueLOfRenderedSymbolsPassesThicknessTest)
{
    const ThicknessCase cases[] = {
        {"2468", 1, 5, 0, false},         {"Thickness", 4, 7.3, 17, true},
        {"ABCDEFGH12", 0, 6, 200, false}, {"0123456789012345678901234567890123456789", 0, 4.5, 301, true},
        {"2468", 25, 5, 0, false},        {"Thickness", 27, 6.5, 33, true},
        {"ABCDEFGH12", 29, 5.5, 142, false}, {"Rectangle", 32, 6, 260, true}, // 8 x 64 DMRE
    };
    for (const ThicknessCase &c : cases) {
        for (bool fast : {true, false}) {
            SCOPED_TRACE(std::string(c.text) + " size " + std::to_string(c.size) + " angle " +
                         std::to_string(c.angle) + (fast ? " fast" : " slow"));
            const test::Symbol sym = dataMatrix(c.text, c.size);
            test::Placement pl;
            pl.ppm = c.ppm;
            pl.angle_deg = c.angle;
            pl.inverted = c.inverted;
            RenderedL r(sym, pl);
            r.ctx.modes = {false, fast, fast, false};
            LCandidate cand;
            ASSERT_TRUE(valueOf(cand.setLegs(r.c, r.leg2, r.leg1, 0, &r.ctx)));
            cand.setSquare(sym.rows == sym.cols);
            LegGraphs g(cand, &r.ctx, fast);
            // The bar of the other leg is one module thick, well inside the limit.
            EXPECT_GT(g.g1->thicknessLimit(), r.modulePx());
            EXPECT_TRUE(valueOf(g.g1->testLThickness()));
            EXPECT_TRUE(valueOf(g.g2->testLThickness()));
        }
    }
}

TEST(TransitionGraph, SolidBarFailsThicknessTestThinLPasses)
{
    for (bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "fast" : "slow");
        // A bar 40 pixels thick: its corner has two legs but no L thinner than the limit.
        PlainMap bar(220, 140, 5);
        bar.ctx.modes = {false, fast, fast, false};
        bar.dark(20, 40, 180, 80);
        LCandidate b;
        ASSERT_TRUE(valueOf(b.setLegs({19.5, 79.5}, {LineSegment2D({19.5, 79.5}, {179.5, 79.5}), kColourDark},
                              {LineSegment2D({19.5, 79.5}, {19.5, 39.5}), kColourLight}, 0, &bar.ctx)));
        LegGraphs gb(b, &bar.ctx, fast);
        EXPECT_LT(gb.g1->thicknessLimit(), 40);
        EXPECT_FALSE(valueOf(gb.g1->testLThickness()));
        EXPECT_FALSE(valueOf(gb.g2->testLThickness()));

        // An L of 6-pixel bars, nothing inside.
        PlainMap logo(160, 160, 5);
        logo.ctx.modes = {false, fast, fast, false};
        logo.dark(20, 20, 26, 130);
        logo.dark(20, 124, 130, 130);
        LCandidate l;
        ASSERT_TRUE(valueOf(l.setLegs({19.5, 129.5}, {LineSegment2D({19.5, 129.5}, {129.5, 129.5}), kColourDark},
                              {LineSegment2D({19.5, 129.5}, {19.5, 19.5}), kColourLight}, 0, &logo.ctx)));
        LegGraphs gl(l, &logo.ctx, fast);
        EXPECT_TRUE(valueOf(gl.g1->testLThickness()));
        EXPECT_TRUE(valueOf(gl.g2->testLThickness()));
    }
}

TEST(TransitionGraph, ProbesStopAtFoundSymbols)
{
    test::Placement pl;
    pl.ppm = 6;
    RenderedL r(dataMatrix("Found", 4), pl);
    LCandidate cand;
    ASSERT_TRUE(valueOf(cand.setLegs(r.c, r.leg2, r.leg1, 0, &r.ctx)));
    size_t all = 0;
    {
        LegGraphs g(cand, &r.ctx, false);
        expectOk(g.g1->sweepLeg());
        all = g.f1.size();
    }
    // A symbol stored as found, a narrow upright strip across the right half of this one: the
    // probes along the rows cross it once they are long enough.
    std::vector<MeasuredSymbol> stored(1);
    stored[0].found = true;
    const int x = int(r.a.x + 0.6 * (r.d.x - r.a.x));
    stored[0].outline = {{{x, int(r.a.y) - 30}, {x + 3, int(r.a.y) - 30}, {x + 3, int(r.c.y) + 30}, {x, int(r.c.y) + 30}}};
    r.ctx.symbols = stored;
    LegGraphs g(cand, &r.ctx, false);
    expectOk(g.g1->sweepLeg());
    EXPECT_GT(all, 40u);
    EXPECT_LT(g.f1.size(), all / 2);
    // Not found yet: the outline does not count.
    stored[0].found = false;
    LegGraphs again(cand, &r.ctx, false);
    expectOk(again.g1->sweepLeg());
    EXPECT_EQ(again.f1.size(), all);
}

// (inner, outer) positions of the valleys the clock-track search finds in a list, in order.
std::vector<std::pair<double, double>> valleyPositions(const TransitionSamples &list, const FinderContext *ctx)
{
    std::vector<std::pair<double, double>> out;
    size_t position = 0;
    while (position < list.size()) {
        PerviousSide side;
        expectOk(side.setSampling(ctx));
        const size_t from = position;
        if (!valueOf(side.nextValley(list, position, nullptr, kSideValleyDrop)) || position <= from)
            break;
        out.emplace_back(side.inner().position, side.outer().position);
    }
    return out;
}

// A leg sweep with a reach stops early, and the valleys lying before the reach are the full
// sweep's: the slow search pairs only those with the other side's.
TEST(TransitionGraph, SweepWithReachKeepsTheValleysBeforeIt)
{
    for (double angle : {0.0, 17.0}) {
        SCOPED_TRACE(angle);
        test::Placement pl;
        pl.ppm = 5;
        pl.angle_deg = angle;
        RenderedL r(dataMatrix("Reach of a sweep", 5), pl);
        r.ctx.modes = {false, false, false, false};
        LCandidate cand;
        ASSERT_TRUE(valueOf(cand.setLegs(r.c, r.leg2, r.leg1, 0, &r.ctx)));
        LegGraphs full(cand, &r.ctx, false);
        expectOk(full.g1->sweepLeg());
        const TransitionSamples &all = full.f1;
        ASSERT_GT(all.size(), 40u);
        const auto before = [](double reach, std::vector<std::pair<double, double>> v) {
            std::erase_if(v, [&](const auto &p) { return std::max(p.first, p.second) >= reach; });
            return v;
        };
        const std::vector<std::pair<double, double>> valleys = valleyPositions(all, &r.ctx);
        ASSERT_FALSE(valleys.empty());
        bool shorter = false;
        for (size_t i = 0; i < all.size(); i += 4) {
            const double reach = all[i].position;
            LegGraphs part(cand, &r.ctx, false);
            expectOk(part.g1->sweepLeg(reach));
            const TransitionSamples &some = part.f1;
            ASSERT_LE(some.size(), all.size());
            for (size_t k = 0; k < some.size(); ++k) {
                EXPECT_EQ(some[k].count, all[k].count);
                EXPECT_EQ(some[k].position, all[k].position);
            }
            shorter = shorter || some.size() < all.size();
            if (some.size() < all.size()) {
                // Ended on two probes beyond the reach, the last count fallen or zero.
                ASSERT_GE(some.size(), 2u);
                const TransitionSample &last = some.back(), &prior = some[some.size() - 2];
                EXPECT_GE(prior.position, reach);
                EXPECT_TRUE(last.count < prior.count || last.count == 0);
            }
            EXPECT_EQ(before(reach, valleyPositions(some, &r.ctx)), before(reach, valleys));
        }
        EXPECT_TRUE(shorter);
    }
}

TEST(TransitionGraph, SweepBackNeedsTwoValidSamples)
{
    PlainMap m(100, 100, 4);
    TransitionSamples first, second;
    const LineSegment2D leg({10, 90}, {10, 40});
    DMXTransitionGraph g(LineSegment2D({10, 40}, {60, 40}), leg, &first, &second, &m.ctx, true, true, true);
    EXPECT_EQ(statusOf([&] { return g.sweepBack(4); }), StatusInvalid);
    TransitionSample s;
    s.probe = LineSegment2D({10, 38}, {60, 38});
    s.count = 0;
    second = {s, s};
    second[0].count = -1;
    EXPECT_EQ(statusOf([&] { return g.sweepBack(4); }), StatusInvalid);
    second[0].count = 0;
    EXPECT_EQ(statusOf([&] { return g.sweepBack(4); }), 0);
}

} // namespace
} // namespace hbx::dmx::testing
