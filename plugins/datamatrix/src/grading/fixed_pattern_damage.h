// Fixed pattern damage of a Data Matrix symbol (the Data Matrix annex of ISO/IEC 15415, with the
// ISO/IEC 29158 average for direct part marks): the two L legs and their quiet zone graded by the
// share of damaged modules, the clock tracks with their adjacent solid areas by a damage share, a
// run test and a transition ratio, each over a sweep of modulation thresholds; then an average
// grade and the overall grade as the lowest of them.
//
// Everything works on the modules of an inspection area's grid (columns and rows include the
// one-module quiet-zone ring; row 0 is the ring beside the horizontal leg, column 0 the ring
// beside the vertical leg). Segments keep pointers to the grid's modules: the grid must not be
// resized while they are used. Module grades and transitions are read on the grid's ModuleImage.
#pragma once

#include "decode/ecc_blocks.h"
#include "grading/grading.h"
#include "grid/bitmap.h"
#include "grid/module.h"

#include <hbx/dmx_records.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace hbx::dmx {

class InspectionArea;

// What the grading needs of the area's data-region layout.
struct RegionLayout {
    int regionWidth = 0;    // data-region size in modules
    int regionHeight = 0;
    int regionRowCount = 0; // bands of data regions the grid builder placed
};

// Module grades in tenths, 0 to 40.
using GradeHistogram = hbx::grading::LevelCounts;
inline constexpr int kGradeBins = hbx::grading::kLevels;

// Segment directions: a grid row or a grid column.
inline constexpr int kSegmentRow = 1;
inline constexpr int kSegmentColumn = 2;

// A finder or quiet-zone segment: one leg of the L or the ring line beside it.
class PatternSegment {
public:
    explicit PatternSegment(GradingModes modes = {}, ModuleImage image = {}) : modes_(modes), image_(image) {}
    virtual ~PatternSegment() = default;

    // Every grade and count below gives the status of the first module measurement that fails
    // (StatusInvalid for an empty segment or a line outside the grid).

    // Grade of the segment at the current threshold from the undamaged count.
    virtual Result<double> gradeAtThreshold();
    // Bins the matched grade of every module.
    virtual Status countGrades(GradeHistogram &histogram);

    // The modulation-threshold sweep: the highest threshold (in tenths, as a grade) at which the
    // segment, with modules below it counted as damaged, still grades at least that high.
    Result<double> sweepGrade(GradeHistogram &histogram);

    // Fills the segment (direction kSegmentColumn: column 0 or 1; kSegmentRow: row 0 or 1; quiet
    // selects the ring line) and grades it; L legs must also pass the continuity test.
    Result<double> gradeFinderSegment(Bitmap<Module> &grid, int direction, bool quiet, const RegionLayout &layout);
    // The full line, or with `limited` only the part along the first data region.
    Status fillRegionLimited(Bitmap<Module> &grid, int direction, bool quiet, const RegionLayout &layout,
                             bool limited);
    // The L leg has no gap: no run of four wrong modules and no two wrong modules one to three
    // right modules apart (a module outside the image is a gap).
    Result<bool> isContinuous() const;

    void setModes(GradingModes modes) { modes_ = modes; }
    const std::vector<Module *> &modules() const { return modules_; }
    // Grid (column, row) of each module, in list order.
    const std::vector<std::pair<int, int>> &positions() const { return positions_; }
    const GradeHistogram &histogram() const { return histogram_; }
    const GradeHistogram &regionHistogram() const { return regionHistogram_; }
    double fullGrade() const { return fullGrade_; }
    double regionGrade() const { return regionGrade_; }
    int continuity() const { return continuity_; }
    // Lowest grade seen at the threshold 1.0; -1 before any sweep.
    double gradeAtOne() const { return gradeAtOne_; }

protected:
    GradingModes modes_;
    ModuleImage image_;
    std::vector<Module *> modules_;
    std::vector<std::pair<int, int>> positions_;
    int undamaged_ = 0;
    int threshold_ = 0; // tenths of a grade
    GradeHistogram histogram_{};
    GradeHistogram regionHistogram_{};
    double fullGrade_ = -1.0;
    double regionGrade_ = -1.0;
    int continuity_ = -1;
    double gradeAtOne_ = -1.0;
};

// One clock track between two alignment patterns (or the L and an alignment pattern) with the
// solid area beside it: the ring for the outer tracks, the solid line of the next band inside.
// The base module list holds the solid area, clockModules() the clock track.
class ClocktrackSegment : public PatternSegment {
public:
    using PatternSegment::PatternSegment;

    Result<double> gradeAtThreshold() override;
    Status countGrades(GradeHistogram &histogram) override;

    // The clock track along grid row (kSegmentRow) or column `index` from `start`, over one data
    // region; flags every module of both lists as a clock-track module.
    Status collect(Bitmap<Module> &grid, int direction, int index, int start, const RegionLayout &layout);
    // 0 when some five consecutive clock-track modules hold three damaged ones, else 4.
    double windowGrade() const;
    Result<double> damagedFractionGrade(const std::vector<Module *> &list) const;
    // Colour changes sampled once per pixel along the list's centre line, on the raw map or the
    // searched one; samples outside the map are skipped.
    static Result<int> countTransitions(const VirtualBWMap &map, const std::vector<Module *> &list, bool raw);
    Result<double> transitionGrade() const;
    // Collects and grades the segment: the lower of the transition grade and the sweep.
    Result<double> grade(Bitmap<Module> &grid, int direction, int index, int start, const RegionLayout &layout);

    const std::vector<Module *> &clockModules() const { return clock_; }
    const std::vector<std::pair<int, int>> &clockPositions() const { return clockPositions_; }
    double segmentGrade() const { return grade_; }

private:
    bool damaged(size_t k, bool clockList) const;

    std::vector<Module *> clock_;
    std::vector<std::pair<int, int>> clockPositions_;
    std::vector<double> solidGrades_; // matched grades, in list order
    std::vector<double> clockGrades_;
    double grade_ = -1.0;
};

// The four finder segments, the clock tracks and the combined grades of one graded symbol.
class FixedPatternDamage {
public:
    // Grades the grid and fills the report (grades, histogram references); returns the overall
    // grade. The report keeps pointing into this object.
    Result<double> grade(Bitmap<Module> &grid, const ModuleImage &image, const RegionLayout &layout,
                         const GradingModes &modes, FixedPatternDamageReport &report);
    // Lowest clock-track segment grade; 4 when there is none.
    Result<double> gradeClockTracks(Bitmap<Module> &grid, const ModuleImage &image, const RegionLayout &layout,
                                    const GradingModes &modes);

    // 0 L left, 1 L bottom, 2 quiet zone left, 3 quiet zone bottom.
    const PatternSegment &finderSegment(int i) const { return finder_.at(size_t(i)); }
    const std::vector<ClocktrackSegment> &clockTracks() const { return clocks_; }

private:
    std::array<PatternSegment, 4> finder_;
    std::vector<ClocktrackSegment> clocks_;
};

// Fixed pattern damage of a measured inspection area: grades its grid, fills its report and keeps
// the segments (module positions, histograms, grades) in the area's segment records, to which
// the report's histogram references point. Returns the overall grade; StatusNotAvailable for an
// area not measured.
Result<double> gradeFixedPatternDamage(InspectionArea &area);

} // namespace hbx::dmx
