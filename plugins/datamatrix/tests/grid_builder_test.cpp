// Grid building from two clock tracks of rendered symbols: module placement, nominal states of
// the fixed pattern in verification, the Matrix read from the grid, and the decode of a
// single-region symbol; the size and count rules of the builder.
#include "clock_track_scene.h"

#include "core/dmx_status.h"
#include "decode/module_matrix.h"
#include "finder/l_candidate.h"
#include "grid/grid_builder.h"
#include "grid/inspection_area.h"
#include "stage_result.h"

#include <hbx/test_status.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using hbx::test::statusOf;

namespace hbx::dmx {
namespace {

using test::SceneOptions;
using test::TrackScene;

// A host over a scene: legs and sides from the true geometry, searches that find nothing.
class SceneHost final : public ClockTrackHost {
public:
    explicit SceneHost(const TrackScene &s, bool verify = false) : scene_(s), verify_(verify)
    {
        area.setImage(s.image());
    }

    bool square() const override { return scene_.rows() == scene_.cols(); }
    bool verifyMode() const override { return verify_; }
    bool fastSearch() const override { return fast_; }
    void setFastSearch(bool on) override { fast_ = on; }
    bool useSecondLists() const override { return false; }
    void setUseSecondLists(bool) override {}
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
    void setOpenSideLines() override {}
    LineSegment2D openSide1() const override { return scene_.side1(); }
    LineSegment2D openSide2() const override { return scene_.side2(); }
    Status sizeGrid(int c, int r) override { return builder().sizeGrid(c, r); }
    Status layGrid(ClockTrack &a, ClockTrack &b) override { return builder().layGrid(a, b); }
    Result<bool> decodeSymbol(int n, ClockTrack &a, ClockTrack &b) override { return builder().decodeSymbol(n, a, b); }
    void clearDecode() override {}
    bool messageInterpreted() const override { return matrix.isDecoded(); }
    Result<bool> searchFast() override { return false; }
    Result<bool> searchSlow() override { return false; }

    GridBuilder builder() { return GridBuilder(*this, matrix, area, counters); }

    Matrix matrix;
    InspectionArea area;
    std::array<int, 2> counters{0, 0};

private:
    const TrackScene &scene_;
    bool verify_;
    bool fast_ = true;
    bool walk_ = false;
    ClockLines lines_;
    SizeMatchState state_;
    LineSegment2D leg1_ = scene_.leg1(), leg2_ = scene_.leg2();
};

// Both tracks of a scene, measured as size matching measures them.
struct Tracks {
    ClockTrackCandidate p, q;
    ClockTrack a, b;

