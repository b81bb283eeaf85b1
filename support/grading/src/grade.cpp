#include <hbx/grading/grade.hpp>

namespace hbx::grading {

namespace {

// Limited to 0..4; + 0.0 turns -0.0 into 0.0, so that no grade reads "-0.0".
double on_scale(double g)
{
    return std::clamp(g, 0.0, 4.0) + 0.0;
}

} // namespace

double continuous_grade(double x)
{
    if (!std::isfinite(x))
        return x > 0 ? 4.0 : 0.0;
    return on_scale(std::trunc(std::round(1000.0 * x) / 100.0) / 10.0);
}

double dpm_grade(double x)
{
    if (!std::isfinite(x))
        return x > 0 ? 4.0 : 0.0;
    return on_scale(std::round(10.0 * x) / 10.0);
}

double formula_grade(Formula f, double x, int band)
{
    switch (f) {
    case Formula::Continuous:
        return continuous_grade(x);
    case Formula::Dpm:
        return dpm_grade(x);
    case Formula::Stepped:
        break;
    }
    return double(band);
}

int band_at_least(double x, const Bands &b)
{
    return x >= b.a4 ? 4 : x >= b.a3 ? 3 : x >= b.a2 ? 2 : x >= b.a1 ? 1 : 0;
}

int band_at_most(double x, const Bands &b)
{
    return x <= b.a4 ? 4 : x <= b.a3 ? 3 : x <= b.a2 ? 2 : x <= b.a1 ? 1 : 0;
}

char grade_letter(double g)
{
    return g >= 3.5 ? 'A' : g >= 2.5 ? 'B' : g >= 1.5 ? 'C' : g >= 0.5 ? 'D' : 'F';
}

int tenths(double grade)
{
    return int(std::clamp(std::lround(10 * grade), 0L, long(kLevels - 1)));
}

LevelCounts level_counts(std::span<const int> levels)
{
    LevelCounts counts{};
    for (int l : levels)
        ++counts[size_t(std::clamp(l, 0, kLevels - 1))];
    return counts;
}

int count_below(const LevelCounts &counts, int l)
{
    int n = 0;
    for (int k = 0; k < l && k < kLevels; ++k)
        n += counts[size_t(k)];
    return n;
}

} // namespace hbx::grading
