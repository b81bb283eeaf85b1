// ISO/IEC 15416 (linear symbols): the grades of a scan reflectance profile, with the fraction of
// its band that a verifier may add to an integer grade, and the codeword grades of a PDF417 symbol
// graded to the same scale. Band limits compare as the instrument stores the value (single
// precision, symbol contrast in double); the fraction within a band is taken in double precision.
#pragma once

#include <span>

#include <hbx/grading/grade.hpp>

namespace hbx::grading::iso15416 {

// How much of its band a grade shows: none (integer grades), the fraction rounded to tenths, or the
// fraction rounded to thousandths and then cut to tenths (the default of the instrument).
enum class Fractions { None, Rounded, Thousandths };

// The mode of a "fracgrades" setting: 0 none, 1 rounded, 2 or more thousandths.
Fractions fractions_of(int fracgrades);

// A fraction of a band rounded to thousandths, then cut to tenths: 0.46 gives 0.4, 0.4996 gives 0.5.
double fraction_tenths(double f);

// Rmin: 4 when Rmin is at most half of Rmax (the integer half), else 0.
float rmin_grade(unsigned rmin, unsigned rmax);
// Symbol contrast as a fraction of the reference reflectance.
float symbol_contrast_grade(double sc, Fractions f);
// ECmin as a fraction of the reference reflectance: 4 from 15 %, else 0.
float edge_contrast_grade(double ecmin);
float modulation_grade(float mod, Fractions f);
float decodability_grade(float v, Fractions f);
float defects_grade(float defects, Fractions f);
// The lowest of the grades given.
float overall_grade(std::span<const float> grades);

// PDF417 codeword yield and unused error correction: their fractions only in the thousandths mode;
// a negative value (not measured) grades -1.
float codeword_yield_grade(float yield, Fractions f);
float unused_error_correction_grade(float uec, Fractions f);

} // namespace hbx::grading::iso15416
