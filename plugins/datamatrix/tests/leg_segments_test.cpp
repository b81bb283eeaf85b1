// L-leg segments: the pairing rules (right-angle limit, gap between the legs, cutting the legs at
// the corner, the colour arrangement of the arms), merging colinear pieces of one leg, and what
// happens to a pair that is offered, tried, decoded or skipped.
//
// Lengths here: aperture 4 px, so U = 5, G = V = 30 pixels.

#include "finder_fixture.h"

#include "core/dmx_status.h"
#include "finder/edge_follow.h"
#include "finder/leg_segments.h"
#include "stage_result.h"

#include <hbx/test_status.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace hbx::dmx;
using hbx::test::statusOf;
using hbx::dmx::test::DrawnMap;
using hbx::dmx::test::RecordingDecoder;

namespace {

constexpr double kAperture = 4;

DMXLineSegment seg(Point p0, Point p1, uint8_t colour, bool isLong = true)
{
    DMXLineSegment s(p0, p1, colour);
    s.isLong = isLong;
    return s;
}

// A point at `length` from `from` in the screen direction `deg` (anticlockwise, y downwards).
Point towards(Point from, double deg, double length)
{
    const double r = deg * std::numbers::pi / 180.0;
    return {from.x + length * std::cos(r), from.y - length * std::sin(r)};
}

class LegSegments : public ::testing::Test {
protected:
    void SetUp() override
    {
        map_.build();
        decoder_.emplace(map_, kAperture, tuning_);
    }
    RecordingDecoder &decoder() { return *decoder_; }

    Tuning tuning_;
    DrawnMap map_{240, 240};
    std::optional<RecordingDecoder> decoder_;
};

// A dark L with its corner at (60, 180): the left leg's outer edge runs up with light on its left,
// the bottom leg's outer edge runs right with dark on its left.
const Point kCorner{60, 180};
const DMXLineSegment kLeft = seg(kCorner, {60, 80}, kLight);

struct PairCase {
    const char *name;
    DMXLineSegment stored;
    DMXLineSegment added;
    bool tolerant;
    bool checkGap;
    bool offered;
    Point corner; // expected when offered
};

std::string caseName(const ::testing::TestParamInfo<PairCase> &i)
{
    return i.param.name;
}

class PairRules : public LegSegments, public ::testing::WithParamInterface<PairCase> {};

TEST_P(PairRules, OfferedOrRejected)
{
    const PairCase &c = GetParam();
    tuning_.checkGap = c.checkGap;
    double angle = 0;
    const bool set = valueOf(formL(c.added, c.stored, decoder().candidate, angle, decoder(), c.tolerant));
    EXPECT_FALSE(set); // the scripted candidate never answers decodable
    ASSERT_EQ(decoder().candidate.offers.size(), c.offered ? 1u : 0u);
    if (!c.offered)
        return;
    const LegPair &l = decoder().candidate.offers[0];
    EXPECT_NEAR(l.corner.x, c.corner.x, 1e-6);
    EXPECT_NEAR(l.corner.y, c.corner.y, 1e-6);
    // Both arms start at the corner, and their colours differ: one side of the L is dark.
    EXPECT_TRUE(quasiEquals(l.first.p0(), l.corner, kPointIdentity));
    EXPECT_TRUE(quasiEquals(l.second.p0(), l.corner, kPointIdentity));
    EXPECT_NE(valueOf(l.first.colour()), valueOf(l.second.colour()));
}

const DMXLineSegment kBottom = seg(kCorner, {150, 180}, kDark);

// Legs of 50 pixels from kCorner whose pieces stop short of it and lean in: their lines cross 4.5
// pixels beyond the corner, at 83.2 degrees. Each piece keeps 0.658 of the way from the crossing
// to its far end, so it stops 18 pixels short of it.
const Point kFarUp{60, 130}, kFarRight{110, 180};
const Point kBeyond{60 - 4.5 * std::numbers::sqrt2 / 2, 180 + 4.5 * std::numbers::sqrt2 / 2};

Point along(Point from, Point to, double t)
{
    return {from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)};
}

