#include "grading/fixed_pattern_damage.h"

#include "core/dmx_status.h"
#include "geometry/geometry2d.h"
#include "grid/inspection_area.h"
#include "image/binary_map.h"

#include <algorithm>
#include <cmath>

namespace hbx::dmx {

// ---- Finder segments -------------------------------------------------------------------------

Result<double> PatternSegment::gradeAtThreshold()
{
    const size_t n = modules_.size();
    if (n == 0)
        return StatusInvalid;
    const double a = double(n - size_t(std::clamp(undamaged_, 0, int(n)))) / double(n);
    // ISO/IEC 15415 Data Matrix fixed pattern damage: damaged share of a finder segment.
    const int band = a == 0.0 ? 4 : a <= 0.09 ? 3 : a <= 0.13 ? 2 : a <= 0.17 ? 1 : 0;
    const double g = a <= 0.09 ? 4.0 - a / 0.09 : (0.21 - a) * 25.0;
    return hbx::grading::formula_grade(formulaOf(modes_), g, band);
}

Status PatternSegment::countGrades(GradeHistogram &histogram)
{
    for (Module *m : modules_) {
        DMX_ASSIGN(const double g, m->matchedGrade(image_));
        ++histogram[size_t(hbx::grading::tenths(g))];
    }
    return StatusOk;
}

Result<double> PatternSegment::sweepGrade(GradeHistogram &histogram)
{
    undamaged_ = 0;
    histogram.fill(0);
    DMX_TRY(countGrades(histogram));
    const int step = modes_.continuous ? 1 : 10;
    int best = 0;
    for (int t = 40; t >= 0; t -= step) {
        undamaged_ += histogram[size_t(t)];
        threshold_ = t;
        DMX_ASSIGN(const double g, gradeAtThreshold());
        if (t == 10 && (gradeAtOne_ < 0 || g < gradeAtOne_))
            gradeAtOne_ = g;
        const int c = std::min(t, int(std::clamp(roundHalfAway(10.0 * g), 0.0, 40.0)));
        best = std::max(best, c);
    }
    return best / 10.0;
}

Status PatternSegment::fillRegionLimited(Bitmap<Module> &grid, int direction, bool quiet, const RegionLayout &layout,
                                         bool limited)
{
    const int line = quiet ? 0 : 1;
    const bool column = direction == kSegmentColumn;
    // The quiet-zone line runs over the whole ring side; the L leg stops before the far ring.
    int last = (column ? grid.rows() : grid.columns()) - (quiet ? 1 : 2);
    if (limited) {
        const int region = column ? layout.regionHeight : layout.regionWidth;
        last = std::min(last, region + (quiet ? 3 : 2));
    }
    modules_.clear();
    positions_.clear();
    for (int k = 0; k <= last; ++k) {
        const std::pair<int, int> pos = column ? std::pair{line, k} : std::pair{k, line};
        if (!grid.contains(pos.first, pos.second))
            return StatusInvalid;
        modules_.push_back(&grid.at(pos.first, pos.second));
        positions_.push_back(pos);
    }
    return StatusOk;
}

Result<double> PatternSegment::gradeFinderSegment(Bitmap<Module> &grid, int direction, bool quiet,
                                                  const RegionLayout &layout)
{
    DMX_TRY(fillRegionLimited(grid, direction, quiet, layout, false));
    DMX_ASSIGN(fullGrade_, sweepGrade(histogram_));
    double g = fullGrade_;
    if (layout.regionRowCount > 1) {
        // A symbol of several bands is also graded along its first data region alone, so that
        // damage concentrated there is not diluted by the length of the leg.
        DMX_TRY(fillRegionLimited(grid, direction, quiet, layout, true));
        DMX_ASSIGN(regionGrade_, sweepGrade(regionHistogram_));
        g = std::min(g, regionGrade_);
        DMX_TRY(fillRegionLimited(grid, direction, quiet, layout, false));
    }
    if (!quiet) {
        DMX_ASSIGN(const bool continuous, isContinuous());
        continuity_ = continuous ? 1 : 0;
        if (!continuity_)
            g = 0.0;
    }
    return g;
}

Result<bool> PatternSegment::isContinuous() const
{
    int rightRun = 0, wrongRun = 0;
    bool seenWrong = false;
    // The first module is the ring module at the corner of the L.
    for (size_t k = 1; k < modules_.size(); ++k) {
        Module &m = *modules_[k];
        const Result<int8_t> state = m.state(image_);
        if (state.status() == StatusOutsideImage)
            return false;
        DMX_TRY(state);
        if (*state == m.nominalState()) {
            ++rightRun;
            wrongRun = 0;
            continue;
        }
        if (seenWrong && rightRun >= 1 && rightRun <= 3)
            return false;
        if (++wrongRun >= 4)
            return false;
        seenWrong = true;
        rightRun = 0;
    }
    return true;
}

// ---- Clock-track segments --------------------------------------------------------------------

Status ClocktrackSegment::collect(Bitmap<Module> &grid, int direction, int index, int start,
                                  const RegionLayout &layout)
{
    const bool row = direction == kSegmentRow;
    const int region = row ? layout.regionWidth : layout.regionHeight;
    auto pos = [&](int line, int k) { return row ? std::pair{k, line} : std::pair{line, k}; };
    clock_.clear();
    clockPositions_.clear();
    modules_.clear();
    positions_.clear();
    for (int k = start; k <= start + region + 1; ++k) {
        const std::pair<int, int> p = pos(index, k);
        if (!grid.contains(p.first, p.second))
            return StatusInvalid;
        clockPositions_.push_back(p);
        clock_.push_back(&grid.at(p.first, p.second));
    }
    for (int k = start; k <= start + region + 2; ++k) {
        const std::pair<int, int> p = pos(index + 1, k);
        if (!grid.contains(p.first, p.second))
            return StatusInvalid;
        positions_.push_back(p);
        modules_.push_back(&grid.at(p.first, p.second));
    }
    // The solid area ends where the next alignment pattern crosses it.
    if (modules_.size() > 1 && modules_.back()->nominalState() != modules_.front()->nominalState()) {
        modules_.pop_back();
        positions_.pop_back();
    }
    for (Module *m : clock_)
        m->addFlags(ModuleFlagClockTrack);
    for (Module *m : modules_)
        m->addFlags(ModuleFlagClockTrack);
    return StatusOk;
}

Status ClocktrackSegment::countGrades(GradeHistogram &histogram)
{
    solidGrades_.clear();
    clockGrades_.clear();
    for (Module *m : modules_) {
        DMX_ASSIGN(const double g, m->matchedGrade(image_));
        solidGrades_.push_back(g);
    }
    for (Module *m : clock_) {
        DMX_ASSIGN(const double g, m->matchedGrade(image_));
        clockGrades_.push_back(g);
    }
    for (double g : solidGrades_)
        ++histogram[size_t(hbx::grading::tenths(g))];
    for (double g : clockGrades_)
        ++histogram[size_t(hbx::grading::tenths(g))];
    return StatusOk;
}

bool ClocktrackSegment::damaged(size_t k, bool clockList) const
{
    const double g = clockList ? clockGrades_[k] : solidGrades_[k];
    return g < threshold_ / 10.0;
}

double ClocktrackSegment::windowGrade() const
{
    const size_t n = clockGrades_.size();
    const size_t window = std::min<size_t>(5, n);
    for (size_t first = 0; first + window <= n && window > 0; ++first) {
        int count = 0;
        for (size_t k = first; k < first + window; ++k)
            count += damaged(k, true) ? 1 : 0;
        if (count >= 3)
            return 0.0;
    }
    return 4.0;
}

Result<double> ClocktrackSegment::damagedFractionGrade(const std::vector<Module *> &list) const
{
    if (list.empty())
        return StatusInvalid;
    const bool clockList = &list == &clock_;
    int count = 0;
    for (size_t k = 0; k < list.size(); ++k)
        count += damaged(k, clockList) ? 1 : 0;
    const double b = double(count) / double(list.size());
    const int band = b < 0.10 ? 4 : b < 0.15 ? 3 : b < 0.20 ? 2 : b < 0.25 ? 1 : 0;
    return hbx::grading::formula_grade(formulaOf(modes_), (0.3 - b) / 0.05, band);
}

Result<double> ClocktrackSegment::gradeAtThreshold()
{
    const double window = windowGrade();
    DMX_ASSIGN(const double clock, damagedFractionGrade(clock_));
    DMX_ASSIGN(const double solid, damagedFractionGrade(modules_));
    return std::min({window, clock, solid});
}

Result<int> ClocktrackSegment::countTransitions(const VirtualBWMap &map, const std::vector<Module *> &list, bool raw)
{
    if (list.empty())
        return 0;
    const LineSegment2D line(list.front()->centre(), list.back()->centre());
    const double length = line.length();
    if (!std::isfinite(length))
        return StatusInvalid;
    int changes = 0;
    int8_t previous = kStateUnknown;
    for (int k = 0; k <= int(std::floor(length)); ++k) {
        const Point p = line.pointAt(double(k));
        const Result<int8_t> colour = raw ? map.rawState(p) : map.state(p);
        if (colour.status() == StatusOutsideImage) {
            previous = kStateUnknown; // compare afresh after the gap
            continue;
        }
        DMX_TRY(colour);
        if (previous != kStateUnknown && *colour != previous)
            ++changes;
        previous = *colour;
    }
    return changes;
}

Result<double> ClocktrackSegment::transitionGrade() const
{
    DMX_ASSIGN(const VirtualBWMap *map, image_.binaryMap());
    DMX_ASSIGN(const int a, countTransitions(*map, clock_, true));
    DMX_ASSIGN(const int b, countTransitions(*map, modules_, false));
    if (a == 0)
        return 0.0; // a clock track without any colour change
    // One colour change along the solid area is tolerated.
    const double d = b == 0 ? 0.0 : double(b - 1) / double(a);
    const int band = d < 0.06 ? 4 : d < 0.08 ? 3 : d < 0.10 ? 2 : d < 0.12 ? 1 : 0;
    return hbx::grading::formula_grade(formulaOf(modes_), (0.2 - d) / 0.035, band);
}

Result<double> ClocktrackSegment::grade(Bitmap<Module> &grid, int direction, int index, int start,
                                        const RegionLayout &layout)
{
    DMX_TRY(collect(grid, direction, index, start, layout));
    DMX_ASSIGN(const double t, transitionGrade());
    DMX_ASSIGN(const double s, sweepGrade(histogram_));
    grade_ = std::min(t, s);
    return grade_;
}

// ---- The whole fixed pattern -----------------------------------------------------------------

Result<double> FixedPatternDamage::gradeClockTracks(Bitmap<Module> &grid, const ModuleImage &image,
                                                    const RegionLayout &layout, const GradingModes &modes)
{
    clocks_.clear();
    double lowest = 4.0;
    const int columns = grid.columns(), rows = grid.rows();
    const int w = layout.regionWidth, h = layout.regionHeight;
    if (w < 1 || h < 1)
        return StatusInvalid;
    auto add = [&](int direction, int index, int start) -> Status {
        ClocktrackSegment segment(modes, image);
        DMX_ASSIGN(const double g, segment.grade(grid, direction, index, start, layout));
        lowest = std::min(lowest, g);
        clocks_.push_back(std::move(segment));
        return StatusOk;
    };
    if (columns > 2)
        for (int s = 1; s < columns - 1; s += w + 2)
            for (int r = h + 2; r < rows; r += h + 2)
                DMX_TRY(add(kSegmentRow, r, s));
    if (rows > 2)
        for (int c = w + 2; c < columns; c += w + 2)
            for (int s = 1; s < rows - 1; s += h + 2)
                DMX_TRY(add(kSegmentColumn, c, s));
    return lowest;
}

Result<double> FixedPatternDamage::grade(Bitmap<Module> &grid, const ModuleImage &image, const RegionLayout &layout,
                                         const GradingModes &modes, FixedPatternDamageReport &report)
{
    static constexpr int directions[4] = {kSegmentColumn, kSegmentRow, kSegmentColumn, kSegmentRow};
    static constexpr bool quiet[4] = {false, false, true, true};
    std::array<double, 4> g{};
    for (size_t i = 0; i < 4; ++i) {
        finder_[i] = PatternSegment(modes, image);
        DMX_ASSIGN(g[i], finder_[i].gradeFinderSegment(grid, directions[i], quiet[i], layout));
        report.histograms[i] = finder_[i].histogram().data();
        for (Module *m : finder_[i].modules())
            m->addFlags(1u << i);
    }
    DMX_ASSIGN(const double gc, gradeClockTracks(grid, image, layout, modes));

    double average;
    if (modes.isDpm) {
        // ISO/IEC 29158: the average uses every segment's grade at the fixed threshold 1.0.
        double m = 4.0;
        for (const ClocktrackSegment &c : clocks_)
            m = std::min(m, c.gradeAtOne());
        double sum = m;
        for (const PatternSegment &s : finder_)
            sum += s.gradeAtOne();
        average = sum / 5.0;
    } else {
        average = (g[0] + g[1] + g[2] + g[3] + gc) / 5.0;
    }
    const int band = average >= 4.0 ? 4 : average >= 3.5 ? 3 : average >= 3.0 ? 2 : average >= 2.5 ? 1 : 0;
    const double averageGrade = hbx::grading::formula_grade(formulaOf(modes), 2.0 * (average - 2.0), band);
    const double overall = std::min({4.0, g[0], g[1], g[2], g[3], gc, averageGrade});

    report.l_left = g[0];
    report.l_bottom = g[1];
    report.qz_left = g[2];
    report.qz_bottom = g[3];
    report.clock_tracks = gc;
    report.average = averageGrade;
    report.average_value = average;
    report.overall = overall;
    return overall;
}

namespace {

std::vector<GridPos> gridPositions(const std::vector<std::pair<int, int>> &positions)
{
    std::vector<GridPos> out;
    out.reserve(positions.size());
    for (auto [col, row] : positions)
        out.push_back({col, row});
    return out;
}

void keep(InspectionArea::Segment &out, const PatternSegment &s)
{
    out.modules = gridPositions(s.positions());
    out.histogram = s.histogram();
    out.limitedHistogram = s.regionHistogram();
    out.fullGrade = s.fullGrade();
    out.limitedGrade = s.regionGrade();
    out.continuity = s.continuity();
    out.gradeAtOne = s.gradeAtOne();
}

} // namespace

Result<double> gradeFixedPatternDamage(InspectionArea &area)
{
    if (!area.measured())
        return StatusNotAvailable;
    FixedPatternDamageReport &report = *area.fixedPatternDamageReport();
    const RegionLayout layout{area.regionWidth(), area.regionHeight(), area.regionRowCount()};
    FixedPatternDamage fpd;
    DMX_ASSIGN(const double overall, fpd.grade(area, area.image(), layout, area.gradingModes(), report));
    for (size_t i = 0; i < 4; ++i) {
        keep(area.segments()[i], fpd.finderSegment(int(i)));
        report.histograms[i] = area.segments()[i].histogram.data();
    }
    std::vector<InspectionArea::ClocktrackSegment> &clocks = area.clocktrackSegments();
    clocks.clear();
    for (const ClocktrackSegment &c : fpd.clockTracks()) {
        InspectionArea::ClocktrackSegment kept;
        keep(kept, c);
        kept.trackModules = gridPositions(c.clockPositions());
        clocks.push_back(std::move(kept));
    }
    return overall;
}

} // namespace hbx::dmx
