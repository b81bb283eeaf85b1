// Size matching: module counts against the size table, region fits of symbols with several data
// regions, the pair tests, and the whole clock-track search on rendered zint symbols with a host
// standing in for the L candidate (true legs, recorded grid and decode calls).
#include "tracks/size_match.h"

#include "clock_track_scene.h"
#include "core/dmx_status.h"
#include "decode/ecc_blocks.h"
#include "stage_result.h"

#include <hbx/test_status.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hbx::dmx {
namespace {

using hbx::test::statusOf;
using test::SceneOptions;
using test::TrackScene;

TEST(SizeMatch, TrackCountsAgainstTheTable)
{
    struct Case {
        int nA, nB;
        bool square;
        int rows, cols; // matched symbol, 0 when none
    };
    const Case cases[] = {
        {8, 8, true, 10, 10},     {8, 10, true, 0, 0},      {24, 24, true, 26, 26}, {22, 22, true, 24, 24},
        {26, 26, true, 0, 0},     {30, 30, true, 0, 0},     {16, 6, false, 8, 18},  {6, 16, false, 0, 0},
        {24, 10, false, 12, 26},  {16, 16, false, 0, 0},    {8, 8, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.nA) + " x " + std::to_string(c.nB));
        const std::optional<SizeMatch> m = matchTrackCounts(c.nA, c.nB, c.square);
        ASSERT_EQ(m.has_value(), c.rows != 0);
        if (!m)
            continue;
        EXPECT_EQ(m->columns * m->rows, c.nA * c.nB);
        if (!c.square) {
            ASSERT_NE(m->rectangular, nullptr);
            EXPECT_EQ(m->rectangular->rows, c.rows);
            EXPECT_EQ(m->rectangular->cols, c.cols);
        }
    }
    // Every rectangular and DMRE entry by its whole mapping size, the first in table order.
    for (const RectangularSize &r : rectangular_sizes) {
        const std::optional<SizeMatch> m = matchTrackCounts(r.map_cols, r.map_rows, false);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->rectangular->map_cols, r.map_cols);
        EXPECT_EQ(m->rectangular->map_rows, r.map_rows);
    }
}

// The counts of tracks that run over the whole symbol (its size less the two corner modules)
// give back every size with several regions: region size and regions per side.
TEST(SizeMatch, RegionFitOfEveryMultiRegionSize)
{
    const double pitch = 4.0;
    for (const SymbolSize &s : kSymbolSizes) {
        const bool square = s.symbolRows == s.symbolCols;
        const int hRegions = s.mappingCols / s.regionCols, vRegions = s.mappingRows / s.regionRows;
        if (hRegions == 1 && vRegions == 1)
            continue;
        SCOPED_TRACE(std::to_string(s.symbolRows) + " x " + std::to_string(s.symbolCols));
        const std::optional<RegionFit> f = fitRegions(s.symbolCols - 2, s.symbolRows - 2, s.symbolCols * pitch,
                                                      s.symbolRows * pitch, square, 0.2);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->regionColumns, s.regionCols);
        EXPECT_EQ(f->regionRows, s.regionRows);
        EXPECT_EQ(f->regionsAlongColumns, hRegions);
        EXPECT_EQ(f->regionsAlongRows, vRegions);
    }
    // A square whose track B counts more than A is fitted on B when the lengths agree.
    const std::optional<RegionFit> longer = fitRegions(28, 30, 128, 120, true, 0.2);
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->regionColumns, 14);
    EXPECT_FALSE(fitRegions(28, 30, 128, 90, true, 0.2));
    // One miscounted rectangular track is recounted from the other's pitch, never matched to a
    // neighbouring entry: 22 x 48 with B two short (not the 24 x 48 entry), 8 x 48 with A three
    // short.
    struct Recount {
        int a, b, rows, cols;
    };
    for (const Recount &r : {Recount{46, 18, 22, 48}, Recount{43, 6, 8, 48}, Recount{46, 4, 8, 48},
                             Recount{60, 22, 24, 64}, Recount{30, 5, 8, 32}}) {
        SCOPED_TRACE(std::to_string(r.a) + ", " + std::to_string(r.b));
        const std::optional<RegionFit> f = fitRegions(r.a, r.b, r.cols * pitch, r.rows * pitch, false, 0.2);
        ASSERT_TRUE(f);
        const SymbolSize *s = sizeForSymbol(r.rows, r.cols);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(f->regionRows, s->regionRows);
        EXPECT_EQ(f->regionColumns, s->regionCols);
        EXPECT_EQ(f->regionsAlongColumns, s->mappingCols / s->regionCols);
    }
    // Counts of no size.
    EXPECT_FALSE(fitRegions(40, 40, 168, 168, true, 0.2));
    EXPECT_FALSE(fitRegions(33, 9, 140, 44, false, 0.2));
}