INSTANTIATE_TEST_SUITE_P(
    Table, PairRules,
    ::testing::Values(
        PairCase{"RightAngle", kLeft, kBottom, true, false, true, kCorner},
        PairCase{"NonTolerantRightAngle", kLeft, kBottom, false, false, true, kCorner},
        // The default right-angle tolerance is 5 degrees.
        PairCase{"At86Degrees", kLeft, seg(kCorner, towards(kCorner, 4, 90), kDark), true, false, true, kCorner},
        PairCase{"At84Degrees", kLeft, seg(kCorner, towards(kCorner, 6, 90), kDark), true, false, false, {}},
        PairCase{"At96Degrees", kLeft, seg(kCorner, towards(kCorner, -6, 90), kDark), true, false, false, {}},
        // Pieces stopped short of the corner, leaning in by the blur's rounding of it: squared on
        // their far ends, the corner on the circle through them nearest to the crossing. Where
        // one piece reaches the crossing, the lean is the symbol's and the pair is refused.
        PairCase{"At83DegreesStoppedShort", seg(along(kBeyond, kFarUp, 0.342), kFarUp, kLight),
                 seg(along(kBeyond, kFarRight, 0.342), kFarRight, kDark), true, false, true, kCorner},
        PairCase{"At83DegreesNonTolerantStoppedShort", seg(along(kBeyond, kFarUp, 0.342), kFarUp, kLight),
                 seg(along(kBeyond, kFarRight, 0.342), kFarRight, kDark), false, false, true, kCorner},
        PairCase{"At83DegreesOneLegAtTheCrossing", seg(kBeyond, kFarUp, kLight),
                 seg(along(kBeyond, kFarRight, 0.342), kFarRight, kDark), true, false, false, {}},
        // Gaps between the facing ends; the legs are cut at the crossing of their lines.
        PairCase{"GapBelowG", kLeft, seg({80, 180}, {150, 180}, kDark), true, false, true, kCorner},
        PairCase{"GapBelowGAtTheOtherLeg", seg({60, 160}, {60, 80}, kLight), kBottom, true, false, true, kCorner},
        PairCase{"GapBetweenGAndOneAndAHalfG", kLeft, seg({100, 180}, {170, 180}, kDark), true, false, true,
                 kCorner},
        // (The stored leg counts as measured, so the map is not read.)
        PairCase{"GapBetweenGAndOneAndAHalfGCheckGap",
                 [] {
                     DMXLineSegment s = kLeft;
                     s.measured = true;
                     return s;
                 }(),
                 seg({100, 180}, {170, 180}, kDark), true, true, false, {}},
        PairCase{"GapOneAndAHalfG", kLeft, seg({105, 180}, {175, 180}, kDark), true, false, false, {}},
        PairCase{"GapOneAndAHalfGNonTolerant", kLeft, seg({105, 180}, {175, 180}, kDark), false, false, false, {}},
        // A tolerant pair needs legs longer than their gap.
        PairCase{"GapLongerThanALeg", kLeft, seg({85, 180}, {105, 180}, kDark), true, false, false, {}},
        PairCase{"GapLongerThanALegNonTolerant", kLeft, seg({85, 180}, {150, 180}, kDark), false, false, true,
                 kCorner},
        // Colours: the arms of an L must differ.
        PairCase{"SameSideDarkOnBoth", kLeft, seg(kCorner, {150, 180}, kLight), true, false, false, {}},
        // Crossing edges always have two neighbouring arm pairs of different colour.
        PairCase{"Crossing", seg({60, 200}, {60, 80}, kLight), seg({20, 140}, {160, 140}, kDark), true, false, false,
                 {}},
        // A T: the stem meets the middle of a long edge.
        PairCase{"T", seg({60, 200}, {60, 80}, kLight), seg({60, 140}, {160, 140}, kDark), true, false, true,
                 Point{60, 140}},
        // An edge shorter than V crossing a long one is no leg.
        PairCase{"ShortEdgeCrossed", seg({60, 200}, {60, 80}, kLight), seg({50, 140}, {70, 140}, kDark, false), true,
                 false, false, {}},
        PairCase{"Parallel", kLeft, seg({90, 180}, {90, 80}, kLight), true, false, false, {}}),
    caseName);

