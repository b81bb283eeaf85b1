// Print quality grades: the grade functions against the standard's formulas, the slot driver
// and its early stop, and the print-growth measurement on rendered symbols.
#include "core/dmx_status.h"
#include "core/options.h"
#include "decode/module_matrix.h"
#include "graded_grid_scene.h"
#include "grading/grading.h"
#include "grid/inspection_area.h"
#include "zint_matrix.h"

#include <hbx/grading/iso15415.hpp>
#include <hbx/grading/iso29158.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

namespace hbx::dmx {
namespace {

using hbx::grading::Formula;
namespace iso15415 = hbx::grading::iso15415;
namespace iso29158 = hbx::grading::iso29158;

// The second flag alone selects the continuous formula. With the first flag set as well, grades
// follow the DPM rounding, and adding the third flag returns them to the continuous formula, as
// the formulaOf checks below pin down.
constexpr GradingModes kBanded{false, false, false};
constexpr GradingModes kContinuous{false, true, false};
constexpr GradingModes kDpmRounded{true, true, false};
constexpr GradingModes kDpmVariant{true, true, true};

TEST(GradeModes, RoundingOfTheThreeModes)
{
    // Continuous grades are rounded to thousandths, then cut; DPM-rounded grades are rounded.
    EXPECT_DOUBLE_EQ(hbx::grading::continuous_grade(3.4567), 3.4);
    // Both roundings start from 3.4567: the continuous one reaches 3.457 and is cut to 3.4, the
    // DPM one goes to the nearest tenth, 3.5.
    EXPECT_DOUBLE_EQ(hbx::grading::dpm_grade(3.4567), 3.5);
    // 2.9996 becomes 3.000 before the cut. Cutting straight away would give 2.9 and cost a grade
    // step for mere arithmetic noise.
    EXPECT_DOUBLE_EQ(hbx::grading::continuous_grade(2.9996), 3.0);
    // Grades are held within 0 to 4, so 4.7 ends at 4 and -0.3 at 0.
    EXPECT_DOUBLE_EQ(hbx::grading::continuous_grade(4.7), 4.0);
    EXPECT_EQ(hbx::grading::continuous_grade(-0.3), 0.0);
    // The comparison with 0.0 above also accepts negative zero, so the sign bit needs its own
    // check.
    EXPECT_FALSE(std::signbit(hbx::grading::continuous_grade(-0.01)));
    // The stepped formula takes the band grade, here 2, and ignores the continuous value 3.9
    // passed beside it.
    EXPECT_DOUBLE_EQ(hbx::grading::formula_grade(Formula::Stepped, 3.9, 2), 2.0);
    EXPECT_EQ(formulaOf(kDpmRounded), Formula::Dpm);
    EXPECT_EQ(formulaOf(kDpmVariant), Formula::Continuous);
    EXPECT_EQ(formulaOf(kContinuous), Formula::Continuous);
    EXPECT_EQ(formulaOf(kBanded), Formula::Stepped);
}

// One measured value with the grade expected from the stepped formula and the one expected from
// the continuous formula.
struct GradeCase {
    double value;
    double banded;
    double continuous;
};

TEST(GradeFunctions, SymbolContrast)
{
    // ISO/IEC 15415 bands 0.70, 0.55, 0.40, 0.20; continuous (SC - 0.1) / 0.15 from 0.4, 5 SC
    // from 0.2, 20 SC - 3 below.
    const GradeCase cases[] = {
        {0.75, 4, 4.0}, {0.70, 4, 4.0}, {0.60, 3, 3.3}, {0.50, 2, 2.6}, {0.40, 2, 2.0},
        {0.30, 1, 1.5}, {0.20, 1, 1.0}, {0.17, 0, 0.4}, {0.15, 0, 0.0}, {0.05, 0, 0.0},
    };
    // Worked points: 0.60 gives (0.60 - 0.1) / 0.15 = 3.33, cut to 3.3; 0.30 gives 5 x 0.30 = 1.5;
    // 0.17 gives 20 x 0.17 - 3 = 0.4, although its band grade is already 0.
    for (const GradeCase &c : cases) {
        EXPECT_DOUBLE_EQ(iso15415::symbol_contrast_grade(c.value, formulaOf(kBanded)), c.banded) << c.value;
        EXPECT_DOUBLE_EQ(iso15415::symbol_contrast_grade(c.value, formulaOf(kContinuous)), c.continuous) << c.value;
    }
}

TEST(GradeFunctions, AxialNonUniformity)
{
    // Bands 0.06, 0.08, 0.10, 0.12; g = 7 - 50 AN.
    const GradeCase cases[] = {
        {0.0, 4, 4.0}, {0.06, 4, 4.0}, {0.077, 3, 3.1}, {0.08, 3, 3.0}, {0.10, 2, 2.0},
        {0.11, 1, 1.5}, {0.12, 1, 1.0}, {0.14, 0, 0.0},
    };
    // The band limits themselves belong to the better grade, so 0.08 still grades 3. Between
    // limits the formulas part: 0.077 is 3 by band, but 7 - 50 x 0.077 = 3.15, cut to 3.1.
    for (const GradeCase &c : cases) {
        EXPECT_DOUBLE_EQ(iso15415::axial_nonuniformity_grade(c.value, formulaOf(kBanded)), c.banded) << c.value;
        EXPECT_DOUBLE_EQ(iso15415::axial_nonuniformity_grade(c.value, formulaOf(kContinuous)), c.continuous) << c.value;
    }
    // Direct part marks round to tenths, continuous grades cut: 7 - 50 x 0.0708 = 3.46.
    EXPECT_DOUBLE_EQ(iso15415::axial_nonuniformity_grade(0.0708, formulaOf(kDpmRounded)), 3.5);
    EXPECT_DOUBLE_EQ(iso15415::axial_nonuniformity_grade(0.0708, formulaOf(kContinuous)), 3.4);
}

TEST(GradeFunctions, PrintGrowthIsAlwaysContinuous)
{
    // The points bend at 0.28 and 0.40. Up to 0.28 they follow (41 - 50 PG) / 9, so 0.20 gives 31
    // / 9 = 3.44, cut to 3.4; then one grade is lost per 0.06, and beyond 0.40 half a grade per
    // 0.10.
    const std::pair<double, double> cases[] = {
        {0.0, 4.0}, {0.10, 4.0}, {0.20, 3.4}, {0.28, 3.0}, {0.34, 2.0}, {0.40, 1.0}, {0.50, 0.5}, {0.60, 0.0},
    };
    for (auto [pg, grade] : cases)
        EXPECT_DOUBLE_EQ(iso15415::print_growth_grade(pg), grade) << pg;
}

TEST(GradeFunctions, CellContrastAndRtarget)
{
    // ISO/IEC 29158: 30 % cell contrast grades 4, each 5 % less one grade.
    const std::pair<double, double> cc[] = {{0.30, 4}, {0.25, 3}, {0.20, 2}, {0.15, 1}, {0.10, 0}, {0.5, 4}};
    // The values follow 20 x CC - 2 held within 0 to 4: 0.25 gives 3, and 0.5 would give 8 but
    // stays at 4.
    for (auto [v, g] : cc)
        EXPECT_DOUBLE_EQ(iso29158::cell_contrast_grade(v, formulaOf(kDpmRounded)), g) << v;
    // Rounded to tenths without the DPM variant, cut with it: 20 x 0.228 - 2 = 2.56.
    EXPECT_DOUBLE_EQ(iso29158::cell_contrast_grade(0.228, formulaOf(kDpmRounded)), 2.6);
    EXPECT_DOUBLE_EQ(iso29158::cell_contrast_grade(0.228, formulaOf(kDpmVariant)), 2.5);

    // The points lie on 30 x v up to 0.05 and on 20 x v + 0.5 above it, capped at 4: 0.04 gives
    // 1.2, 0.15 gives 3.5, and 0.20 would give 4.5.
    const std::pair<double, double> rt[] = {{0.20, 4.0}, {0.15, 3.5}, {0.10, 2.5}, {0.05, 1.5}, {0.04, 1.2}, {0.0, 0.0}};
    for (auto [v, g] : rt)
        EXPECT_DOUBLE_EQ(iso29158::minimum_reflectance_grade(v, formulaOf(kDpmRounded)), g) << v;
    // A reference value of 1 with a light mean of 78 % of full scale reads as 88 %.
    EXPECT_NEAR(iso29158::minimum_reflectance(0.78 * 65535, 1.0), 0.88, 1e-12);
}

// A symbol whose parameters are given as a table; a parameter listed in `failing` fails with its
// status.
class FakeSource : public GradingSource {
public:
    bool dpm = false;
    bool continuous = true;
    // The decode grade is returned directly, so it is not recorded in `asked` and cannot be made
    // to fail through `failing`.
    double decode = 4.0;
    std::map<std::string, Status> failing; // parameter -> the status it fails with
    // Overrides by parameter name; a parameter not listed here grades 4, so a test names just the
    // one it wants to lower.
    std::map<std::string, double> grade;
    // Names in the order the driver requested them. A request that fails is recorded too.
    std::vector<std::string> asked;

