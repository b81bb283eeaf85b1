// The grade formulas against values worked out by hand from the standards' tables and formulas.
#include <hbx/grading/grade.hpp>
#include <hbx/grading/iso15415.hpp>
#include <hbx/grading/iso29158.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace hbx::grading;
using F = Formula;

// The grade scale: continuous values round at the third decimal and are cut to one; DPM values
// round to one; both stay within 0..4 and never read -0.0.
TEST(GradeScale, RoundingAndLimits)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        double got, want;
    };
    const Case cases[] = {
        {"C(2.4996) rounds up at the third decimal", continuous_grade(2.4996), 2.5},
        {"C(2.4994) is cut to 2.4", continuous_grade(2.4994), 2.4},
        {"C(7) is limited", continuous_grade(7), 4},
        {"C(-3) is limited", continuous_grade(-3), 0},
        {"C(inf)", continuous_grade(inf), 4},
        {"C(nan)", continuous_grade(nan), 0},
        {"D(2.45) rounds halves up", dpm_grade(2.45), 2.5},
        {"D(2.44)", dpm_grade(2.44), 2.4},
        {"D(-inf)", dpm_grade(-inf), 0},
        {"stepped takes the band", formula_grade(F::Stepped, 3.7, 2), 2},
        {"continuous takes the value", formula_grade(F::Continuous, 3.76, 2), 3.7},
        {"dpm rounds the value", formula_grade(F::Dpm, 3.76, 2), 3.8},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_FALSE(std::signbit(continuous_grade(-0.0002)));
    EXPECT_FALSE(std::signbit(dpm_grade(-0.04)));
}

TEST(GradeScale, BandsLettersAndTenths)
{
    const Bands up{0.70, 0.55, 0.40, 0.20}, down{0.06, 0.08, 0.10, 0.12};
    EXPECT_EQ(band_at_least(0.70, up), 4);
    EXPECT_EQ(band_at_least(0.6999, up), 3);
    EXPECT_EQ(band_at_least(0.19, up), 0);
    EXPECT_EQ(band_at_most(0.06, down), 4);
    EXPECT_EQ(band_at_most(0.0601, down), 3);
    EXPECT_EQ(band_at_most(0.13, down), 0);
    std::string letters;
    for (double g : {4.0, 3.5, 3.49, 2.5, 1.5, 0.5, 0.49, 0.0})
        letters += grade_letter(g);
    EXPECT_EQ(letters, "AABBCDFF");
    EXPECT_EQ(tenths(2.45), 25);
    EXPECT_EQ(tenths(5), 40);
    EXPECT_EQ(tenths(-1), 0);
    LevelCounts counts{};
    counts[5] = 2;
    counts[20] = 3;
    counts[40] = 1;
    EXPECT_EQ(count_below(counts, 5), 0);
    EXPECT_EQ(count_below(counts, 6), 2);
    EXPECT_EQ(count_below(counts, 41), 6);
    const int levels[] = {5, 20, 5, 40, 20, 20, 45, -1};
    const LevelCounts from_list = level_counts(levels);
    EXPECT_EQ(from_list[5], 2);
    EXPECT_EQ(from_list[20], 3);
    EXPECT_EQ(from_list[40], 2); // 45 counts at the top
    EXPECT_EQ(from_list[0], 1);
}

