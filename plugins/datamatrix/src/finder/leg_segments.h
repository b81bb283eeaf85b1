// Straight edge segments that may be legs of a Data Matrix finder L: the segment record, the
// decoder's ordered set of them, merging of colinear pieces of one leg, and the pairing of two
// segments into an L corner with two arms that is handed to an L candidate.
//
// Lengths come from the decoder's aperture: U (leg unit), G (gap length) and V (long length).
// Colours are bytes: 0 dark, 255 light, 127 unset.
#pragma once

#include "core/dmx_status.h"
#include "geometry/geometry2d.h"
#include "geometry/point.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

namespace hbx::dmx {

class Decoder;
class VirtualBWMap;

inline constexpr uint8_t kDark = 0;
inline constexpr uint8_t kLight = 255;
inline constexpr uint8_t kColourUnset = 127;

// The colour of a map state (0 dark, -1 light).
inline uint8_t colourOfState(int8_t state)
{
    return state == 0 ? kDark : kLight;
}

// The decoder's tuning decides whether segment ends are re-measured before pairing (checkGap),
// whether failed candidates are kept out of later scans (excludeBad) and the gap below which a
// pair is tried without further checks (minLGap, in G).
class DMXLineSegment {
public:
    DMXLineSegment() = default;
    // colour 0 or 255 (std::invalid_argument for anything else).
    DMXLineSegment(Point p0, Point p1, uint8_t colour);

    LineSegment2D line;
    // The scan-line transition the segment came from; NaN for segments built from others.
    Point seed{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    bool isLong = false;
    bool measured = false;
    // The line that measureEnds left unchanged on the map in this polarity (polarity -1: none
    // yet); re-measuring it can only give it back.
    LineSegment2D settledLine;
    int settledPolarity = -1;

    Point p0() const { return line.a(); }
    Point p1() const { return line.b(); }
    double length() const { return line.length(); }
    double angle() const { return line.angle(); }

    // The colour on the left when walking from p0 to p1 (image y downwards);
    // StatusColourNotSet while unset.
    Result<uint8_t> colour() const;
    bool colourSet() const { return colour_ != kColourUnset; }
    // Only 0 or 255; anything else is StatusColourNotSet (the colour unchanged).
    Status setColour(uint8_t c);
    // Swaps the ends and inverts the colour, so the same side stays dark.
    void reverse();
    void refreshLong(double longLength) { isLong = length() >= longLength; }
    // Whether measureEnds on `map` is known to leave the segment as it is.
    bool settledOn(const VirtualBWMap &map) const;

    // Whether `stored` continues this segment: nearly parallel, ends within G, the same dark
    // side, and no lateral offset beyond the edge extension band.
    Result<bool> colinear(const DMXLineSegment &stored, const Decoder &decoder) const;
    // One segment along the least-squares line of both segments' ends.
    static Result<DMXLineSegment> unite(const DMXLineSegment &a, const DMXLineSegment &b, const Decoder &decoder);
    // Smallest distance from an end of one segment to the other segment; which: 0 stored.p0,
    // 1 stored.p1, 2 this p0, 3 this p1; ends[i] the nearest point of the other segment.
    // StatusGeometry when no end is nearest (NaN ends).
    Result<double> nearestEnds(const DMXLineSegment &stored, int &which, std::array<Point, 4> &ends) const;

    // End re-measurement along the map (used with checkGap and by the refit between search
    // levels): keeps the longest stretch of the line along which the edge is present, bridging
    // misses of at most `limit` pixels. StatusOutsideImage when a probe leaves the map (the
    // segment then as it was).
    Status measureEnds(double step, double limit, const VirtualBWMap &map);
    // The same for a refit that drops the segments longer than `longest`: once the segment is
    // sure to come out longer, the measurement stops, sets `tooLong` and leaves the segment as it
    // was.
    Status measureEnds(double step, double limit, const VirtualBWMap &map, double longest, bool &tooLong);
    // One walk of it from p0 on; after an error, the line is the stretch found so far, if any.
    Status trimEnd(double step, double limit, const VirtualBWMap &map);

private:
    uint8_t colour_ = kColourUnset;
};

// Order of the decoder's set: rounded start points, then rounded end points; two segments whose
// ends round to the same pixels are the same entry.
struct SegmentOrder {
    // The rounded ends of a segment, made once for the dozen comparisons of a look-up, as the
    // bounds of the values that round to them: a stored coordinate is compared, not rounded.
    // Ordered as segments are only while every end involved is a finite number.
    struct Key {
        // Per coordinate (a.x, a.y, b.x, b.y): a value rounds below the key's below `below` and
        // above it from `above` on.
        std::array<double, 4> below, above;
        explicit Key(const DMXLineSegment &s);
    };
    using is_transparent = void;

