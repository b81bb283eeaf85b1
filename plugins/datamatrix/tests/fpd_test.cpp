// Fixed pattern damage on rendered symbols: finder legs, quiet zone and clock tracks.
#include "graded_grid_scene.h"
#include "grading/fixed_pattern_damage.h"
#include "stage_result.h"

#include <gtest/gtest.h>

namespace hbx::dmx {
namespace {

using test::GradedGridScene;
using test::SceneOptions;

struct Graded {
    double overall;
    FixedPatternDamageReport report;
    FixedPatternDamage fpd;
};

Graded gradeScene(GradedGridScene &scene)
{
    Graded g{};
    g.overall = valueOf(g.fpd.grade(scene.grid(), scene.moduleImage(), scene.layout(), scene.modes(), g.report));
    return g;
}

SceneOptions twelve(int continuousGrading)
{
    SceneOptions o;
    o.data = "123456";
    o.size = 2; // 12 x 12
    o.continuousGrading = continuousGrading;
    return o;
}

TEST(FixedPatternDamage, CleanSymbolGradesFourEverywhere)
{
    for (int cg : {0, 3}) {
        GradedGridScene scene(twelve(cg));
        Graded g = gradeScene(scene);
        EXPECT_EQ(g.overall, 4.0) << cg;
        for (double v : {g.report.l_left, g.report.l_bottom, g.report.qz_left, g.report.qz_bottom,
                         g.report.clock_tracks, g.report.average})
            EXPECT_EQ(v, 4.0) << cg;
        EXPECT_EQ(g.report.average_value, 4.0);
        // A single region: one horizontal and one vertical clock track.
        EXPECT_EQ(g.fpd.clockTracks().size(), 2u);
        // Every L module is in the histogram's top bin.
        EXPECT_EQ(g.report.histograms[0][40], 13);
        EXPECT_EQ(g.report.histograms[2][40], 14);
    }
}

TEST(FixedPatternDamage, SegmentsFlagTheirModules)
{
    GradedGridScene scene(twelve(3));
    gradeScene(scene);
    Bitmap<Module> &grid = scene.grid();
    const int R = scene.rows(), C = scene.columns();
    EXPECT_EQ(grid.at(1, 5).flags() & ModuleFlagsFixedPattern, uint32_t(ModuleFlagLLeft));
    EXPECT_EQ(grid.at(5, 1).flags() & ModuleFlagsFixedPattern, uint32_t(ModuleFlagLBottom));
    EXPECT_EQ(grid.at(0, 5).flags() & ModuleFlagsFixedPattern, uint32_t(ModuleFlagQuietZoneLeft));
    EXPECT_EQ(grid.at(5, 0).flags() & ModuleFlagsFixedPattern, uint32_t(ModuleFlagQuietZoneBottom));
    // The L leg stops before the far ring; the corner module belongs to both legs and the clock track.
    EXPECT_EQ(grid.at(1, R - 1).flags() & ModuleFlagLLeft, 0u);
    EXPECT_EQ(grid.at(1, 1).flags() & (ModuleFlagLLeft | ModuleFlagLBottom),
              uint32_t(ModuleFlagLLeft | ModuleFlagLBottom));
    EXPECT_NE(grid.at(5, R - 2).flags() & ModuleFlagClockTrack, 0u);
    EXPECT_NE(grid.at(5, R - 1).flags() & ModuleFlagClockTrack, 0u);
    EXPECT_NE(grid.at(C - 2, 5).flags() & ModuleFlagClockTrack, 0u);
    EXPECT_EQ(grid.at(5, 5).flags() & ModuleFlagsFixedPattern, 0u);
}

// Damage in the left leg of the L (area column 1) of a 12 x 12 symbol, whose leg segment holds
// 13 modules: the ring module at the corner and rows 1 to 12.
struct LegCase {
    const char *name;
    std::vector<int> rows; // flipped rows of column 1
    int continuousGrading;
    double legGrade;
    double overall;
};

TEST(FixedPatternDamage, DamagedLegGradesByShareAndContinuity)
{
    const LegCase cases[] = {
        // a = 1/13: g = 4 - a / 0.09 = 3.145; the average (3.1 + 16) / 5 = 3.82 gives 3.6.
        {"one module, continuous", {5}, 3, 3.1, 3.1},
        {"one module, banded", {5}, 0, 3.0, 3.0},
        // a = 2/13 = 0.154: g = (0.21 - a) x 25 = 1.40, band 1 (up to 0.17).
        {"two apart by four, continuous", {3, 8}, 3, 1.4, 1.4},
        {"two apart by four, banded", {3, 8}, 0, 1.0, 1.0},
        // Continuity: two wrong modules one to three right ones apart, or four in a row, fail.
        {"two apart by three", {3, 7}, 3, 0.0, 0.0},
        {"two apart by one", {3, 5}, 3, 0.0, 0.0},
        {"four in a row", {4, 5, 6, 7}, 3, 0.0, 0.0},
        // Three in a row pass the run test; a = 3/13 = 0.23 grades 0 by share anyway.
        {"three in a row", {4, 5, 6}, 3, 0.0, 0.0},
    };
    for (const LegCase &c : cases) {
        SceneOptions o = twelve(c.continuousGrading);
        for (int r : c.rows)
            o.flipped.push_back({1, r});
        GradedGridScene scene(o);
        Graded g = gradeScene(scene);
        EXPECT_DOUBLE_EQ(g.report.l_left, c.legGrade) << c.name;
        EXPECT_DOUBLE_EQ(g.overall, c.overall) << c.name;
        EXPECT_EQ(g.report.l_bottom, 4.0) << c.name;
        EXPECT_EQ(g.report.qz_left, 4.0) << c.name;
    }
}

TEST(FixedPatternDamage, ContinuityFailsOnlyTheLegs)
{
    SceneOptions o = twelve(3);
    for (int r : {4, 5, 6, 7})
        o.flipped.push_back({1, r});
    GradedGridScene scene(o);
    Graded g = gradeScene(scene);
    EXPECT_EQ(g.fpd.finderSegment(0).continuity(), 0);
    EXPECT_EQ(g.fpd.finderSegment(1).continuity(), 1);
    EXPECT_EQ(g.fpd.finderSegment(2).continuity(), -1); // quiet-zone lines are not tested
    // The share alone (4/13) would also grade 0, but the continuity failure is what is recorded.
    EXPECT_EQ(g.report.l_left, 0.0);
}

TEST(FixedPatternDamage, DarkSpotInTheRingBesideTheClockTrack)
{
    // A dark ring module above the top clock track adds two colour changes along the solid
    // area: d = (2 - 1) / 11 = 0.091 against the 11 changes of the clock track.
    for (auto [cg, clock, overall, average] :
         {std::tuple{3, 3.1, 3.1, 3.6}, std::tuple{0, 2.0, 2.0, 3.0}}) {
        SceneOptions o = twelve(cg);
        o.darkRing = {{6, 13}};
        GradedGridScene scene(o);
        Graded g = gradeScene(scene);
        EXPECT_DOUBLE_EQ(g.report.clock_tracks, clock) << cg;
        EXPECT_DOUBLE_EQ(g.report.average, average) << cg;
        EXPECT_DOUBLE_EQ(g.overall, overall) << cg;
        const VirtualBWMap &map = *scene.moduleImage().map;
        EXPECT_EQ(valueOf(ClocktrackSegment::countTransitions(map, g.fpd.clockTracks()[0].clockModules(), true)), 11);
        EXPECT_EQ(valueOf(ClocktrackSegment::countTransitions(map, g.fpd.clockTracks()[0].modules(), false)), 2);
    }
}

TEST(FixedPatternDamage, ThreeDamagedInFiveClockModulesFail)
{
    // Clock-track modules 4, 5 and 6 printed wrong: every threshold above 0 finds three damaged
    // modules in one window of five.
    SceneOptions o = twelve(3);
    for (int c : {4, 5, 6})
        o.flipped.push_back({c, 12});
    GradedGridScene scene(o);
    Graded g = gradeScene(scene);
    EXPECT_EQ(g.report.clock_tracks, 0.0);
    EXPECT_EQ(g.overall, 0.0);

    // Two damaged modules in any five do not fail the window; the damaged share 2/12 does grade.
    SceneOptions two = twelve(3);
    two.flipped = {{4, 12}, {6, 12}};
    GradedGridScene scene2(two);
    Graded g2 = gradeScene(scene2);
    // b = 2/12 = 0.167: (0.3 - b) / 0.05 = 2.67.
    EXPECT_DOUBLE_EQ(g2.fpd.clockTracks()[0].segmentGrade(), 2.6);
}

TEST(FixedPatternDamage, FourRegionsGiveFourClockTracksEachWay)
{
    SceneOptions o;
    o.data = std::string(60, '7');
    o.size = 10; // 32 x 32, 2 x 2 data regions of 14
    GradedGridScene scene(o);
    ASSERT_EQ(scene.columns(), 34);
    Graded g = gradeScene(scene);
    ASSERT_EQ(g.fpd.clockTracks().size(), 8u);
    EXPECT_EQ(g.overall, 4.0);
    // The region-limited sweep ran on the legs of a symbol of several bands.
    EXPECT_EQ(g.fpd.finderSegment(0).regionGrade(), 4.0);
    EXPECT_EQ(g.fpd.finderSegment(0).modules().size(), 33u);
}

TEST(FixedPatternDamage, DamageInTheFirstRegionIsNotDilutedByALongLeg)
{
    // Two wrong modules in the first region of a 32 x 32 leg: 2/33 over the leg (3.3), but
    // 2/17 over the first region's part (rows 0 to 16): (0.21 - 0.118) x 25 = 2.3.
    SceneOptions o;
    o.data = std::string(60, '7');
    o.size = 10;
    o.flipped = {{1, 4}, {1, 9}};
    GradedGridScene scene(o);
    Graded g = gradeScene(scene);
    EXPECT_DOUBLE_EQ(g.fpd.finderSegment(0).fullGrade(), 3.3);
    EXPECT_DOUBLE_EQ(g.fpd.finderSegment(0).regionGrade(), 2.3);
    EXPECT_DOUBLE_EQ(g.report.l_left, 2.3);
}

TEST(FixedPatternDamage, DirectPartMarkAverageUsesGradesAtThresholdOne)
{
    // Light modules (52000) against the DPM threshold 29000 with a light mean chosen for a
    // modulation of 0.15: grade round((10 x 0.15 - 1) x 10) / 10 = 0.5. Dark modules grade 4.
    SceneOptions o = twelve(0); // the DPM-rounded mode: no DPM variant
    o.dpmReference = 1.0;
    o.dpmThreshold = 29000;
    o.dpmLightMean = 29000 + (52000 - 29000) / 0.15;
    o.dpmDarkMean = 6000;
    GradedGridScene scene(o);
    ASSERT_TRUE(scene.modes().isDpm);
    ASSERT_FALSE(scene.modes().dpmVariant);
    EXPECT_DOUBLE_EQ(valueOf(scene.grid().at(0, 5).matchedGrade(scene.moduleImage())), 0.5);
    Graded g = gradeScene(scene);
    // The all-light quiet-zone line: every module damaged at 1.0, yet the sweep finds 0.5.
    const PatternSegment &quiet = g.fpd.finderSegment(2);
    EXPECT_EQ(quiet.gradeAtOne(), 0.0);
    EXPECT_DOUBLE_EQ(quiet.fullGrade(), 0.5);
    // The L leg: only its corner ring module is light; 1/13 damaged at 1.0 gives 3.1.
    EXPECT_DOUBLE_EQ(g.fpd.finderSegment(0).gradeAtOne(), 3.1);
    double m = 4.0;
    for (const ClocktrackSegment &c : g.fpd.clockTracks())
        m = std::min(m, c.gradeAtOne());
    double sum = m;
    for (int i = 0; i < 4; ++i)
        sum += g.fpd.finderSegment(i).gradeAtOne();
    EXPECT_DOUBLE_EQ(g.report.average_value, sum / 5.0);
    EXPECT_LT(g.report.average_value, (g.report.l_left + g.report.l_bottom + g.report.qz_left + g.report.qz_bottom +
                                       g.report.clock_tracks) / 5.0);
    EXPECT_DOUBLE_EQ(g.report.average, hbx::grading::dpm_grade(2.0 * (g.report.average_value - 2.0)));
}

} // namespace
} // namespace hbx::dmx
