// The grade scale every print quality standard of the system shares: grades 4.0 (A) down to 0.0
// (F), the three ways a measured value becomes a grade, band tables, the tenths a grade is
// counted in, and the "best over the levels" rule of the codeword and pattern grades.
//
// The formulas of each standard live beside this file: iso15415.hpp (two-dimensional symbols),
// iso29158.hpp (direct part marks), iso15416.hpp (linear symbols).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace hbx::grading {

// How a measured value becomes a grade.
enum class Formula {
    Stepped,    // the integer bands 4, 3, 2, 1, 0 of the standard's table
    Continuous, // the continuous formula, rounded to thousandths and cut to tenths (ISO/IEC 15415)
    Dpm,        // the continuous formula rounded to tenths (ISO/IEC 29158)
};

// A value of the continuous formula as a grade: rounded to thousandths, then truncated to tenths,
// limited to 0..4 (never -0.0); not a number gives 0, infinities their end of the scale.
double continuous_grade(double x);
// The same rounded to tenths (halves away from zero).
double dpm_grade(double x);
// The grade of a value in the formula: `band` for Stepped, else the continuous value `x` rounded
// as the formula says.
double formula_grade(Formula f, double x, int band);

// The four lower limits of grades 4, 3, 2 and 1 of a band table; below the last, grade 0.
struct Bands {
    double a4, a3, a2, a1;
};
// The band of a value that grows with quality (x at or above a limit reaches its grade) ...
int band_at_least(double x, const Bands &b);
// ... and of one that falls with quality (x at or below a limit reaches its grade).
int band_at_most(double x, const Bands &b);

// Grade letter: A from 3.5, B from 2.5, C from 1.5, D from 0.5, else F.
char grade_letter(double grade);

// Grades counted in tenths: 0 .. 40.
inline constexpr int kLevels = 41;
int tenths(double grade);
// How many items (codewords, modules) reached each tenth of a grade.
using LevelCounts = std::array<int, kLevels>;

// Levels are every tenth, or with stepped grades every whole grade.
inline int level_step(Formula f)
{
    return f == Formula::Stepped ? 10 : 1;
}

// The largest min(L, grade_at(L)) over the levels L of the step (in tenths, from `step` to 40):
// a grade limited by what is left when every item below L counts as damaged.
template <class GradeAt>
double best_over_levels(int step, GradeAt grade_at)
{
    double best = 0;
    for (int l = step; l < kLevels; l += step)
        best = std::max(best, std::min(l / 10.0, grade_at(l)));
    return best;
}

// The counts of a list of levels (tenths, limited to 0 .. 40).
LevelCounts level_counts(std::span<const int> levels);
// The items of `counts` below level `l` (tenths).
int count_below(const LevelCounts &counts, int l);

} // namespace hbx::grading
