// Grading: the grade formulas of ISO/IEC 15415 and ISO/IEC 29158 on their own, then rendered symbols
// verified through the plug-in interface, with grades compared against the values the formulas give
// for what was drawn.
#include <gtest/gtest.h>

#include <zint.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <hbx/grading/iso15415.hpp>
#include <hbx/grading/iso29158.hpp>
#include <hbx/ini.h>
#include <hbx/symbol_render.h>

#include "qr_grading.h"
#include "qr_host.h"

using namespace qrtest;
namespace ht = hbx::test;
namespace q = hbx::qr;
namespace g15 = hbx::grading::iso15415;
namespace g29 = hbx::grading::iso29158;

namespace {

// ---------------------------------------------------------------------------------------------
// Formulas

struct FormulaCase {
    const char *what;
    double got;
    double want;
};

TEST(QrGradeFormulas, StandardValues)
{
    using F = q::Formula;
    const FormulaCase cases[] = {
        // Symbol contrast (a fraction of the range): 50000 / 65535 = 76.3 %, 30000 / 65535 = 45.8 %.
        {"SC 76.3 stepped", g15::symbol_contrast_grade(0.763, F::Stepped), 4},
        {"SC 45.8 stepped", g15::symbol_contrast_grade(0.458, F::Stepped), 2},
        {"SC 45.8 continuous", g15::symbol_contrast_grade(0.458, F::Continuous), 2.3},
        {"SC 47 continuous truncates 2.466", g15::symbol_contrast_grade(0.47, F::Continuous), 2.4},
        {"SC 30 continuous", g15::symbol_contrast_grade(0.30, F::Continuous), 1.5},
        {"SC 10 continuous", g15::symbol_contrast_grade(0.10, F::Continuous), 0},
        // Unused error correction of a block with t = 2 and one correction.
        {"UEC 0.5 stepped", g15::unused_error_correction_grade(0.5, F::Stepped), 3},
        {"UEC 0.5 continuous", g15::unused_error_correction_grade(0.5, F::Continuous), 3},
        {"UEC 0.5 dpm", g15::unused_error_correction_grade(0.5, F::Dpm), 3},
        {"UEC 1 continuous", g15::unused_error_correction_grade(1, F::Continuous), 4},
        {"UEC 0.3 continuous", g15::unused_error_correction_grade(0.3, F::Continuous), 1.4},
        // Timing pattern with 3 of 41 modules damaged: P = 7.3 %.
        {"timing 7.3 stepped", q::timing_grade(300.0 / 41, F::Stepped), 2},
        {"timing 7.3 continuous", q::timing_grade(300.0 / 41, F::Continuous), 2.9},
        {"timing 0 stepped", q::timing_grade(0, F::Stepped), 4},
        {"alignment 0 continuous", q::alignment_grade(0, F::Continuous), 4},
        {"alignment 50 continuous", q::alignment_grade(50, F::Continuous), 0},
        // Direct part marks.
        {"CC 0.25 dpm", g29::cell_contrast_grade(0.25, F::Dpm), 3},
        {"MR 0.1 dpm", g29::minimum_reflectance_grade(0.1, F::Dpm), 2.5},
        {"MR 0.2 dpm", g29::minimum_reflectance_grade(0.2, F::Dpm), 4},
        {"MR 0.04 dpm", g29::minimum_reflectance_grade(0.04, F::Dpm), 1.2},
        // Axial and grid nonuniformity, modulation, print growth.
        {"AN 0.07 stepped", g15::axial_nonuniformity_grade(0.07, F::Stepped), 3},
        {"AN 0.07 continuous", g15::axial_nonuniformity_grade(0.07, F::Continuous), 3.5},
        {"GN 0.55 continuous", g15::grid_nonuniformity_grade(0.55, F::Continuous), 2.6},
        {"GN 0.8 continuous", g15::grid_nonuniformity_grade(0.8, F::Continuous), 0},
        {"GN 0.5 dpm", g15::grid_nonuniformity_grade(0.5, F::Dpm), 3},
        {"modulation 0.45 stepped", q::modulation_grade(0.45, true, F::Stepped), 3},
        {"modulation 0.45 continuous", q::modulation_grade(0.45, false, F::Continuous), 3.5},
        {"modulation of a wrong module", q::modulation_grade(0.9, true, F::Continuous), 0},
        {"modulation 0.1 continuous", q::modulation_grade(0.1, false, F::Continuous), 0},
        {"print growth 0.25", g15::print_growth_grade(0.25), 3.1},
        {"print growth 0.5", g15::print_growth_grade(0.5), 0.5},
        // Continuous grades round at the third decimal, then truncate to tenths.
        {"C(2.4996)", hbx::grading::continuous_grade(2.4996), 2.5},
        {"C(2.4994)", hbx::grading::continuous_grade(2.4994), 2.4},
        {"C(7)", hbx::grading::continuous_grade(7), 4},
        {"D(2.45)", hbx::grading::dpm_grade(2.45), 2.5},
    };
    for (const FormulaCase &c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-9) << c.what;
}

TEST(QrGradeFormulas, DamageOverlayAndBlockLevels)
{
    q::GradingMode continuous, stepped;
    stepped.formula = q::Formula::Stepped;
    // A format copy: 15 modules of grade 4, two of them wrong (bin 0).
    std::vector<int> bins(15, 40);
    bins[3] = bins[9] = 0;
    EXPECT_EQ(q::damage_overlay_grade(bins, continuous), 2);
    EXPECT_EQ(q::damage_overlay_grade(bins, stepped), 2);
    // Four damaged modules leave nothing; a module at 2.5 limits the grade to 2.5.
    bins[0] = bins[1] = 0;
    EXPECT_EQ(q::damage_overlay_grade(bins, continuous), 0);
    std::vector<int> weak(15, 40);
    weak[7] = 25;
    EXPECT_DOUBLE_EQ(q::damage_overlay_grade(weak, continuous), 3.0);  // min(3.0, 4 - 1) from level 2.6 up
    EXPECT_DOUBLE_EQ(q::damage_overlay_grade(weak, stepped), 3.0);

    // A 1-L block (n 26, t 2) with one codeword at 0 and the rest at 4: 1 - 1/2 -> UEC grade 3.
    std::vector<int> block(26, 40);
    block[5] = 0;
    EXPECT_DOUBLE_EQ(g15::codeword_level_grade(hbx::grading::level_counts(block), 2, q::Formula::Continuous), 3.0);
    EXPECT_DOUBLE_EQ(g15::codeword_level_grade(hbx::grading::level_counts(block), 2, q::Formula::Stepped), 3.0);
    // A codeword at grade 1.0 costs only the levels above it: min(L, 4) up to 1.0, then 3.0.
    block[5] = 10;
    EXPECT_DOUBLE_EQ(g15::codeword_level_grade(hbx::grading::level_counts(block), 2, q::Formula::Continuous), 3.0);
    // Three weak codewords exceed the capacity above their level: the grade is their level.
    block[5] = block[6] = block[7] = 20;
    EXPECT_DOUBLE_EQ(g15::codeword_level_grade(hbx::grading::level_counts(block), 2, q::Formula::Continuous), 2.0);
}

// ---------------------------------------------------------------------------------------------
// Rendered symbols through the interface

struct IniStore {
    ini *s;
    explicit IniStore(const char *text) : s(ini_parse(text)) {}
    ~IniStore() { ini_free(s); }
    IniStore(const IniStore &) = delete;
    IniStore &operator=(const IniStore &) = delete;
};

struct Verified {
    int located = 0;
    int verify_result = -9;
    hbxqr_decode_info info{};
    double v[HBXQR_VERIFICATION_SLOTS]{};
    int32_t threshold_accurate = -1;
    std::string message;
};

struct RunOptions {
    bool continuous = true;
    const hbx_dpm_ref *ref = nullptr;
    int dpm_locate = 0;
    double pixel_size = 10;
};

Verified verify_first(const ht::Rendered &r, const RunOptions &o = {})
{
    Verified out;
    const hbxr_info info = reader_info(r.image.width(), r.image.height(), o.pixel_size);
    QrHandle h;
    const IniStore stepped("[qr]\ncontinuous_15415=0\n");
    if (!o.continuous)
        qr().load_settings(h, stepped.s, "qr");
    out.located = qr().locate(h, r.image.get()->data, &info, o.dpm_locate);
    if (out.located < 1 || qr().decode(h, 0) != 0)
        return out;
    out.verify_result = qr().verify(h, 0, r.image.get()->data, o.ref);
    qr().get_decode_info(h, 0, &out.info);
    qr().get_verification(h, 0, out.v);
    std::memcpy(&out.threshold_accurate, &out.v[HBXQR_SLOT_THRESHOLD_ACCURATE], sizeof(int32_t));
    int32_t len = 0;
    qr().get_data_length(h, 0, &len);
    out.message.resize(size_t(len));
    qr().get_data(h, 0, out.message.data());
    return out;
}

const ht::Symbol &v1_low()
{
    static const ht::Symbol s = ht::make_symbol(BARCODE_QRCODE, "HBX GRADE", {.option_1 = 1, .option_2 = 1});
    return s;
}

const ht::Symbol &v7_medium()
{
    static const ht::Symbol s = ht::make_symbol(BARCODE_QRCODE, "verification station 0123456789",
                                                {.option_1 = 2, .option_2 = 7});
    return s;
}

ht::Placement clean(uint16_t dark = 10000, uint16_t light = 60000, double ppm = 6)
{
    return {.ppm = ppm, .quiet_zone = 4, .dark = dark, .light = light};
}

struct ContrastCase {
    const char *name;
    uint16_t dark, light;
    bool continuous;
    double sc, grade;
};

TEST(QrGradeRendered, SymbolContrastFromTheDrawnLevels)
{
    const ContrastCase cases[] = {
        {"60000/10000 stepped", 10000, 60000, false, 76.3, 4},
        {"60000/10000 continuous", 10000, 60000, true, 76.3, 4},
        {"40000/10000 stepped", 10000, 40000, false, 45.8, 2},
        {"40000/10000 continuous", 10000, 40000, true, 45.8, 2.3},
    };
    for (const ContrastCase &c : cases) {
        SCOPED_TRACE(c.name);
        const ht::Rendered r = ht::render_single(v1_low(), clean(c.dark, c.light));
        const Verified v = verify_first(r, {.continuous = c.continuous});
        ASSERT_EQ(v.located, 1);
        ASSERT_EQ(v.verify_result, 0);
        EXPECT_EQ(v.info.status, HBXQR_SUCCESS);
        EXPECT_NEAR(v.v[q::SlotSc], c.sc, 0.05);
        EXPECT_DOUBLE_EQ(v.v[q::SlotScGrade], c.grade);
        EXPECT_DOUBLE_EQ(v.v[q::SlotOverall], c.grade);
        // Reflectance margin is a stepped-mode measure only.
        if (c.continuous)
            EXPECT_EQ(v.v[q::SlotRmGrade], -1);
        else
            EXPECT_EQ(v.v[q::SlotRmGrade], 4);
    }
}

// Which slots a clean ISO/IEC 15415 grading of a symbol fills, and with what.
void expect_clean_layout(const Verified &v, int version)
{
    ASSERT_EQ(v.verify_result, 0);
    EXPECT_EQ(v.info.status, HBXQR_SUCCESS);
    EXPECT_EQ(v.info.version, version);
    const bool big = version >= 7, aligned = version >= 2;
    const struct {
        int slot;
        double want; // -1 unmeasured, 4 graded 4, -2 a measured value checked below
    } layout[] = {
        {q::SlotSc, -2},         {q::SlotScGrade, 4},          {q::SlotCc, -1},
        {q::SlotCcGrade, -1},    {q::SlotMr, -1},              {q::SlotMrGrade, -1},
        {q::SlotAn, -2},         {q::SlotAnGrade, 4},          {q::SlotGn, -2},
        {q::SlotGnGrade, 4},     {q::SlotModGrade, 4},         {q::SlotRmGrade, -1},
        {q::SlotUec, -2},        {q::SlotUecGrade, 4},         {q::SlotContrastUniformity, -2},
        {q::SlotPrintGrowth, -2}, {q::SlotPrintGrowthGrade, 4}, {q::SlotFpdGrade, 4},
        {q::SlotFormatGrade, 4}, {q::SlotVersionGrade, big ? 4.0 : -1.0},
        {q::SlotDecodeGrade, 4}, {q::SlotOverall, 4},          {q::SlotA1, 4},
        {q::SlotA2, 4},          {q::SlotA3, 4},               {q::SlotB1, 4},
        {q::SlotB2, 4},          {q::SlotC, aligned ? 4.0 : -1.0},
        {q::SlotFormatUl, 4},    {q::SlotFormatUrlb, 4},       {q::SlotVersionUr, big ? 4.0 : -1.0},
        {q::SlotVersionDl, big ? 4.0 : -1.0},
    };
    for (const auto &l : layout) {
        if (l.want != -2) {
            EXPECT_DOUBLE_EQ(v.v[l.slot], l.want) << "slot " << l.slot;
        }
    }
    EXPECT_NEAR(v.v[q::SlotSc], 76.3, 0.05);
    EXPECT_LT(v.v[q::SlotAn], 0.01);
    EXPECT_LT(v.v[q::SlotGn], 0.2);
    EXPECT_EQ(v.v[q::SlotUec], 1);
    EXPECT_GT(v.v[q::SlotContrastUniformity], 0.8);
    EXPECT_LT(v.v[q::SlotPrintGrowth], 0.05);
    EXPECT_EQ(v.threshold_accurate, 1);
    // The measured module pitch in micrometres: 6 pixels of 10 um.
    EXPECT_NEAR(v.info.x_dim, 60, 0.5);
    EXPECT_NEAR(v.info.y_dim, 60, 0.5);
}

TEST(QrGradeRendered, CleanSymbolsGradeFourWithEverySlotInPlace)
{
    {
        SCOPED_TRACE("version 1");
        const Verified v = verify_first(ht::render_single(v1_low(), clean()));
        expect_clean_layout(v, 1);
        EXPECT_EQ(v.message, "HBX GRADE");
    }
    {
        SCOPED_TRACE("version 7");
        const Verified v = verify_first(ht::render_single(v7_medium(), clean()));
        expect_clean_layout(v, 7);
    }
}

// The symbol with the modules of codewords `which` (placement order) drawn inverted. The positions come
// from a decode of the clean symbol.
ht::Symbol damaged(const ht::Symbol &sym, std::initializer_list<int> which)
{
    const ht::Rendered r = ht::render_single(sym, clean());
    const hbxr_info info = reader_info(r.image.width(), r.image.height());
    QrHandle h;
    EXPECT_EQ(qr().locate(h, r.image.get()->data, &info, 0), 1);
    EXPECT_EQ(qr().decode(h, 0), 0);
    hbxqr_codeword *cw = nullptr;
    const int n = qr().get_message_detail(h, &cw, 0);
    ht::Symbol out = sym;
    for (int i : which) {
        EXPECT_LT(i, n);
        for (const hbxqr_module_pos &p : cw[i].bit) {
            uint8_t &m = out.modules[size_t(p.row) * size_t(out.cols) + size_t(p.column)];
            m = m ? 0 : 1;
        }
    }
    return out;
}

TEST(QrGradeRendered, OneDamagedCodewordUsesHalfTheCorrection)
{
    // Version 1-L: one block of 26 codewords, 19 data, 3 misdecode protection: t = 2.
    const ht::Symbol sym = damaged(v1_low(), {4});
    for (bool continuous : {true, false}) {
        SCOPED_TRACE(continuous ? "continuous" : "stepped");
        const Verified v = verify_first(ht::render_single(sym, clean()), {.continuous = continuous});
        ASSERT_EQ(v.verify_result, 0);
        EXPECT_EQ(v.info.status, HBXQR_SUCCESS);
        EXPECT_EQ(v.message, "HBX GRADE");
        EXPECT_DOUBLE_EQ(v.v[q::SlotUec], 0.5);
        EXPECT_DOUBLE_EQ(v.v[q::SlotUecGrade], 3);
        if (continuous) {
            // The corrected codeword's modules are wrong: modulation 0, grade 0, an erasure of the block.
            EXPECT_DOUBLE_EQ(v.v[q::SlotModGrade], 3);
            EXPECT_EQ(v.v[q::SlotContrastUniformity], 0);
        } else {
            // Stepped modulation looks at the reflectance only; the margin counts the correction.
            EXPECT_DOUBLE_EQ(v.v[q::SlotModGrade], 4);
            EXPECT_DOUBLE_EQ(v.v[q::SlotRmGrade], 3);
        }
        EXPECT_DOUBLE_EQ(v.v[q::SlotOverall], 3);
    }
}

TEST(QrGradeRendered, QuietZoneCutByTheBorderFailsTheDecodeGrade)
{
    // Version 1 at 6 pixels per module with its left edge 2 modules from the image border.
    const ht::Rendered r = ht::render({.width = 190, .height = 170},
                                      {{&v1_low(), {.cx = 12 + 63, .cy = 85, .ppm = 6, .quiet_zone = 4,
                                                    .dark = 10000, .light = 60000}}});
    const Verified v = verify_first(r);
    ASSERT_EQ(v.verify_result, 0);
    EXPECT_EQ(v.info.status, HBXQR_SUCCESS);
    EXPECT_EQ(v.message, "HBX GRADE");
    EXPECT_EQ(v.threshold_accurate, 0);
    EXPECT_EQ(v.v[q::SlotDecodeGrade], 0);
    EXPECT_EQ(v.v[q::SlotOverall], 0);
    // The quiet-zone bands of the two left finders leave the image: those segments grade 0.
    EXPECT_EQ(v.v[q::SlotA1], 0);
    EXPECT_EQ(v.v[q::SlotA3], 0);
    EXPECT_EQ(v.v[q::SlotA2], 4);
    EXPECT_EQ(v.v[q::SlotFpdGrade], 0);
}

TEST(QrGradeRendered, PrintGrowthOfGrownModules)
{
    // Dark modules dilated by 1 pixel on each side at 8 pixels per module: 2 / 8 = 0.25 of the pitch.
    ht::Placement p = clean(10000, 60000, 8);
    p.growth_px = 1;
    const Verified v = verify_first(ht::render_single(v1_low(), p));
    ASSERT_EQ(v.verify_result, 0);
    EXPECT_EQ(v.info.status, HBXQR_SUCCESS);
    EXPECT_NEAR(v.v[q::SlotPrintGrowth], 0.25, 0.02);
    EXPECT_DOUBLE_EQ(v.v[q::SlotPrintGrowthGrade], g15::print_growth_grade(v.v[q::SlotPrintGrowth]));
    ASSERT_EQ(v.info.x_growth_valid, 1);
    ASSERT_EQ(v.info.y_growth_valid, 1);
    // Micrometres: 2 pixels of 10 um.
    EXPECT_NEAR(v.info.x_growth, 20, 2);
    EXPECT_NEAR(v.info.y_growth, 20, 2);
}

TEST(QrGradeRendered, VerifyOfASymbolNeverDecodedIsRefused)
{
    const ht::Rendered r = ht::render_single(v1_low(), clean());
    const hbxr_info info = reader_info(r.image.width(), r.image.height());
    QrHandle h;
    ASSERT_EQ(qr().locate(h, r.image.get()->data, &info, 0), 1);
    EXPECT_EQ(qr().verify(h, 0, r.image.get()->data, nullptr), -1);
    double v[HBXQR_VERIFICATION_SLOTS];
    ASSERT_EQ(qr().get_verification(h, 0, v), 0);
    EXPECT_EQ(v[q::SlotOverall], -1);
    // Bad arguments.
    EXPECT_EQ(qr().verify(nullptr, 0, r.image.get()->data, nullptr), -1);
    EXPECT_EQ(qr().verify(h, 1, r.image.get()->data, nullptr), -1);
    ASSERT_EQ(qr().decode(h, 0), 0);
    EXPECT_EQ(qr().verify(h, 0, nullptr, nullptr), -1);
    EXPECT_EQ(qr().verify(h, 0, r.image.get()->data, nullptr), 0);
}

TEST(QrGradeRendered, VerifyStartsFromTheDecodedGeometryAndGradesAFailedSymbol)
{
    const ht::Rendered r = ht::render_single(v1_low(), clean());
    const hbxr_info info = reader_info(r.image.width(), r.image.height());
    QrHandle h;
    ASSERT_EQ(qr().locate(h, r.image.get()->data, &info, 0), 1);
    ASSERT_EQ(qr().decode(h, 0), 0);
    // A blank image of the same size: the decode fails, the contrast is measured, decode and overall 0.
    const std::vector<uint16_t> blank(size_t(r.image.width()) * size_t(r.image.height()), 30000);
    ASSERT_EQ(qr().verify(h, 0, blank.data(), nullptr), 0);
    hbxqr_decode_info di;
    qr().get_decode_info(h, 0, &di);
    EXPECT_NE(di.status, HBXQR_SUCCESS);
    double v[HBXQR_VERIFICATION_SLOTS];
    qr().get_verification(h, 0, v);
    EXPECT_EQ(v[q::SlotSc], 0);
    EXPECT_EQ(v[q::SlotScGrade], 0);
    EXPECT_EQ(v[q::SlotDecodeGrade], 0);
    EXPECT_EQ(v[q::SlotOverall], 0);
    // The same symbol verified on its own image again grades 4: the blank run did not move it.
    ASSERT_EQ(qr().verify(h, 0, r.image.get()->data, nullptr), 0);
    qr().get_verification(h, 0, v);
    EXPECT_EQ(v[q::SlotOverall], 4);
}

const ht::Symbol &v10_medium()
{
    static const ht::Symbol s = ht::make_symbol(BARCODE_QRCODE, "timing pattern damage", {.option_1 = 2, .option_2 = 10});
    return s;
}

struct Module {
    int row, col;
};

struct DamageCase {
    const char *name;
    const ht::Symbol *symbol;
    std::vector<Module> flipped;
    bool continuous;
    std::vector<std::pair<int, double>> slots;
};

// Damaged function patterns: the segment grades follow the damage rules, and the decode is unharmed.
TEST(QrGradeRendered, DamagedFunctionPatterns)
{
    const DamageCase cases[] = {
        // Version 10: the horizontal timing pattern runs along row 6 from column 8 to 48.
        {"three wrong timing modules within five", &v10_medium(), {{6, 20}, {6, 21}, {6, 22}}, true,
         {{q::SlotB1, 0}, {q::SlotB2, 4}, {q::SlotFpdGrade, 0}}},
        // The last three are in no run of five that is examined: 3 of 41 modules, P = 7.3 %.
        {"three wrong timing modules at the end", &v10_medium(), {{6, 46}, {6, 47}, {6, 48}}, true,
         {{q::SlotB1, 2.9}, {q::SlotFpdGrade, 2.9}, {q::SlotOverall, 2.9}}},
        {"three wrong timing modules at the end, stepped", &v10_medium(), {{6, 46}, {6, 47}, {6, 48}}, false,
         {{q::SlotB1, 2}, {q::SlotFpdGrade, 2}}},
        // Vertical timing pattern along column 6.
        {"one wrong vertical timing module", &v10_medium(), {{20, 6}}, true,
         {{q::SlotB1, 4}, {q::SlotB2, hbx::grading::continuous_grade((28 - 100.0 / 41) / 7)}}},
        // The upper-left format copy (column 8, rows 0 and 1) with 2 wrong bits.
        {"two wrong format bits", &v1_low(), {{0, 8}, {1, 8}}, true,
         {{q::SlotFormatUl, 2}, {q::SlotFormatUrlb, 4}, {q::SlotFormatGrade, 3}}},
        {"two wrong format bits, stepped", &v1_low(), {{0, 8}, {1, 8}}, false,
         {{q::SlotFormatUl, 2}, {q::SlotFormatUrlb, 4}, {q::SlotFormatGrade, 3}}},
        // One wrong bit of the upper-right version block (row 0, column size - 11).
        {"one wrong version bit", &v10_medium(), {{0, 57 - 11}}, true,
         {{q::SlotVersionUr, 3}, {q::SlotVersionDl, 4}, {q::SlotVersionGrade, 3.5}}},
        {"one wrong version bit, stepped", &v10_medium(), {{0, 57 - 11}}, false,
         {{q::SlotVersionUr, 3}, {q::SlotVersionDl, 4}, {q::SlotVersionGrade, 4}}},
        // The centre of one of the six alignment patterns away from the finders (version 10: 6, 28, 50).
        {"one damaged alignment pattern", &v10_medium(), {{28, 28}}, true,
         {{q::SlotC, hbx::grading::continuous_grade((40 - 100.0 / 6) / 10)}, {q::SlotFpdGrade, 2.3}}},
        {"one damaged alignment pattern, stepped", &v10_medium(), {{28, 28}}, false, {{q::SlotC, 2}}},
        // Finder: one module of the upper-right finder's ring costs a2 one grade.
        {"one wrong finder module", &v1_low(), {{0, 16}}, true, {{q::SlotA1, 4}, {q::SlotA2, 3}, {q::SlotA3, 4}}},
    };
    for (const DamageCase &c : cases) {
        SCOPED_TRACE(c.name);
        ht::Symbol sym = *c.symbol;
        for (Module m : c.flipped) {
            uint8_t &v = sym.modules[size_t(m.row) * size_t(sym.cols) + size_t(m.col)];
            v = v ? 0 : 1;
        }
        const Verified v = verify_first(ht::render_single(sym, clean()), {.continuous = c.continuous});
        ASSERT_EQ(v.verify_result, 0);
        EXPECT_EQ(v.info.status, HBXQR_SUCCESS);
        for (auto [slot, want] : c.slots)
            EXPECT_NEAR(v.v[slot], want, 1e-9) << "slot " << slot;
    }
}

// ---------------------------------------------------------------------------------------------
// Direct part marks

const ht::Symbol &dotted_symbol()
{
    static const ht::Symbol s = ht::make_symbol(BARCODE_QRCODE, "DPM 42", {.option_1 = 2, .option_2 = 2});
    return s;
}

ht::Placement dots(double cx = 0, double cy = 0)
{
    return {.cx = cx, .cy = cy, .ppm = 8, .quiet_zone = 4, .dark = 8000, .light = 50000, .dots = true,
            .dot_diameter = 0.7};
}

TEST(QrGradeDpm, DotPeenedSymbolIsFoundOnlyWhenAskedFor)
{
    const ht::Rendered r = ht::render_single(dotted_symbol(), dots(), {.blur_sigma = 0.8});
    const hbxr_info info = reader_info(r.image.width(), r.image.height(), 25);
    QrHandle h;
    EXPECT_EQ(qr().locate(h, r.image.get()->data, &info, 0), 0);
    ASSERT_EQ(qr().locate(h, r.image.get()->data, &info, 1), 1);
    ASSERT_EQ(qr().decode(h, 0), 0);
    hbxqr_decode_info di;
    qr().get_decode_info(h, 0, &di);
    EXPECT_EQ(di.status, HBXQR_SUCCESS);
    char data[16] = {};
    int32_t len = 0;
    qr().get_data_length(h, 0, &len);
    ASSERT_EQ(len, 6);
    qr().get_data(h, 0, data);
    EXPECT_STREQ(data, "DPM 42");

    // "decode_stick_len" -1 turns the passes off.
    const IniStore off("[qr]\ndecode_stick_len=-1\n");
    qr().load_settings(h, off.s, "qr");
    EXPECT_EQ(qr().locate(h, r.image.get()->data, &info, 1), 0);
}

TEST(QrGradeDpm, ReferenceFillsCellContrastAndMinimumReflectance)
{
    const ht::Rendered r = ht::render_single(dotted_symbol(), dots(), {.blur_sigma = 0.8});
    // Cell contrast (40000 - 30000) / 40000 = 0.25; the reference makes the minimum reflectance 0.1.
    const hbx_dpm_ref ref{.reference = 40000 / 65535.0 * 88 / 78 / 0.1, .light_mean = 40000,
                          .dark_mean = 30000, .threshold = 29000, .stick_len = 8};
    for (bool continuous : {true, false}) {
        SCOPED_TRACE(continuous ? "continuous" : "dpm");
        const Verified v = verify_first(r, {.continuous = continuous, .ref = &ref, .dpm_locate = 1,
                                            .pixel_size = 25});
        ASSERT_EQ(v.verify_result, 0);
        EXPECT_EQ(v.info.status, HBXQR_SUCCESS);
        EXPECT_EQ(v.message, "DPM 42");
        EXPECT_DOUBLE_EQ(v.v[q::SlotCc], 0.25);
        EXPECT_DOUBLE_EQ(v.v[q::SlotCcGrade], 3);
        EXPECT_NEAR(v.v[q::SlotMr], 0.1, 1e-12);
        EXPECT_DOUBLE_EQ(v.v[q::SlotMrGrade], 2.5);
        // Symbol contrast gives way to the two, and print growth is not graded for a part mark.
        EXPECT_EQ(v.v[q::SlotSc], -1);
        EXPECT_EQ(v.v[q::SlotScGrade], -1);
        EXPECT_EQ(v.v[q::SlotPrintGrowthGrade], -1);
        EXPECT_LE(v.v[q::SlotOverall], 2.5);
        EXPECT_EQ(v.v[q::SlotRmGrade], -1);
    }
}

TEST(QrGradeDpm, VerifyWithoutReferenceGradesToIso15415Again)
{
    const ht::Rendered r = ht::render_single(v1_low(), clean());
    const hbxr_info info = reader_info(r.image.width(), r.image.height());
    QrHandle h;
    ASSERT_EQ(qr().locate(h, r.image.get()->data, &info, 0), 1);
    ASSERT_EQ(qr().decode(h, 0), 0);
    const hbx_dpm_ref ref{.reference = 1, .light_mean = 60000, .dark_mean = 10000, .threshold = 35000,
                          .stick_len = -1};
    double v[HBXQR_VERIFICATION_SLOTS];
    ASSERT_EQ(qr().verify(h, 0, r.image.get()->data, &ref), 0);
    qr().get_verification(h, 0, v);
    EXPECT_GE(v[q::SlotCc], 0);
    EXPECT_EQ(v[q::SlotSc], -1);
    ASSERT_EQ(qr().verify(h, 0, r.image.get()->data, nullptr), 0);
    qr().get_verification(h, 0, v);
    EXPECT_EQ(v[q::SlotCc], -1);
    EXPECT_NEAR(v[q::SlotSc], 76.3, 0.05);
    EXPECT_EQ(v[q::SlotOverall], 4);
}

TEST(QrGradeDpm, VerifyKeepsTheStickImagesOtherSymbolsWereFoundIn)
{
    const ht::Symbol &sym = dotted_symbol();
    const ht::Rendered r = ht::render({.width = 640, .height = 300, .blur_sigma = 0.8},
                                      {{&sym, dots(150, 150)}, {&sym, dots(490, 150)}});
    const hbxr_info info = reader_info(r.image.width(), r.image.height(), 25);
    QrHandle h;
    const int n = qr().locate(h, r.image.get()->data, &info, 1);
    ASSERT_EQ(n, 2);
    ASSERT_EQ(qr().decode(h, 0), 0);
    iquad first;
    qr().get_location(h, 0, nullptr, &first);
    // A stick length far beyond the dot pitch: the verify's stick images join whole symbols into blobs.
    const hbx_dpm_ref ref{.reference = 1, .light_mean = 50000, .dark_mean = 8000, .threshold = 29000,
                          .stick_len = 60};
    ASSERT_EQ(qr().verify(h, 0, r.image.get()->data, &ref), 0);
    // The other symbol, found only in the stick images of the located image, is still read there.
    int other_read = 0;
    for (int i = 1; i < n; ++i) {
        if (qr().decode(h, i) != 0)
            continue;
        iquad outline;
        qr().get_location(h, i, nullptr, &outline);
        hbxqr_decode_info di;
        qr().get_decode_info(h, i, &di);
        int32_t len = 0;
        qr().get_data_length(h, i, &len);
        if (std::abs(outline.p[0].x - first.p[0].x) > 140 && di.status == HBXQR_SUCCESS && len == 6)
            ++other_read;
    }
    EXPECT_GE(other_read, 1);
}

TEST(QrGradeDpm, NoPixelSizeSkipsTheDirectPartMarkPasses)
{
    const ht::Rendered r = ht::render_single(dotted_symbol(), dots(), {.blur_sigma = 0.8});
    for (double pixel_size : {0.0, -5.0, std::nan("")}) {
        SCOPED_TRACE(pixel_size);
        const hbxr_info info = reader_info(r.image.width(), r.image.height(), pixel_size);
        QrHandle h;
        int calls = 0;
        qr().set_continue_cb(
            h, [](void *u) { return ++*static_cast<int *>(u), 1; }, &calls);
        EXPECT_EQ(qr().locate(h, r.image.get()->data, &info, 1), 0);
        // Two passes of two searches each, and no binarisation.
        EXPECT_EQ(calls, 6);
    }
    // A verify that asks for Sauvola stick images (threshold 0) of an image without a pixel size runs on
    // the grey image.
    const ht::Rendered printed = ht::render_single(v1_low(), clean());
    const hbxr_info info = reader_info(printed.image.width(), printed.image.height(), 0);
    QrHandle h;
    ASSERT_EQ(qr().locate(h, printed.image.get()->data, &info, 1), 1);
    ASSERT_EQ(qr().decode(h, 0), 0);
    const hbx_dpm_ref ref{.reference = 1, .light_mean = 60000, .dark_mean = 10000, .threshold = 0,
                          .stick_len = 5};
    ASSERT_EQ(qr().verify(h, 0, printed.image.get()->data, &ref), 0);
    double v[HBXQR_VERIFICATION_SLOTS];
    qr().get_verification(h, 0, v);
    EXPECT_DOUBLE_EQ(v[q::SlotCc], 50000.0 / 60000.0);
}

} // namespace
