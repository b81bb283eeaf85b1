#include "module.h"

#include "binary_map.h"
#include "dmx_status.h"
#include "grey_levels.h"
#include "module_matrix.h"

#include <hbx/grading/iso15415.hpp>

#include <algorithm>
#include <cmath>

namespace hbx::dmx {

static_assert(ModuleFlagGradedCodeword == kFlagGradedCodeword, "one flag bit for graded codewords");

int Module::modUseOtsu = 2;

int8_t Module::sampleState()
{
    const VirtualBWMap &map = VirtualBWMap::current();
    const Point r = centre_.rounded();
    if (!map.contains(r))
        throw int(StatusOutsideImage);
    const bool light = rawMap_ ? map.rawPixel(int(r.x), int(r.y)) : map.pixel(int(r.x), int(r.y));
    state_ = light ? kStateLight : kStateDark;
    return state_;
}

int8_t Module::state()
{
    if (state_ != kStateUnknown)
        return state_;
    if (VirtualBWMap::current().contains(centre_))
        return sampleState();
    return kStateUnknown;
}

uint16_t Module::reflectance()
{
    if (reflectance_ == 65535)
        reflectance_ = GreyArray::current().greyAt(centre_);
    return reflectance_;
}

double Module::modulation()
{
    if (modulation_ != -1)
        return modulation_;
    const GreyArray &grey = GreyArray::current();
    if (grey.isDpm()) {
        if (nominal_ == kStateUnknown)
            throw int(StatusGeometry);
        if (state() != nominal_)
            return modulation_ = 0.0;
        const double r = reflectance(), t = grey.dpmThreshold();
        const double m = r >= t ? grey.lightMean() : grey.darkMean();
        // A reference whose mean equals its threshold measures no modulation.
        modulation_ = m == t ? 0.0 : std::fabs((r - t) / (m - t));
        return modulation_;
    }
    if (grey.continuousGrades() && state() != nominal_)
        return modulation_ = 0.0;
    const double r = reflectance();
    double t;
    if (modUseOtsu == 1)
        t = grey.threshold();
    else if (modUseOtsu == 2)
        t = grey.threshold15415();
    else
        t = (double(grey.minimum()) + double(grey.maximum())) * 0.5;
    const double e = t <= r ? grey.maximum() : grey.minimum();
    modulation_ = e == t ? 0.0 : std::fabs((r - t) / (e - t));
    return modulation_;
}

double Module::modulationGrade()
{
    const double a = modulation();
    const GreyArray &grey = GreyArray::current();
    modulationGrade_ = hbx::grading::iso15415::modulation_grade(a, formulaOf(grey.gradingModes()));
    return modulationGrade_;
}

double Module::matchedGrade()
{
    if (nominal_ == kStateUnknown)
        throw int(StatusGeometry);
    if (state() != nominal_) {
        matchedModulation_ = matchedGrade_ = 0.0;
        return 0.0;
    }
    const double g = modulationGrade();
    matchedModulation_ = modulation_;
    matchedGrade_ = g;
    return g;
}

double Module::gridDeviation(double moduleSize)
{
    if (gridDeviation_ >= 0 || (flags_ & ModuleFlagsFixedPattern) != 0)
        return gridDeviation_;
    if (idealCentre_.x < 0 && idealCentre_.y < 0)
        throw int(StatusGeometry);
    if (!(moduleSize > 0) || !std::isfinite(moduleSize))
        throw int(StatusInvalid);
    gridDeviation_ = Point::distance(centre_, idealCentre_) / moduleSize;
    return gridDeviation_;
}

double Module::gridNonUniformityGrade(double moduleSize)
{
    if (gridGrade_ >= 0 || (flags_ & ModuleFlagsFixedPattern) != 0)
        return gridGrade_;
    const double a = gridDeviation(moduleSize);
    const GreyArray &grey = GreyArray::current();
    gridGrade_ = hbx::grading::iso15415::grid_nonuniformity_grade(a, formulaOf(grey.gradingModes()));
    return gridGrade_;
}

} // namespace hbx::dmx
