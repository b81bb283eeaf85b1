// Open-side fitting and symbol shapes: the overlap test, the side lines fitted on rendered
// symbols along both search paths, and the valley and refit rules.
#include "rendered_l.h"
#include "tracks/clock_track_candidate.h"
#include "tracks/clock_track_sides.h"
#include "tracks/open_side_fit.h"

#include "core/dmx_status.h"
#include "stage_result.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace hbx::dmx::testing {
namespace {

// A shape with given outline corners (in outline order).
struct Quad final : SymbolShape {
    explicit Quad(std::array<Point, 4> outline)
    {
        corners = {outline[0], outline[1], outline[3], outline[2]};
        cornersValid = true;
    }
    Quad() = default;
    bool isNear(const SymbolShape &) const override { return false; }
    bool isSame(const SymbolShape &) const override { return false; }
    Status computeCorners() override { return StatusOk; }
};

// An open side from a transition list, its probes picked with the limit.
PerviousSide sideOf(const TransitionSamples &samples, int limit, const FinderContext *ctx)
{
    PerviousSide side;
    valueOf(side.pickTransitions(samples, limit, ctx));
    return side;
}

Quad box(double x0, double y0, double x1, double y1)
{
    return Quad({Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}});
}

TEST(SymbolShape, OverlapOfOutlines)
{
    struct Case {
        const char *name;
        Quad a, b;
        bool overlap;
    };
    const Case cases[] = {
        {"inside", box(40, 40, 60, 60), box(0, 0, 100, 100), true},
        {"containing", box(0, 0, 100, 100), box(40, 40, 60, 60), true},
        {"crossing", box(0, 40, 100, 60), box(40, 0, 60, 100), true},
        {"corner over corner", box(0, 0, 50, 50), box(40, 40, 90, 90), true},
        {"apart", box(0, 0, 30, 30), box(40, 0, 70, 30), false},
        {"diagonal apart", box(0, 0, 30, 30), box(31, 31, 60, 60), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valueOf(SymbolShape::overlaps(c.a, c.b)), c.overlap);
        EXPECT_EQ(valueOf(SymbolShape::overlaps(c.b, c.a)), c.overlap);
    }
    const Quad unset;
    EXPECT_EQ(statusOf([&] { return SymbolShape::overlaps(unset, box(0, 0, 1, 1)); }), StatusBookkeeping);
    EXPECT_EQ(statusOf([&] { return SymbolShape::overlaps(box(0, 0, 1, 1), unset); }), StatusBookkeeping);
}

TEST(SymbolShape, CornersFromQuadRunRoundIt)
{
    const iquad q{{{10, 10}, {50, 10}, {50, 40}, {10, 40}}};
    const LCandidate seed(q, 0);
    const std::array<Point, 4> o = seed.outline();
    // The outline visits the quad's corners in reverse order, starting at q2.
    EXPECT_EQ(o[0].x, 50);
    EXPECT_EQ(o[0].y, 40);
    EXPECT_EQ(o[1].x, 50);
    EXPECT_EQ(o[1].y, 10);
    EXPECT_EQ(o[2].x, 10);
    EXPECT_EQ(o[2].y, 10);
    EXPECT_EQ(o[3].x, 10);
    EXPECT_EQ(o[3].y, 40);
    EXPECT_TRUE(seed.cornersValid);
    EXPECT_EQ(seed.hintType, 0);
}

TEST(OpenSideFit, LineFitsOverRoundedPoints)
{
    PlainMap m(40, 30, 4);
    LineSegment2D line;
    // The same x with orientation 1: no spread, the horizontal line through the mean y.
    const std::vector<Point> column{{5, 2}, {5, 4}, {5.2, 9}};
    expectOk(fitLineToPointList(line, 1, column, 3, *m.map));
    EXPECT_DOUBLE_EQ(line.a().y, 5.0);
    EXPECT_DOUBLE_EQ(line.b().y, 5.0);
    EXPECT_DOUBLE_EQ(line.b().x, 39.0);
    // Only the first count points enter the fit.
    expectOk(fitLineToPointList(line, 2, column, 2, *m.map));
    EXPECT_DOUBLE_EQ(line.a().x, 5.0);
    EXPECT_DOUBLE_EQ(line.b().y, 29.0);
    expectOk(fitLineToPointList(line, 2, column, 0, *m.map));
    EXPECT_TRUE(std::isnan(line.a().x));
    EXPECT_TRUE(std::isnan(line.angle()));
    EXPECT_EQ(statusOf([&] { return fitLineToPointList(line, 1, column, 4, *m.map); }), StatusInvalid);
}

