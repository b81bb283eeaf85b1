// The coarse-to-fine scan-line search of the finder: scan lines over the binary map, from the
// image border to the search-region centre, skipping the known regions; every light/dark
// transition is followed into an edge whose straight segment is stored and paired (edge_follow.h,
// leg_segments.h).
//
// Decoder is the search part of the Data Matrix decoder. The lists of found and tried candidates
// and the storing of a decoded symbol belong to the decoder that derives from it.
#pragma once

#include "core/options.h"
#include "core/run_flags.h"
#include "finder/edge_follow.h"
#include "finder/leg_segments.h"
#include "geometry/geometry2d.h"
#include "image/binarisation.h"
#include "image/binary_map.h"

#include <hbx/dmx_records.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace hbx::dmx {

class Decoder {
public:
    // The map, the region and the tuning stay the caller's and must outlive the decoder.
    Decoder(VirtualBWMap &map, const SearchRegion &region, double aperturePx, const Tuning &tuning = kDefaultTuning);
    virtual ~Decoder() = default;
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // Set-up of a run.
    void setRunFlags(const RunFlags &flags) { run_ = flags; }
    // Stores the threshold flags; returns the number of search passes (2 for a full search with
    // outer edges first, else 1).
    int setThresholdFlags(bool inward, bool referenceDecode, bool areaDecode, bool fullSearch);
    // The smallest line spacing: granularityMultiplier x U.
    void setGranularity();
    // Polled with (ctx, index) at the start of every scan line, `host` after `cb`; 0 from either
    // stops the search with StatusCancelled. The context is only handed to the callbacks.
    void setContinue(DMXContinueCallback cb, DecodeContext *ctx, int index, DMXContinueCallback host = nullptr);
    // Asks `cb`, then `host`, with (ctx, index): StatusCancelled when either answers 0, the status
    // an int thrown by either stands for, else StatusOk.
    static Status pollCallbacks(DMXContinueCallback cb, DMXContinueCallback host, DecodeContext *ctx, int index);

    // The search: StatusOk when a symbol was found, StatusNoSymbol when none was, else the
    // status that ended it (StatusCancelled when the continue callback asked to stop). A find run
    // of one pass goes on from the line where the previous one found its symbol.
    Status searchLoop(bool stopAtFirst, bool coarseToFine, int passes);
    // One search as the decoder driver runs it: threshold flags, granularity and the search, then
    // the same on the inverted map when nothing was found and the map is not a plain global
    // threshold (inverted back after a failed second search). Returns the status.
    Status runSearch(bool referenceDecode, bool areaDecode, bool fullSearch);
    Result<bool> searchHorizontal(Point p, int edgeCount);
    Result<bool> searchVertical(Point p, int edgeCount);
    Result<bool> scanSegment(LineSegment2D &segment, int direction, int edgeCount);
    Result<bool> clipScanSegment(LineSegment2D &segment, int direction);
    // The part of `segment` between its first two distinct crossings with a quad, from the one
    // nearer its start; StatusGeometry (the segment unchanged) when no two crossings are flagged.
    Status crossingSegment(LineSegment2D &segment, int axis, const std::array<Point, 4> &crossings,
                           const std::array<bool, 4> &flags) const;
    // Blocks the part of the scan line inside the quad; StatusGeometry for a line that crosses
    // its sides more than twice.
    Status addBlockedInterval(std::span<const LineSegment2D, 4> sides, std::span<const Point, 4> corners,
                              const LineSegment2D &segment, int direction);
    void mergeBlockedIntervals(int direction);
    void sortBlockedIntervals(const LineSegment2D &segment, int axis);
    const std::vector<LineSegment2D> &blockedIntervals() const { return blocked_; }