// A segment walked from a crossing closer than U to where it meets the other: refused as a T's bar
// (the walk may have turned the corner), taken as an L's leg (a symbol's leg is often walked from
// one crossing only, wherever the scan lines fell).
TEST_F(LegSegments, SeedNearTheCornerRejectsATNotAnL)
{
    double angle;
    const DMXLineSegment stem = seg({60, 200}, {60, 80}, kLight);
    DMXLineSegment bar = seg({60, 140}, {160, 140}, kDark);
    bar.seed = {63, 140};
    EXPECT_FALSE(valueOf(formL(bar, stem, decoder().candidate, angle, decoder(), true)));
    EXPECT_TRUE(decoder().candidate.offers.empty());
    bar.seed = {70, 140};
    EXPECT_FALSE(valueOf(formL(bar, stem, decoder().candidate, angle, decoder(), true)));
    EXPECT_EQ(decoder().candidate.offers.size(), 1u);
    DMXLineSegment bottom = kBottom;
    bottom.seed = {63, 180};
    EXPECT_FALSE(valueOf(formL(bottom, kLeft, decoder().candidate, angle, decoder(), true)));
    EXPECT_EQ(decoder().candidate.offers.size(), 2u);
}

// Cutting at the corner: the leg that owned the nearest end loses that end, the other runs from the
// corner to its end away from the gap; both arms keep their far ends.
TEST_F(LegSegments, LegsAreCutAtTheCorner)
{
    const DMXLineSegment bottom = seg({82, 182}, {160, 182}, kDark); // starts 24 px right of the left line
    const DMXLineSegment left = seg({58, 150}, {58, 60}, kLight);    // ends 32 px above the bottom line
    double angle;
    valueOf(formL(bottom, left, decoder().candidate, angle, decoder(), true));
    ASSERT_EQ(decoder().candidate.offers.size(), 1u);
    const LegPair &l = decoder().candidate.offers[0];
    EXPECT_NEAR(l.corner.x, 58, 1e-9);
    EXPECT_NEAR(l.corner.y, 182, 1e-9);
    EXPECT_NEAR(l.gap, distance(Point{82, 182}, Point{58, 150}), 1e-9); // between the facing ends
    const Point ends[2] = {l.first.p1(), l.second.p1()};
    const bool upThenRight = quasiEquals(ends[0], {58, 60}, kPointIdentity) && quasiEquals(ends[1], {160, 182}, kPointIdentity);
    const bool rightThenUp = quasiEquals(ends[1], {58, 60}, kPointIdentity) && quasiEquals(ends[0], {160, 182}, kPointIdentity);
    EXPECT_TRUE(upThenRight || rightThenUp);
    // Walking out along the left leg, the light quiet zone is on the left; along the bottom leg the
    // dark L is.
    for (const DMXLineSegment *arm : {&l.first, &l.second})
        EXPECT_EQ(valueOf(arm->colour()), std::fabs(arm->p1().x - 58) < 1e-6 ? kLight : kDark);
}

struct ColinearCase {
    const char *name;
    DMXLineSegment a;
    DMXLineSegment b;
    bool merges;
    // The bar of a leg is drawn right of x = 60 from y = 85 to 205; with this, light from y = 136 to
    // 154: the quiet zones of two symbols one above the other, between their legs.
    bool quietZoneBetween = false;
};

class Colinear : public LegSegments, public ::testing::WithParamInterface<ColinearCase> {};