TEST(SizeMatch, PairTests)
{
    // Square track lengths within a fifth of each other, from both sides.
    EXPECT_FALSE(squareLengthsAgree(100, 121, 0.2));
    EXPECT_TRUE(squareLengthsAgree(100, 119, 0.2));
    EXPECT_FALSE(squareLengthsAgree(121, 100, 0.2));
    struct Case {
        int u, v;
        bool square, fast, second;
    };
    const Case cases[] = {
        {6, 9, true, false, false},  {7, 7, true, true, true},    {7, 6, true, false, false},
        {5, 15, false, true, true},  {5, 14, false, false, true}, {4, 20, false, false, true},
        {3, 13, false, false, true}, {3, 12, false, false, false}, {5, 5, true, false, true},
        {4, 4, true, false, false},  {6, 6, true, false, true},    {6, 7, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.u) + ", " + std::to_string(c.v) + (c.square ? " square" : " rectangular"));
        EXPECT_EQ(fastPairFits(c.u, c.v, c.square), c.fast);
        EXPECT_EQ(secondListPairFits(c.u, c.v, c.square), c.second);
    }
    // Slow square pairs: reference positions within 7.5 % of their sum.
    EXPECT_TRUE(slowSquarePairFits(100, 114, 120, 130));
    EXPECT_FALSE(slowSquarePairFits(100, 117, 120, 130));
    EXPECT_FALSE(slowSquarePairFits(100, 100, 100, 117));
}

// The L candidate's side of the search over a rendered symbol: legs and open sides from the true
// geometry; grid building records what it is given; decoding accepts any non-zero count.
class TestHost final : public ClockTrackHost {
public:
    explicit TestHost(const TrackScene &s, bool square) : scene_(s), square_(square)
    {
        leg1_ = s.leg1();
        leg2_ = s.leg2();
        setOpenSideLines();
    }

    bool square() const override { return square_; }
    bool verifyMode() const override { return false; }
    bool fastSearch() const override { return fast_; }
    void setFastSearch(bool on) override { fast_ = on; }
    bool useSecondLists() const override { return second_; }
    void setUseSecondLists(bool on) override { second_ = on; }
    bool regionWalkActive() const override { return walk_; }
    void setRegionWalkActive(bool on) override { walk_ = on; }
    const Tuning &tuning() const override { return kDefaultTuning; }
    ClockLines &clockLines() override { return lines_; }
    SizeMatchState &sizeState() override { return state_; }
    TrackSampling sampling() const override { return scene_.sampling(); }

    LineSegment2D leg1() const override { return leg1_; }
    LineSegment2D leg2() const override { return leg2_; }
    void setLegs(const LineSegment2D &a, const LineSegment2D &b) override
    {
        leg1_ = a;
        leg2_ = b;
    }
    void setOpenSideLines() override
    {
        const double dx1 = leg1_.b().x - leg1_.a().x, dy1 = leg1_.b().y - leg1_.a().y;
        const double dx2 = leg2_.b().x - leg2_.a().x, dy2 = leg2_.b().y - leg2_.a().y;
        side1_ = LineSegment2D(leg1_.b(), {leg1_.b().x + dx2, leg1_.b().y + dy2});
        side2_ = LineSegment2D(leg2_.b(), {leg2_.b().x + dx1, leg2_.b().y + dy1});
    }
    LineSegment2D openSide1() const override { return side1_; }
    LineSegment2D openSide2() const override { return side2_; }

    Status sizeGrid(int columns, int rows) override
    {
        if (state_.gridRecorded() && state_.gridSize != std::array<int, 2>{columns, rows})
            return StatusNotAvailable;
        state_.gridSize = {columns, rows};
        return StatusOk;
    }
    Status layGrid(ClockTrack &a, ClockTrack &b) override
    {
        DMX_TRY(sizeGrid(a.moduleCount(), b.moduleCount()));
        laid.push_back({a.moduleCount(), b.moduleCount(), a.length(), b.length(), walk_});
        return StatusOk;
    }
    Result<bool> decodeSymbol(int count, ClockTrack &, ClockTrack &) override
    {
        decodes.push_back(count);
        if (count == 0)
            return false;
        state_.decodedModuleCount = count;
        return true;
    }
    void clearDecode() override
    {
        ++clears;
        state_ = SizeMatchState{};
    }
    bool messageInterpreted() const override { return false; }
    Result<bool> searchFast() override
    {
        ++fastSearches;
        return false;
    }
    Result<bool> searchSlow() override
    {
        ++slowSearches;
        return false;
    }

