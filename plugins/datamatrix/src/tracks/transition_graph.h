// Transition graphs of an L candidate: probe lines that start on one leg, run parallel to the
// other leg into the symbol and step one pixel at a time along the leg, each counting the
// dark/light transitions it crosses on the binary map. A graph first tests the thickness of the
// L (probes next to the corner must soon leave the solid bar of the other leg), then records the
// transition counts position by position; the open-side fitting and the clock-track search read
// those sample lists.
#pragma once

#include "finder/finder_context.h"
#include "geometry/geometry2d.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace hbx::dmx {

inline constexpr uint8_t kColourDark = 0;
inline constexpr uint8_t kColourLight = 255;
inline constexpr uint8_t kColourTie = 127;

// One probe of a sweep.
struct TransitionSample {
    LineSegment2D probe;
    int32_t count = -1;  // negative: invalid
    double value = 0;    // the count, or in diagonal mode the count per longer leg length
    double position = 0; // along the leg, pixels
    uint8_t colour = kColourTie; // majority colour along the probe
};
static_assert(sizeof(TransitionSample) == 88, "a sample is one probe line and four values");

// Owned by the candidate; a graph only appends, moves and clears.
using TransitionSamples = std::vector<TransitionSample>;

// The map's states along a probe line, step by step after its start, as a walk that adds the
// unit direction to its point at every step and reads the nearest pixel finds them, a stretch at
// a time. Where the line runs within 1/16 of an axis, whole stretches whose pixels provably lie
// on one diagonal of the pixel grid (on one row or column, or stepping across both) are read by a
// fixed stride, without the sums.
class LineWalk {
public:
    LineWalk() = default;
    // `steps`: the most steps the walk will be asked for (a bound for the sure ones). The start is
    // not read.
    LineWalk(const PixelStates &states, Point start, double ux, double uy, size_t steps);
    // Reads the states of the next n steps into out (1 light, 0 dark); fewer only where a step
    // leaves the bounds, which ends the walk there.
    size_t read(uint8_t *out, size_t n);
    // Whether the steps up to `last` stay within the bounds, those not read yet taken without
    // reading.
    bool reaches(size_t last);
    bool left() const { return left_; }

private:
    // One coordinate of a near-axis walk: the direction is s + drift with s in {-1, 0, 1}.
    // Up to step `last` the coordinate's pixel is base + s k.
    struct Axis {
        double from = 0;  // the start's coordinate plus a half
        double drift = 0;
        int64_t s = 0;
        int64_t base = 0;
        size_t last = 0;
    };
    // Works out the axis's stretch from step k1 on, as far as the sure steps go; false when
    // step k1 lies too near a pixel border to tell.
    bool axisStretch(Axis &a, size_t k1) const;
    // Brings the point to the steps read so far, adding the direction as the walk does.
    void catchUp();
    template <bool TwoLevel>
    size_t readAs(uint8_t *out, size_t n);
    template <bool TwoLevel>
    size_t readSums(uint8_t *out, size_t n);

    const uint16_t *pixels_ = nullptr;
    size_t width_ = 0;
    uint16_t threshold_ = 1;
    bool inverted_ = false;
    bool twoLevel_ = false; // threshold 1, not inverted: any value but 0 is light
    double right_ = 0, bottom_ = 0;
    double ux_ = 0, uy_ = 0;
    size_t taken_ = 0; // steps read
    Point start_{};
    Point at_{};
    size_t atStep_ = 0; // the step `at_` is the point of
    size_t sure_ = 0;   // steps surely within the bounds
    size_t half_ = 0;   // of those, the ones a half or more from the first row and column
    bool halfKnown_ = false; // worked out on first need: stretches by a stride do without
    bool axial_ = false;
    Axis x_, y_;
    double margin_ = 0; // bounds the sums' rounding over the sure steps
    bool left_ = false;
};

class TransitionGraph {
public:
    virtual ~TransitionGraph() = default;
    virtual bool probeValid() = 0;
    // `count` holds the count of the caller's previous probe and receives the new one.
    virtual Result<bool> takeProbe(std::array<Point, 3> &points, int &count, uint8_t &colour) = 0;
};

class DMXTransitionGraph final : public TransitionGraph {
public:
    // A station unit (1.25 apertures) below this many pixels means modules of two or three pixels.
    static constexpr double kSmallModuleUnit = 4;
    // Below a unit of this many pixels run widths are compared by whole lengths: a module corner
    // cut by a probe at an angle leaves a run of two pixels beside runs of five, whose lengths
    // less one differ fourfold although both are single modules.
    static constexpr double kWholeLengthUnit = 5;
    // `probe` gives the direction of every probe (and the first probe); probes start on `leg`.
    // The context (with its map) and the sample lists must outlive the graph; without them the
    // graph cannot be made (std::invalid_argument).
    DMXTransitionGraph(const LineSegment2D &probe, const LineSegment2D &leg, TransitionSamples *samples,
                       const FinderContext *ctx, bool diagonal);
    DMXTransitionGraph(const LineSegment2D &probe, const LineSegment2D &leg, TransitionSamples *samples,
                       TransitionSamples *secondSamples, const FinderContext *ctx, bool diagonal, bool fastSecond,
                       bool fast);

