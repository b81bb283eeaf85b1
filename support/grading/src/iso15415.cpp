#include <hbx/grading/iso15415.hpp>

namespace hbx::grading::iso15415 {

double symbol_contrast_grade(double sc, Formula f)
{
    const int band = band_at_least(sc, {0.70, 0.55, 0.40, 0.20});
    if (f == Formula::Stepped)
        return band;
    return continuous_grade(sc >= 0.4 ? (sc - 0.1) / 0.15 : sc >= 0.2 ? 5.0 * sc : 20.0 * sc - 3.0);
}

double modulation_grade(double mod, Formula f)
{
    switch (f) {
    case Formula::Stepped:
        return band_at_least(mod, {0.5, 0.4, 0.3, 0.2});
    case Formula::Dpm:
        return dpm_grade(10.0 * mod - 1.0);
    case Formula::Continuous:
        break;
    }
    return continuous_grade(mod >= 0.2 ? 10.0 * mod - 1.0 : 40.0 * mod - 7.0);
}

double axial_nonuniformity_grade(double an, Formula f)
{
    return formula_grade(f, 7.0 - 50.0 * an, band_at_most(an, {0.06, 0.08, 0.10, 0.12}));
}

double grid_nonuniformity_grade(double gn, Formula f)
{
    switch (f) {
    case Formula::Stepped:
        return band_at_most(gn, {0.38, 0.50, 0.63, 0.75});
    case Formula::Dpm:
        return dpm_grade(7.0 - 8.0 * gn);
    case Formula::Continuous:
        break;
    }
    if (gn <= 0.50)
        return continuous_grade((43.0 - 50.0 * gn) / 6.0);
    if (gn <= 0.63)
        return continuous_grade((89.0 - 100.0 * gn) / 13.0);
    if (gn <= 0.75)
        return continuous_grade((87.0 - 100.0 * gn) / 12.0);
    return 0.0;
}

double unused_error_correction_grade(double u, Formula f)
{
    switch (f) {
    case Formula::Stepped:
        return band_at_least(u, {0.62, 0.50, 0.37, 0.25});
    case Formula::Dpm:
        return dpm_grade(8.0 * u - 1.0);
    case Formula::Continuous:
        break;
    }
    return continuous_grade(u >= 0.50   ? (50.0 * u - 7.0) / 6.0
                            : u >= 0.37 ? (100.0 * u - 11.0) / 13.0
                            : u >= 0.25 ? (100.0 * u - 13.0) / 12.0
                                        : 20.0 * u - 4.0);
}

double unused_error_correction(int errors, int erasures, int codewords)
{
    const int used = 2 * errors + erasures;
    if (codewords <= 0 || used > codewords)
        return 0.0;
    return 1.0 - double(used) / double(codewords);
}

double print_growth_grade(double pg)
{
    return continuous_grade(pg <= 0.28 ? (41.0 - 50.0 * pg) / 9.0 : pg <= 0.40 ? (23.0 - 50.0 * pg) / 3.0 : 3.0 - 5.0 * pg);
}

double codeword_level_grade(const LevelCounts &codewords, int t, Formula f)
{
    if (t <= 0)
        return 0.0;
    return best_over_levels(level_step(f), [&](int l) {
        const double u = 1.0 - double(count_below(codewords, l)) / double(t);
        return std::clamp(std::round(10.0 * unused_error_correction_grade(u, f)) / 10.0, 0.0, 4.0);
    });
}

} // namespace hbx::grading::iso15415
