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

const GreyArray &ModuleImage::greyLevels() const
{
    if (!grey)
        throw int(StatusInvalid);
    return *grey;
}

const VirtualBWMap &ModuleImage::binaryMap() const
{
    if (!map)
        throw int(StatusInvalid);
    return *map;
}

int8_t Module::sampleState(const ModuleImage &image)
{
    const VirtualBWMap &map = image.binaryMap();
    const Point r = rounded(centre_);
    if (!map.contains(r))
        throw int(StatusOutsideImage);
    const bool light = rawMap_ ? map.rawPixel(int(r.x), int(r.y)) : map.pixel(int(r.x), int(r.y));
    state_ = light ? kStateLight : kStateDark;
    return state_;
}

int8_t Module::state(const ModuleImage &image)
{
    if (state_ != kStateUnknown)
        return state_;
    if (image.binaryMap().contains(centre_))
        return sampleState(image);
    return kStateUnknown;
}

uint16_t Module::reflectance(const ModuleImage &image)
{
    if (reflectance_ == 65535)
        reflectance_ = image.greyLevels().greyAt(centre_);
    return reflectance_;
}

double Module::modulation(const ModuleImage &image)
{
    if (modulation_ != -1)
        return modulation_;
    const GreyArray &grey = image.greyLevels();
    if (grey.isDpm()) {
        if (nominal_ == kStateUnknown)
            throw int(StatusGeometry);
        if (state(image) != nominal_)
            return modulation_ = 0.0;
        const double r = reflectance(image), t = grey.dpmThreshold();
        const double m = r >= t ? grey.lightMean() : grey.darkMean();
        // A reference whose mean equals its threshold measures no modulation.
        modulation_ = m == t ? 0.0 : std::fabs((r - t) / (m - t));
        return modulation_;
    }
    if (grey.continuousGrades() && state(image) != nominal_)
        return modulation_ = 0.0;
    const double r = reflectance(image);
    const int modUseOtsu = grey.settings().modUseOtsu;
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

double Module::modulationGrade(const ModuleImage &image)
{
    const double a = modulation(image);
    const GreyArray &grey = image.greyLevels();
    modulationGrade_ = hbx::grading::iso15415::modulation_grade(a, formulaOf(grey.gradingModes()));
    return modulationGrade_;
}

double Module::matchedGrade(const ModuleImage &image)
{
    if (nominal_ == kStateUnknown)
        throw int(StatusGeometry);
    if (state(image) != nominal_) {
        matchedModulation_ = matchedGrade_ = 0.0;
        return 0.0;
    }
    const double g = modulationGrade(image);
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
    gridDeviation_ = distance(centre_, idealCentre_) / moduleSize;
    return gridDeviation_;
}

double Module::gridNonUniformityGrade(const ModuleImage &image, double moduleSize)
{
    if (gridGrade_ >= 0 || (flags_ & ModuleFlagsFixedPattern) != 0)
        return gridGrade_;
    const double a = gridDeviation(moduleSize);
    const GreyArray &grey = image.greyLevels();
    gridGrade_ = hbx::grading::iso15415::grid_nonuniformity_grade(a, formulaOf(grey.gradingModes()));
    return gridGrade_;
}

} // namespace hbx::dmx
