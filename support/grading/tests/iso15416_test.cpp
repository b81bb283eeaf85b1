// ISO/IEC 15416 grades against values worked out by hand from the standard's band tables.
#include <hbx/grading/iso15416.hpp>

#include <gtest/gtest.h>

namespace {

using namespace hbx::grading::iso15416;
using Fr = Fractions;

TEST(Iso15416, FractionModesAndTenths)
{
    EXPECT_EQ(fractions_of(0), Fr::None);
    EXPECT_EQ(fractions_of(1), Fr::Rounded);
    EXPECT_EQ(fractions_of(5), Fr::Thousandths);
    EXPECT_DOUBLE_EQ(fraction_tenths(0.46), 0.4);
    EXPECT_DOUBLE_EQ(fraction_tenths(0.4996), 0.5);
    // 0.46 of the MOD band 3 (0.6 .. 0.7): cut to 3.4, or rounded to 3.5.
    EXPECT_FLOAT_EQ(modulation_grade(0.646f, Fr::Thousandths), 3.4f);
    EXPECT_FLOAT_EQ(modulation_grade(0.646f, Fr::Rounded), 3.5f);
}

// One row per value and mode: the band, and the fraction of it.
TEST(Iso15416, ParameterGrades)
{
    struct Case {
        const char *what;
        float got, none, rounded, thousandths;
    };
    auto row = [](const char *what, auto grade) {
        return Case{what, 0, grade(Fr::None), grade(Fr::Rounded), grade(Fr::Thousandths)};
    };
    const Case cases[] = {
        row("SC 48 %", [](Fr f) { return symbol_contrast_grade(0.48, f); }),
        row("SC 60 %", [](Fr f) { return symbol_contrast_grade(0.60, f); }),
        row("SC 70 %", [](Fr f) { return symbol_contrast_grade(0.70, f); }),
        row("SC 17 %", [](Fr f) { return symbol_contrast_grade(0.17, f); }),
        row("SC 14 %", [](Fr f) { return symbol_contrast_grade(0.14, f); }),
        row("MOD 0.7f", [](Fr f) { return modulation_grade(0.7f, f); }),
        row("MOD 0.65", [](Fr f) { return modulation_grade(0.65f, f); }),
        row("MOD 0.35", [](Fr f) { return modulation_grade(0.35f, f); }),
        row("MOD 0.29", [](Fr f) { return modulation_grade(0.29f, f); }),
        row("V 0.62", [](Fr f) { return decodability_grade(0.62f, f); }),
        row("V 0.435", [](Fr f) { return decodability_grade(0.435f, f); }),
        row("defects 17.5 %", [](Fr f) { return defects_grade(0.175f, f); }),
        row("defects 15 %", [](Fr f) { return defects_grade(0.15f, f); }),
        row("defects 29 %", [](Fr f) { return defects_grade(0.29f, f); }),
        row("defects 31 %", [](Fr f) { return defects_grade(0.31f, f); }),
    };
    const float want[][3] = {
        {2, 2.5f, 2.5f},   // 2 + 0.08 / 0.15
        {3, 3.3f, 3.3f},   // 3 + 0.05 / 0.15
        {4, 4, 4},
        {0, 0.4f, 0.4f},   // 0 + 0.02 / 0.05
        {0, 0, 0},
        {4, 4, 4},
        {3, 3.5f, 3.5f},
        {0, 0.5f, 0.5f},
        {0, 0, 0},
        {4, 4, 4},
        {2, 2.5f, 2.5f},   // 2 + 0.065 / 0.13
        {3, 3.5f, 3.5f},   // 3 + 0.025 / 0.05
        {4, 4, 4},
        {1, 1.2f, 1.2f},   // 1 + 0.01 / 0.05
        {0, 0, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FLOAT_EQ(cases[i].none, want[i][0]) << cases[i].what;
        EXPECT_FLOAT_EQ(cases[i].rounded, want[i][1]) << cases[i].what;
        EXPECT_FLOAT_EQ(cases[i].thousandths, want[i][2]) << cases[i].what;
    }
}

TEST(Iso15416, RminEdgeContrastOverall)
{
    // The integer half of an odd Rmax decides.
    EXPECT_EQ(rmin_grade(50000, 100001), 4.0f);
    EXPECT_EQ(rmin_grade(50001, 100001), 0.0f);
    EXPECT_EQ(rmin_grade(0, 0), 4.0f);
    EXPECT_EQ(edge_contrast_grade(0.15), 4.0f);
    EXPECT_EQ(edge_contrast_grade(0.1499), 0.0f);
    const float grades[] = {4, 3.5f, 2.1f, 4};
    EXPECT_EQ(overall_grade(grades), 2.1f);
}

TEST(Iso15416, Pdf417CodewordGrades)
{
    EXPECT_EQ(unused_error_correction_grade(-0.1f, Fr::Thousandths), -1.0f);
    EXPECT_EQ(codeword_yield_grade(-1.0f, Fr::None), -1.0f);
    EXPECT_EQ(unused_error_correction_grade(0.62f, Fr::None), 4.0f);
    // 0.435 lies half way in the UEC band 2: the fraction only in the thousandths mode.
    EXPECT_FLOAT_EQ(unused_error_correction_grade(0.435f, Fr::Rounded), 2.0f);
    EXPECT_FLOAT_EQ(unused_error_correction_grade(0.435f, Fr::Thousandths), 2.5f);
    EXPECT_FLOAT_EQ(codeword_yield_grade(0.45f, Fr::Thousandths), 0.5f);
    EXPECT_FLOAT_EQ(codeword_yield_grade(0.45f, Fr::None), 0.0f);
    EXPECT_FLOAT_EQ(codeword_yield_grade(0.3f, Fr::Thousandths), 0.0f);
}

} // namespace
