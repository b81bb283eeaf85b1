#include <hbx/grading/iso29158.hpp>

namespace hbx::grading::iso29158 {

namespace {

// The DPM parameters have no bands: rounded to tenths with the Dpm formula, else continuous.
double dpm_formula(double x, Formula f)
{
    return f == Formula::Dpm ? dpm_grade(x) : continuous_grade(x);
}

} // namespace

double cell_contrast_grade(double cc, Formula f)
{
    return dpm_formula(20.0 * cc - 2.0, f);
}

double minimum_reflectance(double light_mean, double reference)
{
    return light_mean / reference / 65535.0 * 88.0 / 78.0;
}

double minimum_reflectance_grade(double rt, Formula f)
{
    return dpm_formula(rt >= 0.15 ? 10.0 * rt + 2.0 : rt >= 0.05 ? 20.0 * rt + 0.5 : 30.0 * rt, f);
}

} // namespace hbx::grading::iso29158
