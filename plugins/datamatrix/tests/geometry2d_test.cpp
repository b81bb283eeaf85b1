// Plane geometry of the decoder: points, directions and the line record.
#include "geometry/geometry2d.h"

#include "core/dmx_status.h"
#include "stage_result.h"

#include <hbx/test_status.h>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

using hbx::test::statusOf;

namespace hbx::dmx {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kEps = 1e-9;

TEST(Point, RoundsHalvesAwayFromZero)
{
    EXPECT_EQ(roundHalfAway(2.5), 3.0);
    EXPECT_EQ(roundHalfAway(-2.5), -3.0);
    EXPECT_EQ(roundHalfAway(0.49999), 0.0);
    EXPECT_TRUE(equalsRounded({1.5, -0.5}, {2.4, -1.4}));
    EXPECT_TRUE(lessRounded({1.4, 9}, {1.6, 0}));  // x rounds to 1 < 2
    EXPECT_TRUE(lessRounded({1.6, 0}, {2.4, 0.5})); // same x, y 0 < 1
    EXPECT_FALSE(lessRounded({2, 1}, {2, 1}));
    EXPECT_DOUBLE_EQ(roundedDistance({0.4, 0.4}, {2.6, 3.5}), 5.0); // (0,0) to (3,4)
}

// The rounding every scan step takes is std::round to the bit, sign of zero included, also next
// to the halves, at the limits of exact fractions and beyond them.
TEST(Point, RoundingIsStdRoundToTheBit)
{
    const double half_below = std::nextafter(0.5, 0.0);
    const double big = 4503599627370496.0; // 2^52
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0,   -0.0,  0.5,        -0.5,       half_below, -half_below, 1.5,
                                  2.5,   -2.5,  -0.3,       1e-300,     -1e-300,    big - 0.5,   big - 1.5,
                                  big,   -big,  big + 1,    1e300,      -1e300,     inf,         -inf,
                                  31.5,  32.5,  1e15 + 0.5, -1e15 - 0.5};
    for (int i = -2000; i <= 2000; ++i)
        values.push_back(i * 0.125 + std::ldexp(double(i % 7), -40));
    for (const double v : values) {
        SCOPED_TRACE(v);
        const double ours = roundHalfAway(v), theirs = std::round(v);
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(std::signbit(ours), std::signbit(theirs));
    }
    EXPECT_TRUE(std::isnan(roundHalfAway(kNaN)));
}

// shorter() and shorterThan() answer as the comparison of distance()'s values does: on ties and
// near-ties (lengths a few ulps apart, the same components swapped), at both ends of the range and
// beyond, and for NaN and infinite coordinates.
TEST(Point, DistanceComparisonsAnswerAsTheDistances)
{
    const double tiny = 1e-200, huge = 1e200, inf = std::numeric_limits<double>::infinity();
    std::vector<Point> v{{0, 0},     {3, 4},      {4, 3},          {-3, 4},     {5, 0},   {0, -5},
                         {1, 1},     {1, 1e-300}, {tiny, tiny},    {2 * tiny, 0}, {huge, huge}, {huge, 0},
                         {-0.0, 0},  {kNaN, 1},   {inf, 0},        {0.1, 0.2},  {0.2, 0.1}, {1e-160, 0}};
    // Lengths one and two ulps beside 5 and beside sqrt(2).
    for (const double d : {5.0, std::sqrt(2.0)})
        for (double x = d, k = 0; k < 3; ++k, x = std::nextafter(x, 10)) {
            v.push_back({x, 0});
            v.push_back({x / std::sqrt(2.0), x / std::sqrt(2.0)});
        }
    // Squares below the normal range, where the rounding of each square can swap the order: the
    // first is the longer, its squares sum to less.
    v.push_back({0x1.4d1438951b4a3p-528, 0x1.4d1438951b4a3p-528});
    v.push_back({0x1.d70b7605d3f1ap-528, 0});
    // Pseudo-random pixel-scale points.
    uint64_t r = 12345;
    const auto next = [&r] {
        r = r * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(r >> 11) / double(uint64_t(1) << 53) * 2000 - 1000;
    };
    for (int i = 0; i < 40; ++i)
        v.push_back({next(), next()});
    const Point o{0, 0};
    int disagree = 0;
    for (const Point p : v)
        for (const Point q : v) {
            disagree += shorter(p, q, o, p) != (distance(p, q) < distance(o, p));
            disagree += shorter(o, p, o, q) != (distance(o, p) < distance(o, q));
            for (const double d : {0.0, 5.0, std::nextafter(5.0, 0), 1e-300, 1e300, -1.0, kNaN, inf})
                disagree += shorterThan(p, q, d) != (distance(p, q) < d);
        }
    EXPECT_EQ(disagree, 0);
}