TransitionSamples profile(const std::vector<int> &counts)
{
    TransitionSamples r;
    for (size_t i = 0; i < counts.size(); ++i) {
        TransitionSample s;
        s.count = counts[i];
        s.value = counts[i];
        s.position = double(i);
        r.push_back(s);
    }
    return r;
}

TEST(OpenSideFit, ValleysOfATransitionProfile)
{
    PlainMap m(40, 30, 4);
    PerviousSide side;
    expectOk(side.setSampling(&m.ctx));
    size_t pos = 0;
    double middle = 0;
    // Densities never above 1: no peak to drop from.
    EXPECT_FALSE(valueOf(side.nextValley(profile({0, 1, 1, 0, 1, 0, 0}), pos, &middle, 0.15)));

    // Data rows, the clock track at 7 and 8, then the quiet zone: the peak is its last probe,
    // the outer probe one past the first empty one.
    const TransitionSamples r = profile({3, 5, 3, 5, 7, 7, 9, 15, 15, 0, 0, 0, 0});
    pos = 0;
    ASSERT_TRUE(valueOf(side.nextValley(r, pos, &middle, 0.15)));
    EXPECT_EQ(side.inner().position, 8);
    EXPECT_EQ(side.outer().position, 11);
    EXPECT_EQ(pos, 11u);
    EXPECT_DOUBLE_EQ(middle, 9.5);
    EXPECT_FALSE(valueOf(side.nextValley(r, pos, &middle, 0.15)));

    TransitionSamples bad = r;
    bad[3].count = -1;
    pos = 0;
    EXPECT_EQ(statusOf([&] { return side.nextValley(bad, pos, &middle, 0.15); }), StatusInvalid);

    // Outer: the last probe before the counts pass the limit; inner: the first highest count.
    const TransitionSamples outward = profile({0, 0, 0, 15, 15, 9, 5});
    PerviousSide s;
    EXPECT_EQ(statusOf([&] { return s.pickTransitions(outward, 0, &m.ctx); }), 0);
    EXPECT_EQ(s.outer().position, 2);
    EXPECT_EQ(s.inner().position, 3);
    PerviousSide e;
    EXPECT_EQ(statusOf([&] { return e.pickTransitions(TransitionSamples{}, 0, &m.ctx); }), StatusInvalid);
    EXPECT_EQ(statusOf([&] { return e.pickTransitions(bad, 0, &m.ctx); }), StatusInvalid);
}

// The side candidates of a transition list, as the clock-track search collects them.
std::vector<PerviousSide> valleys(const TransitionSamples &list, const LineSegment2D &leg, const FinderContext *ctx)
{
    std::vector<PerviousSide> out;
    size_t pos = 0;
    double middle = 0;
    for (;;) {
        PerviousSide p;
        expectOk(p.setSampling(ctx));
        if (!valueOf(p.nextValley(list, pos, &middle, 0.15)))
            return out;
        p.setBase(leg);
        out.push_back(p);
    }
}

struct FitCase {
    const char *text;
    int size;
    double ppm;
    double angle;
    bool inverted;
    bool tolerant; // find run (no oversampling) or area decode
};

