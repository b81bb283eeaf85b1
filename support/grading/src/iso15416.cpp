#include <hbx/grading/iso15416.hpp>

#include <algorithm>
#include <cmath>

namespace hbx::grading::iso15416 {

namespace {

// Lower limits of grades 4, 3, 2, 1 and of the band below grade 1 (0 + fraction); a limit of 0
// closes the table without such a band.
struct Limits {
    double l[5];
};

constexpr Limits kSymbolContrast{{0.70, 0.55, 0.40, 0.20, 0.15}};
constexpr Limits kModulation{{0.7, 0.6, 0.5, 0.4, 0.3}};
constexpr Limits kDecodability{{0.62, 0.5, 0.37, 0.25, 0.2}};
constexpr Limits kUnusedEc{{0.62, 0.5, 0.37, 0.25, 0.2}};
constexpr Limits kCodewordYield{{0.71, 0.64, 0.57, 0.5, 0.4}};
// Defects: upper limits of grades 4, 3, 2 and 1 (smaller is better); no band below grade 1.
constexpr double kDefects[4] = {0.15, 0.20, 0.25, 0.30};

double add_fraction(int grade, double f, Fractions mode)
{
    switch (mode) {
    case Fractions::None:
        return grade;
    case Fractions::Rounded:
        return grade + std::floor(f * 10 + 0.5) / 10;
    case Fractions::Thousandths:
        break;
    }
    return grade + fraction_tenths(f);
}

// A value that grows with quality; `single` compares with the single-precision limits.
float grade_at_least(double x, const Limits &t, bool single, Fractions mode)
{
    auto reaches = [&](double limit) { return single ? x >= double(float(limit)) : x >= limit; };
    if (reaches(t.l[0]))
        return 4.0f;
    for (int band = 1; band < 5; ++band) {
        const double lower = t.l[band], upper = t.l[band - 1];
        if (reaches(lower)) {
            const int g = 4 - band;
            // The band below grade 1 shows only as a fraction.
            if (g == 0 && mode == Fractions::None)
                return 0.0f;
            return static_cast<float>(add_fraction(g, (x - lower) / (upper - lower), mode));
        }
    }
    return 0.0f;
}

} // namespace

Fractions fractions_of(int fracgrades)
{
    return fracgrades <= 0 ? Fractions::None : fracgrades == 1 ? Fractions::Rounded : Fractions::Thousandths;
}

double fraction_tenths(double f)
{
    return std::floor(std::floor(f * 1000 + 0.5) / 100) / 10;
}

float rmin_grade(unsigned rmin, unsigned rmax)
{
    return rmin <= rmax / 2 ? 4.0f : 0.0f;
}

float symbol_contrast_grade(double sc, Fractions f)
{
    return grade_at_least(sc, kSymbolContrast, false, f);
}

float edge_contrast_grade(double ecmin)
{
    return ecmin >= 0.15 ? 4.0f : 0.0f;
}

float modulation_grade(float mod, Fractions f)
{
    return grade_at_least(mod, kModulation, true, f);
}

float decodability_grade(float v, Fractions f)
{
    return grade_at_least(v, kDecodability, true, f);
}

float defects_grade(float defects, Fractions f)
{
    const double x = defects;
    if (x <= double(float(kDefects[0])))
        return 4.0f;
    for (int band = 1; band < 4; ++band) {
        const double lower = kDefects[band - 1], upper = kDefects[band];
        if (x <= double(float(upper)))
            return static_cast<float>(add_fraction(4 - band, (upper - x) / (upper - lower), f));
    }
    return 0.0f;
}

float overall_grade(std::span<const float> grades)
{
    return grades.empty() ? 0.0f : *std::min_element(grades.begin(), grades.end());
}

float codeword_yield_grade(float yield, Fractions f)
{
    if (yield < 0)
        return -1.0f;
    return grade_at_least(yield, kCodewordYield, true, f == Fractions::Thousandths ? f : Fractions::None);
}

float unused_error_correction_grade(float uec, Fractions f)
{
    if (uec < 0)
        return -1.0f;
    return grade_at_least(uec, kUnusedEc, true, f == Fractions::Thousandths ? f : Fractions::None);
}

} // namespace hbx::grading::iso15416