    bool isDpm() const override { return dpm; }
    bool continuousValues() const override { return continuous; }
    Result<double> decodeGrade() override { return decode; }
    Result<ISOParameter> symbolContrast() override { return pair("sc", 0.8); }
    Result<ISOParameter> cellContrast() override { return pair("cc", 0.4); }
    Result<ISOParameter> rtarget() override { return pair("rt", 0.3); }
    // This parameter reports a grade only, so the -2 handed to pair() is a filler that gradeOf()
    // drops.
    Result<double> fixedPatternDamage() override { return gradeOf(pair("fpd", -2)); }
    Result<ISOParameter> axialNonUniformity() override { return pair("an", 0.01); }
    Result<ISOParameter> gridNonUniformity() override { return pair("gnu", 0.1); }
    Result<double> modulationGrade() override { return gradeOf(pair("mod", -2)); }
    // The opposite case: only the measured value is passed on, and the grade that pair() attaches
    // is dropped.
    Result<double> contrastUniformity() override { return valueOfPair(pair("cu", 0.7)); }
    Result<double> reflectanceMarginGrade() override { return gradeOf(pair("rm", -2)); }
    Result<ISOParameter> unusedErrorCorrection() override { return pair("uec", 1.0); }
    Result<double> meanDark() override { return valueOfPair(pair("md", 0.1)); }
    Result<double> meanLight() override { return valueOfPair(pair("ml", 0.8)); }
    Result<double> rmin() override { return valueOfPair(pair("rmin", 0.05)); }
    Result<double> rmax() override { return valueOfPair(pair("rmax", 0.82)); }
    Result<ISOParameter> printGrowth() override { return pair("growth", 0.02); }

private:
    // Common path of the parameters above: records the request first, then returns the listed
    // failure if there is one, otherwise the value with its override or grade 4.
    Result<ISOParameter> pair(const std::string &name, double value)
    {
        asked.push_back(name);
        if (auto f = failing.find(name); f != failing.end())
            return f->second;
        auto g = grade.find(name);
        return ISOParameter{value, g != grade.end() ? g->second : 4.0};
    }
    // Hands a failure on unchanged, so the driver sees the same status whether a parameter reports
    // a pair or a single number.
    static Result<double> gradeOf(const Result<ISOParameter> &p)
    {
        if (!p.ok())
            return p.status();
        return p->grade;
    }
    static Result<double> valueOfPair(const Result<ISOParameter> &p)
    {
        if (!p.ok())
            return p.status();
        return p->value;
    }
};

IsoSlots resetSlots()
{
    // Starts each slot at value -2 and grade -1, which is how the tests tell a slot the driver
    // left alone from one it filled.
    IsoSlots s;
    reset_iso_slots(s);
    return s;
}

TEST(IsoSlotDriver, FillsSlotsInOrderAndTakesTheMinimum)
{
    FakeSource src;
    // One parameter below the rest makes the minimum visible: the overall grade must become 2
    // while the others stay at 4.
    src.grade["uec"] = 2.0;
    IsoSlots s = resetSlots();
    EXPECT_EQ(gradeIsoSlots(src, s), 2.0);
    EXPECT_EQ(s[0].grade, 2.0);
    EXPECT_EQ(s[1].grade, 4.0);
    EXPECT_EQ(s[2].value, 0.8);
    EXPECT_EQ(s[7].grade, 2.0);
    EXPECT_EQ(s[8].value, 0.7);
    EXPECT_EQ(s[8].grade, -1.0); // contrast uniformity is not graded, and never lowers the overall
    EXPECT_EQ(s[9].value, 0.05);
    EXPECT_EQ(s[17].value, 0.02);
    // The four parameters used for direct part marks (cc, rt, md, ml) must be missing here, so the
    // exact list also proves they were not requested.
    const std::vector<std::string> order{"sc", "fpd", "an", "gnu", "mod", "cu", "rm", "uec", "rmin", "rmax", "growth"};
    EXPECT_EQ(src.asked, order);
    for (int k : {12, 13, 14, 15, 16})
        EXPECT_EQ(s[size_t(k)].value, -2.0) << k;
}

TEST(IsoSlotDriver, DirectPartMarksFillTheOtherSlots)
{
    FakeSource src;
    src.dpm = true;
    IsoSlots s = resetSlots();
    EXPECT_EQ(gradeIsoSlots(src, s), 4.0);
    // Slot 17 stays unset even though the source still reports continuous values: growth is not
    // graded for direct part marks.
    for (int k : {2, 5, 9, 10, 17}) {
        EXPECT_EQ(s[size_t(k)].value, -2.0) << k;
        EXPECT_EQ(s[size_t(k)].grade, -1.0) << k;
    }
    EXPECT_EQ(s[12].value, 0.4);
    EXPECT_EQ(s[13].grade, 4.0);
    EXPECT_EQ(s[14].value, 0.1);
    EXPECT_EQ(s[15].value, 0.8);
    EXPECT_EQ(s[16].value, 0.3);
}

TEST(IsoSlotDriver, GrowthOnlyWithContinuousValues)
{
    FakeSource src;
    src.continuous = false;
    IsoSlots s = resetSlots();
    gradeIsoSlots(src, s);
    EXPECT_EQ(s[17].value, -2.0);
}

TEST(IsoSlotDriver, UncorrectedBlocksGiveReflectanceMarginZero)
{
    FakeSource src;
    // This status is an exception among failures: it counts as grade 0 for the reflectance margin
    // and does not stop the driver.
    src.failing["rm"] = StatusNotAvailable;
    IsoSlots s = resetSlots();
    EXPECT_EQ(gradeIsoSlots(src, s), 0.0);
    EXPECT_EQ(s[6].grade, 0.0);
    EXPECT_EQ(s[7].grade, 4.0); // grading went on
    // The maximum reflectance is requested after the margin, so a filled slot 10 shows that the
    // later parameters were reached.
    EXPECT_EQ(s[10].value, 0.82);
}

TEST(IsoSlotDriver, GradingStoppedEarlyFailsTheSymbol)
{
    // No grey contrast at the first measurement: only the decode grade (4) was filled, which must
    // not become the overall grade.
    FakeSource src;
    src.failing["sc"] = StatusNoContrast;
    IsoSlots s = resetSlots();
    EXPECT_EQ(gradeIsoSlots(src, s), 0.0);
    EXPECT_EQ(s[0].grade, 0.0);
    EXPECT_EQ(s[1].grade, 4.0);
    EXPECT_EQ(s[2].value, -2.0);
    EXPECT_EQ(s[11].grade, -1.0);

    // Stopped half-way: the slots graded before stay, the rest keep {-2, -1}.
    FakeSource late;
    // Unused error correction comes after the reflectance margin and before the minimum
    // reflectance, so slot 6 is filled while slots 7 and 9 are not.
    late.failing["uec"] = StatusOutsideImage;
    IsoSlots t = resetSlots();
    EXPECT_EQ(gradeIsoSlots(late, t), 0.0);
    EXPECT_EQ(t[3].value, 0.01);
    EXPECT_EQ(t[6].grade, 4.0);
    EXPECT_EQ(t[7].grade, -1.0);
    EXPECT_EQ(t[9].value, -2.0);
}

TEST(IsoSlotDriver, DecodeGradeZeroFailsOverall)
{
    FakeSource src;
    src.decode = 0.0;
    IsoSlots s = resetSlots();
    EXPECT_EQ(gradeIsoSlots(src, s), 0.0);
    EXPECT_EQ(s[2].value, 0.8); // every other parameter is still graded
}

// ---- Print growth on rendered clock tracks ----------------------------------------------------

double growthOf(test::SceneOptions o, bool horizontal)
{
    // Each call renders its own scene from a copy of the options, so a caller can change one
    // option and measure again.
    test::GradedGridScene scene(o);
    const RegionLayout l = scene.layout();
    return valueOf(printGrowth(scene.grid(), scene.moduleImage(), l.regionWidth, l.regionHeight, horizontal, 8.0));
}

TEST(PrintGrowth, DarkModulesGrownByOnePixelPerSide)
{
    test::SceneOptions o;
    o.data = "123456";
    o.placement.ppm = 10;
    EXPECT_NEAR(growthOf(o, true), 0.0, 0.02);
    EXPECT_NEAR(growthOf(o, false), 0.0, 0.02);
    // One pixel per side widens a 10 pixel dark module to 12, and (12 - 10) / 10 = 0.20. Shrinking
    // it to 8 gives -0.20, so the sign is kept.
    o.placement.growth_px = 1.0;
    EXPECT_NEAR(growthOf(o, true), 0.20, 0.02);
    EXPECT_NEAR(growthOf(o, false), 0.20, 0.02);
    o.placement.growth_px = -1.0;
    EXPECT_NEAR(growthOf(o, true), -0.20, 0.02);
}

TEST(PrintGrowth, FourRegionsMeasureEveryClockTrack)
{
    test::SceneOptions o;
    o.data = std::string(60, '7');
    // This size has 2 x 2 data regions, so clock tracks also run through the inside of the symbol
    // and must be found from the region size.
    o.size = 10; // 32 x 32
    o.placement.ppm = 10;
    o.placement.growth_px = 1.0;
    EXPECT_NEAR(growthOf(o, true), 0.20, 0.02);
    EXPECT_NEAR(growthOf(o, false), 0.20, 0.02);
}

// ---- A decoded symbol graded whole ---------------------------------------------------------

struct GradedSymbol {
    IsoSlots slots;
    double overall;
    // Copied out of the inspection area, which does not outlive gradeSymbol().
    FixedPatternDamageReport report;
    // Carries the module positions of each codeword, which lets a test damage one chosen codeword
    // in a second render.
    std::vector<MatrixCodeword> raw;
};

// Decodes the scene's inspection area as the decoder does (codewords from the sampled module
// colours) and grades it.
GradedSymbol gradeSymbol(const test::SceneOptions &o, std::string *message = nullptr)
{
    test::GradedGridScene scene(o);
    InspectionArea area = scene.area();
    // Encoding the same data and size again supplies the module layout; the colours are replaced
    // below by those sampled from the image.
    auto z = test::encodeWithZint({o.data, o.size});
    EXPECT_TRUE(z.has_value());
    Matrix &m = z->matrix;
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x) {
            // The sample is taken at the module's own mm.x and mm.y, not at the loop's x and y,
            // which only index the matrix.
            MatrixModule &mm = m.at(x, y);
            // A module whose state is not dark, an unknown one included, is entered as light.
            mm.value = valueOf(area.at(int(mm.x), int(mm.y)).state(area.image())) == kStateDark ? 0 : 255;
        }
    GradedSymbol g{};
    reset_iso_slots(g.slots);
    // Decoding has to come before the message, the raw codewords and the grading are read. On
    // failure the test is marked failed and the slots are returned still reset, with an overall
    // grade of 0.
    if (const Status decoded = decodeMappingMatrix(m, &area, true); decoded != StatusOk) {
        ADD_FAILURE() << "decode failed: " << decoded;
        return g;
    }
    if (message)
        message->assign(m.message().begin(), m.message().end());
    g.raw = m.rawCodewords();
    SymbolGrading source(m, area, scene.grey(), Tuning{}.printGrowthOversampleFactor);
    g.overall = gradeIsoSlots(source, g.slots);
    g.report = *area.fixedPatternDamageReport();
    return g;
}

// Positions in the slot array, in order from 0 to 11. The jump to 17 skips slots 12 to 16, which
// belong to direct part marks.
enum { kOverall, kDecode, kSc, kAn, kGnu, kMod, kRm, kUec, kCu, kRmin, kRmax, kFpd, kGrowth = 17 };

TEST(SymbolGrades, CleanRenderGradesFourWithEveryParameter)
{
    test::SceneOptions o;
    std::string message;
    const GradedSymbol g = gradeSymbol(o, &message);
    EXPECT_EQ(message, "123456");
    EXPECT_EQ(g.overall, 4.0);
    for (int k : {kDecode, kSc, kAn, kGnu, kMod, kRm, kUec, kFpd, kGrowth})
        EXPECT_EQ(g.slots[size_t(k)].grade, 4.0) << k;
    // Only parameters with a measured value are listed; a value of at least 0 tells a filled slot
    // from the initial -2.
    for (int k : {kSc, kAn, kGnu, kUec, kCu, kRmin, kRmax, kGrowth})
        EXPECT_GE(g.slots[size_t(k)].value, 0.0) << k;
    for (int k = 12; k <= 16; ++k)
        EXPECT_EQ(g.slots[size_t(k)].value, -2.0) << k;
    EXPECT_EQ(g.report.overall, 4.0);
}

TEST(SymbolGrades, SymbolContrastFromKnownReflectances)
{
    struct Case {
        double dark, light;
        // 3 selects continuous grades and 0 banded ones: a contrast of 0.50 gives (0.50 - 0.1) /
        // 0.15 = 2.67, cut to 2.6, against band grade 2.
        int continuousGrading;
        double sc, grade;
    };
    const Case cases[] = {
        {0.05, 0.80, 3, 0.75, 4.0},
        {0.20, 0.70, 3, 0.50, 2.6},
        {0.20, 0.70, 0, 0.50, 2.0},
    };
    for (const Case &c : cases) {
        test::SceneOptions o;
        // Scales to 16 bits, with 0.5 added so that the conversion rounds instead of cutting: 0.05
        // gives 3276.75 and is stored as 3277.
        o.placement.dark = uint16_t(c.dark * 65535 + 0.5);
        o.placement.light = uint16_t(c.light * 65535 + 0.5);
        o.continuousGrading = c.continuousGrading;
        const GradedSymbol g = gradeSymbol(o);
        EXPECT_NEAR(g.slots[kSc].value, c.sc, 0.001) << c.dark;
        EXPECT_DOUBLE_EQ(g.slots[kSc].grade, c.grade) << c.dark;
        EXPECT_NEAR(g.slots[kRmin].value, c.dark, 0.001);
        EXPECT_NEAR(g.slots[kRmax].value, c.light, 0.001);
    }
}

TEST(SymbolGrades, HorizontalStretchGivesAxialNonUniformity)
{
    // Module width 1.08 against height 1: |X - Y| / mean = 0.08 / 1.04 = 0.0769.
    test::SceneOptions o;
    o.placement.stretch_x = 1.08;
    // With bands, 0.0769 lies between 0.06 and 0.08 and grades exactly 3; the continuous formula
    // would give 3.1.
    o.continuousGrading = 0;
    const GradedSymbol g = gradeSymbol(o);
    EXPECT_NEAR(g.slots[kAn].value, 0.0769, 0.001);
    EXPECT_EQ(g.slots[kAn].grade, 3.0);
    EXPECT_EQ(g.overall, 3.0);
}

TEST(SymbolGrades, OneDamagedCodewordUsesHalfTheErrorCorrection)
{
    // 10 x 10: 5 error-correction codewords, one of them reserved for detection;
    // UEC = 1 - 2 x 1 / (5 - 1) = 0.5, graded 3 (continuous: (50 x 0.5 - 7) / 6 = 3.0).
    test::SceneOptions clean;
    const GradedSymbol c = gradeSymbol(clean);
    ASSERT_FALSE(c.raw.empty());
    test::SceneOptions o;
    // Flipping every module of one codeword damages that codeword and no other. The positions from
    // the clean render fit because the second scene has the same data and size.
    for (const ModulePosition &p : c.raw[1].positions)
        o.flipped.push_back({int(p.x), int(p.y)});
    std::string message;
    const GradedSymbol g = gradeSymbol(o, &message);
    // The message must still be read in full, since the error is corrected and costs only grade.
    EXPECT_EQ(message, "123456");
    EXPECT_DOUBLE_EQ(g.slots[kUec].value, 0.5);
    EXPECT_DOUBLE_EQ(g.slots[kUec].grade, 3.0);
    EXPECT_EQ(g.overall, 3.0);
}

TEST(SymbolGrades, GrownDarkModulesGrowthSlot)
{
    test::SceneOptions o;
    o.placement.ppm = 10;
    o.placement.growth_px = 1.0;
    const GradedSymbol g = gradeSymbol(o);
    EXPECT_NEAR(g.slots[kGrowth].value, 0.20, 0.02);
    // (41 - 50 PG) / 9 for PG about 0.19: 3.5 to 3.6.
    EXPECT_GE(g.slots[kGrowth].grade, 3.4);
    EXPECT_LE(g.slots[kGrowth].grade, 3.6);
    // Without continuous values no growth is graded.
    o.continuousGrading = 0;
    EXPECT_EQ(gradeSymbol(o).slots[kGrowth].value, -2.0);
}

TEST(SymbolGrades, SymbolTouchingTheImageBorderFailsDecode)
{
    // No quiet zone and no margin: the ring lies outside the image, so the outline is clipped.
    test::SceneOptions o;
    o.placement.quiet_zone = 0;
    o.margin = 0;
    std::string message;
    const GradedSymbol g = gradeSymbol(o, &message);
    EXPECT_EQ(message, "123456");
    // Being clipped does not prevent reading: the message is intact, yet the decode grade drops to
    // 0 and pulls the overall grade down with it.
    EXPECT_EQ(g.report.insideImage, 0);
    EXPECT_EQ(g.slots[kDecode].grade, 0.0);
    EXPECT_EQ(g.overall, 0.0);
}

} // namespace
} // namespace hbx::dmx