    bool probeValid() override;
    Result<bool> takeProbe(std::array<Point, 3> &points, int &count, uint8_t &colour) override;

    // The limit of the L's thickness, from both leg lengths.
    void setThicknessLimit(const DMXTransitionGraph &other);
    // Whether the first probe that crosses a transition lies within the thickness limit of the
    // corner. A probe leaving the map fails the test.
    Result<bool> testLThickness();
    void reset();
    // Probes from V along the leg (leg graphs of the slow search); a probe leaving the map ends
    // the sweep. With a finite `reach` the sweep also ends once two probes at or beyond it are
    // recorded and the last count fell (or is zero): a valley of the list that ends before the
    // reach is then found in it as in the full list, and every other one lies beyond the reach.
    Status sweepLeg(double reach = std::numeric_limits<double>::infinity());
    // Probes beyond the leg end outwards, while they still cross the symbol; false when a second
    // list is kept and at most one probe was recorded.
    Result<bool> sweepBeyond(int hintType);
    // Probes from the leg end back into the symbol, at most leg length / divisor of them, while
    // the counts do not fall. StatusInvalid unless the second list ends in two valid samples.
    Status sweepBack(int divisor);

    // The probe at the current position; false when no length of it fits the map,
    // StatusOutsideImage when its start leaves the map.
    Result<bool> placeProbe(double &length);
    // Transitions along the probe from `point` (fast mode); false when the walk leaves the map or
    // two neighbouring runs differ by the module-width multiplier.
    Result<bool> countLine(Point point, double length, int &count, uint8_t &colour) const;
    // countLine apart from the run check: false only when the walk leaves the map; `regular`
    // tells whether the runs passed their check. `untilTransition` asks only whether the line
    // changes colour after its first dark pixel: count 1 (colour a tie, runs unchecked) from
    // that transition on.
    Result<bool> countLineRuns(Point point, double length, int &count, uint8_t &colour, bool &regular,
                               bool untilTransition = false) const;
    // The same for three points stepped together (slow mode); only a walk off the map fails.
    // `untilTransition` asks only whether the band changes colour: count 1 (colour a tie) from
    // its first transition on, 0 without one.
    Result<bool> countBand(std::array<Point, 3> points, double length, int &count, uint8_t &colour,
                           bool untilTransition = false) const;
    // countBand for two lines (the previous probe's and the current one), reading each once: the
    // lines read are kept for the next counts.
    Result<bool> countTwoLines(Point previous, Point current, double length, int &count, uint8_t &colour);
    Result<uint8_t> bandColour(const std::array<Point, 3> &points) const;
    void recordSample(TransitionSamples &list, int count, uint8_t colour) const;

    double thicknessLimit() const { return limit_; }
    double legLength() const { return legLength_; }
    double position() const { return position_; }
    const LineSegment2D &probe() const { return probe_; }

private:
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    // The map read along one probe line, step by step from its start, as far as a band walk
    // has needed it. A sweep counts every probe twice, against the probe two places before it
    // and against the one two places after it: the second count reads the line from here.
    struct LineReads {
        Point start{kNaN, kNaN};
        LineWalk walk;
        std::vector<uint8_t> light; // 1 light, 0 dark, from the start on
        bool ended = false;         // the step after the last read left the map or failed to read
        Status end = StatusOk;      // StatusOk: that step left the bounds; else the read's status

        // Where the line has no read at k: false when it left the bounds, else its read's status.
        Result<bool> lightAt(size_t k) const
        {
            if (k < light.size())
                return light[k] != 0;
            return end == StatusOk ? Result<bool>(false) : Result<bool>(end);
        }
        // A walk fails (false) where a line left the bounds: an end without a status.
        bool leftBounds(size_t k) const { return k >= light.size() && ended && end == StatusOk; }
    };
    // The reads of the line from `start`, kept for the next counts.
    LineReads &linesFrom(Point start);
    // Reads the line up to step k unless it ends before.
    void extend(LineReads &line, size_t k) const;
    // countBand over the reads kept of each line (the thickness test's three consecutive probes).
    Result<bool> countThreeLines(std::array<Point, 3> starts, double length, int &count, uint8_t &colour,
                                 bool untilTransition);

    Point legPoint(double position) const;
    // The thickness-test probe at a position: shifted into the symbol and U shorter.
    Result<bool> placeThicknessProbe(double &length);
    bool fitProbe(const Point &start, double len, double &length);
    bool inBounds(Point p) const;
    Result<bool> lightAt(Point p) const;

    LineSegment2D probe_;
    LineSegment2D base_;
    LineSegment2D leg_;
    double legAngle_;
    TransitionSamples *out_;
    TransitionSamples *second_ = nullptr;
    double legLength_;
    const FinderContext *ctx_;
    const VirtualBWMap &map_;
    bool diagonal_;
    bool savedDiagonal_;
    bool fastSecond_ = false;
    bool fast_ = false;
    LineSegment2D previous_;
    bool hasPrevious_ = false;
    double otherLength_ = kNaN;
    double position_ = 0;
    double limit_ = kNaN;
    std::array<LineReads, 3> reads_;
    size_t nextReads_ = 0;
};

} // namespace hbx::dmx
