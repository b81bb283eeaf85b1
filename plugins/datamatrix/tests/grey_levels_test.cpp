// Grey levels of the decoder's image and the values of one sampled module.
#include "grid/module.h"
#include "image/binarisation.h"
#include "image/binary_map.h"
#include "image/grey_levels.h"

#include "core/dmx_status.h"
#include "stage_result.h"

#include <hbx/hist.h>
#include <hbx/test_status.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using hbx::test::statusOf;

namespace hbx::dmx {
namespace {

class GreyLevels : public ::testing::Test {};

std::array<LineSegment2D, 4> rectSides(double x0, double y0, double x1, double y1)
{
    return quadEdges(std::array<Point, 4>{Point{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// A module reads the grey levels and map of its own decoder, handed in: without them every read
// fails instead of reaching another decoder's image.
TEST_F(GreyLevels, ModuleReadsNeedTheirDecodersGreyLevels)
{
    Module m(Point{0, 0});
    EXPECT_EQ(statusOf([&] { return m.reflectance(ModuleImage{}); }), StatusInvalid);
    EXPECT_EQ(statusOf([&] { return m.modulation(ModuleImage{}); }), StatusInvalid);
    EXPECT_EQ(statusOf([&] { return m.state(ModuleImage{}); }), StatusInvalid);
    const uint16_t px = 9000;
    GreyArray g(0, 65535);
    expectOk(g.setImage(1, 1, &px));
    EXPECT_EQ(valueOf(m.reflectance(ModuleImage{&g, nullptr})), 9000);
}

TEST_F(GreyLevels, NoContrastUntilMeasured)
{
    GreyArray g(100, 60000);
    EXPECT_EQ(statusOf([&] { return g.threshold(); }), StatusNoContrast);
    EXPECT_EQ(statusOf([&] { return g.contrast(); }), StatusNoContrast);
    EXPECT_EQ(statusOf([&] { return g.threshold15415(); }), StatusNoContrast);
    EXPECT_EQ(statusOf([&] { return g.greyAt(0, 0); }), StatusInvalid);

    const std::vector<uint16_t> flat(64, 30000);
    expectOk(g.setImage(8, 8, flat.data()));
    valueOf(g.regionThreshold(rectSides(0, 0, 7, 7)));
    EXPECT_EQ(statusOf([&] { return g.threshold(); }), StatusNoContrast);
    EXPECT_EQ(g.minimum(), 30000);
}

// 100 x 100 pixels: 50 at 1000, 50 at 3000, 50 at 50000, 50 at 60000, the rest half 20000 and
// half 40000.
std::vector<uint16_t> spreadImage()
{
    std::vector<uint16_t> px(10000);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = i < 50 ? 1000 : i < 100 ? 3000 : i < 150 ? 50000 : i < 200 ? 60000 : (i % 2 ? 20000 : 40000);
    return px;
}

TEST_F(GreyLevels, RegionExtremesAverageTheOuterPercent)
{
    const std::vector<uint16_t> px = spreadImage();
    GreyArray g(0, 65535);
    expectOk(g.setImage(100, 100, px.data()));
    const auto sides = rectSides(0, 0, 100, 100);

    g.setSettings({.histMinMaxPercentage = 0});
    valueOf(g.regionThreshold(sides));
    EXPECT_EQ(g.minimum(), 1000);
    EXPECT_EQ(g.maximum(), 60000);
    EXPECT_DOUBLE_EQ(valueOf(g.contrast()), 59000);

    // 1 % of 10000 pixels: the 100 darkest average 2000, the 100 brightest 55000.
    g.setSettings({.histMinMaxPercentage = 1});
    const uint16_t t = valueOf(g.regionThreshold(sides));
    EXPECT_EQ(g.minimum(), 2000);
    EXPECT_EQ(g.maximum(), 55000);
    EXPECT_DOUBLE_EQ(valueOf(g.contrast()), 53000);
    EXPECT_EQ(valueOf(g.threshold()), t);
    EXPECT_GE(t, 20000);
    EXPECT_LT(t, 40000);
    EXPECT_GE(valueOf(g.threshold15415()), 20000);
    EXPECT_LT(valueOf(g.threshold15415()), 40000);
}

TEST_F(GreyLevels, RowsThresholdCountsOnlyTheRegion)
{
    // 20 x 20 at 30000 with a 10000..50000 diamond inside and outliers outside it.
    std::vector<uint16_t> px(400, 30000);
    px[5 + 10 * 20] = 10000;
    px[14 + 10 * 20] = 50000;
    px[0] = 0;          // outside the diamond
    px[19 + 19 * 20] = 65535;
    GreyArray g(0, 65535);
    expectOk(g.setImage(20, 20, px.data()));
    const auto diamond = quadEdges(std::array<Point, 4>{Point{10, 2}, {18, 10}, {10, 18}, {2, 10}});
    EXPECT_EQ(valueOf(g.rowsThreshold(2, diamond)), 30000);
    EXPECT_EQ(g.minimum(), 10000);
    EXPECT_EQ(g.maximum(), 50000);
    EXPECT_DOUBLE_EQ(valueOf(g.contrast()), 40000);

    // The extremes start from the held ones: a second region without the outliers keeps them.
    EXPECT_EQ(valueOf(g.rowsThreshold(0, rectSides(7, 0, 12, 5))), 30000);
    EXPECT_EQ(g.minimum(), 10000);

    // No image row meets a region below the image.
    EXPECT_EQ(statusOf([&] { return g.rowsThreshold(0, rectSides(0, 30, 10, 40)); }), StatusGeometry);
}

// The rows' 15415 threshold keeps only the levels it folds onto: it must be the one of the full
// histogram, at fold boundaries and extremes too.
TEST_F(GreyLevels, RowsThreshold15415MatchesTheFullHistogram)
{
    constexpr int kW = 67, kH = 31; // a width that leaves a remainder after interleaved counting
    std::mt19937 rng(22);
    // Both sides of the first fold steps and the ends of the range.
    const std::vector<uint16_t> edges = {0, 128, 129, 385, 386, 65406, 65407, 65535};
    // Noise around a mean; a spread of 0: only the values beside fold steps.
    const std::vector<std::pair<int, int>> spreads = {{50000, 500}, {12000, 9000}, {32768, 40000}, {0, 0}};
    for (const auto &[mean, spread] : spreads) {
        std::vector<uint16_t> px(kW * kH);
        std::normal_distribution<double> noise(0, std::max(spread, 1));
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = spread == 0 ? edges[1 + rng() % 4]
                                : uint16_t(std::clamp(mean + noise(rng) * (i % 3 == 0 ? 2 : 1), 0.0, 65535.0));
        for (const uint16_t v : edges)
            px[size_t(rng() % px.size())] = v;
        std::vector<uint32_t> hist(65536, 0);
        for (const uint16_t v : px)
            ++hist[v];
        GreyArray g(0, 65535);
        expectOk(g.setImage(kW, kH, px.data()));
        valueOf(g.rowsThreshold(0, rectSides(0, 0, kW, kH)));
        EXPECT_EQ(valueOf(g.threshold15415()), otsu_hist_15415(hist.data(), hist.size(), px.size())) << mean;
        EXPECT_EQ(g.minimum(), *std::min_element(px.begin(), px.end())) << mean;
        EXPECT_EQ(g.maximum(), *std::max_element(px.begin(), px.end())) << mean;
    }
}

// The rows' 15415 threshold is taken when first read: it belongs to the rows measured last, and a
// later measurement of another kind replaces it whether it was read or not.
TEST_F(GreyLevels, Threshold15415BelongsToTheLastMeasurement)
{
    constexpr int kW = 40, kH = 20;
    // Left half dark, right half light: the rows of the left half alone hold one level.
    std::vector<uint16_t> px(kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            px[size_t(y * kW + x)] = uint16_t(x < kW / 2 ? 8000 + 100 * (x % 3) : 52000 - 100 * (y % 3));
    std::vector<uint32_t> whole(65536, 0);
    for (const uint16_t v : px)
        ++whole[v];
    const uint16_t rowsValue = uint16_t(otsu_hist_15415(whole.data(), whole.size(), px.size()));
    GreyArray g(0, 65535);
    expectOk(g.setImage(kW, kH, px.data()));
    // Rows then levels set directly, unread in between: the set levels hold.
    valueOf(g.rowsThreshold(0, rectSides(0, 0, kW, kH)));
    g.setLevels(1000, 60000, 4321);
    EXPECT_EQ(valueOf(g.threshold15415()), 4321);
    // Rows then the region's Otsu over the dark half only, as read at once on its own.
    GreyArray alone(0, 65535);
    expectOk(alone.setImage(kW, kH, px.data()));
    valueOf(alone.regionThreshold(rectSides(0, 0, kW / 2, kH)));
    const uint16_t regionValue = valueOf(alone.threshold15415());
    EXPECT_LT(regionValue, 9000);
    valueOf(g.rowsThreshold(0, rectSides(0, 0, kW, kH)));
    valueOf(g.regionThreshold(rectSides(0, 0, kW / 2, kH)));
    EXPECT_EQ(valueOf(g.threshold15415()), regionValue);
    // Rows last: the whole image's threshold, however long it waits to be read.
    valueOf(g.regionThreshold(rectSides(0, 0, kW / 2, kH)));
    valueOf(g.rowsThreshold(0, rectSides(0, 0, kW, kH)));
    g.setThreshold(7);
    EXPECT_EQ(valueOf(g.threshold15415()), rowsValue);
    EXPECT_EQ(valueOf(g.threshold15415()), rowsValue);
}

TEST_F(GreyLevels, CircleThresholdAgainstTheRegion)
{
    // 200 x 100: checkerboard of 10000/30000 around the centre, a patch elsewhere.
    auto image = [](uint16_t patch) {
        std::vector<uint16_t> px(200 * 100);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                px[x + y * 200] = ((x / 4 + y / 4) % 2) ? 30000 : 10000;
        for (int y = 0; y < 10; ++y)
            for (int x = 180; x < 200; ++x)
                px[x + y * 200] = patch;
        return px;
    };
    const auto sides = rectSides(0, 0, 200, 100);
    const Point centre{101, 51};
    struct Case {
        uint16_t patch;
        uint16_t calHigh;
        double tolerance;
        int threshold;
        double contrast;
        uint16_t min, max;
    };
    // Radius 1 x 20 = 20 pixels around the centre.
    const Case cases[] = {
        // Region max 45000 is below 1.5 x 30000: mid of the region's extremes.
        {45000, 65535, 1.6, (45000 + 10000) / 2, 35000, 10000, 45000},
        // 45000 reaches 1.5 x 30000: the circle's mean (half of each level).
        {45000, 65535, 1.5, -1, 20000, 10000, 45000},
        // A saturated region maximum (calibration high) keeps the circle's values.
        {50000, 50000, 1.7, 20000, 20000, 10000, 50000},
        // Unsaturated, the same region uses its own extremes.
        {50000, 65535, 1.7, 30000, 40000, 10000, 50000},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const std::vector<uint16_t> px = image(c.patch);
        GreyArray g(0, c.calHigh, {.rmaxVarianceTolerance = c.tolerance});
        expectOk(g.setImage(200, 100, px.data()));
        const uint16_t t = valueOf(g.circleThreshold(1.0, centre, 0, sides));
        if (c.threshold >= 0) {
            EXPECT_EQ(t, c.threshold) << i;
        } else {
            EXPECT_NEAR(t, 20000, 400) << i; // the circle holds about as many of each level
            EXPECT_NE(t, 20000) << i;        // a mean, not the mid of the circle's extremes
        }
        EXPECT_DOUBLE_EQ(valueOf(g.contrast()), c.contrast) << i;
        EXPECT_EQ(g.minimum(), c.min) << i;
        EXPECT_EQ(g.maximum(), c.max) << i;
        EXPECT_GT(valueOf(g.threshold15415()), 10000) << i;
        EXPECT_LE(valueOf(g.threshold15415()), 30000) << i;
    }
}

TEST_F(GreyLevels, GradingFlagsFromTheSetting)
{
    struct Case {
        double reference;
        int setting;
        bool continuous, variant;
    };
    const Case cases[] = {{0, 3, true, false}, {0, 2, false, false}, {0, 1, true, false},
                          {1, 0, true, false}, {1, 2, true, true},   {1, 1, true, false}};
    for (const Case &c : cases) {
        GreyArray g(0, 65535);
        g.setDpmReference(c.reference, 0, 0, 0, -1);
        g.setGradingFlags(c.setting);
        EXPECT_EQ(g.continuousGrades(), c.continuous) << c.reference << " " << c.setting;
        EXPECT_EQ(g.dpmVariant(), c.variant) << c.reference << " " << c.setting;
    }
}

// One module over a one-pixel image of reflectance r; levels min 1000, max 11000, both
// thresholds 6000, so a modulation a reads at r = 6000 +- 5000 a.
struct ModuleFixture {
    uint16_t pixel;
    GreyArray grey{0, 65535};
    Module module{Point{0, 0}};

    ModuleFixture(uint16_t r, bool dpm, int continuousGrading) : pixel(r)
    {
        expectOk(grey.setImage(1, 1, &pixel));
        if (dpm)
            grey.setDpmReference(1.0, 11000, 1000, 6000, -1);
        grey.setGradingFlags(continuousGrading);
        grey.setLevels(1000, 11000, 6000);
        module.setState(kStateLight);
        module.setNominalState(kStateLight);
    }
    ModuleImage image() const { return {&grey, nullptr}; }
};

TEST_F(GreyLevels, ModulationGradesInEveryMode)
{
    enum Mode { Banded, Continuous, Dpm, DpmVariant };
    struct Case {
        Mode mode;
        double a;
        double grade;
    };
    const Case cases[] = {
        {Banded, 0.5, 4},        {Banded, 0.499, 3},      {Banded, 0.4, 3},   {Banded, 0.3, 2},
        {Banded, 0.2, 1},        {Banded, 0.199, 0},      {Banded, 0.9, 4},   {Banded, -0.45, 3},
        {Continuous, 0.5, 4},    {Continuous, 0.6, 4},    {Continuous, 0.45, 3.5},
        {Continuous, 0.3456, 2.4}, {Continuous, 0.2, 1},  {Continuous, 0.199, 0.9},
        {Continuous, 0.19, 0.6}, {Continuous, 0.175, 0},  {Continuous, 0.1, 0},
        {Dpm, 0.2, 1},           {Dpm, 0.2456, 1.5},      {Dpm, 0.1, 0},      {Dpm, 0.05, 0},
        {Dpm, 0.6, 4},           {Dpm, 0.39, 2.9},        {Dpm, -0.45, 3.5},
        {DpmVariant, 0.199, 0.9}, {DpmVariant, 0.45, 3.5},
    };
    for (const Case &c : cases) {
        const bool dpm = c.mode == Dpm || c.mode == DpmVariant;
        const int setting = c.mode == Banded ? 0 : c.mode == Continuous ? 1 : c.mode == Dpm ? 0 : 2;
        const auto r = uint16_t(std::lround(6000 + 5000 * c.a));
        ModuleFixture f(r, dpm, setting);
        if (c.a < 0) {
            f.module.setState(kStateDark);
            f.module.setNominalState(kStateDark);
        }
        EXPECT_NEAR(valueOf(f.module.modulation(f.image())), std::fabs(c.a), 1e-12) << c.mode << " " << c.a;
        EXPECT_DOUBLE_EQ(valueOf(f.module.modulationGrade(f.image())), c.grade) << c.mode << " " << c.a;
        EXPECT_DOUBLE_EQ(valueOf(f.module.matchedGrade(f.image())), c.grade) << c.mode << " " << c.a;
        EXPECT_DOUBLE_EQ(f.module.matchedModulation(), valueOf(f.module.modulation(f.image())));
    }
}

TEST_F(GreyLevels, ModulationThresholdChoice)
{
    struct Case {
        int use;
        double want;
    };
    // Global threshold 8000, 15415 threshold 6000, mid 5000 (min 0, max 10000), r = 9000.
    const Case cases[] = {{1, 0.5}, {2, 0.75}, {0, 0.8}, {3, 0.8}};
    for (const Case &c : cases) {
        const uint16_t px = 9000;
        GreyArray g(0, 65535, {.modUseOtsu = c.use});
        expectOk(g.setImage(1, 1, &px));
        g.setLevels(0, 10000, 6000);
        g.setThreshold(8000);
        Module m(Point{0, 0});
        EXPECT_DOUBLE_EQ(valueOf(m.modulation({&g, nullptr})), c.want) << c.use;
    }
}

TEST_F(GreyLevels, StateMismatchAndUnknownStates)
{
    // Without the continuous flag the modulation ignores the states.
    ModuleFixture banded(8500, false, 0);
    banded.module.setState(kStateDark);
    EXPECT_DOUBLE_EQ(valueOf(banded.module.modulation(banded.image())), 0.5);
    EXPECT_DOUBLE_EQ(valueOf(banded.module.matchedGrade(banded.image())), 0); // but the matched grade does not
    EXPECT_DOUBLE_EQ(banded.module.matchedModulation(), 0);

    ModuleFixture continuous(8500, false, 1);
    continuous.module.setState(kStateDark);
    EXPECT_DOUBLE_EQ(valueOf(continuous.module.modulation(continuous.image())), 0);

    ModuleFixture dpm(8500, true, 0);
    dpm.module.setNominalState(kStateUnknown);
    EXPECT_EQ(statusOf([&] { return dpm.module.modulation(dpm.image()); }), StatusGeometry);
    EXPECT_EQ(statusOf([&] { return dpm.module.matchedGrade(dpm.image()); }), StatusGeometry);

    // A module centred off the map keeps its unknown state; with continuous grades it has no
    // modulation.
    const std::vector<uint16_t> px(16, 20000);
    GreyArray g(0, 65535);
    expectOk(g.setImage(4, 4, px.data()));
    g.setGradingFlags(1);
    g.setLevels(1000, 30000, 15000);
    ThresholdBWMap map(g, 15000);
    Module off(Point{3.5, 1});
    off.setNominalState(kStateLight);
    const ModuleImage image{&g, &map};
    EXPECT_EQ(valueOf(off.state(image)), kStateUnknown);
    EXPECT_DOUBLE_EQ(valueOf(off.modulation(image)), 0);
    EXPECT_DOUBLE_EQ(valueOf(off.matchedGrade(image)), 0);
    Module on(Point{3.49, 1});
    on.setNominalState(kStateLight);
    EXPECT_EQ(valueOf(on.state(image)), kStateLight);
    EXPECT_NEAR(valueOf(on.modulation(image)), 5000.0 / 15000, 1e-12);
}

TEST_F(GreyLevels, GridGradesInEveryMode)
{
    enum Mode { Banded, Continuous, Dpm, DpmVariant };
    struct Case {
        Mode mode;
        int distance; // in hundredths of a module
        double grade;
    };
    const Case cases[] = {
        {Banded, 38, 4},      {Banded, 39, 3},      {Banded, 50, 3},       {Banded, 51, 2},
        {Banded, 63, 2},      {Banded, 64, 1},      {Banded, 75, 1},       {Banded, 76, 0},
        {Continuous, 20, 4},  {Continuous, 38, 4},  {Continuous, 44, 3.5}, {Continuous, 50, 3},
        {Continuous, 55, 2.6}, {Continuous, 63, 2}, {Continuous, 70, 1.4}, {Continuous, 75, 1},
        {Continuous, 76, 0},  {Dpm, 38, 4},         {Dpm, 50, 3},          {Dpm, 60, 2.2},
        {Dpm, 90, 0},         {Dpm, 10, 4},
        // The DPM variant grades on the continuous scale.
        {DpmVariant, 55, 2.6}, {DpmVariant, 76, 0},
    };
    for (const Case &c : cases) {
        const uint16_t px = 0;
        GreyArray g(0, 65535);
        expectOk(g.setImage(1, 1, &px));
        if (c.mode == Dpm || c.mode == DpmVariant)
            g.setDpmReference(1, 0, 0, 0, -1);
        g.setGradingFlags(c.mode == Continuous ? 1 : c.mode == DpmVariant ? 2 : 0);
        Module m(Point{300, 400});
        m.setIdealCentre({300 + 0.6 * c.distance, 400 + 0.8 * c.distance});
        EXPECT_NEAR(valueOf(m.gridDeviation(100)), c.distance / 100.0, 1e-12);
        EXPECT_DOUBLE_EQ(valueOf(m.gridNonUniformityGrade({&g, nullptr}, 100)), c.grade) << c.mode << " " << c.distance;
    }
}

TEST_F(GreyLevels, GridDeviationIsComputedOnceAndNotForTheFixedPattern)
{
    const uint16_t px = 0;
    GreyArray g(0, 65535);
    expectOk(g.setImage(1, 1, &px));
    Module m(Point{10, 10});
    EXPECT_EQ(statusOf([&] { return m.gridDeviation(5); }), StatusGeometry); // no ideal centre
    m.setIdealCentre({13, 14});
    EXPECT_EQ(statusOf([&] { return m.gridDeviation(0); }), StatusInvalid);
    EXPECT_DOUBLE_EQ(valueOf(m.gridDeviation(10)), 0.5);
    m.setIdealCentre({10, 10});
    EXPECT_DOUBLE_EQ(valueOf(m.gridDeviation(10)), 0.5); // fixed by the first computation

    for (uint32_t bit = 0; bit < 5; ++bit) {
        Module f(Point{10, 10});
        f.setIdealCentre({13, 14});
        f.addFlags(1u << bit);
        EXPECT_DOUBLE_EQ(valueOf(f.gridDeviation(10)), -1) << bit;
        EXPECT_DOUBLE_EQ(valueOf(f.gridNonUniformityGrade({&g, nullptr}, 10)), -1) << bit;
    }
    Module coded(Point{10, 10});
    coded.setIdealCentre({13, 14});
    coded.addFlags(ModuleFlagGradedCodeword | ModuleFlagLowestModulation);
    EXPECT_DOUBLE_EQ(valueOf(coded.gridDeviation(10)), 0.5);
}

TEST_F(GreyLevels, ModuleStateUsesThe15415ThresholdOnTheGreyImage)
{
    // Pixels 1000, 7000, 9000, 20000; global threshold 8000, 15415 threshold 5000.
    const std::vector<uint16_t> px{1000, 7000, 9000, 20000};
    GreyArray g(0, 65535);
    expectOk(g.setImage(4, 1, px.data()));
    g.setLevels(1000, 20000, 5000);
    g.setThreshold(8000);
    ThresholdBWMap map(g, 8000);
    const int8_t by15415[] = {0, -1, -1, -1};
    const int8_t byMap[] = {0, 0, -1, -1};
    for (int x = 0; x < 4; ++x) {
        g.setSettings({.modUseOtsu = 2});
        EXPECT_EQ(valueOf(g.moduleState(map, {double(x), 0})), by15415[x]) << x;
        g.setSettings({.modUseOtsu = 1});
        EXPECT_EQ(valueOf(g.moduleState(map, {double(x), 0})), byMap[x]) << x;
    }
    g.setSettings({.modUseOtsu = 2});
    map.invert();
    EXPECT_EQ(valueOf(g.moduleState(map, {1, 0})), 0);
    EXPECT_EQ(valueOf(g.moduleState(map, {0, 0})), -1);
    EXPECT_EQ(statusOf([&] { return g.moduleState(map, {4.5, 0}); }), StatusOutsideImage);
    // With a DPM reference the map decides.
    g.setDpmReference(1, 0, 0, 0, -1);
    EXPECT_EQ(valueOf(g.moduleState(map, {1, 0})), -1);
}

} // namespace
} // namespace hbx::dmx
