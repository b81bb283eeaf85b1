#include "grading.h"

#include "binary_map.h"
#include "dmx_status.h"
#include "fixed_pattern_damage.h"
#include "geometry2d.h"
#include "grey_levels.h"
#include "inspection_area.h"
#include "module_matrix.h"

#include <hbx/grading/iso15415.hpp>
#include <hbx/grading/iso29158.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace hbx::dmx {

namespace iso15415 = hbx::grading::iso15415;
namespace iso29158 = hbx::grading::iso29158;

bool findDarkEdge(const ModuleImage &image, Point from, Point to, double oversample, Point &edge)
{
    const LineSegment2D line(from, to);
    const double factor = std::max(1.0, oversample);
    double n = line.length() * factor;
    if (!std::isfinite(n))
        return false;
    const double dx = line.directionX() / factor, dy = line.directionY() / factor;
    const GreyArray &grey = image.greyLevels();
    const VirtualBWMap &map = image.binaryMap();
    auto light = [&](Point p) { return grey.moduleState(map, p) != 0; };

    Point pos = from;
    bool isLight = light(pos);
    while (!isLight && n >= 1.0) {
        translate(pos, dy, dx);
        n -= 1.0;
        isLight = light(pos);
    }
    Point prev = pos;
    bool dark = false;
    while (n >= 1.0) {
        prev = pos;
        translate(pos, dy, dx);
        n -= 1.0;
        if (!light(pos)) {
            dark = true;
            break;
        }
    }
    // An edge met with less than one step to go lies at the module centre: no width there.
    if (!dark || n < 1.0)
        return false;
    edge = midpoint(prev, pos);
    return true;
}

double printGrowth(const Bitmap<Module> &grid, const ModuleImage &image, int regionWidth, int regionHeight,
                   bool horizontal, double oversample)
{
    // Along the horizontal clock tracks modules run over columns; the vertical measurement is the
    // same with rows and columns exchanged.
    const int along = horizontal ? grid.columns() : grid.rows();
    const int across = horizontal ? grid.rows() : grid.columns();
    const int w = horizontal ? regionWidth : regionHeight; // region size along the track
    const int h = horizontal ? regionHeight : regionWidth; // region size across it
    if (w < 1 || h < 1)
        throw int(StatusClockTrack);
    auto centre = [&](int track, int k) {
        return horizontal ? grid.at(k, track).centre() : grid.at(track, k).centre();
    };

    double pitchSum = 0, widthSum = 0;
    int pitchCount = 0, widthCount = 0;
    for (int r = h + 2; r < across; r += h + 2) {
        // Dark clock-track modules sit at the odd positions counted from the L leg.
        for (int j = 1; j < along - 2; j += 2) {
            if ((j + 1) % (w + 2) == 0) {
                // Mean pitch across one data region, from its first module to the clock-track end.
                pitchSum += distance(centre(r, j + 1), centre(r, j - w)) / (w + 1);
                ++pitchCount;
            }
            const Point p = centre(r, j), s = centre(r, j + 1);
            Point q = centre(r, j - 1);
            if (j != 1 && (j - 1) % (w + 2) == 0)
                q = LineSegment2D(p, s).project(q, false); // the neighbour lies in the preceding region
            Point e1, e2;
            if (findDarkEdge(image, q, p, oversample, e1) && findDarkEdge(image, s, p, oversample, e2)) {
                const double width = distance(e1, e2);
                if (width > 0) {
                    widthSum += width;
                    ++widthCount;
                }
            }
        }
    }
    if (pitchCount == 0 || widthCount == 0 || pitchSum == 0 || widthSum == 0)
        throw int(StatusClockTrack);
    const double pitch = pitchSum / pitchCount;
    return (widthSum / widthCount - pitch) / pitch;
}

ISOParameter axialNonUniformity(InspectionArea &area)
{
    std::array<double, 2> &axial = area.axial();
    if (axial[1] >= 0)
        return {axial[0], axial[1]};
    if (axial[0] < 0) {
        const double x = area.moduleWidthX(), y = area.moduleHeightY();
        axial[0] = std::fabs(x - y) / ((x + y) / 2);
    }
    axial[1] = iso15415::axial_nonuniformity_grade(axial[0], formulaOf(area.gradingModes()));
    return {axial[0], axial[1]};
}

double horizontalPrintGrowth(InspectionArea &area, double oversample)
{
    if (!area.measured())
        throw int(StatusNotAvailable);
    return printGrowth(area, area.image(), area.regionWidth(), area.regionHeight(), true, oversample);
}

double verticalPrintGrowth(InspectionArea &area, double oversample)
{
    if (!area.measured())
        throw int(StatusNotAvailable);
    return printGrowth(area, area.image(), area.regionWidth(), area.regionHeight(), false, oversample);
}

// ---- The decoded symbol as grading source ------------------------------------------------------

GradingModes SymbolGrading::modes() const
{
    return grey_.gradingModes();
}

bool SymbolGrading::isDpm() const
{
    return grey_.isDpm();
}

bool SymbolGrading::continuousValues() const
{
    return grey_.continuousGrades();
}

double SymbolGrading::decodeGrade()
{
    return matrix_.isDecoded() && area_.insideImage() ? 4.0 : 0.0;
}