    struct Laid {
        int columns, rows;
        double lengthA, lengthB;
        bool walk;
    };
    std::vector<Laid> laid;
    std::vector<int> decodes;
    int clears = 0, fastSearches = 0, slowSearches = 0;

private:
    ClockLines lines_;
    const TrackScene &scene_;
    bool square_;
    bool fast_ = false, second_ = false, walk_ = false;
    SizeMatchState state_;
    LineSegment2D leg1_, leg2_, side1_, side2_;
};

// Side candidates as the open-side fit hands them over; the refit keeps the true side.
std::vector<ClockTrackCandidate> sideList(ClockTrackCandidate c)
{
    c.setRefit([](ClockTrackCandidate &) { return true; });
    return {c};
}

struct SearchCase {
    int option;
    bool fast;
    double angle;
    bool inverted;
    int decodedCount;             // the module count of the first region handed to decoding
    std::array<int, 2> regions;   // along the rows, along the columns
    std::array<int, 2> grid;      // region columns, rows
};

// The slow search matches one data region directly. The fast search fits the region size and
// layout from the sweep's transition counts, shortens the legs to one region and tracks that
// region's sides.
TEST(SizeMatch, ClockTrackSearchOnRenderedSymbols)
{
    const SearchCase cases[] = {
        {4, false, 12, false, 14 * 14, {1, 1}, {14, 14}},   // 16 x 16, slow
        {7, true, -24, true, 20 * 20, {1, 1}, {20, 20}},    // 22 x 22, fast
        {25, false, 95, false, 16 * 6, {1, 1}, {16, 6}},    // 8 x 18, slow
        {27, true, 200, false, 24 * 10, {1, 1}, {24, 10}},  // 12 x 26, fast
        {10, true, 33, false, 14 * 14, {2, 2}, {14, 14}},   // 32 x 32
        {13, true, -60, true, 20 * 20, {2, 2}, {20, 20}},   // 44 x 44
        {26, true, 8, false, 14 * 6, {1, 2}, {14, 6}},      // 8 x 32
        {34, true, 150, false, 22 * 6, {1, 4}, {22, 6}},    // 8 x 96
        {46, true, -5, true, 18 * 24, {1, 2}, {18, 24}},    // 26 x 40
    };
    for (const SearchCase &c : cases) {
        const hbx::test::Symbol sym = test::dataMatrixOfSize(c.option, "12");
        SCOPED_TRACE(std::to_string(sym.rows) + "x" + std::to_string(sym.cols) + (c.fast ? " fast" : " slow"));
        const TrackScene s(sym, {.ppm = 4.5, .angle = c.angle, .inverted = c.inverted});
        TestHost host(s, sym.rows == sym.cols);
        host.setFastSearch(c.fast);
        host.setUseSecondLists(c.fast);
        std::vector<ClockTrackCandidate> side1 = sideList(s.candidate1()), side2 = sideList(s.candidate2());
        SizeMatcher matcher(host);
        ASSERT_TRUE(valueOf(matcher.findClockTracks(side1, side2)));
        ASSERT_FALSE(host.decodes.empty());
        EXPECT_EQ(host.decodes.back(), c.decodedCount);
        EXPECT_EQ(host.sizeState().gridSize, c.grid);
        EXPECT_EQ(host.sizeState().regionCounts, c.regions);
        ASSERT_FALSE(host.laid.empty());
        // The grid laid on the first region: its tracks span one region and its corner modules.
        const TestHost::Laid &l = host.laid.back();
        EXPECT_NEAR(l.lengthA, (c.grid[0] + 2) * 4.5, 4.5);
        EXPECT_NEAR(l.lengthB, (c.grid[1] + 2) * 4.5, 4.5);
        // The fast search lays every grid region by region, even a single one.
        EXPECT_EQ(l.walk, c.fast);
        EXPECT_EQ(host.slowSearches, 0);
        // The accepted sides of the first region are the clock lines.
        EXPECT_LT(host.clockLines().a.distanceTo(host.openSide1().b()), 0.5);
        EXPECT_LT(host.clockLines().b.distanceTo(host.openSide2().b()), 0.5);
    }
}