    // Follows the edge through a transition; `found` is raised when a symbol was decoded.
    Result<bool> followTransition(int direction, Point q, bool &found);
    Result<bool> joinEdges(Edge2D &a, Edge2D &b, Edge2D &result);
    Result<bool> smartJoinEdges(Edge2D &a, Edge2D &b, Edge2D &result, bool outerOnly);
    // Drops the stored segments whose both ends lie inside the quad.
    void forgetSegmentsIn(std::span<const Point, 4> corners);
    // The same over a symbol shape, whose corners c0..c3 run c0, c1, c3, c2 around it.
    void forgetSegmentsInsideShape(std::span<const Point, 4> shape);
    // Sides of a symbol shape: c0 to c1, c1 to c3, c3 to c2, c2 to c0.
    static std::array<LineSegment2D, 4> shapeSides(std::span<const Point, 4> shape);
    // Completes the candidate's corners and keeps it on the tried list; false when its corners
    // cannot be computed (StatusGeometry).
    Result<bool> recordCandidate(PairingCandidate &candidate);
    // Whether a piece just cut from an edge only repeats a long stored segment, so that
    // processing it would change nothing but the tries (then it is not processed).
    bool isStoredCopy(const DMXLineSegment &piece) const;

    // Consolidates and pairs the stored segments once a scan is over; true when a symbol was
    // decoded.
    virtual Result<bool> afterScan();
    // Told of every transition whose edge is followed, before the walks; nothing by default.
    virtual void followingEdge(Point /*seed*/, int /*scanDirection*/) {}
    // Re-measures the stored segments against the interval limit (tolerant runs only).
    virtual Status refitSegments();
    // Told of every stored segment a refit measures, before the walks; nothing by default.
    virtual void refitMeasuring(const DMXLineSegment & /*segment*/) {}
    // Whether a refit measured a segment with these very ends and colour, on the map in this
    // polarity, as longer than `limit` or a larger limit (and so dropped it): measured again
    // against `limit`, it would be dropped again.
    bool measuredTooLong(const DMXLineSegment &segment, double limit) const;
    void rememberTooLong(const DMXLineSegment &segment, double limit);
    // Interval limit = length x prevMaxIntervalMultiplier.
    virtual void setIntervalLimit(double length);

    // What the decoder keeps: known regions, candidate lists and found symbols.
    virtual Status blockKnownRegions(const LineSegment2D &scanLine, int direction) = 0;
    virtual void addFound(const PairingCandidate &candidate) = 0;
    virtual void addTried(const PairingCandidate &candidate) = 0;
    virtual bool isNearFound(const PairingCandidate &candidate) const = 0;
    virtual bool isSameTried(const PairingCandidate &candidate) const = 0;
    // Failed decode attempts counted by the area of their corner (addFailed); once an area has
    // seen its share, no more L candidates are tried there (areaSpent). By default nothing is
    // counted and no area is ever spent.
    virtual void addFailed(const PairingCandidate &) {}
    virtual bool areaSpent(const PairingCandidate &) const { return false; }
    virtual size_t foundCount() const = 0;
    virtual size_t triedCount() const = 0;
    virtual Status storeSymbol() = 0;
    // Drops the stored segments inside every tried candidate from index `since` on whose legs
    // were never set up.
    virtual Status forgetSegmentsInsideUnready(size_t since) = 0;
    // The candidate that the pairing of each new edge fills; a fresh one for the after-scan
    // pairing (none: the stored segments are not paired).
    virtual PairingCandidate &edgeCandidate() = 0;
    virtual std::unique_ptr<PairingCandidate> newCandidate() = 0;