TEST(OpenSideFit, SidesOfRenderedSymbolsFitWithinAPixel)
{
    const FitCase cases[] = {
        {"2468", 1, 5, 0, false, true},
        {"Open sides", 4, 7.3, 17, true, true},
        {"ABCDEFGH12", 0, 6, 200, false, false},
        {"0123456789012345678901234567890123456789", 0, 4.5, 301, true, false},
        {"2468", 25, 5, 0, false, true},
        {"Open sides", 27, 6.5, 33, true, true},
        {"ABCDEFGH12", 29, 5.5, 142, false, false},
        {"Rectangle", 32, 6, 260, true, true},
    };
    for (const FitCase &c : cases) {
        const test::Symbol sym = dataMatrix(c.text, c.size);
        const bool square = sym.rows == sym.cols;
        test::Placement pl;
        pl.ppm = c.ppm;
        pl.angle_deg = c.angle;
        pl.inverted = c.inverted;
        RenderedL r(sym, pl);
        r.ctx.tolerant = c.tolerant;
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(sym.rows) + "x" + std::to_string(sym.cols) +
                     " angle " + std::to_string(c.angle));

        // Fast search: the second lists of the open-side graphs, outside in.
        r.ctx.modes = {!c.tolerant, true, true, false};
        LCandidate cand;
        ASSERT_TRUE(valueOf(cand.setLegs(r.c, r.leg2, r.leg1, 0, &r.ctx)));
        cand.setSquare(square);
        TransitionSamples f1, s1, f2, s2;
        ASSERT_TRUE(valueOf(cand.buildOpenSideGraphs(f1, s1, f2, s2)));
        EXPECT_TRUE(f1.empty());
        PerviousSide fast1 = sideOf(s1, 0, &r.ctx), fast2 = sideOf(s2, 0, &r.ctx);
        fast1.setBase(cand.leg1().line);
        fast2.setBase(cand.leg2().line);
        ASSERT_TRUE(valueOf(fast1.scanInward(true)));
        ASSERT_TRUE(valueOf(fast2.scanInward(true)));
        EXPECT_LT(sideError(fast1.fittedLine(), r.a, r.d), 1.0);
        EXPECT_LT(sideError(fast2.fittedLine(), r.b, r.d), 1.0);
        // The inner probe lies on the clock track: every module of it is a transition.
        EXPECT_GE(fast1.inner().count, sym.cols - 3);
        EXPECT_GE(fast2.inner().count, sym.rows - 3);

        // The same graphs with the first lists, inside out.
        r.ctx.modes.secondLists = false;
        TransitionSamples g1, t1, g2, t2;
        ASSERT_TRUE(valueOf(cand.buildOpenSideGraphs(g1, t1, g2, t2)));
        EXPECT_TRUE(t1.empty());
        const std::vector<PerviousSide> firstSides = valleys(g1, cand.leg1().line, &r.ctx);
        ASSERT_FALSE(firstSides.empty());
        PerviousSide outer = firstSides.back();
        ASSERT_TRUE(valueOf(outer.scanInward(true)));
        EXPECT_LT(sideError(outer.fittedLine(), r.a, r.d), 1.0);

        // Slow search (square symbols): the leg graphs; the outermost valley is the clock track.
        if (!square)
            continue;
        r.ctx.modes = {!c.tolerant, false, false, false};
        TransitionSamples l1, l2;
        ASSERT_TRUE(valueOf(cand.buildLegGraphs(l1, l2)));
        std::vector<PerviousSide> v1 = valleys(l1, cand.leg1().line, &r.ctx), v2 = valleys(l2, cand.leg2().line, &r.ctx);
        ASSERT_FALSE(v1.empty());
        ASSERT_FALSE(v2.empty());
        ASSERT_TRUE(valueOf(v1.back().scanInward(true)));
        ASSERT_TRUE(valueOf(v2.back().scanInward(true)));
        EXPECT_LT(sideError(v1.back().fittedLine(), r.a, r.d), 1.0);
        EXPECT_LT(sideError(v2.back().fittedLine(), r.b, r.d), 1.0);
        EXPECT_EQ(v1.back().oversampling(), c.tolerant ? 1.0 : 8.0);
    }
}

// The clock-track candidate of an open side refits its side through the edge scan and lays its
// track half a module inside.
TEST(OpenSideFit, ClockTrackCandidateRefitsItsSide)
{
    for (double angle : {0.0, 23.0, 247.0}) {
        SCOPED_TRACE(angle);
        test::Placement pl;
        pl.ppm = 6;
        pl.angle_deg = angle;
        const test::Symbol sym = dataMatrix("Clock track", 5);
        RenderedL r(sym, pl);
        r.ctx.modes = {false, true, true, false};
        LCandidate cand;
        ASSERT_TRUE(valueOf(cand.setLegs(r.c, r.leg2, r.leg1, 0, &r.ctx)));
        TransitionSamples f1, s1, f2, s2;
        ASSERT_TRUE(valueOf(cand.buildOpenSideGraphs(f1, s1, f2, s2)));
        const PerviousSide side = sideOf(s1, 0, &r.ctx);
        ClockTrackCandidate track(cand.openSide1(), sideTransition(side.inner()), sideTransition(side.outer()),
                                  TrackSampling{r.map.get(), r.ctx.lengths.unit, true});
        track.setBase(cand.leg1().line);
        track.setRefit(sideRefit(&r.ctx));
        ASSERT_TRUE(valueOf(track.setTrack(false, false)));
        EXPECT_LT(sideError(track.fittedSide(), r.a, r.d), 1.0);
        const double half = r.modulePx() / 2;
        EXPECT_NEAR(track.offsetLine().distanceTo(midpoint(r.a, r.d)), half, 1.0);

        // A candidate made from the side keeps its last scan: laid again, from the same leg or
        // from another, it fits what a fresh candidate fits.
        const TrackSampling sampling{r.map.get(), r.ctx.lengths.unit, true};
        const LineSegment2D &leg = cand.leg1().line;
        // A leg turned by a few degrees steps the side scan another way.
        const LineSegment2D turned(leg.a(), {leg.b().x + 0.1 * leg.length() * leg.directionY(),
                                             leg.b().y - 0.1 * leg.length() * leg.directionX()});
        const auto fresh = [&](const LineSegment2D &base) {
            ClockTrackCandidate c = candidateFromSide(side, sampling);
            c.setBase(base);
            EXPECT_TRUE(valueOf(c.setTrack(false, false)));
            return c.fittedSide();
        };
        ClockTrackCandidate kept = candidateFromSide(side, sampling);
        const LineSegment2D along = fresh(leg), across = fresh(turned);
        EXPECT_TRUE(along.a().x != across.a().x || along.a().y != across.a().y || along.b().x != across.b().x ||
                    along.b().y != across.b().y);
        for (const LineSegment2D &base : {leg, leg, turned, leg}) {
            kept.setBase(base);
            ASSERT_TRUE(valueOf(kept.setTrack(false, false)));
            const LineSegment2D expected = fresh(base);
            EXPECT_EQ(kept.fittedSide().a().x, expected.a().x);
            EXPECT_EQ(kept.fittedSide().a().y, expected.a().y);
            EXPECT_EQ(kept.fittedSide().b().x, expected.b().x);
            EXPECT_EQ(kept.fittedSide().b().y, expected.b().y);
        }
    }
}