// Two pieces of one leg, stored separately, become one segment over both; two legs of symbols
// side by side on one line, each long enough to be a leg, stay apart however near they are.
TEST_P(Colinear, PiecesOfOneLegMerge)
{
    const ColinearCase &c = GetParam();
    map_.rect(60.5, 85, 64.5, 205);
    if (c.quietZoneBetween)
        map_.rect(60, 136, 65, 154, false);
    map_.build();
    decoder_.emplace(map_, kAperture, tuning_);
    decoder().segments().insert(c.a);
    decoder().segments().insert(c.b);
    expectOk(consolidateSegments(decoder()));
    const SegmentSet &set = decoder().segments();
    if (!c.merges) {
        EXPECT_EQ(set.size(), 2u);
        return;
    }
    ASSERT_EQ(set.size(), 1u);
    const DMXLineSegment &u = *set.begin();
    // The union spans the outermost ends of both pieces and keeps their dark side.
    double lo = 1e9, hi = -1e9;
    for (const DMXLineSegment *s : {&c.a, &c.b})
        for (Point p : {s->p0(), s->p1()}) {
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
        }
    EXPECT_NEAR(std::min(u.p0().y, u.p1().y), lo, 0.6);
    EXPECT_NEAR(std::max(u.p0().y, u.p1().y), hi, 0.6);
    // Light on the left walking up means the dark side is to the right (x larger).
    const bool up = u.p1().y < u.p0().y;
    EXPECT_EQ(valueOf(u.colour()), up ? kLight : kDark);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Colinear,
    ::testing::Values(
        ColinearCase{"SameDirection", seg({60, 200}, {60, 150}, kLight), seg({60, 140}, {60, 90}, kLight), true},
        ColinearCase{"OppositeDirections", seg({60, 200}, {60, 150}, kLight), seg({60, 90}, {60, 140}, kDark), true},
        ColinearCase{"Overlapping", seg({60, 200}, {60, 130}, kLight), seg({60.5, 150}, {60.5, 90}, kLight), true},
        ColinearCase{"OppositeDarkSides", seg({60, 200}, {60, 150}, kLight), seg({60, 140}, {60, 90}, kDark), false},
        ColinearCase{"OppositeDirectionsSameColour", seg({60, 200}, {60, 150}, kLight),
                     seg({60, 90}, {60, 140}, kLight), false},
        ColinearCase{"GapOfG", seg({60, 200}, {60, 150}, kLight), seg({60, 120}, {60, 70}, kLight), false},
        ColinearCase{"TwoLegsAcrossTheirQuietZones", seg({60, 200}, {60, 155}, kLight),
                     seg({60, 135}, {60, 90}, kLight), false, true},
        ColinearCase{"TwoLegsOppositeAcrossTheirQuietZones", seg({60, 200}, {60, 155}, kLight),
                     seg({60, 90}, {60, 135}, kDark), false, true},
        ColinearCase{"LongPiecesOfOneBar", seg({60, 200}, {60, 155}, kLight), seg({60, 135}, {60, 90}, kLight),
                     true},
        // Half of U beside the line is beyond the extension band.
        ColinearCase{"OffsetSideways", seg({60, 200}, {60, 150}, kLight), seg({63, 140}, {63, 90}, kLight), false},
        ColinearCase{"AngleBeyondTolerance", seg({60, 200}, {60, 150}, kLight),
                     seg(towards({60, 140}, 96, -25), towards({60, 140}, 96, 25), kLight), false}),
    [](const ::testing::TestParamInfo<ColinearCase> &i) { return std::string(i.param.name); });

TEST_F(LegSegments, TheSameSegmentIsStoredOnce)
{
    decoder().segments().insert(kLeft);
    decoder().segments().insert(seg({60.2, 179.9}, {59.8, 80.3}, kLight)); // rounds to the same pixels
    EXPECT_EQ(decoder().segments().size(), 1u);
}