    bool operator()(const Key &k, const DMXLineSegment &t) const
    {
        const Point ta = t.p0();
        if (ta.x < k.below[0] || ta.x >= k.above[0])
            return ta.x >= k.above[0];
        if (ta.y < k.below[1] || ta.y >= k.above[1])
            return ta.y >= k.above[1];
        const Point tb = t.p1();
        if (tb.x < k.below[2] || tb.x >= k.above[2])
            return tb.x >= k.above[2];
        return tb.y >= k.above[3];
    }
    bool operator()(const DMXLineSegment &s, const Key &k) const
    {
        const Point sa = s.p0();
        if (sa.x < k.below[0] || sa.x >= k.above[0])
            return sa.x < k.below[0];
        if (sa.y < k.below[1] || sa.y >= k.above[1])
            return sa.y < k.below[1];
        const Point sb = s.p1();
        if (sb.x < k.below[2] || sb.x >= k.above[2])
            return sb.x < k.below[2];
        return sb.y < k.below[3];
    }
    // roundHalfAway for comparisons, where -0 and 0 are alike: the same value but for the sign
    // of a zero.
    static double rounded(double v)
    {
        if (!(std::fabs(v) < 4503599627370496.0)) // integral already, or NaN or infinite
            return std::round(v);
        const double whole = double(int64_t(v));
        const double fraction = v - whole;
        return fraction >= 0.5 ? whole + 1 : fraction <= -0.5 ? whole - 1 : whole;
    }
    // segmentsOrdered, with each coordinate rounded once: every insertion and look-up of the set
    // compares a dozen times.
    bool operator()(const DMXLineSegment &s, const DMXLineSegment &t) const
    {
        const Point sa = s.p0(), ta = t.p0();
        const double sax = rounded(sa.x), tax = rounded(ta.x);
        const double say = rounded(sa.y), tay = rounded(ta.y);
        if (sax == tax && say == tay) {
            const Point sb = s.p1(), tb = t.p1();
            const double sbx = rounded(sb.x), tbx = rounded(tb.x);
            if (sbx != tbx)
                return sbx < tbx;
            return rounded(sb.y) < rounded(tb.y);
        }
        if (sax != tax)
            return sax < tax;
        return say < tay;
    }
};
using SegmentSet = std::set<DMXLineSegment, SegmentOrder>;

// The key of a grid cell whose coordinates lie within +-2^31: both in 64 bits.
inline uint64_t cellKey(int64_t x, int64_t y)
{
    return uint64_t(uint32_t(int32_t(x))) << 32 | uint32_t(int32_t(y));
}

// The decoder's segment set with a grid of the cells each segment's box covers, so that the
// segments near a new one are found without walking the whole set: a label of bar codes and
// text leaves thousands of them, and every new edge looks for its colinear pieces and its L
// partners among them.
class StoredSegments {
public:
    using const_iterator = SegmentSet::const_iterator;

    StoredSegments() = default;
    // The grid points into the set's nodes: a move keeps them, a copy would not.
    StoredSegments(const StoredSegments &) = delete;
    StoredSegments &operator=(const StoredSegments &) = delete;
    StoredSegments(StoredSegments &&) = default;
    StoredSegments &operator=(StoredSegments &&) = default;

    const_iterator begin() const { return set_.begin(); }
    const_iterator end() const { return set_.end(); }
    size_t size() const { return set_.size(); }
    bool empty() const { return set_.empty(); }
    operator const SegmentSet &() const { return set_; }

