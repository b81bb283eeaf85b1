// The measured module grid of one located Data Matrix symbol, with a ring one module wide in the
// quiet zone on every side. The grid builder places one Module per symbol module at its measured
// centre; measureGrid then measures the mean module width X and height Y, extrapolates the ring
// and computes the outline. Print-quality measures work on this object.
//
// Grid numbering (column, row): row 0 is the ring row beside the L's horizontal leg, row 1 that
// leg, row R - 2 the opposite clock track, row R - 1 the ring beyond it; column 0 the ring beside
// the vertical leg, column 1 that leg, column C - 2 the other clock track, C - 1 its ring.
//
// Ownership: the area owns its grid, segments and report. Segments name their modules by grid
// position, and a copy's report points into the copy itself: a copy never refers to the area it
// was made from, so the decoder may reset or destroy its working area while copies live on. The
// modules are sampled on the image the decoder binds (setImage); a copy keeps that binding, which
// is only read while the decoder lives.
#pragma once

#include "decode/module_matrix.h"
#include "geometry/geometry2d.h"
#include "geometry/point.h"
#include "grid/bitmap.h"
#include "grid/module.h"

#include <hbx/dmx_records.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace hbx::dmx {

// Grid position of a module: column, row.
struct GridPos {
    int col = 0;
    int row = 0;
    bool operator==(const GridPos &) const = default;
};

class InspectionArea : public Bitmap<Module>, public AreaModules {
public:
    // A fixed-pattern segment (L leg or quiet-zone line) and its damage grading state.
    struct Segment {
        std::vector<GridPos> modules;
        int32_t undamaged = 0;
        int32_t threshold = 0; // tenths of a grade
        std::array<int32_t, 41> histogram{};
        std::array<int32_t, 41> limitedHistogram{};
        double fullGrade = -1;
        double limitedGrade = -1;
        int32_t continuity = 0;
        double gradeAtOne = -1; // grade at threshold 1.0
    };
    // A clock track: `modules` holds the adjacent solid area, `trackModules` the track itself.
    struct ClocktrackSegment : Segment {
        std::vector<GridPos> trackModules;
    };

    // Rows added between bands of data regions besides the region height: the clock track of
    // the band and the solid line of the next band.
    static constexpr int kAlignmentStep = 2;

    InspectionArea();
    InspectionArea(const InspectionArea &other);
    InspectionArea &operator=(const InspectionArea &other);
    ~InspectionArea() override = default;

    // Empties the grid and every measurement.
    void reset();
    // Clears the measurements and flags but keeps the grid rows.
    void resetMeasurements();
    // Image size used to clip the outline (0: the bound grey image's).
    void setImageSize(int width, int height);
    // The grey levels and map the modules are sampled on; a reset keeps them.
    void setImage(const ModuleImage &image) { image_ = image; }
    const ModuleImage &image() const { return image_; }

    // Grid building. Sizing gives StatusNotAvailable once the grid is measured.
    // A grid for one data region of regionColumns x regionRows modules: C = W + 4, R = H + 4,
    // placement cursor on the first data module (2, 2), region index 1.
    Status sizeForRegion(int regionColumns, int regionRows);
    // Resizes keeping the modules that stay inside (new cells are fresh modules).
    Status resizeKeeping(int columns, int rows);
    Point cursor() const { return cursor_; }
    void setCursor(Point p) { cursor_ = p; }
    int regionRowCount() const { return regionRowCount_; }
    void setRegionRowCount(int n) { regionRowCount_ = n; }
    int alignmentStep() const { return alignmentStep_; }
    int regionWidth() const { return regionWidth_; }
    int regionHeight() const { return regionHeight_; }
    bool sized() const { return regionWidth_ > 0; }
    // Stores m at (i, j) relative to the cursor and returns the absolute position;
    // StatusNotAvailable when the grid is not sized, already measured or the position is outside.
    Result<GridPos> storeModule(int i, int j, const Module &m);
    void setGridReady(bool ready) { gridReady_ = ready; }
    bool gridReady() const { return gridReady_; }

    // Module size, ring and outline; StatusNotAvailable unless the grid is ready and complete.
    Status measureGrid();
    bool measured() const { return measured_; }