ISOParameter SymbolGrading::symbolContrast()
{
    const double low = grey_.calibrationLow(), high = grey_.calibrationHigh();
    if (!(high > low))
        throw int(StatusNoContrast);
    const double sc = (grey_.contrast() - low) / (high - low);
    return {sc, iso15415::symbol_contrast_grade(sc, formulaOf(modes()))};
}

ISOParameter SymbolGrading::cellContrast()
{
    const double ml = grey_.lightMean(), md = grey_.darkMean();
    if (!(ml > 0))
        throw int(StatusNoContrast);
    const double cc = (ml - md) / ml;
    return {cc, iso29158::cell_contrast_grade(cc, formulaOf(modes()))};
}

ISOParameter SymbolGrading::rtarget()
{
    const double rt = iso29158::minimum_reflectance(grey_.lightMean(), grey_.dpmReference());
    return {rt, iso29158::minimum_reflectance_grade(rt, formulaOf(modes()))};
}

double SymbolGrading::fixedPatternDamage()
{
    return gradeFixedPatternDamage(area_);
}

ISOParameter SymbolGrading::axialNonUniformity()
{
    return hbx::dmx::axialNonUniformity(area_);
}

ISOParameter SymbolGrading::gridNonUniformity()
{
    const auto [value, grade] = matrix_.gridNonUniformity(area_);
    return {value, grade};
}

double SymbolGrading::modulationGrade()
{
    return matrix_.lowestBlockModulationGrade();
}

double SymbolGrading::contrastUniformity()
{
    return matrix_.worstModulation(area_);
}

double SymbolGrading::reflectanceMarginGrade()
{
    return matrix_.lowestBlockReflectanceMarginGrade();
}

ISOParameter SymbolGrading::unusedErrorCorrection()
{
    const auto [value, grade] = matrix_.unusedErrorCorrection(modes());
    return {value, grade};
}

namespace {

// A grey level as a fraction of the calibration high value; a reader without a calibrated range
// gives no reflectance.
double reflectanceOf(double grey, const GreyArray &levels)
{
    if (levels.calibrationHigh() == 0)
        throw int(StatusInvalid);
    return grey / levels.calibrationHigh();
}

} // namespace

double SymbolGrading::meanDark()
{
    return reflectanceOf(grey_.darkMean(), grey_);
}

double SymbolGrading::meanLight()
{
    return reflectanceOf(grey_.lightMean(), grey_);
}

double SymbolGrading::rmin()
{
    return reflectanceOf(grey_.minimum(), grey_);
}

double SymbolGrading::rmax()
{
    return reflectanceOf(grey_.maximum(), grey_);
}

ISOParameter SymbolGrading::printGrowth()
{
    try {
        const double h = horizontalPrintGrowth(area_, growthOversample_),
                     v = verticalPrintGrowth(area_, growthOversample_);
        const double pg = std::max(std::fabs(h), std::fabs(v));
        return {pg, iso15415::print_growth_grade(pg)};
    } catch (int) {
        return {-2.0, -1.0}; // not measurable: no growth pair
    }
}

double gradeIsoSlots(GradingSource &source, IsoSlots &slots)
{
    enum Slot {
        Overall, Decode, SymbolContrast, Axial, Grid, Modulation, ReflectanceMargin, UnusedEc,
        ContrastUniformity, Rmin, Rmax, FixedPattern, CellContrast, CellModulation, MeanDark,
        MeanLight, Rtarget, Growth
    };
    bool complete = true;
    try {
        slots[Decode] = {-2.0, source.decodeGrade()};
        const bool dpm = source.isDpm();
        if (dpm) {
            slots[CellContrast] = source.cellContrast();
            slots[Rtarget] = source.rtarget();
        } else {
            slots[SymbolContrast] = source.symbolContrast();
        }
        slots[FixedPattern] = {-2.0, source.fixedPatternDamage()};
        slots[Axial] = source.axialNonUniformity();
        slots[Grid] = source.gridNonUniformity();
        slots[dpm ? CellModulation : Modulation] = {-2.0, source.modulationGrade()};
        slots[ContrastUniformity] = {source.contrastUniformity(), -1.0};
        double margin = 0.0;
        try {
            margin = source.reflectanceMarginGrade();
        } catch (int status) {
            if (status != StatusNotAvailable)
                throw;
        }
        slots[ReflectanceMargin] = {-2.0, margin};
        slots[UnusedEc] = source.unusedErrorCorrection();
        if (dpm) {
            slots[MeanDark] = {source.meanDark(), -1.0};
            slots[MeanLight] = {source.meanLight(), -1.0};
        } else {
            slots[Rmin] = {source.rmin(), -1.0};
            slots[Rmax] = {source.rmax(), -1.0};
            if (source.continuousValues())
                slots[Growth] = source.printGrowth();
        }
    } catch (int) {
        complete = false;
    }
    const double overall = overall_grade(slots);
    if (complete)
        return overall;
    // A grading cut short proves nothing about the parameters it never reached: the symbol fails
    // rather than take the lowest of the few grades it got.
    slots[Overall] = {-2.0, 0.0};
    return 0.0;
}

} // namespace hbx::dmx