// Region size 14 and two regions per side from the measured tracks of a 32 x 32 symbol; the
// region lengths are half the sides and the legs end after one region.
TEST(SizeMatch, SquareOfFourRegionsIsMatchedRegionByRegion)
{
    const hbx::test::Symbol sym = test::dataMatrixOfSize(10, "12");
    const TrackScene s(sym, {.ppm = 5, .angle = 71});
    TestHost host(s, true);
    host.setFastSearch(true);
    ClockTrackCandidate p = s.candidate1(), q = s.candidate2();
    ASSERT_TRUE(valueOf(p.setTrack(false, true)));
    ASSERT_TRUE(valueOf(q.setTrack(false, true)));
    ClockTrack a(p, q, true), b(q, p, true);
    SizeMatcher matcher(host);
    EXPECT_EQ(valueOf(matcher.matchSymbolSize(a, b)), 14 * 14);
    EXPECT_EQ(a.moduleCount(), 30);
    EXPECT_EQ(b.moduleCount(), 30);
    EXPECT_EQ(host.sizeState().gridSize, (std::array<int, 2>{14, 14}));
    EXPECT_EQ(host.sizeState().regionCounts, (std::array<int, 2>{2, 2}));
    EXPECT_NEAR(host.sizeState().regionLengths[0], 16 * 5, 0.5);
    EXPECT_NEAR(host.sizeState().regionLengths[1], 16 * 5, 0.5);
    EXPECT_NEAR(host.sizeState().modulePitch[0], 2.5, 0.1);
    EXPECT_NEAR(host.leg1().length(), 16 * 5, 0.5);
    EXPECT_NEAR(host.leg2().length(), 16 * 5, 0.5);
    EXPECT_FALSE(host.regionWalkActive());
    EXPECT_FALSE(host.useSecondLists());
    // Without the fast search no region fit is tried.
    TestHost slow(s, true);
    ClockTrackCandidate p2 = s.candidate1(), q2 = s.candidate2();
    ASSERT_TRUE(valueOf(p2.setTrack(false, true)));
    ASSERT_TRUE(valueOf(q2.setTrack(false, true)));
    ClockTrack a2(p2, q2, true), b2(q2, p2, true);
    SizeMatcher slowMatcher(slow);
    EXPECT_EQ(valueOf(slowMatcher.matchSymbolSize(a2, b2)), 0);
    EXPECT_TRUE(slow.laid.empty());
}

// A damaged track whose count no longer fits, and tracks that miss each other's corner, are
// refused without a grid.
TEST(SizeMatch, RefusedTracks)
{
    hbx::test::Symbol sym = test::dataMatrixOfSize(8, "12"); // 24 x 24
    for (int c = 3; c < 22; c += 4)
        sym.modules[size_t(c)] = 1;
    const TrackScene s(sym, {.ppm = 5, .angle = 40});
    {
        TestHost host(s, true);
        std::vector<ClockTrackCandidate> side1 = sideList(s.candidate1()), side2 = sideList(s.candidate2());
        SizeMatcher matcher(host);
        EXPECT_FALSE(valueOf(matcher.findClockTracks(side1, side2)));
        EXPECT_TRUE(host.laid.empty());
        EXPECT_EQ(host.decodes, std::vector<int>{0});
    }
    const hbx::test::Symbol clean = test::dataMatrixOfSize(8, "12");
    const TrackScene t(clean, {.ppm = 5, .angle = 40});
    TestHost host(t, true);
    ClockTrackCandidate p = t.candidate1(), q = t.candidate2();
    ASSERT_TRUE(valueOf(p.setTrack(false, true)));
    ASSERT_TRUE(valueOf(q.setTrack(false, true)));
    // Track B stops two modules short of the top edge.
    ClockTrackCandidate lowered(t.line(0, 2, t.cols(), 2), t.sampling());
    ClockTrack a(p, q, true), b(q, lowered, true);
    SizeMatcher matcher(host);
    EXPECT_EQ(valueOf(matcher.matchSymbolSize(a, b)), 0);
    EXPECT_TRUE(host.laid.empty());
}

// Negative transition counts are refused before any tracking.
TEST(SizeMatch, NegativeCountsThrow)
{
    const hbx::test::Symbol sym = test::dataMatrixOfSize(4, "12");
    const TrackScene s(sym, {.ppm = 5});
    TestHost host(s, true);
    std::vector<ClockTrackCandidate> side1 = sideList(s.candidate1()), side2 = sideList(s.candidate2());
    side1[0].outer().count = -1;
    SizeMatcher matcher(host);
    EXPECT_EQ(statusOf([&] { return matcher.findClockTracks(side1, side2); }), StatusInvalid);
    std::vector<ClockTrackCandidate> none;
    EXPECT_FALSE(valueOf(matcher.findClockTracks(side1, none)));
}

} // namespace
} // namespace hbx::dmx