// A look-up key compares stored coordinates against the bounds of the values that round to its
// own, without rounding them: it must order every segment as the rounding comparison does, at
// halves on both sides of zero, just inside and outside them, and at -0.
TEST(SegmentOrderKey, OrdersAsTheRoundedEnds)
{
    const double below = std::nextafter(0.5, 0.0);
    const std::vector<double> values{-3.5, -3.0, -2.5, std::nextafter(-2.5, 0.0), -0.5, -below, -0.0, 0.0, below,
                                     0.5,  1.0,  1.5,  std::nextafter(1.5, 0.0),  2.5,  3.5,    1e6 + 0.5};
    std::vector<DMXLineSegment> segments;
    for (double a : values)
        for (double b : values)
            segments.push_back(seg({a, b}, {b, a}, kDark));
    // Pairs that differ in the end point only.
    for (double b : values)
        segments.push_back(seg({1, 1}, {b, -b}, kDark));
    const SegmentOrder order;
    for (const DMXLineSegment &s : segments) {
        const SegmentOrder::Key key(s);
        for (const DMXLineSegment &t : segments) {
            const auto when = [&] {
                return std::to_string(s.p0().x) + "," + std::to_string(s.p0().y) + " " + std::to_string(s.p1().x) +
                       "," + std::to_string(s.p1().y) + " against " + std::to_string(t.p0().x) + "," +
                       std::to_string(t.p0().y) + " " + std::to_string(t.p1().x) + "," + std::to_string(t.p1().y);
            };
            ASSERT_EQ(order(key, t), order(s, t)) << when();
            ASSERT_EQ(order(t, key), order(t, s)) << when();
        }
    }
}

// The decoder's set answers "which segments lie near this one" from a grid: every segment whose
// box comes within the reach along both axes must be in the answer, in the set's order, after
// inserts, erasures by value and by position, and a wholesale replacement of the set. A query
// for a range of directions must keep every segment whose direction lies in it, across the
// wrap at 180 degrees too.
TEST_F(LegSegments, TheGridFindsEverySegmentNearAnother)
{
    std::mt19937 rng(7);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto randomSegment = [&](int i) {
        Point a{uni(-40, 1300), uni(-40, 1000)};
        if (i % 11 == 0)
            a = {a.x + 3000, a.y + 3400}; // cells the grid finds by hash, and some found by position
        const double len = i % 7 == 0 ? uni(200, 900) : uni(1, 60);
        const double turn = i % 3 == 0 ? uni(0, 2 * std::numbers::pi) : (i % 2) * std::numbers::pi / 2;
        Point b{a.x + len * std::cos(turn), a.y + len * std::sin(turn)};
        if (i % 53 == 0)
            b.x = nan; // an end that is no number is near everything
        if (i % 61 == 0)
            b.y = 1e15; // a box beyond the grid
        return seg(a, b, i % 2 ? kLight : kDark);
    };
    StoredSegments &stored = decoder().segments();
    for (int i = 0; i < 600; ++i)
        stored.insert(randomSegment(i));
    std::vector<DMXLineSegment> some(stored.begin(), stored.end());
    for (size_t i = 0; i < some.size(); i += 5)
        EXPECT_EQ(stored.erase(some[i]), 1u);
    for (auto it = stored.begin(); it != stored.end();)
        it = it->p0().x < 100 ? stored.erase(it) : std::next(it);

    auto check = [&](const char *when) {
        for (int q = 0; q < 150; ++q) {
            const DMXLineSegment query = randomSegment(q + 1000);
            const double reach = q % 3 == 0 ? 5 : q % 3 == 1 ? 24 : 40;
            const std::vector<const DMXLineSegment *> got = stored.near(query, reach);
            for (size_t i = 1; i < got.size(); ++i)
                ASSERT_TRUE(SegmentOrder()(*got[i - 1], *got[i])) << when << ": the set's order, once each";
            const auto lo = [](double a, double b) { return std::min(a, b); };
            const auto hi = [](double a, double b) { return std::max(a, b); };
            for (const DMXLineSegment &s : stored) {
                const bool apart = lo(s.p0().x, s.p1().x) - hi(query.p0().x, query.p1().x) > reach ||
                                   lo(query.p0().x, query.p1().x) - hi(s.p0().x, s.p1().x) > reach ||
                                   lo(s.p0().y, s.p1().y) - hi(query.p0().y, query.p1().y) > reach ||
                                   lo(query.p0().y, query.p1().y) - hi(s.p0().y, s.p1().y) > reach;
                if (apart)
                    continue;
                EXPECT_NE(std::find(got.begin(), got.end(), &s), got.end()) << when << ": query " << q;
            }
            // Directions within a few degrees of the query's, or across it, ending near 0 or
            // 180 degrees for some queries.
            const double centre = q % 4 == 0 ? 179.0 : q % 4 == 1 ? 0.5 : query.angle() + (q % 4 == 2 ? 90.0 : 0.0);
            const double halfWidth = q % 5 == 0 ? 14.9 : 5;
            const auto every = [](const DMXLineSegment &) { return true; };
            // The grid holds neither boxes beyond it nor ends that are no number, and a query
            // it cannot answer is the whole set.
            const auto gridded = [](const DMXLineSegment &t) {
                return std::fabs(t.p1().y) < 1e9 && !std::isnan(t.p1().x);
            };
            const std::vector<const DMXLineSegment *> inRange =
                stored.near(query, reach, StoredSegments::Bearing{centre, halfWidth}, every);
            for (size_t i = 1; i < inRange.size(); ++i)
                ASSERT_TRUE(SegmentOrder()(*inRange[i - 1], *inRange[i])) << when;
            for (const DMXLineSegment *s : got) {
                const double d = std::fmod(std::fabs(s->angle() - centre), 180.0);
                const bool kept = std::find(inRange.begin(), inRange.end(), s) != inRange.end();
                if (std::min(d, 180.0 - d) < halfWidth || std::isnan(d)) {
                    EXPECT_TRUE(kept) << when << ": query " << q << " angle " << s->angle() << " centre " << centre;
                } else if (std::min(d, 180.0 - d) > halfWidth + 16 && gridded(*s) && gridded(query)) {
                    EXPECT_FALSE(kept) << when << ": a direction far from the range is passed over";
                }
            }
        }
    };
    check("after inserts and erasures");
    SegmentSet replaced;
    for (int i = 0; i < 300; ++i)
        replaced.insert(randomSegment(i + 5000));
    stored = std::move(replaced);
    check("after the set was replaced");
}

