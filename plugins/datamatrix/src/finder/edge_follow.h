// Edge following on the binary map: from a scan-line transition the boundary between the two
// colours is walked pixel by pixel away from the scan line, the walk's chord is extended until the
// boundary bends away from it, and the edge is cut into one straight segment.
#pragma once

#include "finder/leg_segments.h"
#include "geometry/geometry2d.h"
#include "geometry/point.h"

#include <cmath>
#include <vector>

namespace hbx::dmx {

class Decoder;
struct PixelStates;

// The follow distance and the extension band come from the decoder's tuning
// (edgeFollowDistanceMultiplier, edgeExtensionMultiplier, in U).
class Edge2D {
public:
    // The empty edge (no seed, no direction, no decoder) that receives a joined result.
    Edge2D() = default;
    // An edge seeded at a transition crossed in `scanDirection`; the decoder must outlive it.
    Edge2D(Point seed, int scanDirection, Decoder *decoder);
    // b's chain appended to a's reversed chain: from a's far end through the seed (twice) to b's
    // far end. Counts as followed: both callers join only halves whose lengths they checked.
    static Edge2D join(const Edge2D &a, const Edge2D &b);
    // The same into `into`, whose chain's room is reused.
    static void join(const Edge2D &a, const Edge2D &b, Edge2D &into);
    virtual ~Edge2D() = default;
    Edge2D(const Edge2D &) = default;
    Edge2D &operator=(const Edge2D &) = default;
    Edge2D(Edge2D &&) = default;
    Edge2D &operator=(Edge2D &&) = default;

    // This edge becomes Edge2D(seed, scanDirection, decoder), keeping its chain's room: the scan
    // follows tens of thousands of edges, and their chains need no allocation each.
    void restart(Point seed, int scanDirection, Decoder *decoder);

    void setFollowDirection(int f) { follow_ = f; }
    // Walks from the seed along the follow direction; true once the distance is reached.
    // StatusGeometry without a follow direction; a colour read off the image gives
    // StatusOutsideImage.
    Result<bool> follow();
    bool isStraight() const;
    // Extends the far end along the chord; StatusGeometry without a follow direction.
    Status extend();
    // Chord through the chain's ends, extended at both ends into `result` (reversed).
    Result<bool> fitAndExtend(Edge2D &result);
    // This edge becomes `source` walked backwards.
    void assignReversed(const Edge2D &source);
    void reset();

    // The straight segment of the chain (cut by makeSegment).
    Status makeSegment();
    // Cuts, merges and stores the segment (not one that only repeats a long stored segment:
    // Decoder::isStoredCopy); non-zero when the search must stop. Where the walk turned at an end
    // (makeSegment), the chain's straight middle is offered for pairing as well when it is long,
    // neither merged nor stored. Sets nothing on the edge beyond its segment.
    Result<int> processSegment();
    // processSegment() for a piece already cut: merged with its stored colinear pieces, then
    // stored, or offered for pairing when long.
    Result<int> processPiece(const DMXLineSegment &piece);
    // Called with a long segment; the base does nothing and returns `decoded`.
    virtual Result<int> acceptSegment(const DMXLineSegment &segment, bool &decoded);

    bool succeeded() const { return succeeded_; }
    Point firstPoint() const { return chain_.front(); }
    Point lastPoint() const { return chain_.back(); }
    size_t pointCount() const { return chain_.size(); }
    const std::vector<Point> &chain() const { return chain_; }
    LineSegment2D chord() const { return {chordA_, chordB_}; }
    const DMXLineSegment &segment() const { return segment_; }
    int scanDirection() const { return scan_; }
    int followDirection() const { return follow_; }
    uint8_t startColour() const { return startColour_; }
    // Distance between the first and the last point; 0 without points.
    double length() const;

protected:
    Decoder *decoder_ = nullptr;
    DMXLineSegment segment_;

private:
    // The walks of follow() and extend() over the map's pixels.
    Result<bool> followOn(const PixelStates &states, double distance);
    Status extendOn(const PixelStates &states, double tol);

    // The chord's ends: the extension reads only them, never its direction.
    Point chordA_{NAN, NAN}, chordB_{NAN, NAN};
    int scan_ = 0;
    int follow_ = 0;
    int lastCross_ = 0;  // L: 0, opposite(scan) or scan
    int lastAlong_ = 0;  // M: 0 or follow
    int firstCross_ = 0;
    int firstAlong_ = 0;
    std::vector<Point> chain_;
    // The fit of the chain without the ends where the walk turned across its chord; none where it
    // turned nowhere (or the search is not tolerant).
    std::optional<LineSegment2D> straightMiddle_;
    int scanCoordinate_ = 0;
    bool succeeded_ = false;
    uint8_t startColour_ = kColourUnset;
};

// The Data Matrix edge: its long segments are paired into L candidates and tried.
class DMXEdge final : public Edge2D {
public:
    using Edge2D::Edge2D;
    Result<int> acceptSegment(const DMXLineSegment &segment, bool &decoded) override;
};

} // namespace hbx::dmx
