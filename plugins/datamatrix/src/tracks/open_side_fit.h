// The shape of a symbol candidate (four corners and the overlap test that keeps candidates out
// of excluded areas) and the fitting of an open side of an L candidate: from the transition
// profile measured parallel to the side it picks an outer and an inner reference probe, scans
// lines between them for edge points of the side's colour and fits the side line through them.
#pragma once

#include "finder/finder_context.h"
#include "geometry/geometry2d.h"
#include "tracks/transition_graph.h"

#include <hbx/img.h>

#include <array>
#include <functional>
#include <limits>
#include <span>
#include <vector>

namespace hbx::dmx {

class ClockTrackCandidate;
struct SideTransition;

// Least-squares line through the points rounded to pixels across a width x height image:
// orientation 1 regresses y on x (from x = 0 to width - 1), orientation 2 x on y.
void fitLineToPoints(LineSegment2D &line, int orientation, std::span<const Point> points, int width, int height);
// The same over the first `count` points, across the map; StatusInvalid when the list holds
// fewer.
Status fitLineToPointList(LineSegment2D &line, int orientation, std::span<const Point> points, std::size_t count,
                          const VirtualBWMap &map);

class SymbolShape {
public:
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

    SymbolShape() = default;
    // c0 = q2, c1 = q1, c2 = q3, c3 = q0: the outline c0, c1, c3, c2 runs round the quad.
    explicit SymbolShape(const iquad &q);
    virtual ~SymbolShape() = default;
    SymbolShape(const SymbolShape &) = default;
    SymbolShape &operator=(const SymbolShape &) = default;

    virtual bool isNear(const SymbolShape &other) const = 0;
    virtual bool isSame(const SymbolShape &other) const = 0;
    virtual Status computeCorners() = 0;

    // Whether the outlines of the two shapes overlap: an edge of one inside the other, or two
    // edges crossing. StatusBookkeeping when either has no valid corners.
    static Result<bool> overlaps(const SymbolShape &a, const SymbolShape &b);

    // The outline polygon c0, c1, c3, c2.
    std::array<Point, 4> outline() const { return {corners[0], corners[1], corners[3], corners[2]}; }

    std::array<Point, 4> corners{Point{kNaN, kNaN}, Point{kNaN, kNaN}, Point{kNaN, kNaN}, Point{kNaN, kNaN}};
    bool cornersValid = false;
    int hintType = -1;
};

// One open side of an L candidate, where a clock track must lie.
class PerviousSide {
public:
    // All lines unset, no edge points; sampling is set by pickTransitions or setSampling.
    PerviousSide() = default;
    virtual ~PerviousSide() = default;
    PerviousSide(const PerviousSide &) = default;
    PerviousSide &operator=(const PerviousSide &) = default;

    // Oversampling 1 on dot-joined maps and in find runs, else the tuning value; StatusInvalid
    // without a context or a map.
    Status setSampling(const FinderContext *ctx);
    // The leg that runs across this side; steps of the side scan go along it.
    void setBase(const LineSegment2D &line);
    // The side from a transition list, sampled as setSampling: outer, the last probe before the
    // counts first exceed the limit; inner, the first probe of the highest count. Returns the
    // inner colour; StatusInvalid for a negative count or an empty list.
    Result<uint8_t> pickTransitions(const TransitionSamples &samples, int limit, const FinderContext *ctx);
    // From index `position`: the next peak of the densities followed by a drop below `drop`
    // times the peak; outer and inner become the probes around it, `position` the outer one's
    // index and `middle` the mean of their positions. False when the list ends first,
    // StatusInvalid for a negative count on the way.
    virtual Result<bool> nextValley(const TransitionSamples &samples, std::size_t &position, double *middle,
                                    double drop);
    // Scans from the outer probe towards the inner one for edges into the side colour; with
    // `fit`, fits the side line through them. StatusInvalid before setSampling.
    Result<bool> scanInward(bool fit);
    Result<bool> refineFit(std::size_t count, int orientation);

    const LineSegment2D &referenceLine() const { return reference_; }
    const TransitionSample &inner() const { return inner_; }
    const TransitionSample &outer() const { return outer_; }
    const LineSegment2D &fittedLine() const { return fitted_; }
    void setFittedLine(const LineSegment2D &line) { fitted_ = line; }
    const std::vector<Point> &edgePoints() const { return edges_; }
    double oversampling() const { return oversampling_; }
    uint8_t sideColour() const { return outer_.colour; }
    void setSideColour(uint8_t c) { outer_.colour = c; }
    // The reference probes taken elsewhere (a clock-track candidate's).
    void setTransitions(const TransitionSample &inner, const TransitionSample &outer)
    {
        inner_ = inner;
        outer_ = outer;
    }

protected:
    LineSegment2D reference_;
    TransitionSample inner_{LineSegment2D{}, -1, 0, 0, kColourTie};
    TransitionSample outer_{LineSegment2D{}, -1, 0, 0, kColourTie};
    LineSegment2D scan_;
    double stepY_ = 0, stepX_ = 0;
    const VirtualBWMap *map_ = nullptr;
    const FinderContext *ctx_ = nullptr;
    double oversampling_ = 1;
    double inverse_ = 1;
    std::vector<Point> edges_;
    LineSegment2D fitted_;

private:
    // The edge points with their distance from the first fit, as refineFit orders them.
    struct DistantPoint {
        double distance;
        Point point;
    };
    std::vector<DistantPoint> byDistance_;
};

// A probe of a sweep as a clock-track candidate keeps it.
SideTransition sideTransition(const TransitionSample &sample);
TransitionSample transitionSample(const SideTransition &side);

// The side fit a clock-track candidate runs before its track is laid: the edge scan from its
// outer to its inner probe across the candidate's base leg, whose fitted line becomes the
// candidate's side. The context must outlive the function.
std::function<Result<bool>(ClockTrackCandidate &)> sideRefit(const FinderContext *ctx);

} // namespace hbx::dmx
