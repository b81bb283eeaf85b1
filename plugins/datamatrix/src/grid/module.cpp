/*
 * Works out the state, reflectance, modulation and grades of one grid cell on demand from the
 * image handed in. Each result pulls in what it needs: the matched grade asks for the state and
 * then the modulation grade, which asks for the modulation, which asks for the reflectance. State,
 * reflectance, modulation and the grid results are stored in the module and reused, so an image or
 * module size passed later no longer affects them. The nominal state has to be set before a
 * matched grade is asked for.
 */
#include "grid/module.h"

#include "core/dmx_status.h"
#include "decode/module_matrix.h"
#include "image/binary_map.h"
#include "image/grey_levels.h"

#include <hbx/grading/iso15415.hpp>

#include <algorithm>
#include <cmath>

namespace hbx::dmx {

// Changing either constant alone stops the build, so a flag word reads the same under both names.
static_assert(ModuleFlagGradedCodeword == kFlagGradedCodeword, "one flag bit for graded codewords");

Result<const GreyArray *> ModuleImage::greyLevels() const
{
    if (!grey)
        return StatusInvalid;
    return grey;
}

Result<const VirtualBWMap *> ModuleImage::binaryMap() const
{
    if (!map)
        return StatusInvalid;
    return map;
}

// Overwrites even a known state, unlike state(), so a cell can be read afresh.
Result<int8_t> Module::sampleState(const ModuleImage &image)
{
    DMX_ASSIGN(const VirtualBWMap *map, image.binaryMap());
    const Point r = rounded(centre_);
    if (!map->contains(r))
        return StatusOutsideImage;
    DMX_ASSIGN(const bool light, rawMap_ ? map->rawPixel(int(r.x), int(r.y)) : map->pixel(int(r.x), int(r.y)));
    state_ = light ? kStateLight : kStateDark;
    return state_;
}

Result<int8_t> Module::state(const ModuleImage &image)
{
    if (state_ != kStateUnknown)
        return state_;
    DMX_ASSIGN(const VirtualBWMap *map, image.binaryMap());
    if (map->contains(centre_))
        return sampleState(image);
    // Lying outside the map is no error here, and nothing is stored, so a later call with another
    // map can still sample.
    return kStateUnknown;
}

Result<uint16_t> Module::reflectance(const ModuleImage &image)
{
    // If the pixel really reads 65535, it is simply read again on the next call.
    if (reflectance_ == 65535) {
        DMX_ASSIGN(const GreyArray *grey, image.greyLevels());
        DMX_ASSIGN(reflectance_, grey->greyAt(centre_));
    }
    return reflectance_;
}

Result<double> Module::modulation(const ModuleImage &image)
{
    if (modulation_ != -1)
        return modulation_;
    DMX_ASSIGN(const GreyArray *grey, image.greyLevels());
    if (grey->isDpm()) {
        if (nominal_ == kStateUnknown)
            return StatusGeometry;
        DMX_ASSIGN(const int8_t s, state(image));
        if (s != nominal_)
            return modulation_ = 0.0;
        DMX_ASSIGN(const double r, reflectance(image));
        // The mean on the reflectance's own side of the threshold counts as full modulation: with
        // threshold 100 and light mean 200, a reflectance of 150 gives 0.5.
        const double t = grey->dpmThreshold();
        const double m = r >= t ? grey->lightMean() : grey->darkMean();
        // A reference whose mean equals its threshold measures no modulation.
        modulation_ = m == t ? 0.0 : std::fabs((r - t) / (m - t));
        return modulation_;
    }
    if (grey->continuousGrades()) {
        DMX_ASSIGN(const int8_t s, state(image));
        if (s != nominal_)
            return modulation_ = 0.0;
    }
    DMX_ASSIGN(const double r, reflectance(image));
    const int modUseOtsu = grey->settings().modUseOtsu;
    double t;
    if (modUseOtsu == 1) {
        DMX_ASSIGN(t, grey->threshold());
    } else if (modUseOtsu == 2) {
        DMX_ASSIGN(t, grey->threshold15415());
    } else {
        t = (double(grey->minimum()) + double(grey->maximum())) * 0.5;
    }
    // With extremes 20 and 220 and t = 120, reflectances 170 and 70 both give 50 / 100 = 0.5.
    const double e = t <= r ? grey->maximum() : grey->minimum();
    modulation_ = e == t ? 0.0 : std::fabs((r - t) / (e - t));
    return modulation_;
}

Result<double> Module::modulationGrade(const ModuleImage &image)
{
    DMX_ASSIGN(const double a, modulation(image));
    DMX_ASSIGN(const GreyArray *grey, image.greyLevels());
    modulationGrade_ = hbx::grading::iso15415::modulation_grade(a, formulaOf(grey->gradingModes()));
    return modulationGrade_;
}

Result<double> Module::matchedGrade(const ModuleImage &image)
{
    if (nominal_ == kStateUnknown)
        return StatusGeometry;
    DMX_ASSIGN(const int8_t s, state(image));
    if (s != nominal_) {
        matchedModulation_ = matchedGrade_ = 0.0;
        return 0.0;
    }
    DMX_ASSIGN(const double g, modulationGrade(image));
    // modulationGrade has just filled modulation_, so this copy must come after that call.
    matchedModulation_ = modulation_;
    matchedGrade_ = g;
    return g;
}

Result<double> Module::gridDeviation(double moduleSize)
{
    if (gridDeviation_ >= 0 || (flags_ & ModuleFlagsFixedPattern) != 0)
        return gridDeviation_;
    // Only two negative coordinates mean "unset"; an ideal centre just off one edge still counts.
    if (idealCentre_.x < 0 && idealCentre_.y < 0)
        return StatusGeometry;
    if (!(moduleSize > 0) || !std::isfinite(moduleSize))
        return StatusInvalid;
    // A centre 3 by 4 pixels off its ideal with a module size of 10 gives 5 / 10 = 0.5.
    gridDeviation_ = distance(centre_, idealCentre_) / moduleSize;
    return gridDeviation_;
}

Result<double> Module::gridNonUniformityGrade(const ModuleImage &image, double moduleSize)
{
    if (gridGrade_ >= 0 || (flags_ & ModuleFlagsFixedPattern) != 0)
        return gridGrade_;
    DMX_ASSIGN(const double a, gridDeviation(moduleSize));
    DMX_ASSIGN(const GreyArray *grey, image.greyLevels());
    gridGrade_ = hbx::grading::iso15415::grid_nonuniformity_grade(a, formulaOf(grey->gradingModes()));
    return gridGrade_;
}

} // namespace hbx::dmx
