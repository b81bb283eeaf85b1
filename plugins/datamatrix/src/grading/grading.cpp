/*
 * Measures print growth and axial non-uniformity on the module grid of an inspection area and
 * turns the measurements of a decoded symbol into the ISO parameter slots. Print growth goes from
 * the area wrappers to printGrowth, which has findDarkEdge locate both sides of each dark
 * clock-track module. SymbolGrading adapts the matrix, the area and the grey levels to the
 * GradingSource interface, and gradeIsoSlots pulls the values through that interface in a fixed
 * order. The first failing value stops the filling. Results are partly shared through the area,
 * which keeps the axial value and grade between calls.
 */
#include "grading/grading.h"

#include "core/dmx_status.h"
#include "decode/module_matrix.h"
#include "geometry/geometry2d.h"
#include "grading/fixed_pattern_damage.h"
#include "grid/inspection_area.h"
#include "image/binary_map.h"
#include "image/grey_levels.h"

#include <hbx/grading/iso15415.hpp>
#include <hbx/grading/iso29158.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace hbx::dmx {

namespace iso15415 = hbx::grading::iso15415;
namespace iso29158 = hbx::grading::iso29158;

Result<bool> findDarkEdge(const ModuleImage &image, Point from, Point to, double oversample, Point &edge)
{
    const LineSegment2D line(from, to);
    // A factor below 1 is raised to 1, so a step is never longer than one pixel.
    const double factor = std::max(1.0, oversample);
    double n = line.length() * factor;
    // An infinite count would never run down in the loops below.
    if (!std::isfinite(n))
        return false;
    const double dx = line.directionX() / factor, dy = line.directionY() / factor;
    DMX_ASSIGN(const GreyArray *grey, image.greyLevels());
    DMX_ASSIGN(const VirtualBWMap *map, image.binaryMap());

    Point pos = from;
    DMX_ASSIGN(int8_t state, grey->moduleState(*map, pos));
    // State 0 is dark. A start that is already dark is walked through first, so the edge reported
    // is a change from not dark to dark and not the start point itself.
    while (state == 0 && n >= 1.0) {
        translate(pos, dy, dx);
        n -= 1.0;
        DMX_ASSIGN(state, grey->moduleState(*map, pos));
    }
    Point prev = pos;
    bool dark = false;
    // Both loops draw on the same count n, so steps spent leaving a dark start shorten the search
    // for the edge.
    while (n >= 1.0) {
        prev = pos;
        translate(pos, dy, dx);
        n -= 1.0;
        DMX_ASSIGN(state, grey->moduleState(*map, pos));
        if (state == 0) {
            dark = true;
            break;
        }
    }
    // An edge met with less than one step to go lies at the module centre: no width there.
    if (!dark || n < 1.0)
        return false;
    // The edge lies half a step before the first dark probe. With 10 pixels and oversample 4 there
    // are 40 steps of 0.25 pixel; a first dark probe at step 23 puts the edge at 22.5 steps, 5.625
    // pixels from the start.
    edge = midpoint(prev, pos);
    return true;
}

Result<double> printGrowth(const Bitmap<Module> &grid, const ModuleImage &image, int regionWidth, int regionHeight,
                           bool horizontal, double oversample)
{
    // Along the horizontal clock tracks modules run over columns; the vertical measurement is the
    // same with rows and columns exchanged.
    const int along = horizontal ? grid.columns() : grid.rows();
    const int across = horizontal ? grid.rows() : grid.columns();
    const int w = horizontal ? regionWidth : regionHeight; // region size along the track
    const int h = horizontal ? regionHeight : regionWidth; // region size across it
    if (w < 1 || h < 1)
        return StatusClockTrack;
    // The grid is addressed column first, so this swap is all that separates the two directions
    // below.
    auto centre = [&](int track, int k) {
        return horizontal ? grid.at(k, track).centre() : grid.at(track, k).centre();
    };

    double pitchSum = 0, widthSum = 0;
    int pitchCount = 0, widthCount = 0;
    for (int r = h + 2; r < across; r += h + 2) {
        // Dark clock-track modules sit at the odd positions counted from the L leg.
        for (int j = 1; j < along - 2; j += 2) {
            // True at the last dark module of a region. With w = 8 this is j = 9: the distance
            // from module 10 to module 1 spans nine pitches, hence the division by w + 1.
            if ((j + 1) % (w + 2) == 0) {
                // Mean pitch across one data region, from its first module to the clock-track end.
                pitchSum += distance(centre(r, j + 1), centre(r, j - w)) / (w + 1);
                ++pitchCount;
            }
            const Point p = centre(r, j), s = centre(r, j + 1);
            // For j = 1 this is the ring module beside the L leg, which belongs to no preceding
            // region and is used as it is.
            Point q = centre(r, j - 1);
            if (j != 1 && (j - 1) % (w + 2) == 0)
                q = LineSegment2D(p, s).project(q, false); // the neighbour lies in the preceding region
            Point e1, e2;
            // Both searches run towards the centre of the dark module, one from each neighbour, so
            // e1 and e2 are its two sides. A module with only one edge found is left out of the
            // mean, while a probe that fails ends the whole measurement.
            DMX_ASSIGN(const bool first, findDarkEdge(image, q, p, oversample, e1));
            bool second = false;
            if (first) {
                DMX_ASSIGN(second, findDarkEdge(image, s, p, oversample, e2));
            }
            if (first && second) {
                const double width = distance(e1, e2);
                if (width > 0) {
                    widthSum += width;
                    ++widthCount;
                }
            }
        }
    }
    // Besides reporting that nothing was measured, this keeps the divisions below from a zero
    // count or a zero pitch.
    if (pitchCount == 0 || widthCount == 0 || pitchSum == 0 || widthSum == 0)
        return StatusClockTrack;
    const double pitch = pitchSum / pitchCount;
    // The sign tells the direction: with a pitch of 10 pixels, a mean width of 11 gives 0.1 and a
    // mean width of 9 gives -0.1.
    return (widthSum / widthCount - pitch) / pitch;
}