TEST_F(LegSegments, UniteKeepsTheDirectionAndColourOfTheLeadingPiece)
{
    const DMXLineSegment a = seg({60, 200}, {60, 150}, kLight), b = seg({60, 90}, {60, 140}, kDark);
    for (const auto &[x, y] : {std::pair{a, b}, std::pair{b, a}}) {
        const DMXLineSegment u = valueOf(DMXLineSegment::unite(x, y, decoder()));
        // The fitted line runs with growing y: its start is b's p0 (a start point), so the union
        // runs along it, downwards, with b's colour.
        EXPECT_NEAR(u.p0().y, 90, 1e-9);
        EXPECT_NEAR(u.p1().y, 200, 1e-9);
        EXPECT_EQ(valueOf(u.colour()), kDark);
    }
}

// A new piece that continues a stored short piece: the union replaces the stored piece; when it
// is still short it is stored whole, so the stored piece is not lost.
TEST_F(LegSegments, ShortPiecesAccumulateIntoOneSegment)
{
    DMXEdge edge({60, 100}, DirRight, &decoder());
    EXPECT_EQ(valueOf(edge.processPiece(seg({60, 200}, {60, 190}, kLight, false))), 0);
    EXPECT_EQ(valueOf(edge.processPiece(seg({60, 186}, {60, 176}, kLight, false))), 0);
    ASSERT_EQ(decoder().segments().size(), 1u);
    EXPECT_NEAR(decoder().segments().begin()->p0().y, 200, 1e-9);
    EXPECT_NEAR(decoder().segments().begin()->p1().y, 176, 1e-9);
    EXPECT_FALSE(decoder().segments().begin()->isLong);
    // The third piece makes it long: it is offered for pairing and stored as long.
    EXPECT_EQ(valueOf(edge.processPiece(seg({60, 172}, {60, 160}, kLight, false))), 0);
    ASSERT_EQ(decoder().segments().size(), 1u);
    EXPECT_TRUE(decoder().segments().begin()->isLong);
    EXPECT_NEAR(decoder().segments().begin()->length(), 40, 1e-9);
}