TEST(Point, QuasiEqualityAndSpan)
{
    EXPECT_TRUE(quasiEquals({1, 1}, {1.0009, 0.9991}, kPointIdentity));
    EXPECT_FALSE(quasiEquals({1, 1}, {1.0011, 1}, kPointIdentity));
    // o between p and q on both axes; an axis where p and q agree accepts any o.
    EXPECT_TRUE(withinSpan({5, 5}, {0, 0}, {10, 10}, kPointIdentity));
    EXPECT_TRUE(withinSpan({5, 99}, {0, 3}, {10, 3}, kPointIdentity));
    EXPECT_FALSE(withinSpan({11, 5}, {0, 0}, {10, 10}, kPointIdentity));
    EXPECT_FALSE(withinSpan({5, 5}, {3, 3}, {3.0001, 3}, kPointIdentity));
}

TEST(Point, InsidePolygonEvenOdd)
{
    const std::vector<Point> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(insidePolygon({5, 5}, square));
    EXPECT_FALSE(insidePolygon({15, 5}, square));
    EXPECT_FALSE(insidePolygon({-1, 5}, square));
    const std::vector<Point> diamond{{5, 0}, {10, 5}, {5, 10}, {0, 5}};
    EXPECT_TRUE(insidePolygon({5, 5}, diamond));
    EXPECT_FALSE(insidePolygon({1, 1}, diamond));
    EXPECT_FALSE(insidePolygon({5, 5}, std::span<const Point>{}));
}