    // As std::set: a segment whose ends round like a stored one's is not inserted.
    std::pair<const_iterator, bool> insert(const DMXLineSegment &s);
    // Whether test(segment) holds for a stored segment whose ends round to the same pixels as
    // those of `s` (with finite ends there is one at most, and the set finds it).
    template <class Test>
    bool anyAlike(const DMXLineSegment &s, Test test) const
    {
        const Point p0 = rounded(s.p0()), p1 = rounded(s.p1());
        const auto alike = [&](const DMXLineSegment &t) { return rounded(t.p0()) == p0 && rounded(t.p1()) == p1; };
        if (keyed(s)) {
            const auto at = set_.find(SegmentOrder::Key(s));
            return at != set_.end() && alike(*at) && test(*at);
        }
        // Ends that round alike lie within a pixel of each other.
        return anyNear(s.p0(), s.p1(), 1, [&](const DMXLineSegment &t) { return alike(t) && test(t); });
    }
    size_t erase(const DMXLineSegment &s);
    const_iterator erase(const_iterator it);
    StoredSegments &operator=(SegmentSet &&set);
    // A stored segment's new value after a refit.
    struct Refitted {
        const_iterator at;
        DMXLineSegment next;
    };
    // Applies a refit: the segments at `dropped` go and each of `refitted` takes its new value
    // (each stored segment listed once at most), leaving the set that inserting the new values
    // into an empty set in the order of the stored segments would give: of values that round
    // alike, the one of the earliest segment. Segments that round as before keep their place;
    // the grid is updated where little changed and made again where much did.
    void refit(std::vector<const_iterator> dropped, std::span<const Refitted> refitted);