// ISO/IEC 15415 parameters in the three formulas.
TEST(Iso15415, ParameterGrades)
{
    struct Case {
        const char *what;
        double got, want;
    };
    using namespace iso15415;
    const Case cases[] = {
        {"SC 0.763 stepped", symbol_contrast_grade(0.763, F::Stepped), 4},
        {"SC 0.458 stepped", symbol_contrast_grade(0.458, F::Stepped), 2},
        // (SC - 0.1) / 0.15, 5 SC and 20 SC - 3 over the three ranges.
        {"SC 0.458 continuous", symbol_contrast_grade(0.458, F::Continuous), 2.3},
        {"SC 0.47 continuous truncates 2.466", symbol_contrast_grade(0.47, F::Continuous), 2.4},
        {"SC 0.30 continuous", symbol_contrast_grade(0.30, F::Continuous), 1.5},
        {"SC 0.18 continuous", symbol_contrast_grade(0.18, F::Continuous), 0.6},
        {"SC 0.10 continuous", symbol_contrast_grade(0.10, F::Continuous), 0},
        {"MOD 0.45 stepped", modulation_grade(0.45, F::Stepped), 3},
        {"MOD 0.45 continuous: 10 MOD - 1", modulation_grade(0.45, F::Continuous), 3.5},
        {"MOD 0.19 continuous: 40 MOD - 7", modulation_grade(0.19, F::Continuous), 0.6},
        {"MOD 0.1 continuous", modulation_grade(0.1, F::Continuous), 0},
        {"MOD 0.19 dpm: 10 MOD - 1", modulation_grade(0.19, F::Dpm), 0.9},
        {"AN 0.07 stepped", axial_nonuniformity_grade(0.07, F::Stepped), 3},
        {"AN 0.07 continuous: 7 - 50 AN", axial_nonuniformity_grade(0.07, F::Continuous), 3.5},
        {"AN 0.077 dpm", axial_nonuniformity_grade(0.077, F::Dpm), 3.2},
        {"GN 0.55 continuous", grid_nonuniformity_grade(0.55, F::Continuous), 2.6},
        {"GN 0.7 continuous", grid_nonuniformity_grade(0.7, F::Continuous), 1.4},
        {"GN 0.8 continuous", grid_nonuniformity_grade(0.8, F::Continuous), 0},
        {"GN 0.5 dpm: 7 - 8 GN", grid_nonuniformity_grade(0.5, F::Dpm), 3},
        {"GN 0.5 stepped", grid_nonuniformity_grade(0.5, F::Stepped), 3},
        {"UEC 0.5 stepped", unused_error_correction_grade(0.5, F::Stepped), 3},
        {"UEC 0.5 continuous", unused_error_correction_grade(0.5, F::Continuous), 3},
        {"UEC 0.5 dpm: 8 UEC - 1", unused_error_correction_grade(0.5, F::Dpm), 3},
        {"UEC 1 continuous", unused_error_correction_grade(1, F::Continuous), 4},
        {"UEC 0.3 continuous", unused_error_correction_grade(0.3, F::Continuous), 1.4},
        {"UEC 0.4 continuous", unused_error_correction_grade(0.4, F::Continuous), 2.2},
        {"UEC 0.1 continuous", unused_error_correction_grade(0.1, F::Continuous), 0},
        {"PG 0.25", print_growth_grade(0.25), 3.1},
        {"PG 0.35", print_growth_grade(0.35), 1.8},
        {"PG 0.5", print_growth_grade(0.5), 0.5},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(c.got, c.want) << c.what;

    // 1 - (2e + t) / (d - p).
    EXPECT_DOUBLE_EQ(unused_error_correction(1, 0, 4), 0.5);
    EXPECT_DOUBLE_EQ(unused_error_correction(1, 2, 8), 0.5);
    EXPECT_DOUBLE_EQ(unused_error_correction(0, 0, 5), 1);
    EXPECT_EQ(unused_error_correction(3, 0, 5), 0);
    EXPECT_EQ(unused_error_correction(0, 0, 0), 0);
}

// A block of 12 codewords with capacity 5: two at grade 1.2, one at 2.6, the rest at 4.
TEST(Iso15415, CodewordLevelGrade)
{
    LevelCounts block{};
    block[12] = 2;
    block[26] = 1;
    block[40] = 9;
    // Continuous: at L = 1.2 nothing is below (UEC 1, grade 4): 1.2; at 1.3 two below, UEC 0.6,
    // grade 3.8: 1.3 ... up to 2.6 (two below, 2.6 < 3.8): 2.6; from 2.7 three below, UEC 0.4,
    // grade 2.2: min(L, 2.2) stays 2.2. The best is 2.6.
    EXPECT_DOUBLE_EQ(iso15415::codeword_level_grade(block, 5, F::Continuous), 2.6);
    // Stepped levels 1, 2, 3, 4: at 2 two below (UEC 0.6, band 3): 2; at 3 three below (0.4, 2): 2.
    EXPECT_DOUBLE_EQ(iso15415::codeword_level_grade(block, 5, F::Stepped), 2);
    EXPECT_EQ(iso15415::codeword_level_grade(block, 0, F::Continuous), 0);
    // best_over_levels itself: the largest min(L, g(L)).
    EXPECT_DOUBLE_EQ(best_over_levels(10, [](int l) { return 4.0 - l / 10.0; }), 2.0);
}

TEST(Iso29158, DirectPartMarkParameters)
{
    using namespace iso29158;
    EXPECT_DOUBLE_EQ(cell_contrast_grade(0.25, F::Dpm), 3);       // 20 CC - 2
    EXPECT_DOUBLE_EQ(cell_contrast_grade(0.2475, F::Dpm), 3);     // 2.95 rounds up
    EXPECT_DOUBLE_EQ(cell_contrast_grade(0.2475, F::Continuous), 2.9);
    EXPECT_DOUBLE_EQ(minimum_reflectance_grade(0.1, F::Dpm), 2.5); // 20 Rt + 0.5
    EXPECT_DOUBLE_EQ(minimum_reflectance_grade(0.2, F::Dpm), 4);   // 10 Rt + 2
    EXPECT_DOUBLE_EQ(minimum_reflectance_grade(0.04, F::Dpm), 1.2); // 30 Rt
    // A light mean at the reference value reads 88 / 78 of the 78 % target.
    EXPECT_DOUBLE_EQ(minimum_reflectance(65535.0 * 0.5, 0.5), 88.0 / 78.0);
}

} // namespace
