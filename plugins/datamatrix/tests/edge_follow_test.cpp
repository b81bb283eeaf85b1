// Edge following on drawn binary maps: the boundary walk, its limits at the image border,
// joining two halves, extension along the chord and the segment cut from an edge.
//
// Lengths here: aperture 4 px, so U = 5 pixels, the follow distance 3.5 U = 17.5 and the
// extension band 0.5 U = 2.5 pixels.

#include "finder_fixture.h"

#include "core/dmx_status.h"
#include "finder/edge_follow.h"
#include "stage_result.h"

#include <hbx/test_status.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using namespace hbx::dmx;
using hbx::test::statusOf;
using hbx::dmx::test::DrawnMap;
using hbx::dmx::test::RecordingDecoder;

namespace {

constexpr double kAperture = 4;

// The first pixel whose colour differs from the start's, walking from `from` in `direction`.
Point firstChange(const VirtualBWMap &map, Point from, int direction)
{
    const int8_t s = valueOf(map.state(from));
    Point p = from;
    for (;;) {
        switch (direction) {
        case DirUp: p.y -= 1; break;
        case DirDown: p.y += 1; break;
        case DirRight: p.x += 1; break;
        default: p.x -= 1; break;
        }
        if (valueOf(map.state(p)) != s)
            return p;
    }
}

class EdgeFollow : public ::testing::Test {
protected:
    RecordingDecoder &make(DrawnMap &m)
    {
        m.build();
        decoder_.emplace(m, kAperture);
        return *decoder_;
    }
    std::optional<RecordingDecoder> decoder_;
};

// Scanning right into a dark rectangle, the edge followed upwards climbs the left side, turns at
// the top-left corner and goes on along the top side until it is 3.5 U from the seed.
TEST_F(EdgeFollow, ClimbsTheSideAndTurnsAlongTheTop)
{
    DrawnMap m(120, 120);
    m.rect(40.5, 50.5, 100.5, 100.5); // dark pixels x 41..100, y 51..100
    RecordingDecoder &d = make(m);
    const Point seed = firstChange(d.map(), {0, 60}, DirRight);
    ASSERT_EQ(seed.x, 41);
    Edge2D e(seed, DirRight, &d);
    e.setFollowDirection(DirUp);
    ASSERT_TRUE(valueOf(e.follow()));
    const auto &c = e.chain();
    size_t i = 1;
    for (; i < c.size() && c[i].y > 51; ++i) // straight up the side
        EXPECT_EQ(c[i].x, 41) << i;
    for (; i < c.size(); ++i) // then right along the top
        EXPECT_EQ(c[i].y, 51) << i;
    EXPECT_GT(c.back().x, 41);
    const double reach = d.tuning().edgeFollowDistanceMultiplier * d.unit();
    EXPECT_GE(roundedDistance(seed, c.back()), reach);
    EXPECT_LT(roundedDistance(seed, c[c.size() - 2]), reach);
}

// Row 0 and column 0 are never entered; the last row and column are.
TEST_F(EdgeFollow, TheTopAndLeftBorderStopTheWalk)
{
    DrawnMap m(60, 60);
    m.rect(20.5, -5, 40.5, 65); // a dark band over the whole height, x 21..40
    RecordingDecoder &d = make(m);
    const Point up = firstChange(d.map(), {0, 5}, DirRight);
    Edge2D a(up, DirRight, &d);
    a.setFollowDirection(DirUp);
    EXPECT_FALSE(valueOf(a.follow()));
    EXPECT_EQ(a.lastPoint().y, 1);

    const Point down = firstChange(d.map(), {0, 54}, DirRight);
    Edge2D b(down, DirRight, &d);
    b.setFollowDirection(DirDown);
    EXPECT_FALSE(valueOf(b.follow()));
    EXPECT_EQ(b.lastPoint().y, 59);
}

TEST_F(EdgeFollow, WithoutAFollowDirectionIsAnError)
{
    DrawnMap m(40, 40);
    RecordingDecoder &d = make(m);
    Edge2D e({20, 20}, DirRight, &d);
    EXPECT_EQ(statusOf([&] { return e.follow(); }), StatusGeometry);
    EXPECT_EQ(statusOf([&] { return e.extend(); }), StatusGeometry);
}

// The joined edge runs from the end of the first half through the seed (twice) to the end of the
// second, and counts as followed.
TEST_F(EdgeFollow, JoinedHalvesMeetAtTheSeed)
{
    DrawnMap m(120, 120);
    m.rect(40.5, 20.5, 100.5, 100.5);
    RecordingDecoder &d = make(m);
    const Point seed = firstChange(d.map(), {0, 60}, DirRight);
    Edge2D a(seed, DirRight, &d), b(seed, DirRight, &d);
    a.setFollowDirection(DirUp);
    b.setFollowDirection(DirDown);
    valueOf(a.follow());
    valueOf(b.follow());
    const Edge2D j = Edge2D::join(b, a);
    ASSERT_EQ(j.pointCount(), a.pointCount() + b.pointCount());
    EXPECT_TRUE(quasiEquals(j.firstPoint(), b.lastPoint(), kPointIdentity));
    EXPECT_TRUE(quasiEquals(j.lastPoint(), a.lastPoint(), kPointIdentity));
    EXPECT_TRUE(quasiEquals(j.chain()[b.pointCount() - 1], seed, kPointIdentity));
    EXPECT_TRUE(quasiEquals(j.chain()[b.pointCount()], seed, kPointIdentity));
    EXPECT_EQ(j.followDirection(), DirUp);
    EXPECT_TRUE(j.succeeded());
}

// Fit and extend on one side of a rectangle: the chain grows to both corners and never ends on a
// point outside the band around the chord.
TEST_F(EdgeFollow, ExtensionStopsWhereTheBoundaryBends)
{
    DrawnMap m(140, 140);
    m.rect(40.5, 20.5, 100.5, 120.5); // left side x = 41 from y 21 to 120
    RecordingDecoder &d = make(m);
    const Point seed = firstChange(d.map(), {0, 70}, DirRight);
    Edge2D a(seed, DirRight, &d), b(seed, DirRight, &d);
    a.setFollowDirection(DirUp);
    b.setFollowDirection(DirDown);
    valueOf(a.follow());
    valueOf(b.follow());
    Edge2D j = Edge2D::join(b, a);
    Edge2D result;
    ASSERT_TRUE(valueOf(j.fitAndExtend(result)));
    const double band = d.tuning().edgeExtensionMultiplier * d.unit();
    for (const Point &p : result.chain())
        EXPECT_LT(result.chord().distanceTo(p), band);
    // Both ends reach the corners, along the top and bottom sides by less than the band.
    double lo = 1e9, hi = -1e9;
    for (const Point &p : result.chain()) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    EXPECT_EQ(lo, 21);
    EXPECT_EQ(hi, 120);
}

// Without tolerance (a reference-area decode) the extended ends are trimmed back by U, where the
// boundary may already bend away.
TEST_F(EdgeFollow, ReferenceDecodeTrimsTheEnds)
{
    DrawnMap m(140, 140);
    m.rect(40.5, 20.5, 100.5, 120.5);
    RecordingDecoder &d = make(m);
    d.setRunFlags({false, false, false, true});
    const Point seed = firstChange(d.map(), {0, 70}, DirRight);
    Edge2D a(seed, DirRight, &d);
    a.setFollowDirection(DirUp);
    ASSERT_TRUE(valueOf(a.follow()));
    Edge2D result;
    ASSERT_TRUE(valueOf(a.fitAndExtend(result)));
    // Extended to the corner at y 21, then trimmed back until U from that end.
    double lo = 1e9;
    for (const Point &p : result.chain())
        lo = std::min(lo, p.y);
    EXPECT_GE(lo, 21 + d.unit() - 1);
    EXPECT_LE(lo, 21 + d.unit() + 1);

}

struct ColourCase {
    const char *name;
    Point start;   // where the scan line starts (light ground or inside the dark square)
    int scan;      // scan direction
    int follow;    // follow direction
};

class SegmentColour : public EdgeFollow, public ::testing::WithParamInterface<ColourCase> {};

// Whatever the scan and follow directions, and whether the scan enters the dark square or leaves
// it, the segment's colour is the colour on its left.
TEST_P(SegmentColour, IsTheColourOnTheLeft)
{
    const ColourCase &c = GetParam();
    DrawnMap m(160, 160);
    m.rect(50.5, 50.5, 110.5, 110.5);
    RecordingDecoder &d = make(m);
    const Point seed = firstChange(d.map(), c.start, c.scan);
    DMXEdge a(seed, c.scan, &d);
    a.setFollowDirection(c.follow);
    ASSERT_TRUE(valueOf(a.follow()));
    Edge2D result;
    ASSERT_TRUE(valueOf(a.fitAndExtend(result)));
    expectOk(result.makeSegment());
    const DMXLineSegment &s = result.segment();
    ASSERT_GT(s.length(), 10);
    const Point mid = midpoint(s.p0(), s.p1());
    // Left of the walking direction on screen is the direction turned anticlockwise by 90 degrees.
    const UnitDirection left = directionOfAngle(s.angle() + 90);
    const Point probe{mid.x + 3 * left.x, mid.y + 3 * left.y};
    EXPECT_EQ(valueOf(s.colour()), colourOfState(valueOf(d.map().state(probe))));
    EXPECT_TRUE(quasiEquals(s.seed, seed, kPointIdentity));
}

INSTANTIATE_TEST_SUITE_P(Table, SegmentColour,
                         ::testing::Values(ColourCase{"RightInUp", {0, 80}, DirRight, DirUp},
                                           ColourCase{"RightInDown", {0, 80}, DirRight, DirDown},
                                           ColourCase{"LeftInUp", {159, 80}, DirLeft, DirUp},
                                           ColourCase{"LeftInDown", {159, 80}, DirLeft, DirDown},
                                           ColourCase{"DownInLeft", {80, 0}, DirDown, DirLeft},
                                           ColourCase{"DownInRight", {80, 0}, DirDown, DirRight},
                                           ColourCase{"UpInLeft", {80, 159}, DirUp, DirLeft},
                                           ColourCase{"UpInRight", {80, 159}, DirUp, DirRight},
                                           ColourCase{"RightOutUp", {80, 80}, DirRight, DirUp},
                                           ColourCase{"UpOutLeft", {80, 80}, DirUp, DirLeft}),
                         [](const ::testing::TestParamInfo<ColourCase> &i) { return std::string(i.param.name); });

} // namespace