    // Every stored segment whose box comes within `reach` of the box of `s` along both axes
    // (possibly a few more, and every segment with an end that is no finite number), in the
    // order of the set.
    std::vector<const DMXLineSegment *> near(const DMXLineSegment &s, double reach) const
    {
        return near(s, reach, Bearing{}, [](const DMXLineSegment &) { return true; });
    }
    // A range of directions, taken modulo 180 degrees: within `halfWidth` of `centre` (degrees,
    // as the angles of lines). The default holds every direction.
    struct Bearing {
        double centre = 0;
        double halfWidth = 90;
    };
    // The same, only the segments whose direction lies in `bearing` (possibly a few more) and for
    // which keep(segment) holds. keep is asked of every segment near, in no particular order,
    // before the few kept are ordered. Bar codes leave thousands of parallel edges: a query for
    // the edges across a new one, or along it, passes over the others.
    template <class Keep>
    std::vector<const DMXLineSegment *> near(const DMXLineSegment &s, double reach, const Bearing &bearing,
                                             Keep keep) const
    {
        std::vector<const Placed *> found;
        const auto take = [&found, &keep](const Placed &p) {
            if (keep(*p.s))
                found.push_back(&p);
            return true;
        };
        if (!visitNear(s.p0(), s.p1(), reach, bearing, take)) {
            // A query the grid cannot answer is the whole set.
            std::vector<const DMXLineSegment *> all;
            for (const DMXLineSegment &t : set_)
                if (keep(t))
                    all.push_back(&t);
            return all;
        }
        return inSetOrder(found);
    }
    // Whether test(segment) holds for a stored segment whose box comes within `reach` of the box
    // of the points a and b (or for one of a few more); asked in no particular order until one
    // passes. The whole set is asked when the grid cannot answer. Nothing is allocated: the scan
    // asks it at every crossing.
    template <class Test>
    bool anyNear(Point a, Point b, double reach, Test test) const
    {
        bool hit = false;
        if (visitNear(a, b, reach, Bearing{}, [&hit, &test](const Placed &p) { return !(hit = test(*p.s)); }))
            return hit;
        return std::any_of(set_.begin(), set_.end(), test);
    }
    // Counts inserts and erasures: pointers to members stay valid while it stays the same.
    uint64_t changes() const { return changes_; }

private:
    struct Cells {
        int64_t x0, y0, x1, y1;
        bool fits; // false: too many cells, or no finite box
    };
    static Cells cellsOf(Point lo, Point hi);
    // A segment in a cell with what a query reads of it: its box, small, as a query passes over
    // many entries.
    struct Placed {
        Point lo, hi;
        const DMXLineSegment *s;
        int32_t cellX, cellY; // the box's first cell (0 for a box the grid does not hold)
    };
    // `c` gets the cells of the box.
    static Placed placed(const DMXLineSegment &s, Cells &c);
    // Calls visit(entry) for the entries whose boxes come within `reach` of the box of the points
    // a and b and whose directions may lie in `bearing`, each once, in no order, until it returns
    // false; false when the grid cannot answer the query (nothing visited then).
    template <class Visit>
    bool visitNear(Point a, Point b, double reach, const Bearing &bearing, Visit visit) const
    {
        // A pixel more than asked keeps rounding out of the answer.
        const double r = reach + 1;
        const Point lo{std::min(a.x, b.x), std::min(a.y, b.y)}, hi{std::max(a.x, b.x), std::max(a.y, b.y)};
        const Cells c = cellsOf({lo.x - r, lo.y - r}, {hi.x + r, hi.y + r});
        if (!c.fits)
            return false;
        for (const Placed &t : loose_)
            if (!visit(t))
                return true;
        // The cells are coarse: only the boxes within the reach go on (NaN never counts as
        // apart). A segment sits in every cell its box covers: it is taken from the first cell
        // that its box and the query share, so that it is visited once.
        const uint32_t sectors = sectorsOf(bearing);
        for (int64_t x = c.x0; x <= c.x1; ++x)
            for (int64_t y = c.y0; y <= c.y1; ++y) {
                const Cell *cell = cellAt(x, y);
                if (cell == nullptr)
                    continue;
                for (uint32_t left = sectors & cell->filled; left != 0; left &= left - 1) {
                    for (const Placed &t : cell->bySector[size_t(std::countr_zero(left))]) {
                        // The cheap integer test first: most entries of a later cell were seen
                        // before.
                        if ((x != c.x0 && x != t.cellX) || (y != c.y0 && y != t.cellY))
                            continue;
                        if (t.lo.x - hi.x > r || lo.x - t.hi.x > r || t.lo.y - hi.y > r || lo.y - t.hi.y > r)
                            continue;
                        if (!visit(t))
                            return true;
                    }
                }
            }
        return true;
    }
    // The found segments once each, in the order of the set (sorts `found`).
    std::vector<const DMXLineSegment *> inSetOrder(std::vector<const Placed *> &found) const;
    void place(const DMXLineSegment &s);
    void unplace(const DMXLineSegment &s);
    // unplace() for many segments, each cell once.
    void unplace(std::span<const const_iterator> at);

