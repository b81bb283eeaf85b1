// ISO/IEC 15415 print quality of two-dimensional symbols: the grade of each parameter from its
// measured value, in the three formulas of grade.hpp. Values are fractions (symbol contrast 0.7,
// not 70 %). With the Dpm formula the ISO/IEC 29158 form of the same parameter is taken.
#pragma once

#include <hbx/grading/grade.hpp>

namespace hbx::grading::iso15415 {

// Symbol contrast SC = Rmax - Rmin. Bands 0.70, 0.55, 0.40, 0.20.
double symbol_contrast_grade(double sc, Formula f);
// Modulation of a module or codeword. Bands 0.50, 0.40, 0.30, 0.20; ISO/IEC 29158: 10 MOD - 1.
double modulation_grade(double mod, Formula f);
// Axial non-uniformity |X - Y| / mean. Bands 0.06, 0.08, 0.10, 0.12 (at most).
double axial_nonuniformity_grade(double an, Formula f);
// Grid non-uniformity in module pitches. Bands 0.38, 0.50, 0.63, 0.75 (at most).
double grid_nonuniformity_grade(double gn, Formula f);
// Unused error correction 1 - (2e + t) / (d - p). Bands 0.62, 0.50, 0.37, 0.25.
double unused_error_correction_grade(double uec, Formula f);
// Unused error correction 1 - (2e + t) / (d - p) of a block that corrected e errors and t
// erasures with d - p error correction codewords (those kept against misdecodes not counted); 0
// when the corrections took more than there are.
double unused_error_correction(int errors, int erasures, int codewords);
// Print growth, the larger relative growth of the two axes; continuous only.
double print_growth_grade(double pg);

// Codeword grading of one Reed-Solomon block (modulation, reflectance margin): the block takes the
// best level L at which the codewords whose grade lies below L, taken as erasures of its error
// correction capacity t, still leave an unused error correction grade of L. `codewords` counts the
// block's codewords per tenth of their grade. No capacity: 0.
double codeword_level_grade(const LevelCounts &codewords, int t, Formula f);

} // namespace hbx::grading::iso15415