TEST(Direction, OppositeAxisAndTurn)
{
    EXPECT_EQ(opposite(DirUp), DirDown);
    EXPECT_EQ(opposite(DirLeft), DirRight);
    EXPECT_EQ(opposite(0), 0);
    EXPECT_EQ(valueOf(axisOf(DirUp)), AxisVertical);
    EXPECT_EQ(valueOf(axisOf(DirLeft)), AxisHorizontal);
    EXPECT_EQ(statusOf([] { return axisOf(5); }), StatusGeometry);

    struct Case {
        int a, b, turn;
    };
    const Case cases[] = {{4, 1, 3}, {3, 2, 3}, {1, 3, 3}, {2, 4, 3}, {3, 1, 4}, {4, 2, 4},
                          {1, 4, 4}, {2, 3, 4}, {1, 2, 0}, {3, 3, 0}, {4, 3, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(valueOf(turnOf(c.a, c.b)), c.turn) << c.a << "," << c.b;
    EXPECT_EQ(statusOf([] { return turnOf(0, 1); }), StatusGeometry);
}

TEST(LineSegment2D, AngleAndDirectionFollowTheScreen)
{
    struct Case {
        Point a, b;
        double angle, ux, uy;
    };
    // Angles grow anticlockwise as seen with y pointing down.
    const Case cases[] = {
        {{0, 0}, {10, 0}, 0, 1, 0},   {{0, 0}, {0, 10}, 270, 0, 1}, {{0, 10}, {0, 0}, 90, 0, -1},
        {{10, 0}, {0, 0}, 180, -1, 0}, {{0, 0}, {5, -5}, 45, std::sqrt(0.5), -std::sqrt(0.5)},
    };
    for (const Case &c : cases) {
        const LineSegment2D l(c.a, c.b);
        EXPECT_NEAR(l.angle(), c.angle, kEps);
        EXPECT_NEAR(l.directionX(), c.ux, kEps);
        EXPECT_NEAR(l.directionY(), c.uy, kEps);
        EXPECT_GE(l.angle(), 0.0);
        EXPECT_LT(l.angle(), 360.0);
    }
    // A tiny upward slope stays below 360.
    EXPECT_LT(LineSegment2D({0, 0}, {1, 1e-300}).angle(), 360.0);

    const LineSegment2D fresh;
    EXPECT_TRUE(std::isnan(fresh.angle()));
    EXPECT_TRUE(std::isnan(LineSegment2D({kNaN, 0}, {1, 1}).directionX()));

    const UnitDirection u = directionOfAngle(90);
    EXPECT_NEAR(u.y, -1, kEps);
    EXPECT_NEAR(u.x, 0, kEps);
}

TEST(LineSegment2D, MovesKeepOrRecomputeTheDirection)
{
    LineSegment2D l({0, 0}, {10, 0});
    l.translate(3, 4);
    EXPECT_DOUBLE_EQ(l.a().x, 3);
    EXPECT_DOUBLE_EQ(l.b().y, 4);
    EXPECT_NEAR(l.angle(), 0, kEps);
    l.reverse();
    EXPECT_NEAR(l.angle(), 180, kEps);
    EXPECT_DOUBLE_EQ(l.a().x, 13);

    // Moved by 2 against the direction of 90 degrees (up): 2 pixels down.
    LineSegment2D p;
    p.parallelAt(LineSegment2D({0, 0}, {10, 0}), 90, 2);
    EXPECT_NEAR(p.a().y, 2, kEps);
    EXPECT_NEAR(p.b().x, 10, kEps);
    EXPECT_NEAR(p.angle(), 0, kEps);
    p.parallelAt(LineSegment2D({0, 0}, {10, 0}), 270, 2); // against "down": up
    EXPECT_NEAR(p.a().y, -2, kEps);

    LineSegment2D f({1, 1}, {2, 2});
    f.fromPointAngle({5, 5}, 270);
    EXPECT_DOUBLE_EQ(f.a().x, 5);
    EXPECT_DOUBLE_EQ(f.b().x, 2); // b stays
    EXPECT_NEAR(f.pointAt(3).y, 8, kEps);
    f.clearDirection();
    EXPECT_TRUE(std::isnan(f.angle()));
    EXPECT_NEAR(f.angleOfPoints(), 135, kEps); // (5,5) -> (2,2): up and left
}

// The angle and direction are those of the ends when they were set, however late they are read:
// a move that keeps them, a copy and a comparison give what a line read at once gives.
TEST(LineSegment2D, DirectionReadLateIsTheOneOfTheEndsWhenSet)
{
    const auto bits = [](const LineSegment2D &l) {
        return std::array<uint64_t, 3>{std::bit_cast<uint64_t>(l.angle()), std::bit_cast<uint64_t>(l.directionX()),
                                       std::bit_cast<uint64_t>(l.directionY())};
    };
    // Ends whose differences change in the last bits when both are moved by (dx, dy).
    struct Case {
        Point a, b;
        double dx, dy;
    };
    const Case cases[] = {
        {{0.1, 0.2}, {0.7, 0.3}, 1e6 + 0.3, 3.3},
        {{1.0 / 3, 17.2}, {5.0 / 7, -2.9}, 1024.1, -0.77},
        {{-3e-9, 1e-9}, {2e-9, 0}, 1, 1},
    };
    for (const Case &c : cases) {
        const LineSegment2D read(c.a, c.b), unread(c.a, c.b);
        const auto atOnce = bits(read);
        EXPECT_TRUE(sameBits(LineSegment2D(c.a, c.b), unread));
        EXPECT_TRUE(sameLine(LineSegment2D(c.a, c.b), unread));
        EXPECT_TRUE(sameBits(read, LineSegment2D(c.a, c.b)));
        EXPECT_TRUE(sameLine(read, LineSegment2D(c.a, c.b)));
        EXPECT_EQ(bits(unread), atOnce);
        LineSegment2D late(c.a, c.b), angleRead(c.a, c.b);
        EXPECT_EQ(angleRead.angle(), read.angle());
        late.translate(c.dx, c.dy);
        angleRead.translate(c.dx, c.dy);
        EXPECT_EQ(bits(late), atOnce) << c.a.x;
        EXPECT_EQ(bits(angleRead), atOnce) << c.a.x;
        // The moved ends give another direction: the line through them is another line.
        const LineSegment2D moved(late.a(), late.b());
        EXPECT_NE(bits(moved), atOnce) << c.a.x;
        EXPECT_FALSE(sameBits(moved, late));
        EXPECT_FALSE(sameLine(moved, late));
        EXPECT_TRUE(sameBits(moved, LineSegment2D(late.a(), late.b())));
    }

    // Ends that are equal numbers of other bits need not give the same angle: 0 to -0 points left.
    const LineSegment2D left({0, 0}, {-0.0, 0}), right({0, 0}, {0, 0});
    EXPECT_FALSE(sameLine(left, right));
    EXPECT_FALSE(sameBits(left, right));
    EXPECT_EQ(left.angle(), 180);
    // Infinite ends give no angle: such lines are never the same.
    const LineSegment2D far({kInf, 0}, {kInf, 1});
    EXPECT_TRUE(std::isnan(LineSegment2D(far).angle()));
    EXPECT_FALSE(sameLine(far, LineSegment2D(far)));
    EXPECT_TRUE(sameBits(far, LineSegment2D(far)));

    // An angle set directly stays until the ends move again.
    LineSegment2D set({0, 0}, {10, 0});
    set.fromPointAngle({10, 10}, 30);
    EXPECT_EQ(set.angle(), 30);
    set.reverse();
    EXPECT_NEAR(set.angle(), 270, kEps); // (10, 0) -> (10, 10): down
}

TEST(LineSegment2D, ProjectionInsideAndOutsideTheSegment)
{
    const LineSegment2D l({0, 0}, {10, 0});
    struct Case {
        Point p;
        bool clamp;
        Point want;
    };
    const Case cases[] = {
        {{4, 3}, false, {4, 0}},   {{4, 3}, true, {4, 0}},   {{15, 2}, true, {10, 0}},
        {{15, 2}, false, {15, 0}}, {{-5, -1}, true, {0, 0}}, {{-5, -1}, false, {-5, 0}},
    };
    for (const Case &c : cases) {
        const Point q = l.project(c.p, c.clamp);
        EXPECT_NEAR(q.x, c.want.x, kEps);
        EXPECT_NEAR(q.y, c.want.y, kEps);
    }
    EXPECT_NEAR(l.distanceTo({15, 2}), 2, kEps);
    const LineSegment2D dot({3, 4}, {3, 4});
    EXPECT_DOUBLE_EQ(dot.project({9, 9}, false).x, 3);
}

TEST(LineSegment2D, TrimToProjections)
{
    LineSegment2D l({0, 0}, {10, 10});
    l.trimTo({2, 0}, {8, 10}); // projections (1, 1) and (9, 9)
    EXPECT_NEAR(l.a().x, 1, kEps);
    EXPECT_NEAR(l.b().y, 9, kEps);
    EXPECT_NEAR(l.angle(), 315, kEps);

    LineSegment2D dot({3, 3}, {3, 3});
    dot.trimTo({9, 9}, {1, 1});
    EXPECT_DOUBLE_EQ(dot.b().x, 3);
    // The new a lands on the old b: the second step has no line, b = a.
    LineSegment2D onto({0, 0}, {10, 0});
    onto.trimTo({10, 5}, {3, 3});
    EXPECT_NEAR(onto.a().x, 10, kEps);
    EXPECT_NEAR(onto.b().x, 10, kEps);
}

TEST(LineSegment2D, IntersectionOfSegmentsAndLines)
{
    Point out;
    EXPECT_TRUE(LineSegment2D({0, 0}, {10, 10}).intersect(LineSegment2D({0, 10}, {10, 0}), out));
    EXPECT_NEAR(out.x, 5, kEps);
    EXPECT_NEAR(out.y, 5, kEps);
    // Crossing outside the other segment: false, but the point is given.
    EXPECT_FALSE(LineSegment2D({0, 0}, {10, 0}).intersect(LineSegment2D({20, -5}, {20, -1}), out));
    EXPECT_NEAR(out.x, 20, kEps);
    EXPECT_NEAR(out.y, 0, kEps);
    // End points touching count as hits.
    EXPECT_TRUE(LineSegment2D({0, 0}, {10, 0}).intersect(LineSegment2D({10, 0}, {10, 5}), out));
    // Parallel distinct lines: (0, 0); coincident lines: this segment's midpoint.
    out = {7, 7};
    EXPECT_FALSE(LineSegment2D({1, 1}, {5, 1}).intersect(LineSegment2D({1, 2}, {5, 2}), out));
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_FALSE(LineSegment2D({1, 1}, {5, 1}).intersect(LineSegment2D({2, 1}, {9, 1}), out));
    EXPECT_DOUBLE_EQ(out.x, 3);
    EXPECT_DOUBLE_EQ(out.y, 1);
    EXPECT_FALSE(LineSegment2D({kNaN, 1}, {5, 1}).intersect(LineSegment2D({2, 0}, {2, 9}), out));
}

TEST(LineSegment2D, ClipToQuad)
{
    const std::array<Point, 4> square{Point{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const auto edges = quadEdges(square);
    LineSegment2D c;
    // The end nearer to the origin comes first whatever the line's orientation.
    ASSERT_EQ(c.clipToQuad(LineSegment2D({20, 5}, {-20, 5}), edges, kPointIdentity), StatusOk);
    EXPECT_NEAR(c.a().x, 0, kEps);
    EXPECT_NEAR(c.b().x, 10, kEps);
    EXPECT_NEAR(c.angle(), 0, kEps);
    // y = x / 2 through the corner (0, 0) and the right edge: three hits, the corner counted once.
    ASSERT_EQ(c.clipToQuad(LineSegment2D({-10, -5}, {20, 10}), edges, kPointIdentity), StatusOk);
    EXPECT_NEAR(c.a().x, 0, kEps);
    EXPECT_NEAR(c.a().y, 0, kEps);
    EXPECT_NEAR(c.b().x, 10, kEps);
    EXPECT_NEAR(c.b().y, 5, kEps);
    // Touching the corner (0, 10) only: two hits on one point, a segment without length.
    ASSERT_EQ(c.clipToQuad(LineSegment2D({-10, 0}, {10, 20}), edges, kPointIdentity), StatusOk);
    EXPECT_NEAR(c.length(), 0, kEps);
    EXPECT_NEAR(c.a().y, 10, kEps);
    // A diagonal through two opposite corners meets all four edges at two points.
    ASSERT_EQ(c.clipToQuad(LineSegment2D({-5, -5}, {15, 15}), edges, kPointIdentity), StatusOk);
    EXPECT_NEAR(c.a().x, 0, kEps);
    EXPECT_NEAR(c.b().y, 10, kEps);
    // Missing the quad, or touching it in one point only.
    EXPECT_EQ(c.clipToQuad(LineSegment2D({20, 0}, {20, 10}), edges, kPointIdentity), StatusGeometry);
    EXPECT_EQ(c.clipToQuad(LineSegment2D({5, 5}, {5, 20}), edges, kPointIdentity), StatusGeometry);
}

TEST(LineSegment2D, ExtendToBorder)
{
    struct Case {
        Point a;
        double angle;
        Point want;
    };
    // A 100 x 50 image: borders x = 0 and 99, y = 0 and 49.
    const Case cases[] = {
        {{10, 10}, 0, {99, 10}},   {{10, 10}, 180, {0, 10}},  {{10, 10}, 90, {10, 0}},
        {{10, 10}, 270, {10, 49}}, {{10, 10}, 45, {20, 0}},   {{90, 40}, 315, {99, 49}},
        {{99, 10}, 0, {99, 10}}, // already on the border it heads to
    };
    for (const Case &c : cases) {
        LineSegment2D l;
        l.fromPointAngle(c.a, c.angle);
        l.extendToBorder(100, 50);
        EXPECT_NEAR(l.b().x, c.want.x, 1e-6) << c.angle;
        EXPECT_NEAR(l.b().y, c.want.y, 1e-6) << c.angle;
        EXPECT_NEAR(l.angle(), c.angle, 1e-6);
    }
}

TEST(LineSegment2D, FitAcrossRoundsThePoints)
{
    LineSegment2D l;
    // Rounded to (0, 3) and (10, 2): y = 3 - 0.1 x over x = 0 .. 19.
    const std::vector<Point> two{{0.4, 2.6}, {9.6, 2.4}};
    l.fitAcross(true, two, 20, 30);
    EXPECT_NEAR(l.a().x, 0, kEps);
    EXPECT_NEAR(l.a().y, 3, kEps);
    EXPECT_NEAR(l.b().x, 19, kEps);
    EXPECT_NEAR(l.b().y, 3 - 1.9, kEps);

    // Vertical: x = k y + c from y = 0 to height - 1.
    const std::vector<Point> col{{5, 0}, {6, 10}, {7, 20}};
    l.fitAcross(false, col, 20, 31);
    EXPECT_NEAR(l.a().x, 5, kEps);
    EXPECT_NEAR(l.b().x, 8, kEps);
    EXPECT_NEAR(l.b().y, 30, kEps);

    // No spread of the free coordinate: axis-parallel through the mean.
    const std::vector<Point> stacked{{4, 1}, {4, 5}};
    l.fitAcross(true, stacked, 20, 30);
    EXPECT_NEAR(l.a().y, 3, kEps);
    EXPECT_NEAR(l.b().y, 3, kEps);
    const std::vector<Point> one{{4.2, 7.7}};
    l.fitAcross(false, one, 20, 30);
    EXPECT_NEAR(l.a().x, 4, kEps);
    EXPECT_NEAR(l.b().x, 4, kEps);

    l.fitAcross(true, {}, 20, 30);
    EXPECT_TRUE(std::isnan(l.a().y));
    EXPECT_EQ(l.b().x, 19);
    EXPECT_TRUE(std::isnan(l.angle()));
}

// Points vouched to be pixel centres are summed as they are, several at a time: every count of
// them (whatever is left over after whole rounds) fits the line the rounding fit gives.
TEST(LineSegment2D, FitOfPixelCentresIsTheRoundedFit)
{
    std::vector<Point> chain;
    for (int i = 0; i < 13; ++i)
        chain.push_back({double(3 + 2 * i + i % 3), double(40 - i - (i * i) % 5)});
    for (const bool horizontal : {true, false})
        for (std::size_t n = 1; n <= chain.size(); ++n) {
            const std::span<const Point> points(chain.data(), n);
            const Point p = points.front(), q = points.back();
            LineSegment2D whole, rounded;
            whole.fitAcrossTrimmed(horizontal, points, 64, 48, p, q, true);
            rounded.fitAcrossTrimmed(horizontal, points, 64, 48, p, q, false);
            EXPECT_TRUE(sameBits(whole, rounded)) << horizontal << " " << n;
            LineSegment2D across;
            across.fitAcross(horizontal, points, 64, 48);
            across.trimTo(p, q);
            EXPECT_TRUE(sameBits(whole, across)) << horizontal << " " << n;
        }
}

TEST(LineSegment2D, AnglesBetweenLines)
{
    auto at = [](double deg) {
        LineSegment2D l;
        l.fromPointAngle({0, 0}, deg);
        return l;
    };
    struct Case {
        double t1, t2, acute;
        bool below90;
    };
    const Case cases[] = {{10, 350, 20, true}, {10, 190, 0, false}, {0, 90, 90, false},
                          {0, 100, 80, false}, {30, 60, 30, true}};
    for (const Case &c : cases) {
        double out = -1;
        EXPECT_NEAR(at(c.t1).acuteAngle(at(c.t2)), c.acute, kEps);
        EXPECT_EQ(at(c.t1).acuteAngleBelow90(at(c.t2), out), c.below90) << c.t1 << " " << c.t2;
        EXPECT_NEAR(out, c.acute, kEps);
    }
    EXPECT_EQ(at(0).sideOf(at(92), 5), 4);
    EXPECT_EQ(at(350).sideOf(at(80), 5), 4); // 80 - 350 + 360 = 90
    EXPECT_EQ(at(90).sideOf(at(0), 5), 3);
    EXPECT_EQ(at(0).sideOf(at(100), 5), 0);
}

TEST(LineSegment2D, EndsNearAndOverlap)
{
    const LineSegment2D s({0, 0}, {10, 0});
    EXPECT_TRUE(s.endsNear(LineSegment2D({1, 0}, {30, 0}), false, 2));
    EXPECT_FALSE(s.endsNear(LineSegment2D({5, 0}, {30, 0}), false, 2));
    EXPECT_TRUE(s.endsNear(LineSegment2D({30, 0}, {1, 0}), true, 2));

    struct Case {
        LineSegment2D other;
        bool same;
        double tol;
        bool want;
    };
    const Case cases[] = {
        {LineSegment2D({0, 0}, {10, 0}), true, 0.5, true},      // identical
        {LineSegment2D({10, 0}, {0, 0}), false, 0.5, true},     // reversed, crossed orientation
        {LineSegment2D({10, 0}, {0, 0}), true, 0.5, false},     // reversed but same orientation asked
        {LineSegment2D({4, 0}, {14, 0}), true, 0.5, true},      // colinear, overlapping
        {LineSegment2D({20, 0}, {30, 0}), true, 0.5, true},     // colinear apart: each extends over the other
        {LineSegment2D({4, 0.3}, {14, 0.3}), true, 0.5, true},  // parallel within tol, shifted
        {LineSegment2D({2, 0.3}, {8, 0.3}), true, 0.5, false},  // inside: only one end is extended
        {LineSegment2D({2, 3}, {8, 3}), true, 0.5, false},      // parallel, too far apart
        {LineSegment2D({0, 0}, {10, 10}), true, 0.5, false},    // at an angle
    };
    for (const Case &c : cases)
        EXPECT_EQ(s.overlaps(c.other, c.same, c.tol, kPointIdentity), c.want)
            << c.other.a().x << "," << c.other.a().y << " " << c.other.b().x << "," << c.other.b().y;
}

TEST(LineSegment2D, InsideQuadStepsAndOrder)
{
    const std::array<Point, 4> square{Point{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(LineSegment2D({1, 1}, {9, 9}).insideQuad(square));
    EXPECT_FALSE(LineSegment2D({1, 1}, {11, 9}).insideQuad(square));

    struct Case {
        double len;
        int steps;
    };
    for (const Case c : {Case{3.5, 4}, Case{3, 3}, Case{0.2, 1}, Case{0, 1}})
        EXPECT_EQ(valueOf(LineSegment2D({0, 0}, {c.len, 0}).pixelSteps()), c.steps) << c.len;
    EXPECT_EQ(statusOf([] { return LineSegment2D({0, 0}, {kNaN, 0}).pixelSteps(); }), StatusInvalid);
    EXPECT_EQ(statusOf([] { return LineSegment2D({0, 0}, {1e12, 0}).pixelSteps(); }), StatusInvalid);

    // First points by rounded x then y; equal first pixels compare the second points.
    EXPECT_TRUE(segmentsOrdered(LineSegment2D({1, 5}, {0, 0}), LineSegment2D({2, 0}, {0, 0})));
    EXPECT_TRUE(segmentsOrdered(LineSegment2D({1.2, 5}, {0, 0}), LineSegment2D({0.8, 5.4}, {0, 1})));
    EXPECT_FALSE(segmentsOrdered(LineSegment2D({1.2, 5}, {0, 1}), LineSegment2D({0.8, 5.4}, {0, 0})));
}

} // namespace
} // namespace hbx::dmx