Result<ISOParameter> axialNonUniformity(InspectionArea &area)
{
    // A reference into the area, so the writes below are what later calls find. A negative entry
    // means not yet computed.
    std::array<double, 2> &axial = area.axial();
    // The stored grade is returned before the grading modes are looked at; after a change of modes
    // it holds until the entry is set negative again.
    if (axial[1] >= 0)
        return ISOParameter{axial[0], axial[1]};
    if (axial[0] < 0) {
        DMX_ASSIGN(const double x, area.moduleWidthX());
        DMX_ASSIGN(const double y, area.moduleHeightY());
        // The difference is taken relative to the mean size: X = 10 and Y = 9 give 1 / 9.5, about
        // 0.105.
        axial[0] = std::fabs(x - y) / ((x + y) / 2);
    }
    axial[1] = iso15415::axial_nonuniformity_grade(axial[0], formulaOf(area.gradingModes()));
    return ISOParameter{axial[0], axial[1]};
}

Result<double> horizontalPrintGrowth(InspectionArea &area, double oversample)
{
    if (!area.measured())
        return StatusNotAvailable;
    return printGrowth(area, area.image(), area.regionWidth(), area.regionHeight(), true, oversample);
}

Result<double> verticalPrintGrowth(InspectionArea &area, double oversample)
{
    if (!area.measured())
        return StatusNotAvailable;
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

Result<double> SymbolGrading::decodeGrade()
{
    // A symbol that is not decoded gets grade 0 and not a failing status, so the grading goes on
    // to the other parameters.
    return matrix_.isDecoded() && area_.insideImage() ? 4.0 : 0.0;
}

Result<ISOParameter> SymbolGrading::symbolContrast()
{
    const double low = grey_.calibrationLow(), high = grey_.calibrationHigh();
    // Written as a negation so that a NaN bound is rejected along with an empty or reversed range.
    if (!(high > low))
        return StatusNoContrast;
    DMX_ASSIGN(const double contrast, grey_.contrast());
    const double sc = (contrast - low) / (high - low);
    return ISOParameter{sc, iso15415::symbol_contrast_grade(sc, formulaOf(modes()))};
}

Result<ISOParameter> SymbolGrading::cellContrast()
{
    const double ml = grey_.lightMean(), md = grey_.darkMean();
    if (!(ml > 0))
        return StatusNoContrast;
    // Relative to the light mean: 200 light and 50 dark give 0.75.
    const double cc = (ml - md) / ml;
    return ISOParameter{cc, iso29158::cell_contrast_grade(cc, formulaOf(modes()))};
}

Result<ISOParameter> SymbolGrading::rtarget()
{
    const double rt = iso29158::minimum_reflectance(grey_.lightMean(), grey_.dpmReference());
    return ISOParameter{rt, iso29158::minimum_reflectance_grade(rt, formulaOf(modes()))};
}

Result<double> SymbolGrading::fixedPatternDamage()
{
    return gradeFixedPatternDamage(area_);
}

Result<ISOParameter> SymbolGrading::axialNonUniformity()
{
    // The qualified name is needed: inside the class the plain name finds this member, which takes
    // no area.
    return hbx::dmx::axialNonUniformity(area_);
}

Result<ISOParameter> SymbolGrading::gridNonUniformity()
{
    DMX_ASSIGN(const auto gnu, matrix_.gridNonUniformity(area_));
    return ISOParameter{gnu.first, gnu.second};
}

Result<double> SymbolGrading::modulationGrade()
{
    return matrix_.lowestBlockModulationGrade();
}

Result<double> SymbolGrading::contrastUniformity()
{
    return matrix_.worstModulation(area_);
}

Result<double> SymbolGrading::reflectanceMarginGrade()
{
    return matrix_.lowestBlockReflectanceMarginGrade();
}

Result<ISOParameter> SymbolGrading::unusedErrorCorrection()
{
    DMX_ASSIGN(const auto uec, matrix_.unusedErrorCorrection(modes()));
    return ISOParameter{uec.first, uec.second};
}

namespace {

// A grey level as a fraction of the calibration high value; a reader without a calibrated range
// gives no reflectance.
Result<double> reflectanceOf(double grey, const GreyArray &levels)
{
    if (levels.calibrationHigh() == 0)
        return StatusInvalid;
    // The calibration low value is not subtracted here, unlike in symbolContrast: a grey of 50
    // with a high value of 200 gives 0.25.
    return grey / levels.calibrationHigh();
}

} // namespace

Result<double> SymbolGrading::meanDark()
{
    return reflectanceOf(grey_.darkMean(), grey_);
}

Result<double> SymbolGrading::meanLight()
{
    return reflectanceOf(grey_.lightMean(), grey_);
}

Result<double> SymbolGrading::rmin()
{
    return reflectanceOf(grey_.minimum(), grey_);
}

Result<double> SymbolGrading::rmax()
{
    return reflectanceOf(grey_.maximum(), grey_);
}

Result<ISOParameter> SymbolGrading::printGrowth()
{
    const Result<double> h = horizontalPrintGrowth(area_, growthOversample_);
    // A failed horizontal result is copied into v, so the single test below covers both directions
    // and the vertical probing is skipped.
    const Result<double> v = h.ok() ? verticalPrintGrowth(area_, growthOversample_) : h;
    if (!v.ok())
        return ISOParameter{-2.0, -1.0}; // not measurable: no growth pair
    // The larger magnitude counts and its sign is dropped: -0.08 and 0.05 give 0.08.
    const double pg = std::max(std::fabs(*h), std::fabs(*v));
    return ISOParameter{pg, iso15415::print_growth_grade(pg)};
}

double gradeIsoSlots(GradingSource &source, IsoSlots &slots)
{
    // The order fixes the slot indices, from Overall at 0 to Growth at 17; moving a name moves its
    // result to another slot. Nothing here clears the slots, so the caller must pass them preset
    // to {-2, -1}.
    enum Slot {
        Overall, Decode, SymbolContrast, Axial, Grid, Modulation, ReflectanceMargin, UnusedEc,
        ContrastUniformity, Rmin, Rmax, FixedPattern, CellContrast, CellModulation, MeanDark,
        MeanLight, Rtarget, Growth
    };
    // Fills the slots in order; the status of the first value that fails.
    const auto fill = [&]() -> Status {
        DMX_ASSIGN(const double decode, source.decodeGrade());
        // Slots are {value, grade}: -2 fills the value where only a grade exists, and -1 the grade
        // where only a value exists.
        slots[Decode] = {-2.0, decode};
        const bool dpm = source.isDpm();
        if (dpm) {
            DMX_ASSIGN(slots[CellContrast], source.cellContrast());
            DMX_ASSIGN(slots[Rtarget], source.rtarget());
        } else {
            DMX_ASSIGN(slots[SymbolContrast], source.symbolContrast());
        }
        DMX_ASSIGN(const double fixedPattern, source.fixedPatternDamage());
        slots[FixedPattern] = {-2.0, fixedPattern};
        DMX_ASSIGN(slots[Axial], source.axialNonUniformity());
        DMX_ASSIGN(slots[Grid], source.gridNonUniformity());
        DMX_ASSIGN(const double modulation, source.modulationGrade());
        // One modulation grade is asked for in both cases; only the slot differs between direct
        // part marks and printed symbols.
        slots[dpm ? CellModulation : Modulation] = {-2.0, modulation};
        DMX_ASSIGN(const double uniformity, source.contrastUniformity());
        slots[ContrastUniformity] = {uniformity, -1.0};
        // Taken without DMX_ASSIGN because StatusNotAvailable must not end the filling: it becomes
        // grade 0, and any other failure stops here.
        const Result<double> margin = source.reflectanceMarginGrade();
        if (!margin.ok() && margin.status() != StatusNotAvailable)
            return margin.status();
        slots[ReflectanceMargin] = {-2.0, margin.valueOr(0.0)};
        DMX_ASSIGN(slots[UnusedEc], source.unusedErrorCorrection());
        if (dpm) {
            DMX_ASSIGN(const double meanDark, source.meanDark());
            slots[MeanDark] = {meanDark, -1.0};
            DMX_ASSIGN(const double meanLight, source.meanLight());
            slots[MeanLight] = {meanLight, -1.0};
        } else {
            DMX_ASSIGN(const double rmin, source.rmin());
            slots[Rmin] = {rmin, -1.0};
            DMX_ASSIGN(const double rmax, source.rmax());
            slots[Rmax] = {rmax, -1.0};
            // Growth is measured only for printed symbols with continuous values; otherwise its
            // slot stays as passed in.
            if (source.continuousValues()) {
                DMX_ASSIGN(slots[Growth], source.printGrowth());
            }
        }
        return StatusOk;
    };
    // The failing status itself is dropped here; the caller sees only the overall grade 0 and the
    // slots left unfilled.
    const bool complete = fill() == StatusOk;
    const double overall = overall_grade(slots);
    if (complete)
        return overall;
    // A grading cut short proves nothing about the parameters it never reached: the symbol fails
    // rather than take the lowest of the few grades it got.
    slots[Overall] = {-2.0, 0.0};
    return 0.0;
}

} // namespace hbx::dmx
