// ISO/IEC 29158 (direct part marks): the parameters measured against the reader's calibrated
// reference, and their grades (rounded to tenths with the Dpm formula, else continuous: they have
// no bands).
// The DPM forms of the ISO/IEC 15415 parameters are their Dpm formula (iso15415.hpp).
#pragma once

#include <hbx/grading/grade.hpp>

namespace hbx::grading::iso29158 {

// Cell contrast CC = (ML - MD) / ML.
double cell_contrast_grade(double cc, Formula f);
// Minimum reflectance (Rtarget) of a light mean against the reference value of the calibration:
// scaled to the 78 % calibration target.
double minimum_reflectance(double light_mean, double reference);
double minimum_reflectance_grade(double rt, Formula f);

} // namespace hbx::grading::iso29158
