// Error correction blocks: corrections written back, the unused-error-correction measure and its
// grades, and the codeword-based block grades.
#include "codeword_symbol.h"
#include "zint_matrix.h"

#include "core/dmx_status.h"
#include "decode/ecc_blocks.h"
#include "stage_result.h"

#include <hbx/rs.h>

#include <hbx/grading/iso15415.hpp>

#include <hbx/test_status.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace hbx::dmx {
namespace {

using hbx::test::statusOf;
using test::encodeWithZint;
using test::ZintSymbol;

// The measure is 1 - 2c / (d - p), cut off at 0: one correction with 5 - 1 codewords gives 1 - 2/4
// = 0.5.
TEST(EccBlocks, UnusedErrorCorrectionOfABlock)
{
    struct Case {
        int c, d, p;
        double want;
    };
    // With 3, 5, 1 the formula gives 1 - 6/4 = -0.5, which must come out as 0. The last row has
    // nothing to divide by and must give 0 too, not infinity or NaN.
    for (Case k : {Case{0, 5, 1, 1.0}, {1, 5, 1, 0.5}, {2, 5, 1, 0.0}, {3, 5, 1, 0.0}, {5, 28, 0, 1.0 - 10.0 / 28},
                   {14, 28, 0, 0.0}, {15, 28, 0, 0.0}, {1, 0, 0, 0.0}})
        EXPECT_DOUBLE_EQ(hbx::grading::iso15415::unused_error_correction(k.c, 0, k.d - k.p), k.want) << k.c << "," << k.d << "," << k.p;
}

// The grade of one value depends on the grading mode: 0.45 is worth 2 in the discrete bands and
// 2.6 on the continuous scale.
TEST(EccBlocks, UnusedErrorCorrectionGradeInEachMode)
{
    struct Case {
        double x;
        bool dpm, continuous, dpmVariant;
        double want;
    };
    // The discrete rows sit on the band limits 0.62, 0.50, 0.37 and 0.25, which belong to the
    // better grade. The continuous scale joins those limits by lines: 0.45 lies between 0.37
    // (grade 2) and 0.50 (grade 3), so 2 + 0.08/0.13 = 2.61 is cut to 2.6. For direct part marks 8
    // x 0.3 - 1 = 1.4, while 0.1 would give -0.2 and 1.0 would give 7, so both ends are clamped to
    // the range 0 to 4.
    const Case cases[] = {
        // discrete ISO/IEC 15415 bands
        {1.0, false, false, false, 4}, {0.62, false, false, false, 4}, {0.619, false, false, false, 3},
        {0.50, false, false, false, 3}, {0.37, false, false, false, 2}, {0.25, false, false, false, 1},
        {0.249, false, false, false, 0}, {0.0, false, false, false, 0},
        // continuous: piecewise lines, cut to tenths
        {1.0, false, true, false, 4}, {0.5, false, true, false, 3.0}, {0.45, false, true, false, 2.6},
        {0.30, false, true, false, 1.4}, {0.22, false, true, false, 0.4}, {0.2, false, true, false, 0.0},
        {0.0, false, true, false, 0.0},
        // direct part marks: (8x - 1) to tenths
        {0.5, true, true, false, 3.0}, {0.3, true, true, false, 1.4}, {0.1, true, true, false, 0.0},
        {1.0, true, true, false, 4.0},
        // the DPM variant grades like continuous
        {0.45, true, true, true, 2.6},
    };
    // Grades in tenths have no exact binary form, hence the small tolerance.
    for (const Case& c : cases)
        EXPECT_NEAR(hbx::grading::iso15415::unused_error_correction_grade(c.x, formulaOf({c.dpm, c.continuous, c.dpmVariant})), c.want, 1e-9)
            << "x=" << c.x << " dpm=" << c.dpm << " continuous=" << c.continuous;
}

// The inspection area's modules as correction and grading see them, over a zint symbol.
class FakeArea : public AreaModules {
public:
    // Takes a snapshot of the symbol, so codewords must be flipped before the area is built if the
    // measured states are to show the damage.
    explicit FakeArea(const ZintSymbol& z, GradingModes modes = {}) : modes_(modes)
    {
        for (int y = 0; y < z.matrix.height(); ++y)
            for (int x = 0; x < z.matrix.width(); ++x) {
                const MatrixModule m = z.matrix.module(x, y);
                // Cells are keyed by the module's own coordinates cut to integers, not by its
                // index in the matrix. The tests must convert in the same way when they look a
                // cell up. A module value of 0 is stored as state 0 and any other value as -1.
                cells_[{static_cast<int>(m.x), static_cast<int>(m.y)}].measured = m.value == 0 ? 0 : -1;
            }
    }
    Result<int8_t> measuredState(int col, int row) override { return cell(col, row).measured; }
    int8_t nominalState(int col, int row) override { return cell(col, row).nominal; }
    // Correction reports its result through this call; the nominal-state test reads the cells back
    // afterwards.
    void setNominalState(int col, int row, int8_t s) override { cell(col, row).nominal = s; }
    Result<double> modulationGrade(int col, int row) override { return cell(col, row).modulation; }
    Result<double> reflectanceMarginGrade(int col, int row) override { return cell(col, row).margin; }
    // Bits are only added, so a flag set during the decode is still there when a later measurement
    // adds its own.
    void addFlags(int col, int row, uint32_t bits) override { cell(col, row).flags |= bits; }
    GradingModes gradingModes() const override { return modes_; }
    uint32_t flags(int col, int row) override { return cell(col, row).flags; }
    Result<double> modulation(int col, int row) override { return cell(col, row).modulationValue; }
    Result<double> gridDeviation(int col, int row, double size) override { return cell(col, row).offset / size; }
    // A simple two-step grade: 4 up to a deviation of 0.38 of the module size and 1 above it,
    // enough to show which module decided.
    Result<double> gridNonUniformityGrade(int col, int row, double size) override
    {
        return cell(col, row).offset / size <= 0.38 ? 4.0 : 1.0;
    }
    Result<double> meanModuleSize() override
    {
        // The size starts at 0 and counts as not measured until a test sets it, which gives the
        // tests a way to reach the missing-dimension path.
        if (moduleSize <= 0.0)
            return StatusNotAvailable;
        return moduleSize;
    }

