// Print quality grading of a decoded Data Matrix symbol: ISO/IEC 15415 for printed symbols and
// the ISO/IEC 29158 variants for direct part marks, with the grade formulas of support/grading.
// Holds the print-growth measurement on the clock tracks and the driver that fills the 18 ISO
// parameter slots in their fixed order.
#pragma once

#include "core/dmx_status.h"
#include "decode/ecc_blocks.h"
#include "grading/iso_slots.h"
#include "grid/bitmap.h"
#include "grid/module.h"

namespace hbx::dmx {

class GreyArray;
class InspectionArea;
class Matrix;

// Relative print growth along the clock tracks of an inspection area's grid (columns and rows
// with the quiet-zone ring): the mean width of the dark clock-track modules against the mean
// module pitch. Module centres come from the grid; colours from the image's grey levels against
// its map. StatusClockTrack when nothing could be measured, StatusOutsideImage when a probe
// leaves the image.
Result<double> printGrowth(const Bitmap<Module> &grid, const ModuleImage &image, int regionWidth, int regionHeight,
                           bool horizontal, double oversample);

// Where the edge from a light neighbour towards a dark module lies on the line from `from` to
// `to`, probed in steps of 1/oversample pixels; false when no edge is met in time, the status of
// a probe that cannot be read.
Result<bool> findDarkEdge(const ModuleImage &image, Point from, Point to, double oversample, Point &edge);

// Axial non-uniformity of a measured area {value, grade}: the value its module-size measurement
// stored (recomputed from X and Y when missing); the grade is kept in the area once computed.
Result<ISOParameter> axialNonUniformity(InspectionArea &area);
// Relative print growth along the area's horizontal (vertical) clock tracks, probed with the
// tuning's oversample factor; StatusClockTrack when it cannot be measured.
Result<double> horizontalPrintGrowth(InspectionArea &area, double oversample);
Result<double> verticalPrintGrowth(InspectionArea &area, double oversample);

// What the grading driver asks of the decoded symbol. A value that comes with a status ends the
// grading.
class GradingSource {
public:
    virtual ~GradingSource() = default;
    virtual bool isDpm() const = 0;
    virtual bool continuousValues() const = 0;
    // 4 when decoded with the outline inside the image, else 0.
    virtual Result<double> decodeGrade() = 0;
    virtual Result<ISOParameter> symbolContrast() = 0;
    virtual Result<ISOParameter> cellContrast() = 0;
    virtual Result<ISOParameter> rtarget() = 0;
    virtual Result<double> fixedPatternDamage() = 0;
    virtual Result<ISOParameter> axialNonUniformity() = 0;
    virtual Result<ISOParameter> gridNonUniformity() = 0;
    virtual Result<double> modulationGrade() = 0;
    virtual Result<double> contrastUniformity() = 0;
    // StatusNotAvailable when the blocks were not corrected (graded 0).
    virtual Result<double> reflectanceMarginGrade() = 0;
    virtual Result<ISOParameter> unusedErrorCorrection() = 0;
    // Fractions of the calibration high value.
    virtual Result<double> meanDark() = 0;
    virtual Result<double> meanLight() = 0;
    virtual Result<double> rmin() = 0;
    virtual Result<double> rmax() = 0;
    // {-2, -1} when the growth cannot be measured.
    virtual Result<ISOParameter> printGrowth() = 0;
};

// The decoded symbol as the decoder holds it: its matrix, measured inspection area and grey levels.
class SymbolGrading : public GradingSource {
public:
    // Print growth is probed `growthOversample` times per pixel.
    SymbolGrading(Matrix &matrix, InspectionArea &area, const GreyArray &grey, double growthOversample)
        : matrix_(matrix), area_(area), grey_(grey), growthOversample_(growthOversample)
    {
    }
    bool isDpm() const override;
    bool continuousValues() const override;
    Result<double> decodeGrade() override;
    Result<ISOParameter> symbolContrast() override;
    Result<ISOParameter> cellContrast() override;
    Result<ISOParameter> rtarget() override;
    Result<double> fixedPatternDamage() override;
    Result<ISOParameter> axialNonUniformity() override;
    Result<ISOParameter> gridNonUniformity() override;
    Result<double> modulationGrade() override;
    Result<double> contrastUniformity() override;
    Result<double> reflectanceMarginGrade() override;
    Result<ISOParameter> unusedErrorCorrection() override;
    Result<double> meanDark() override;
    Result<double> meanLight() override;
    Result<double> rmin() override;
    Result<double> rmax() override;
    Result<ISOParameter> printGrowth() override;

private:
    GradingModes modes() const;

    Matrix &matrix_;
    InspectionArea &area_;
    const GreyArray &grey_;
    double growthOversample_;
};

// Fills the slots from the source in the grading order and returns the overall grade (slot 0):
// the lowest grade of slots 1 to 17. When a value fails, the slots filled so far stay, the others
// keep {-2, -1}, and the overall grade is 0: a symbol that could not be graded completely fails.
double gradeIsoSlots(GradingSource &source, IsoSlots &slots);

} // namespace hbx::dmx