    explicit Tracks(const TrackScene &s) : p(s.candidate1()), q(s.candidate2()), a(track(p, q)), b(track(q, p))
    {
        if (!valueOf(a.evaluate()) || !valueOf(b.evaluate()))
            throw std::runtime_error("tracks not measured");
    }
    static ClockTrack track(ClockTrackCandidate &c, ClockTrackCandidate &other)
    {
        if (!valueOf(c.setTrack(false, true)))
            throw std::runtime_error("setTrack failed");
        return ClockTrack(c, other, true);
    }
};

// The area's (column, row) of symbol module (printed row, column): rows count up from the bottom
// leg, and the ring adds one on every side.
GridPos areaOf(const TrackScene &s, int printedRow, int col)
{
    return {col + 1, s.rows() - printedRow};
}

TEST(GridBuilder, LaysTheModulesOfRenderedSymbols)
{
    struct Case {
        int sizeOption;
        SceneOptions o;
    };
    const Case cases[] = {
        {1, {.ppm = 5}},                               // 10x10
        {4, {.ppm = 4, .angle = 23}},                  // 16x16
        {25, {.ppm = 6, .angle = 190}},                // 8x18
        {7, {.ppm = 5, .angle = -33, .inverted = true}}, // 22x22
    };
    for (const Case &k : cases) {
        const TrackScene s(test::dataMatrixOfSize(k.sizeOption, "Grd"), k.o);
        SCOPED_TRACE(std::to_string(s.rows()) + "x" + std::to_string(s.cols()));
        Tracks t(s);
        SceneHost host(s);
        expectOk(host.layGrid(t.a, t.b));
        const InspectionArea &area = host.area;
        ASSERT_EQ(area.columns(), s.cols() + 2);
        ASSERT_EQ(area.rows(), s.rows() + 2);
        ASSERT_EQ(host.matrix.width(), s.cols() - 2);
        ASSERT_EQ(host.matrix.height(), s.rows() - 2);
        // Every symbol module within a third of a module of its true centre.
        for (int r = 0; r < s.rows(); ++r)
            for (int c = 0; c < s.cols(); ++c) {
                const GridPos g = areaOf(s, r, c);
                EXPECT_LT(distance(area.at(g.col, g.row).centre(), s.at(c + 0.5, r + 0.5)), s.ppm() / 3)
                    << "row " << r << " column " << c;
            }
        // Matrix cell (x, y) is the data module x + 1, counted from the bottom row up, with its
        // area position; dark cells read 0.
        for (int y = 0; y < host.matrix.height(); ++y)
            for (int x = 0; x < host.matrix.width(); ++x) {
                const MatrixModule m = host.matrix.module(x, y);
                const int printedRow = s.rows() - 2 - y;
                EXPECT_EQ(m.value == 0, s.symbol().dark(printedRow, x + 1)) << x << "," << y;
                EXPECT_EQ((GridPos{int(m.x), int(m.y)}), areaOf(s, printedRow, x + 1));
            }
        // The data modules read the search map, the clock tracks the raw map.
        EXPECT_FALSE(area.at(3, 3).usesRawMap());
        EXPECT_TRUE(area.at(area.columns() - 2, 3).usesRawMap());
        EXPECT_TRUE(area.at(3, area.rows() - 2).usesRawMap());
    }
}

TEST(GridBuilder, VerificationGivesTheFixedPatternItsNominalStates)
{
    const TrackScene s(test::dataMatrixOfSize(1, "Grd"), {.ppm = 5, .angle = 7});
    Tracks t(s);
    SceneHost host(s, true);
    expectOk(host.layGrid(t.a, t.b));
    const InspectionArea &a = host.area;
    const int top = a.rows() - 2, right = a.columns() - 2; // 10x10: row and column 10
    // The L is dark.
    for (int c = 1; c <= right; ++c)
        EXPECT_EQ(a.at(c, 1).nominalState(), kStateDark) << "bottom " << c;
    for (int r = 1; r <= top; ++r)
        EXPECT_EQ(a.at(1, r).nominalState(), kStateDark) << "left " << r;
    // The top row reads light, dark, ... from the first data column, and the corner (8, 8) of
    // the region is light; the right column is light at row 0 and alternates upwards.
    for (int c = 2; c <= right; ++c)
        EXPECT_EQ(a.at(c, top).nominalState(), (c - 2) % 2 == 0 ? kStateLight : kStateDark) << "top " << c;
    EXPECT_EQ(a.at(right, top).nominalState(), kStateLight);
    for (int r = 2; r < top; ++r)
        EXPECT_EQ(a.at(right, r).nominalState(), (r - 2) % 2 == 0 ? kStateLight : kStateDark) << "right " << r;
    // Data modules are left open, and each gets an ideal centre near its measured one.
    EXPECT_EQ(a.at(4, 5).nominalState(), kStateUnknown);
    EXPECT_LT(distance(a.at(4, 5).idealCentre(), a.at(4, 5).centre()), s.ppm() / 3);
}

TEST(GridBuilder, ReferenceLinesSplitTheDataEdgesEvenly)
{
    // Data corners P00, P10, P01, P11 of an 80 x 40 region, 8 columns and 4 rows.
    const std::array<Point, 4> corners{Point{0, 40}, Point{80, 40}, Point{0, 0}, Point{80, 0}};
    std::vector<LineSegment2D> vertical, horizontal;
    GridBuilder::layReferenceGrid(corners, 8, 4, vertical, horizontal);
    ASSERT_EQ(vertical.size(), 8u);
    ASSERT_EQ(horizontal.size(), 4u);
    for (int k = 0; k < 8; ++k) {
        EXPECT_DOUBLE_EQ(vertical[size_t(k)].a().x, 10.0 * k); // fractions 0, 1/8 ... 7/8, none at 1
        EXPECT_DOUBLE_EQ(vertical[size_t(k)].a().y, 40);
        EXPECT_DOUBLE_EQ(vertical[size_t(k)].b().y, 0);
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(horizontal[size_t(k)].a().y, 40 - 10.0 * k);
}

TEST(GridBuilder, SizeAndCountRules)
{
    const TrackScene s(test::dataMatrixOfSize(1, "Grd"), {.ppm = 5});
    SceneHost host(s);
    GridBuilder g = host.builder();
    EXPECT_EQ(statusOf([&] { return g.sizeGrid(8, 0); }), StatusNotAvailable);
    expectOk(g.sizeGrid(8, 8));
    expectOk(g.sizeGrid(8, 8)); // the same size again is fine
    // A further region of another size.
    EXPECT_EQ(statusOf([&] { return g.sizeGrid(10, 10); }), StatusNotAvailable);
    EXPECT_EQ(host.sizeState().gridSize, (std::array<int, 2>{8, 8}));

    // No module count: nothing is decoded and nothing touched.
    SceneHost fresh(s);
    Tracks t(s);
    EXPECT_FALSE(valueOf(fresh.builder().decodeSymbol(0, t.a, t.b)));
    EXPECT_EQ(fresh.area.rows(), 0);
    EXPECT_EQ(fresh.matrix.width(), 0);
    EXPECT_EQ(fresh.counters, (std::array<int, 2>{0, 0}));
}

TEST(GridBuilder, DecodesASingleRegionSymbol)
{
    for (const SceneOptions &o : {SceneOptions{.ppm = 5, .angle = 12}, SceneOptions{.ppm = 4, .angle = 200}}) {
        const TrackScene s(test::dataMatrixOfSize(4, "grid 0123456789"), o); // 16x16
        Tracks t(s);
        SceneHost host(s);
        expectOk(host.layGrid(t.a, t.b));
        const int n = host.sizeState().gridSize[0] * host.sizeState().gridSize[1];
        ASSERT_TRUE(valueOf(host.decodeSymbol(n, t.a, t.b)));
        EXPECT_EQ(std::string(host.matrix.message().begin(), host.matrix.message().end()), "grid 0123456789");
        EXPECT_EQ(host.counters, (std::array<int, 2>{1, 1}));
        EXPECT_TRUE(host.area.measured());
        EXPECT_NEAR(valueOf(host.area.moduleWidthX()), o.ppm, 0.1);
        // A second call with the same count inside a walk answers from the decoded count.
        host.setRegionWalkActive(true);
        EXPECT_TRUE(valueOf(host.decodeSymbol(n, t.a, t.b)));
        EXPECT_FALSE(valueOf(host.decodeSymbol(n + 1, t.a, t.b)));
        host.setRegionWalkActive(false);
        EXPECT_FALSE(valueOf(host.decodeSymbol(n, t.a, t.b)));
    }
}

// A grid that does not decode leaves no decoded count behind: a later attempt in a walk must not
// take the count for a symbol decoded already (it answered true without a message before). Nor
// does it keep the grid locked: the same tracks lay it again and decode (a size match falls back to
// the modules its tracks measured after a grid of evenly spaced ones failed).
TEST(GridBuilder, FailedDecodeLeavesNoCountBehind)
{
    const TrackScene s(test::dataMatrixOfSize(4, "grid 0123456789"), {.ppm = 5, .angle = 12});
    Tracks t(s);
    SceneHost host(s);
    expectOk(host.layGrid(t.a, t.b));
    // Damage beyond correction: every other cell of the lower half inverted.
    for (int y = 0; y < host.matrix.height() / 2; ++y)
        for (int x = 0; x < host.matrix.width(); x += 2)
            host.matrix.at(x, y).value = host.matrix.at(x, y).value == 0 ? 255 : 0;
    const int n = host.sizeState().gridSize[0] * host.sizeState().gridSize[1];
    host.setRegionWalkActive(true);
    EXPECT_NE(statusOf([&] { return host.decodeSymbol(n, t.a, t.b); }), 0);
    EXPECT_EQ(host.sizeState().decodedModuleCount, 0);
    EXPECT_EQ(host.counters, (std::array<int, 2>{0, 0}));
    EXPECT_TRUE(host.regionWalkActive()); // the caller's walk flag is kept
    EXPECT_FALSE(host.matrix.isDecoded());

    host.setRegionWalkActive(false);
    expectOk(host.layGrid(t.a, t.b));
    const Result<bool> again = host.decodeSymbol(n, t.a, t.b);
    ASSERT_TRUE(again.ok()) << int(again.status());
    EXPECT_TRUE(*again);
    EXPECT_TRUE(host.matrix.isDecoded());
}

} // namespace
} // namespace hbx::dmx