    // The defaults describe a perfect module, so a test lowers just the cells it is about and
    // everything else stays at grade 4.
    struct Cell {
        // 127 is neither of the two states, 0 and -1, so a cell that was never written cannot pass
        // for a light or dark one.
        int8_t measured = 127;
        int8_t nominal = 127;
        double modulation = 4.0; // grade
        double margin = 4.0;
        uint32_t flags = 0;
        double modulationValue = 0.9;
        double offset = 0.0; // pixels from the ideal centre
    };
    double moduleSize = 0.0;
    // Throws for a position that is not a module of the symbol. Using the map's index operator
    // instead would quietly create a perfect cell and hide a wrong coordinate.
    Cell& cell(int col, int row)
    {
        auto it = cells_.find({col, row});
        if (it == cells_.end())
            throw std::out_of_range("module outside the fake area");
        return it->second;
    }
    // Public so that a test can walk over all cells, for example to count how many carry a flag.
    std::map<std::pair<int, int>, Cell> cells_;
    GradingModes modes_;
};

std::string text(const Matrix& m)
{
    return std::string(m.message().begin(), m.message().end());
}

// A zint symbol with chosen codewords inverted, and the totals the decode must report. The unused
// error correction is that of the worst block, while the corrected count covers all blocks
// together.
struct Injection {
    const char* name;
    std::string data;
    int size;                     // zint option_2
    std::vector<size_t> flipped;  // raw codeword indices whose eight modules are inverted
    int corrected;
    double unusedEc;
};

TEST(EccBlocks, InjectedErrorsAreCorrectedAndMeasured)
{
    // In 52x52 the even raw indices belong to one block and the odd ones to the other. The list
    // damages 0, 2, 4 and 1, 3, 5, 7, 9, so the blocks have 3 and 5 errors and the second decides:
    // 1 - 10/42. In 144x144 the five indices all leave 8 when divided by ten and so fall into one
    // block: 1 - 10/62. The two smallest sizes subtract one check codeword as a reserve, 5 - 1 and
    // 11 - 1.
    const std::vector<Injection> cases = {
        {"10x10 untouched", "123456", 1, {}, 0, 1.0},
        {"10x10 one codeword: 1 - 2/(5 - 1)", "123456", 1, {4}, 1, 0.5},
        {"10x10 two codewords use it all", "123456", 1, {0, 7}, 2, 0.0},
        {"8x32 one codeword with the detection reserve", "RESERVE", 26, {3}, 1, 1.0 - 2.0 / 10},
        {"52x52 worst block decides", std::string(150, 'x') + "52", 15, {0, 2, 4, 1, 3, 5, 7, 9}, 8,
         1.0 - 2.0 * 5 / 42},
        {"144x144 short block", std::string(1400, 'q'), 24, {8, 18, 28, 1558, 1568}, 5, 1.0 - 2.0 * 5 / 62},
    };
    for (const Injection& c : cases) {
        SCOPED_TRACE(c.name);
        auto z = encodeWithZint({c.data, c.size});
        ASSERT_TRUE(z);
        // A copy of the undamaged matrix, used to learn which modules make up each codeword; the
        // matrix under test is left unread until its decode.
        Matrix probe = z->matrix;
        // The block count has to come before the codewords are read: readCodewords without it is
        // refused, as the last test shows.
        expectOk(probe.countBlocks());
        expectOk(probe.readCodewords(false));
        for (size_t i : c.flipped)
            test::flipCodeword(z->matrix, probe.rawCodewords(), i, *z);
        Matrix& m = z->matrix;
        ASSERT_EQ(decodeMappingMatrix(m, nullptr, true), StatusOk);
        EXPECT_EQ(text(m), c.data);
        EXPECT_EQ(m.totalCorrectedCodewords(), c.corrected);
        // A flip inverts all eight modules of a codeword, so each corrected codeword accounts for
        // eight corrected modules.
        EXPECT_EQ(m.totalCorrectedModules(), 8 * c.corrected);
        EXPECT_NEAR(valueOf(m.unusedErrorCorrection({})).first, c.unusedEc, 1e-12);
        // The raw value is the inverted one and the correction must be its complement. The cast is
        // needed because the operator ~ works on int and would otherwise give a negative number.
        for (size_t i : c.flipped)
            EXPECT_EQ(m.correctedCodewords()[i].value, static_cast<uint8_t>(~m.rawCodewords()[i].value));
    }
}

// The value 0.5 lies exactly on the lower limit of grade 3, so a rounding slip in 1 - 2/4 would
// drop the grade to 2.
TEST(EccBlocks, TenByTenWithOneCorrectionGradesThree)
{
    auto z = encodeWithZint({"123456", 1});
    ASSERT_TRUE(z);
    Matrix probe = z->matrix;
    expectOk(probe.countBlocks());
    expectOk(probe.readCodewords(false));
    test::flipCodeword(z->matrix, probe.rawCodewords(), 2, *z);
    expectOk(decodeMappingMatrix(z->matrix, nullptr, true));
    const auto [value, grade] = valueOf(z->matrix.unusedErrorCorrection({}));
    EXPECT_DOUBLE_EQ(value, 0.5);
    EXPECT_DOUBLE_EQ(grade, 3.0);
}

// One error more than a block corrects is always detected when the block's error-correction count
// is odd: every other codeword then lies more than t symbols away.
TEST(EccBlocks, ErrorsBeyondCapacityFailTheDecode)
{
    struct Case {
        const char* name;
        std::string data;
        int size;
        std::vector<size_t> flipped;
    };
    // A block with n check codewords corrects n/2 errors, rounded down: 2 of 5, 3 of 7, 5 of 11
    // and 20 of 41. Each row damages one codeword more than that.
    const Case cases[] = {
        {"10x10, 5 check codewords, 3 errors", "123456", 1, {0, 3, 6}},
        {"12x12, 7 check codewords, 4 errors", "ABCDE", 2, {0, 2, 5, 9}},
        {"8x32, 11 check codewords, 6 errors", "RESERVE", 26, {1, 3, 5, 12, 15, 20}},
        {"24x48 DMRE, 41 check codewords, 21 errors", "DMRE", 44,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In this table the only size number from 31 up is the DMRE one, and zint needs the DMRE
        // option to go with it.
        auto z = encodeWithZint({c.data, c.size, c.size >= 31 ? DM_DMRE : 0});
        ASSERT_TRUE(z);
        Matrix probe = z->matrix;
        expectOk(probe.countBlocks());
        expectOk(probe.readCodewords(false));
        for (size_t i : c.flipped)
            test::flipCodeword(z->matrix, probe.rawCodewords(), i, *z);
        Matrix& m = z->matrix;
        EXPECT_EQ(decodeMappingMatrix(m, nullptr, true), StatusBlockUncorrectable);
        EXPECT_FALSE(m.isDecoded());
        // Attempted but not finished is what separates a failed correction from one that never
        // ran. The first must be graded 0, the second has no grade at all.
        EXPECT_TRUE(m.blocksAttempted());
        EXPECT_FALSE(m.correctionFinished());
        const auto [value, grade] = valueOf(m.unusedErrorCorrection({}));
        EXPECT_EQ(value, 0.0);
        EXPECT_EQ(grade, 0.0);
        // The failed block keeps its codewords as read.
        ASSERT_EQ(m.correctedCodewords().size(), m.rawCodewords().size());
        for (size_t i = 0; i < m.rawCodewords().size(); ++i)
            EXPECT_EQ(m.correctedCodewords()[i].value, m.rawCodewords()[i].value);
    }
}

// One block beyond repair among several: the others are still corrected and counted.
TEST(EccBlocks, OneFailedBlockAmongSeveral)
{
    // This size has two blocks of 42 check codewords, each able to correct 21 errors, with their
    // codewords interleaved one by one.
    auto z = encodeWithZint({std::string(150, 'x') + "52", 15});
    ASSERT_TRUE(z);
    Matrix probe = z->matrix;
    expectOk(probe.countBlocks());
    expectOk(probe.readCodewords(false));
    // Block 1 (odd raw indices) gets 3 errors; block 0 (even indices) gets 30, far past its 21.
    std::vector<size_t> flipped{1, 3, 5};
    // The even indices from 0 to 58 make 30 damaged codewords, all in block 0.
    for (size_t i = 0; i < 60; i += 2)
        flipped.push_back(i);
    for (size_t i : flipped)
        test::flipCodeword(z->matrix, probe.rawCodewords(), i, *z);

    // The codec's verdict on block 0 decides what the matrix must report.
    Matrix raw = z->matrix;
    // This copy is taken after the flips, so it reads the damaged codewords; the probe still holds
    // the good ones.
    expectOk(raw.countBlocks());
    expectOk(raw.readCodewords(false));
    std::vector<uint8_t> block0;
    for (size_t i = 0; i < raw.rawCodewords().size(); i += 2)
        block0.push_back(raw.rawCodewords()[i].value);
    rs_codec* codec = nullptr;
    // Takes the block length and its number of data codewords, which is the length less the 42
    // check codewords.
    rs_init_dmx(&codec, static_cast<int>(block0.size()), static_cast<int>(block0.size()) - 42);
    // Decodes in place, but block0 is a separate list, so the matrix under test is not touched.
    const int verdict = rs_decode_u8(codec, block0.data());
    rs_free(codec);
    // Thirty errors can by chance land within 21 of some other codeword, which the codec would
    // accept as a correction. The expectations below hold only when it gives up, so the test is
    // skipped otherwise.
    if (verdict >= 0)
        GTEST_SKIP() << "the codec found a codeword within reach of the damaged block";

    Matrix& m = z->matrix;
    EXPECT_EQ(decodeMappingMatrix(m, nullptr, true), StatusBlockUncorrectable);
    // Only the three corrections of block 1 count; the failed block adds nothing to the total.
    EXPECT_EQ(m.totalCorrectedCodewords(), 3);
    ASSERT_EQ(m.blocks().size(), 2u);
    for (size_t i : {1, 3, 5})
        EXPECT_EQ(m.correctedCodewords()[i].value, static_cast<uint8_t>(~m.rawCodewords()[i].value));
    // A single failed block brings the grade of the whole symbol to 0, however well the other one
    // did.
    EXPECT_EQ(valueOf(m.unusedErrorCorrection({})).second, 0.0);
}

TEST(EccBlocks, NominalStatesFollowTheCorrectedSymbol)
{
    // 12x12: a 10x10 mapping with the fixed 2x2 corner.
    auto z = encodeWithZint({"NOM1", 2});
    ASSERT_TRUE(z);
    // Kept from before the flip: it is the reference for what the corrected symbol must look like.
    Matrix original = z->matrix;
    Matrix probe = z->matrix;
    expectOk(probe.countBlocks());
    expectOk(probe.readCodewords(false));
    test::flipCodeword(z->matrix, probe.rawCodewords(), 5, *z);
    // Built after the flip, so eight measured states are wrong and the nominal states have to
    // differ from them there.
    FakeArea area(*z);
    expectOk(decodeMappingMatrix(z->matrix, &area, true));
    EXPECT_EQ(z->matrix.totalCorrectedModules(), 8);
    for (int y = 0; y < original.height(); ++y)
        for (int x = 0; x < original.width(); ++x) {
            const MatrixModule m = original.module(x, y);
            const int8_t want = m.value == 0 ? 0 : -1;
            // Covers the fixed corner as well, so the nominal states must be set even for modules
            // that belong to no codeword.
            EXPECT_EQ(area.cell(static_cast<int>(m.x), static_cast<int>(m.y)).nominal, want) << x << "," << y;
        }
    // Every codeword module was graded and flagged; the fixed corner carries no codeword.
    const MatrixModule corner = original.module(original.width() - 1, 0);
    EXPECT_EQ(area.cell(static_cast<int>(corner.x), static_cast<int>(corner.y)).flags & kFlagGradedCodeword, 0u);
    const MatrixModule inner = original.module(0, 0);
    EXPECT_NE(area.cell(static_cast<int>(inner.x), static_cast<int>(inner.y)).flags & kFlagGradedCodeword, 0u);
}

// Block grades from codeword grades (14x14: one block with 10 check codewords).
TEST(EccBlocks, BlockModulationGradeFromCodewordGrades)
{
    // Some codewords get a lowered module grade. For each grade level the codewords below it count
    // as errors, and the level is worth the smaller of itself and the grade of the error
    // correction then left. The block takes the best level.
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, double>> lowered; // codeword index, grade of one of its modules
        bool continuous;
        double want;
    };
    // With three codewords at 0 the measure is 1 - 6/10 = 0.4, grade 2, at every level above 0. A
    // fourth codeword at 3 hurts only level 4, where 1 - 8/10 = 0.2 gives 0, so level 3 still
    // yields 2. With five at 1, every level above 1 has five errors and is worth 0, but level 1
    // has none and yields 1.
    const Case cases[] = {
        {"all at 4", {}, false, 4.0},
        {"one codeword at 0 leaves u = 0.8", {{3, 0.0}}, false, 4.0},
        {"three codewords at 0: u = 0.4", {{1, 0.0}, {6, 0.0}, {12, 0.0}}, false, 2.0},
        {"three at 0 and one at 3", {{1, 0.0}, {6, 0.0}, {12, 0.0}, {15, 3.0}}, false, 2.0},
        {"five at 1: level 10 keeps all", {{0, 1.0}, {2, 1.0}, {4, 1.0}, {8, 1.0}, {10, 1.0}}, false, 1.0},
        // u = 0.6 grades (50u - 7) / 6 = 3.83, cut to 3.8, which wins over level 2.5
        {"continuous: two at 2.5", {{0, 2.5}, {9, 2.5}}, true, 3.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto z = encodeWithZint({"BLOCKGRD", 3});
        ASSERT_TRUE(z);
        // The expected grades are worked out for ten check codewords, so another symbol size would
        // make them meaningless.
        ASSERT_EQ(z->size->ecPerBlock, 10);
        Matrix probe = z->matrix;
        expectOk(probe.countBlocks());
        expectOk(probe.readCodewords(false));
        GradingModes modes;
        // Has to be set before the area is built, since the area keeps its own copy of the modes.
        modes.continuous = c.continuous;
        FakeArea area(*z, modes);
        for (auto [index, grade] : c.lowered) {
            // Lowering one of the eight modules is enough, because a codeword is only as good as
            // its worst module.
            const ModulePosition p = probe.rawCodewords()[index].positions[4];
            area.cell(static_cast<int>(p.x), static_cast<int>(p.y)).modulation = grade;
        }
        Matrix& m = z->matrix;
        // No block grade exists before a decode with an area has run.
        EXPECT_EQ(statusOf([&] { return m.lowestBlockModulationGrade(); }), StatusNotAvailable);
        expectOk(decodeMappingMatrix(m, &area, true));
        EXPECT_NEAR(valueOf(m.lowestBlockModulationGrade()), c.want, 1e-9);
        // The margin grades were left at 4, so lowered modulation must not leak into this result.
        EXPECT_NEAR(valueOf(m.lowestBlockReflectanceMarginGrade()), 4.0, 1e-9);
    }
}

TEST(ModuleStatistics, WorstModulationOverGradedCodewordModules)
{
    // 12x12: the lower-right 2x2 of its 10x10 mapping is the fixed corner.
    auto z = encodeWithZint({"WRST", 2});
    ASSERT_TRUE(z);
    FakeArea area(*z);
    // Rows count from the bottom: module (9, 0) is in the lower-right corner of the 10x10 mapping
    // and so belongs to the fixed pattern.
    const MatrixModule a = z->matrix.module(0, 5), b = z->matrix.module(5, 5), c = z->matrix.module(9, 0);
    // Two modules tie at 0.31 (rounded to hundredths); the fixed-corner module is lower but
    // carries no codeword, so it does not count.
    area.cell(static_cast<int>(a.x), static_cast<int>(a.y)).modulationValue = 0.312;
    area.cell(static_cast<int>(b.x), static_cast<int>(b.y)).modulationValue = 0.308;
    area.cell(static_cast<int>(c.x), static_cast<int>(c.y)).modulationValue = 0.05;
    // The decode comes first because it flags the codeword modules that it graded, and only those
    // take part in the search for the worst one.
    expectOk(decodeMappingMatrix(z->matrix, &area, true));
    // The tie is judged on hundredths, but the value returned is not rounded, and 0.308 does not
    // displace 0.312.
    EXPECT_DOUBLE_EQ(valueOf(z->matrix.worstModulation(area)), 0.312);
    int flagged = 0;
    for (auto& [pos, cell] : area.cells_)
        flagged += (cell.flags & kFlagWorstModulation) != 0;
    // Both tied modules are flagged, and the lower one in the fixed corner is not.
    EXPECT_EQ(flagged, 2);
    EXPECT_NE(area.cell(static_cast<int>(b.x), static_cast<int>(b.y)).flags & kFlagWorstModulation, 0u);
}

TEST(ModuleStatistics, GridNonUniformityTakesTheLargestDeviation)
{
    auto z = encodeWithZint({"GRID", 2});
    ASSERT_TRUE(z);
    FakeArea area(*z);
    // X and Y dimension not measured.
    EXPECT_EQ(statusOf([&] { return z->matrix.gridNonUniformity(area); }), StatusNotAvailable);
    // Offsets are in pixels, so the deviations below are 3.0/10 = 0.3 and 4.5/10 = 0.45. The
    // larger one decides, and being above 0.38 it has grade 1. No decode is needed for this
    // measure.
    area.moduleSize = 10.0;
    const MatrixModule a = z->matrix.module(2, 3), b = z->matrix.module(7, 1);
    area.cell(static_cast<int>(a.x), static_cast<int>(a.y)).offset = 3.0;
    area.cell(static_cast<int>(b.x), static_cast<int>(b.y)).offset = 4.5;
    const auto [value, grade] = valueOf(z->matrix.gridNonUniformity(area));
    EXPECT_DOUBLE_EQ(value, 0.45);
    EXPECT_DOUBLE_EQ(grade, 1.0);
}

// A measure that was never taken must be reported as not available, not as a grade of 0, both
// before any decode and after a decode without grading.
TEST(EccBlocks, GradesNeedAGradingRun)
{
    auto z = encodeWithZint({"ABC"});
    ASSERT_TRUE(z);
    Matrix& m = z->matrix;
    EXPECT_EQ(statusOf([&] { return m.unusedErrorCorrection({}); }), StatusNotAvailable);
    expectOk(decodeMappingMatrix(m, nullptr, false)); // no grading: nothing measured
    EXPECT_EQ(statusOf([&] { return m.unusedErrorCorrection({}); }), StatusNotAvailable);
    EXPECT_EQ(statusOf([&] { return m.lowestBlockModulationGrade(); }), StatusNotAvailable);
}

TEST(EccBlocks, CodewordCountsThatDoNotFillTheBlocksAreRefused)
{
    // Codewords read as a 48x48 mapping but counted as one block: the counts cannot match.
    auto z = encodeWithZint({"TWO BLOCKS", 15});
    ASSERT_TRUE(z);
    Matrix& m = z->matrix;
    // The blocks have not been counted here, and the read must refuse instead of going on with a
    // wrong layout.
    EXPECT_EQ(statusOf([&] { return m.readCodewords(false); }), StatusNotAvailable);
    // Correction must refuse as well when it is called after the failed read, instead of splitting
    // the codewords into blocks they do not fill.
    EXPECT_EQ(statusOf([&] { return m.correctErrors(nullptr, true); }), StatusNotAvailable);
}

} // namespace
} // namespace hbx::dmx