TEST(OpenSideFit, LogoWithoutClockTracksGivesNoTrackOnItsSides)
{
    // An L of 6-pixel bars with nothing inside passes as an L, but its open sides show no
    // alternating track: at most the one transition off the other bar.
    PlainMap logo(160, 160, 5);
    logo.dark(20, 20, 26, 130);
    logo.dark(20, 124, 130, 130);
    logo.ctx.modes = {false, true, true, false};
    LCandidate l;
    ASSERT_TRUE(valueOf(l.setLegs({19.5, 129.5}, {LineSegment2D({19.5, 129.5}, {129.5, 129.5}), kColourDark},
                          {LineSegment2D({19.5, 129.5}, {19.5, 19.5}), kColourLight}, 0, &logo.ctx)));
    TransitionSamples f1, s1, f2, s2;
    ASSERT_TRUE(valueOf(l.buildOpenSideGraphs(f1, s1, f2, s2)));
    for (const TransitionSamples *list : {&s1, &s2}) {
        const PerviousSide side = sideOf(*list, 0, &logo.ctx);
        EXPECT_LE(side.inner().count, 1);
    }
    logo.ctx.modes = {false, false, false, false};
    TransitionSamples l1, l2;
    ASSERT_TRUE(valueOf(l.buildLegGraphs(l1, l2)));
    for (const TransitionSample &s : l1)
        EXPECT_LE(s.count, 1);
    EXPECT_FALSE(valueOf(l.tryDecode()));
}

TEST(OpenSideFit, RefitNeedsMoreThanTheMinimumOfPoints)
{
    // Two edge points are accepted by the scan but the line stays as first fitted; a line
    // turned beyond the tolerance from the base is refused.
    PlainMap m(60, 40, 4);
    m.dark(10, 20, 12, 30); // two short dark columns below a light quiet zone
    m.dark(40, 20, 42, 30);
    TransitionSamples r;
    TransitionSample outer, inner;
    outer.probe = LineSegment2D({5, 17}, {50, 17});
    outer.count = 0;
    outer.colour = kColourLight;
    inner.probe = LineSegment2D({5, 21}, {50, 21});
    inner.count = 3;
    r = {outer, inner};
    PerviousSide side = sideOf(r, 0, &m.ctx);
    side.setBase(LineSegment2D({5, 30}, {5, 5}));
    ASSERT_TRUE(valueOf(side.scanInward(true)));
    // Columns 10, 11, 40 and 41 meet the quiet zone at y = 19.5.
    EXPECT_EQ(side.edgePoints().size(), 3u); // four found, one in four dropped
    EXPECT_NEAR(side.fittedLine().distanceTo({25, 19.5}), 0.5, 1e-9);
    EXPECT_LT(side.fittedLine().acuteAngle(outer.probe), 1e-9);

    m.dark(41, 17, 42, 20); // one column reaches out of the side: two edge points left
    PerviousSide two = sideOf(r, 0, &m.ctx);
    two.setBase(LineSegment2D({5, 30}, {5, 5}));
    EXPECT_TRUE(valueOf(two.scanInward(false)));
}

} // namespace
} // namespace hbx::dmx::testing