    SegmentSet set_;
    // A cell's entries by the direction of their lines: kBearings sectors of 180 / kBearings
    // degrees each, and a last one for angles that are no number or lie outside [0, 360).
    static constexpr int kBearings = 12;
    static int bearingOf(const DMXLineSegment &s);
    // One bit per sector that a query of `bearing` reads (the last one always).
    static uint32_t sectorsOf(const Bearing &bearing);
    struct Cell {
        std::array<std::vector<Placed>, kBearings + 1> bySector;
        uint32_t filled = 0; // one bit per sector that holds entries
    };
    std::unordered_map<uint64_t, Cell> cells_;
    // The cells of the first kDirectorySide^2 from (kDirectoryFirst, kDirectoryFirst) on, where
    // the images' segments lie, by position: the look-ups of their cells need no hash. Empty
    // until a cell is made; null where there is no cell.
    static constexpr int64_t kDirectoryFirst = -4, kDirectorySide = 68;
    std::vector<Cell *> directory_;
    // The directory's index of a cell, or -1 outside it.
    static int64_t directoryIndex(int64_t x, int64_t y)
    {
        const auto dx = uint64_t(x - kDirectoryFirst), dy = uint64_t(y - kDirectoryFirst);
        return dx < uint64_t(kDirectorySide) && dy < uint64_t(kDirectorySide) ? int64_t(dx + dy * kDirectorySide)
                                                                              : -1;
    }
    // The cell at (x, y), null when the grid has none there.
    const Cell *cellAt(int64_t x, int64_t y) const
    {
        if (const int64_t i = directoryIndex(x, y); i >= 0)
            return directory_.empty() ? nullptr : directory_[size_t(i)];
        const auto it = cells_.find(cellKey(x, y));
        return it == cells_.end() ? nullptr : &it->second;
    }
    // The cell at (x, y), made when missing.
    Cell &cellFor(int64_t x, int64_t y);
    // Takes a cell out of the grid.
    void dropCell(std::unordered_map<uint64_t, Cell>::iterator cell);
    std::vector<Placed> loose_; // boxes the grid does not hold
    // Whether the set's order is a strict order of the rounded ends of `s` and of every stored
    // segment, so that the set can be searched by a Key: every end a finite number (ends that
    // are not lie in loose_).
    bool keyed(const DMXLineSegment &s) const;
    uint64_t changes_ = 0;
    // Takes the entries for which gone(entry) holds out of one sector of a cell, and the cell out
    // of the grid once it holds none.
    template <class Gone>
    void takeOut(std::unordered_map<uint64_t, Cell>::iterator cell, int bearing, Gone gone);
};

// An L formed by two segments: the corner and two arms running out of it, each arm's colour the
// colour on its left when walking away from the corner.
struct LegPair {
    Point corner;
    DMXLineSegment first;
    DMXLineSegment second;
    double gap = 0; // distance the legs were apart before they were cut at the corner
};

// The L candidate the pairing fills and tries. The candidate code of the finder implements it;
// the decoder's found and tried lists keep copies of it.
class PairingCandidate {
public:
    virtual ~PairingCandidate() = default;
    virtual void setSearchModes(bool verify, bool fast, bool second, bool walk) = 0;
    virtual void resetDecodeState() = 0;
    // Fills the candidate from an L; returns whether it can be decoded.
    virtual Result<bool> setLegs(const LegPair &l, Decoder &decoder) = 0;
    // The L is light on a dark ground.
    virtual bool lightL() const = 0;
    // One decode attempt; true when a symbol was decoded. StatusBlockUncorrectable for a symbol
    // found whose blocks cannot be corrected.
    virtual Result<bool> tryDecode() = 0;
    virtual Status computeCorners() = 0;
    // The last attempt read a grid whose codewords could not be corrected.
    virtual bool uncorrectedGrid() const { return false; }
};

// Every function below ends with the status of the first stage that fails.

// The pair test of a new segment `n` against a stored one: on an L it sets the candidate up and
// returns the set-up's answer; `angle` gets the acute angle between the two.
Result<bool> formL(const DMXLineSegment &n, const DMXLineSegment &stored, PairingCandidate &candidate,
                   double &angle, Decoder &decoder, bool tolerant);
// Pairs `n` with every long segment of `stored` in turn and tries each L; true when one decoded.
Result<bool> pairSegments(const DMXLineSegment &n, std::span<const DMXLineSegment> stored, Decoder &decoder,
                          PairingCandidate &candidate, bool area, bool tolerant);

// Unites `self` and `partner` into `target` and removes both (only the partner with keepSelf)
// from the decoder's set; StatusBookkeeping when one is not there.
Status mergeInto(const DMXLineSegment &self, const DMXLineSegment &partner, SegmentSet &target, Decoder &decoder,
                 bool keepSelf);
// Merges `self` with the first colinear segment of the decoder's set into `target`; false when
// none is colinear.
Result<bool> mergeScan(const DMXLineSegment &self, SegmentSet &target, Decoder &decoder, bool keepSelf);

// Merges colinear stored segments until no two are colinear.
Status consolidateSegments(Decoder &decoder);
// Pairs every long stored segment with the segments after it; true when a symbol was decoded.
Result<bool> pairStoredSegments(Decoder &decoder, PairingCandidate &candidate, bool area);
// Re-measures the stored segments and keeps those not longer than the interval limit (with a
// limit set and a tolerant run only).
Status refitSegments(Decoder &decoder);

} // namespace hbx::dmx
