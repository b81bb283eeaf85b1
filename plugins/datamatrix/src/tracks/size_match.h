// Symbol size matching and clock-track acceptance: pairs of open-side candidates are tracked,
// their clock tracks measured and the two module counts matched against the ECC 200 square,
// rectangular and DMRE sizes. Symbols with several data regions per side are fitted to a region
// size and count, and the search is repeated on the first region with the legs shortened to it.
//
// The L candidate drives these functions through ClockTrackHost: it owns the search modes, the
// legs and open sides, the decode state below, and the grid building and decoding that follow a
// match. Module and region counts are plain integers.
#pragma once

#include "finder/finder_context.h"
#include "geometry/geometry2d.h"
#include "tracks/clock_track.h"
#include "tracks/clock_track_candidate.h"
#include "tracks/symbol_sizes.h"

#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace hbx::dmx {

// Two module counts matched to a size: columns along track A, rows along track B.
struct SizeMatch {
    int columns = 0;
    int rows = 0;
    const RectangularSize *rectangular = nullptr; // the matched entry; none for squares
};

// Rectangular: the first rectangular or DMRE entry whose mapping matrix is nB rows by nA columns.
// Square: nA == nB and one of the data-region sizes (one region at a time).
std::optional<SizeMatch> matchTrackCounts(int nA, int nB, bool square);

// A data-region size and layout fitted to the counts of tracks running over several regions.
struct RegionFit {
    int regionColumns = 0;
    int regionRows = 0;
    int regionsAlongColumns = 0; // along leg 2 and track A
    int regionsAlongRows = 0;    // along leg 1 and track B
};

// a, b module counts of tracks A and B; x, d their lengths in pixels; tolerance the largest
// relative difference of square track lengths. Empty when no size fits.
std::optional<RegionFit> fitRegions(int a, int b, double x, double d, bool square, double tolerance);

// The relative difference of two square track lengths is within the tolerance from both sides.
bool squareLengthsAgree(double a, double b, double tolerance);

// Pair tests of open-side candidates by their inner transition counts: the pair taken from the
// second transition lists, and a pair in the fast search.
bool secondListPairFits(int o, int t, bool square);
bool fastPairFits(int uP, int uQ, bool square);
// Square pair in the slow search: inner and outer reference positions agree within 7.5 % of
// their sum.
bool slowSquarePairFits(double innerP, double innerQ, double outerP, double outerQ);
// No position at or beyond this multiple of the other side's farthest reference position fits
// (1.075 / 0.925 = 1.162, with a margin).
inline constexpr double kSlowSquarePairReach = 1.2;

// The decode state of an L candidate that size matching writes and grid building reads; cleared
// with the decode.
struct SizeMatchState {
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    std::array<int, 2> gridSize{0, 0};          // columns (track A), rows (track B)
    std::array<double, 2> modulePitch{0, 0};    // along A, along B
    std::array<int, 2> regionCounts{1, 1};      // along the rows (leg 1), along the columns (leg 2)
    std::array<double, 2> regionLengths{kNaN, kNaN};
    int decodedModuleCount = 0;

    bool gridRecorded() const { return gridSize[0] != 0 && gridSize[1] != 0; }
};

// What the L candidate provides. The grid and search functions give the status that ended them.
class ClockTrackHost {
public:
    virtual ~ClockTrackHost() = default;

    virtual bool square() const = 0;
    virtual bool verifyMode() const = 0;
    virtual bool fastSearch() const = 0;
    virtual void setFastSearch(bool on) = 0;
    virtual bool useSecondLists() const = 0;
    virtual void setUseSecondLists(bool on) = 0;
    virtual bool regionWalkActive() const = 0;
    virtual void setRegionWalkActive(bool on) = 0;
    virtual const Tuning &tuning() const = 0;
    // The fitted sides of the last accepted pair, shared by every level of one decode attempt.
    virtual ClockLines &clockLines() = 0;

    virtual SizeMatchState &sizeState() = 0;
    virtual TrackSampling sampling() const = 0;

    // Leg 1 runs from the corner across open side 1, leg 2 across open side 2.
    virtual LineSegment2D leg1() const = 0;
    virtual LineSegment2D leg2() const = 0;
    virtual void setLegs(const LineSegment2D &leg1, const LineSegment2D &leg2) = 0;
    // Open sides from the current legs (open side 1 parallel to leg 2).
    virtual void setOpenSideLines() = 0;
    virtual LineSegment2D openSide1() const = 0;
    virtual LineSegment2D openSide2() const = 0;

    // Grid building and decoding of a matched size.
    virtual Status sizeGrid(int regionColumns, int regionRows) = 0;
    virtual Status layGrid(ClockTrack &a, ClockTrack &b) = 0;
    virtual Result<bool> decodeSymbol(int count, ClockTrack &a, ClockTrack &b) = 0;
    virtual void clearDecode() = 0;
    virtual bool messageInterpreted() const = 0;

    // The L finder's searches over the (shortened) legs.
    virtual Result<bool> searchFast() = 0;
    virtual Result<bool> searchSlow() = 0;

    // The decode's continue callbacks: StatusCancelled once they say stop.
    virtual Status pollContinue() { return StatusOk; }
};

// The operations of the clock-track search, in the L candidate's calling order.
class SizeMatcher {
public:
    explicit SizeMatcher(ClockTrackHost &host) : host_(host) {}

    // Pairs every candidate of open side 2 with those of open side 1 (built by the caller from
    // the two sides' transition lists); true when a symbol was decoded from a pair. With the
    // second lists each list holds the one candidate of its side, already checked with
    // secondListPairFits. StatusInvalid for a negative transition count; StatusGeometry of the
    // tracking step passes through, the other statuses of a pair only drop that pair.
    Result<bool> findClockTracks(std::vector<ClockTrackCandidate> &side1, std::vector<ClockTrackCandidate> &side2);
    Result<bool> acceptClockTracks(ClockTrack &a, ClockTrack &b, int &count);
    // The matched module count, the decoded module count after a region retry, or 0.
    Result<int> matchSymbolSize(ClockTrack &a, ClockTrack &b);
    // Fits the region size and layout, records them and sizes the grid.
    Result<bool> fitRegionSize(int a, int b, double x, double d);
    Result<bool> setModulePitch(ClockTrack &a, ClockTrack &b);
    Result<bool> retryWithRegionSize(ClockTrack &a, ClockTrack &b);
    Result<bool> retryWithLegLengths(double length1, double length2);
    Result<bool> trackOpenSides();

private:
    ClockTrackHost &host_;
};

} // namespace hbx::dmx