// A long piece is paired with the stored long segments; what the decoder is told depends on the
// attempt.
TEST_F(LegSegments, AnOfferedLIsTriedOnceAndRemembered)
{
    decoder().segments().insert(kLeft);
    DMXEdge edge({100, 180}, DirDown, &decoder());

    decoder().candidate.decodable = true;
    EXPECT_EQ(valueOf(edge.processPiece(kBottom)), 0);
    EXPECT_EQ(decoder().candidate.attempts, 1);
    EXPECT_EQ(decoder().found, 1); // a failed attempt is kept so the same L is not tried again
    EXPECT_EQ(decoder().segments().size(), 2u);

    // A candidate near a found one is not tried.
    decoder().nearFound = true;
    EXPECT_EQ(valueOf(edge.processPiece(seg({60, 180}, {151, 180}, kDark))), 0);
    EXPECT_EQ(decoder().candidate.attempts, 1);
    decoder().nearFound = false;

    // A decoded symbol is stored; its segment is not. (Overlapping copies of one edge are not
    // colinear pieces: their facing ends are a leg's length apart.)
    decoder().candidate.decodes = true;
    const size_t before = decoder().segments().size();
    EXPECT_EQ(valueOf(edge.processPiece(seg({60, 181}, {152, 181}, kDark))), 1);
    EXPECT_EQ(decoder().stored, 1);
    EXPECT_EQ(decoder().found, 2);
    EXPECT_EQ(decoder().segments().size(), before);
}

// A light L is tried on the inverted map, and only on a global-threshold map.
TEST_F(LegSegments, ALightLIsTriedOnTheInvertedMap)
{
    struct Watch final : PairingCandidate {
        VirtualBWMap *map = nullptr;
        std::vector<int> polarities;
        void setSearchModes(bool, bool, bool, bool) override {}
        void resetDecodeState() override {}
        Result<bool> setLegs(const LegPair &, Decoder &) override { return true; }
        bool lightL() const override { return true; }
        Result<bool> tryDecode() override
        {
            polarities.push_back(map->polarity());
            return false;
        }
        Status computeCorners() override { return StatusOk; }
    } watch;
    watch.map = &decoder().map();
    const std::vector<DMXLineSegment> stored{kLeft};
    ASSERT_TRUE(decoder().map().isGlobalThreshold());
    EXPECT_FALSE(valueOf(pairSegments(kBottom, stored, decoder(), watch, false, true)));
    ASSERT_EQ(watch.polarities, std::vector<int>{1});
    EXPECT_EQ(decoder().map().polarity(), 0);
}

TEST_F(LegSegments, UnsetColourIsAnError)
{
    DMXLineSegment s;
    s.line.through({0, 0}, {10, 0});
    EXPECT_EQ(statusOf([&] { return s.colour(); }), StatusColourNotSet);
    EXPECT_EQ(statusOf([&] { return s.setColour(127); }), StatusColourNotSet);
    EXPECT_EQ(statusOf([&] { return DMXLineSegment::unite(s, kLeft, decoder()); }), StatusColourNotSet);
}

// End re-measurement finds the stretch along which the edge is really on the map.
TEST_F(LegSegments, MeasureEndsKeepsTheStretchWhereTheEdgeIs)
{
    DrawnMap m(200, 240);
    m.rect(60, 40, 120, 150); // a dark bar from y 40 to 150, its left side near x = 60
    m.build();
    RecordingDecoder d(m, kAperture);
    // Claimed from y 200 to y 100, light on its left: below 150 there is no edge for longer than
    // G, and above 100 the edge goes on to the bar's top.
    DMXLineSegment s = seg({59.5, 200}, {59.5, 100}, kLight);
    expectOk(s.measureEnds(d.unit() / 4, d.gapLength(), d.map()));
    EXPECT_TRUE(s.measured);
    const double lo = std::min(s.p0().y, s.p1().y), hi = std::max(s.p0().y, s.p1().y);
    EXPECT_NEAR(lo, 40, 2.0);
    EXPECT_NEAR(hi, 150, 2.0);
}

} // namespace