    // Getters give StatusNotAvailable while their value is not set.
    Result<double> moduleWidthX() const;
    Result<double> moduleHeightY() const;
    Result<std::array<Point, 4>> outline() const; // top-left, top-right, bottom-right, bottom-left
    Status outlineQuad(int out[8]) const;         // corners rounded half away from zero, x then y
    Result<iquad> outlineIquad() const;
    Result<std::array<LineSegment2D, 4>> outlineEdges() const;
    // Bottom ring row, top ring row, left ring column, right ring column.
    const std::array<LineSegment2D, 4> &frameLines() const { return frame_; }
    FixedPatternDamageReport *fixedPatternDamageReport() { return &report_; }
    const FixedPatternDamageReport *fixedPatternDamageReport() const { return &report_; }
    bool insideImage() const { return report_.insideImage == 1; }

    void markFound() { found_ = true; }
    bool isFound() const { return found_; }

    // Grading modes of the bound grey image (the defaults without one).
    bool isDpm() const { return gradingModes().isDpm; }
    bool continuousGrades() const { return gradingModes().continuous; }
    bool dpmVariant() const { return gradingModes().dpmVariant; }

    // Axial non-uniformity {value, grade}; {-2, -1} until measured.
    std::array<double, 2> &axial() { return axial_; }
    const std::array<double, 2> &axial() const { return axial_; }

    // Fixed-pattern segments: L left, L bottom, quiet-zone left, quiet-zone bottom.
    std::array<Segment, 4> &segments() { return segments_; }
    std::vector<ClocktrackSegment> &clocktrackSegments() { return clockSegments_; }

    // Centres of all modules row by row (rows x columns).
    std::vector<struct dpoint> centres() const;

    // AreaModules.
    Result<int8_t> measuredState(int col, int row) override { return at(col, row).state(image_); }
    int8_t nominalState(int col, int row) override { return at(col, row).nominalState(); }
    void setNominalState(int col, int row, int8_t s) override { at(col, row).setNominalState(s); }
    Result<double> modulationGrade(int col, int row) override { return at(col, row).modulationGrade(image_); }
    Result<double> reflectanceMarginGrade(int col, int row) override { return at(col, row).matchedGrade(image_); }
    void addFlags(int col, int row, uint32_t bits) override { at(col, row).addFlags(bits); }
    uint32_t flags(int col, int row) override { return at(col, row).flags(); }
    GradingModes gradingModes() const override;
    Result<double> modulation(int col, int row) override { return at(col, row).modulation(image_); }
    Result<double> gridDeviation(int col, int row, double size) override { return at(col, row).gridDeviation(size); }
    Result<double> gridNonUniformityGrade(int col, int row, double size) override
    {
        return at(col, row).gridNonUniformityGrade(image_, size);
    }
    Result<double> meanModuleSize() override;

private:
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    Status measureModuleSize();
    Status placeRing();
    void computeOutline();
    // A fresh module at distance d beyond the end of line (beyond its start when reversed).
    Status placeAtLineEnd(const LineSegment2D &line, bool reversed, double d, int col, int row);
    void bindReport();

    int regionWidth_ = 0;
    int regionHeight_ = 0;
    Point cursor_{kNaN, kNaN};
    int32_t regionRowCount_ = 0;
    int alignmentStep_ = kAlignmentStep;
    bool gridReady_ = false;
    bool measured_ = false;
    double x_ = 0;
    double y_ = 0;
    std::array<LineSegment2D, 4> frame_{};
    std::array<Segment, 4> segments_{};
    std::vector<ClocktrackSegment> clockSegments_;
    std::array<Point, 4> outline_{Point{kNaN, kNaN}, Point{kNaN, kNaN}, Point{kNaN, kNaN}, Point{kNaN, kNaN}};
    std::array<LineSegment2D, 4> edges_{};
    bool outlineSet_ = false;
    bool edgesSet_ = false;
    FixedPatternDamageReport report_{};
    std::array<double, 2> axial_{-2.0, -1.0};
    bool found_ = false;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    ModuleImage image_;
};

} // namespace hbx::dmx