    // Geometry, tuning and state the edge and segment code read.
    VirtualBWMap &map() const { return map_; }
    const Tuning &tuning() const { return tuning_; }
    int width() const { return map_.width(); }
    int height() const { return map_.height(); }
    double aperture() const { return aperture_; }
    double unit() const { return unit_; }         // U
    double gapLength() const { return gap_; }     // G
    double longLength() const { return long_; }   // V
    double granularity() const { return granularity_; }
    double intervalLimit() const { return intervalLimit_; }
    const RunFlags &runFlags() const { return run_; }
    bool outerEdgesOnly() const { return outerEdgesOnly_; }
    bool fullSearch() const { return fullSearch_; }
    bool areaDecode() const { return areaDecode_; }
    bool referenceDecode() const { return referenceDecode_; }
    const SearchRegion &region() const { return region_; }
    StoredSegments &segments() { return segments_; }
    const StoredSegments &segments() const { return segments_; }
    int seedCount() const { return seedCount_; }
    void setSeedCount(int n) { seedCount_ = n; }

private:
    // One scan line of a pass, in search order.
    struct PlannedLine {
        bool horizontal;
        Point p;
        int level;    // 0: the centre lines; then one a halving of the spacing
        double limit; // the level's interval limit
    };
    std::vector<PlannedLine> planLines() const;
    Result<bool> lineStep(bool horizontal, Point p, int edgeCount, int &found);
    // Whether each long segment is paired on arrival (a full search with tolerant edges, not
    // only the outer ones): then an edge followed again into a stored long segment is skipped.
    bool pairsOnArrival() const { return fullSearch_ && run_.tolerantEdges && !outerEdgesOnly_; }
    // Whether a long stored segment has the piece's colour and ends that round to the same
    // pixels: the same edge followed again from another transition.
    bool storedAlready(const DMXLineSegment &piece) const;
    // Whether the crossing at q (the first pixel past it in the scan `direction`) lies within a
    // pixel of a long stored segment's line, the dark on the segment's dark side, more than a
    // follow walk and a pixel from both its ends, and the map's edge running along the segment
    // there (dark on its dark side and light on the other half a unit either way along it).
    Result<bool> onStoredEdge(int direction, Point q) const;
    // A crossing within a pixel of a piece of `walkedLong_` longer than the interval limit, the
    // dark on the piece's dark side, is processed as that piece again, unwalked, with `found`
    // raised when it decoded a symbol: what stops the search, or none when the crossing lies on
    // no such piece.
    Result<std::optional<bool>> restoreWalkedLong(int direction, Point q, bool &found);
    // Whether a piece's end lies where a walk ends at the image's border.
    bool nearBorder(Point p) const;
    Status pollContinue() const;

    VirtualBWMap &map_;
    const Tuning &tuning_;
    SearchRegion region_;
    double aperture_ = 0;
    double unit_ = 0; // U
    double gap_ = 0;  // G
    double long_ = 0; // V
    double granularity_ = 0;
    double intervalLimit_ = 0;
    RunFlags run_{};
    bool inward_ = true;
    bool referenceDecode_ = false;
    bool areaDecode_ = false;
    bool fullSearch_ = true;
    // The tuning value, switched off by a two-pass search and by a reference-area decode.
    bool outerEdgesOnly_ = false;
    int outerEdgeCount_ = 1;
    double smartLengthMultiplier_ = 4;
    std::vector<LineSegment2D> blocked_;
    StoredSegments segments_;
    // The pieces of this polarity's walks from border to border longer than the interval limit
    // when walked. A finer level's refit drops them, and the first line of that level crossing
    // each walked it again to the image's ends only to store it once more: 3 px stripes of
    // 4096 x 4096 were walked 5.5 M pixels a level in each polarity.
    StoredSegments walkedLong_;
    // The segments a refit dropped as too long (measuredTooLong), by the bits of their ends, their
    // colour and the map's polarity, with the largest limit each was measured against. The limits
    // only fall from one level to the next, and the measurement stops once a segment is sure to be
    // longer than the limit, so one that came out too long for a limit comes out too long for
    // every smaller one. A walked border-to-border piece is processed again at every finer level
    // and was measured over the whole frame's height by each level's refit before being dropped.
    std::map<std::array<uint64_t, 6>, double> tooLong_;
    // The edges of a transition's follow, reused from one transition to the next (the follow
    // does not come back into the scan): the two walks, their join and the fitted result.
    DMXEdge walkA_, walkB_;
    Edge2D joined_;
    // The edge that processes a walked piece again (restoreWalkedLong).
    DMXEdge restored_;
    DMXEdge result_;
    int seedCount_ = 0;
    // Per polarity, the line a find run goes on from (the number of lines: swept to its end).
    std::array<size_t, 2> resumeAt_{0, 0};
    DMXContinueCallback continue_ = nullptr, hostContinue_ = nullptr;
    DecodeContext *ctx_ = nullptr;
    int index_ = 0;
};

} // namespace hbx::dmx
