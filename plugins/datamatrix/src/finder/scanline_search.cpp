#include "finder/scanline_search.h"

#include "core/dmx_status.h"
#include "finder/seed_contrast.h"
#include "geometry/checked_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <utility>

namespace hbx::dmx {

namespace {

bool horizontalDirection(int direction)
{
    return direction == DirRight || direction == DirLeft;
}

// The number of distinct points among the crossings with a quad's sides (a line through a corner
// meets two sides there; points within `tolerance` are one); x is the first.
int distinctCrossings(const std::array<Point, 4> &at, const std::array<bool, 4> &hit, double tolerance, Point &x)
{
    std::array<Point, 4> seen{};
    int n = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (!hit[i])
            continue;
        bool known = false;
        for (int k = 0; k < n; ++k)
            known = known || quasiEquals(checkedAt(seen, k), at[i], tolerance);
        if (!known)
            checkedAt(seen, n++) = at[i];
    }
    x = seen[0];
    return n;
}

// Coordinate along the scan axis.
double along(Point p, int axis)
{
    return axis == AxisHorizontal ? p.x : p.y;
}

} // namespace

Decoder::Decoder(VirtualBWMap &map, const SearchRegion &region, double aperturePx, const Tuning &tuning)
    : map_(map), tuning_(tuning), region_(region)
{
    const ApertureLengths l = ApertureLengths::fromPixels(aperturePx);
    aperture_ = l.aperture;
    unit_ = l.unit;
    gap_ = l.gap;
    long_ = l.longLeg;
    const Tuning &t = tuning_;
    outerEdgesOnly_ = t.outerEdgesOnly;
    outerEdgeCount_ = t.outerEdgeCount;
    smartLengthMultiplier_ = t.smartProcessEdgeLengthThresholdMultiplier;
}

int Decoder::setThresholdFlags(bool inward, bool referenceDecode, bool areaDecode, bool fullSearch)
{
    inward_ = inward;
    referenceDecode_ = referenceDecode;
    areaDecode_ = areaDecode;
    fullSearch_ = fullSearch;
    if (outerEdgesOnly_) {
        // Outer edges first only in a full search: a reference-area decode switches it off.
        outerEdgesOnly_ = fullSearch;
        return fullSearch ? 2 : 1;
    }
    return 1;
}

void Decoder::setGranularity()
{
    granularity_ = double(tuning_.granularityMultiplier) * unit_;
}

void Decoder::setContinue(DMXContinueCallback cb, DecodeContext *ctx, int index, DMXContinueCallback host)
{
    continue_ = cb;
    hostContinue_ = host;
    ctx_ = ctx;
    index_ = index;
}

Status Decoder::pollCallbacks(DMXContinueCallback cb, DMXContinueCallback host, DecodeContext *ctx, int index)
{
    // The callbacks are the host's: an int one throws is taken as its status.
    try {
        for (const DMXContinueCallback c : {cb, host})
            if (c && c(ctx, index) == 0)
                return StatusCancelled;
        return StatusOk;
    } catch (int status) {
        return Status(status);
    }
}

Status Decoder::pollContinue() const
{
    return pollCallbacks(continue_, hostContinue_, ctx_, index_);
}

void Decoder::setIntervalLimit(double length)
{
    intervalLimit_ = length * tuning_.prevMaxIntervalMultiplier;
}

Status Decoder::refitSegments()
{
    return hbx::dmx::refitSegments(*this);
}

namespace {

std::array<uint64_t, 6> tooLongKey(const DMXLineSegment &s, uint8_t polarity)
{
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    return {bits(s.p0().x), bits(s.p0().y), bits(s.p1().x), bits(s.p1().y),
            uint64_t(s.colour().valueOr(kColourUnset)), uint64_t(polarity)};
}

} // namespace

bool Decoder::measuredTooLong(const DMXLineSegment &segment, double limit) const
{
    const auto it = tooLong_.find(tooLongKey(segment, map_.polarity()));
    return it != tooLong_.end() && limit <= it->second;
}

void Decoder::rememberTooLong(const DMXLineSegment &segment, double limit)
{
    double &largest = tooLong_.try_emplace(tooLongKey(segment, map_.polarity()), limit).first->second;
    largest = std::max(largest, limit);
}

Result<bool> Decoder::afterScan()
{
    DMX_TRY(consolidateSegments(*this));
    std::unique_ptr<PairingCandidate> c = newCandidate();
    if (!c)
        return false;
    return pairStoredSegments(*this, *c, areaDecode_);
}

Result<bool> Decoder::lineStep(bool horizontal, Point p, int edgeCount, int &found)
{
    if (!map_.contains(p))
        return false;
    DMX_ASSIGN(const bool r, horizontal ? searchHorizontal(p, edgeCount) : searchVertical(p, edgeCount));
    if (fullSearch_) {
        found += r ? 1 : 0;
    } else {
        DMX_ASSIGN(const bool paired, afterScan());
        found += paired ? 1 : 0;
    }
    return found != 0;
}

std::vector<Decoder::PlannedLine> Decoder::planLines() const
{
    const Point c = region_.centre;
    const double g = granularity_;
    std::vector<PlannedLine> lines{{true, c, 0, 0}, {false, c, 0, 0}};
    // Lines at 1/2, then 1/4 and 3/4, then the odd eighths ... of the map around the centre, until
    // the spacing falls below the granularity on that axis; each pair either side of the centre.
    double sx = std::trunc(map_.width() / 4.0), sy = std::trunc(map_.height() / 4.0);
    for (int k = 1, level = 1; sx >= g || sy >= g; sx /= 2, sy /= 2, k *= 2, ++level) {
        const double limit = std::max(2 * sx, 2 * sy);
        const auto pair = [&](bool horizontal, double f) {
            if ((horizontal ? sy : sx) < g)
                return;
            const Point near = horizontal ? Point{c.x, c.y - f * sy} : Point{c.x - f * sx, c.y};
            const Point far = horizontal ? Point{c.x, c.y + f * sy} : Point{c.x + f * sx, c.y};
            lines.push_back({horizontal, near, level, limit});
            lines.push_back({horizontal, far, level, limit});
        };
        pair(true, 1);
        pair(false, 1);
        for (int i = 1; i < k; ++i) {
            pair(true, 2.0 * i + 1);
            pair(false, 2.0 * i + 1);
        }
    }
    return lines;
}

Status Decoder::searchLoop(bool /*stopAtFirst*/, bool /*coarseToFine*/, int passes)
{
    // Only the stop-at-first, coarse-to-fine search exists.
    if (passes == 0)
        return StatusNoSymbol;
    const std::vector<PlannedLine> lines = planLines();
    // A find run of one pass goes on from the line that found the last symbol, in the polarity it
    // was found in, and only when it reaches the end sweeps the map once more from the centre: a
    // symbol whose L a line before that one left untried or failed (its legs then met in another
    // order, or its neighbour since read and blocked) is found by the lines in their first order.
    // The lines cost a sweep of the map, a line a symbol and a sweep for each such symbol, not a
    // sweep a symbol. A polarity swept from its centre to its end without a symbol stays so.
    const bool resumable = passes == 1 && fullSearch_ && !areaDecode_;
    size_t &cursor = resumeAt_[map_.polarity() != 0 ? 1 : 0];
    const size_t n = lines.size();
    const size_t start = resumable ? cursor : 0;
    int edgeCount = outerEdgesOnly_ ? outerEdgeCount_ : 0;
    for (int pass = 1;; ++pass) {
        const bool last = pass >= passes;
        int found = 0;
        int level = -1;
        const size_t steps = start < n ? n - start + (start > 0 ? n : 0) : 0;
        size_t i = n;
        for (size_t step = 0; step < steps; ++step) {
            i = step < n - start ? start + step : step - (n - start);
            const PlannedLine &l = lines[i];
            if (l.level != level) {
                level = l.level;
                setIntervalLimit(l.limit);
                if (level > 0 && !outerEdgesOnly_)
                    DMX_TRY(refitSegments());
            }
            if (l.level > 0) {
                DMX_ASSIGN(const bool hit, lineStep(l.horizontal, l.p, edgeCount, found));
                if (hit)
                    break;
                continue;
            }
            // The centre lines: the vertical one only when the horizontal one found nothing, and a
            // search without pairing on arrival pairs the stored segments once after them.
            DMX_ASSIGN(const bool hit, l.horizontal ? searchHorizontal(l.p, edgeCount) : searchVertical(l.p, edgeCount));
            found += hit ? 1 : 0;
            if (!fullSearch_ && (found != 0 || !l.horizontal)) {
                DMX_ASSIGN(const bool paired, afterScan());
                found += paired ? 1 : 0;
            }
            if (found != 0)
                break;
        }
        if (resumable)
            cursor = found != 0 ? i : n;
        if (found != 0) {
            if (!last)
                outerEdgesOnly_ = false;
            return StatusOk;
        }
        if (last)
            return StatusNoSymbol;
        outerEdgesOnly_ = false;
        edgeCount = -outerEdgeCount_;
    }
}

Status Decoder::runSearch(bool referenceDecode, bool areaDecode, bool fullSearch)
{
    const int passes = setThresholdFlags(true, referenceDecode, areaDecode, fullSearch);
    setGranularity();
    Status status = searchLoop(true, true, passes);
    // The first search fails with a status or finds nothing: a precomputed map is then searched
    // in the other polarity too (light-on-dark symbols), a failure of that search is its result.
    if (status == StatusNoSymbol && !map_.isGlobalThreshold()) {
        map_.invert();
        // A stored segment's dark side belongs to the polarity it was followed in. Kept into the
        // other one, it would shut out the segment followed there along the same edge (the set
        // tells segments apart by their ends only), pair with its dark side wrong, and be walked
        // to the image border by the first refit before being dropped.
        segments_ = SegmentSet{};
        walkedLong_ = SegmentSet{};
        tooLong_.clear();
        status = searchLoop(true, true, passes);
        if (status != StatusOk)
            map_.invert();
    }
    return status;
}

Result<bool> Decoder::searchHorizontal(Point p, int edgeCount)
{
    DMX_TRY(pollContinue());
    const double y = roundHalfAway(p.y);
    LineSegment2D a({0.0, y}, p);
    DMX_ASSIGN(const bool right, scanSegment(a, DirRight, edgeCount));
    if (right)
        return true;
    LineSegment2D b({double(map_.width()), y}, p);
    return scanSegment(b, DirLeft, edgeCount);
}

Result<bool> Decoder::searchVertical(Point p, int edgeCount)
{
    DMX_TRY(pollContinue());
    const double x = roundHalfAway(p.x);
    LineSegment2D a({x, double(map_.height())}, p);
    DMX_ASSIGN(const bool up, scanSegment(a, DirUp, edgeCount));
    if (up)
        return true;
    LineSegment2D b({x, 0.0}, p);
    return scanSegment(b, DirDown, edgeCount);
}

Status Decoder::crossingSegment(LineSegment2D &segment, int axis, const std::array<Point, 4> &crossings,
                                const std::array<bool, 4> &flags) const
{
    int first = -1, second = -1;
    for (int i = 0; i < 4; ++i) {
        if (!checkedAt(flags, i))
            continue;
        if (first < 0)
            first = i;
        else if (second < 0)
            second = i;
    }
    if (second < 0)
        return StatusGeometry;
    // A crossing through a corner meets two sides in one point: take the next side's crossing.
    if (quasiEquals(checkedAt(crossings, first), checkedAt(crossings, second), tuning_.pointQuasiIdenticalityThreshold) &&
        second != 3) {
        for (int i = second + 1; i < 4; ++i) {
            if (checkedAt(flags, i)) {
                second = i;
                break;
            }
        }
    }
    Point p = checkedAt(crossings, first), q = checkedAt(crossings, second);
    const double start = roundHalfAway(along(segment.a(), axis));
    if (std::fabs(roundHalfAway(along(q, axis)) - start) < std::fabs(roundHalfAway(along(p, axis)) - start))
        std::swap(p, q);
    segment.through(p, q);
    return StatusOk;
}

Result<bool> Decoder::clipScanSegment(LineSegment2D &segment, int direction)
{
    const int axis = horizontalDirection(direction) ? AxisHorizontal : AxisVertical;
    if (areaDecode_) {
        std::array<Point, 4> at{};
        std::array<bool, 4> hit{};
        segment.intersectQuad(region_.sides, at, hit);
        Point x{};
        const int n = distinctCrossings(at, hit, tuning_.pointQuasiIdenticalityThreshold, x);
        const bool startInside = insidePolygon(segment.a(), region_.corners);
        const bool endInside = insidePolygon(segment.b(), region_.corners);
        if (n == 1) {
            // Through one side, or through a corner (two sides at one point).
            if (endInside)
                segment.through(x, segment.b());
            else if (startInside)
                segment.through(segment.a(), x);
            else
                return false; // touches a corner from outside
        } else if (n == 2) {
            // Without two flagged crossings the segment is scanned as it is.
            const Status crossed = crossingSegment(segment, axis, at, hit);
            if (crossed != StatusOk && crossed != StatusGeometry)
                return crossed;
        } else if (n == 0) {
            if (!(startInside && endInside))
                return false;
        } else {
            return StatusGeometry;
        }
        if (roundedDistance(segment.a(), segment.b()) == 0)
            return false;
    }
    // The border pixel is not scanned: one pixel on from the start (the end for a reference decode).
    Point a = segment.a(), b = segment.b();
    Point &p = referenceDecode_ ? b : a;
    switch (direction) {
    case DirUp:
        p.y -= 1;
        break;
    case DirLeft:
        p.x -= 1;
        break;
    case DirDown: {
        const double r = roundHalfAway(p.y);
        if (r > 0 && r < map_.height())
            p.y += 1;
        break;
    }
    case DirRight: {
        const double r = roundHalfAway(p.x);
        if (r > 0 && r < map_.width())
            p.x += 1;
        break;
    }
    default:
        return StatusGeometry;
    }
    segment.through(a, b);
    return true;
}

Status Decoder::addBlockedInterval(std::span<const LineSegment2D, 4> sides, std::span<const Point, 4> corners,
                                   const LineSegment2D &segment, int direction)
{
    const int axis = horizontalDirection(direction) ? AxisHorizontal : AxisVertical;
    std::array<Point, 4> at{};
    std::array<bool, 4> hit{};
    segment.intersectQuad(sides, at, hit);
    Point x{};
    const int n = distinctCrossings(at, hit, tuning_.pointQuasiIdenticalityThreshold, x);
    LineSegment2D interval = segment;
    const bool startInside = insidePolygon(segment.a(), corners);
    if (n == 1) {
        // Through one side, or through a corner (two sides at one point).
        if (startInside)
            interval.through(segment.a(), x);
        else if (insidePolygon(segment.b(), corners))
            interval.through(x, segment.b());
        else
            return StatusOk; // touches a corner from outside
    } else if (n == 0) {
        if (!(startInside && insidePolygon(segment.b(), corners)))
            return StatusOk;
    } else if (n == 2) {
        // Without two flagged crossings the whole line is blocked.
        const Status crossed = crossingSegment(interval, axis, at, hit);
        if (crossed == StatusGeometry)
            interval = segment;
        else
            DMX_TRY(crossed);
    } else {
        return StatusGeometry;
    }
    blocked_.push_back(interval);
    return StatusOk;
}

void Decoder::mergeBlockedIntervals(int direction)
{
    const int axis = horizontalDirection(direction) ? AxisHorizontal : AxisVertical;
    const bool decreasing = direction == DirUp || direction == DirLeft;
    struct Span {
        double lo, hi; // rounded extent along the axis
        Point pLo, pHi;
    };
    std::vector<Span> spans;
    spans.reserve(blocked_.size());
    for (const LineSegment2D &s : blocked_) {
        Point a = s.a(), b = s.b();
        if (along(b, axis) < along(a, axis))
            std::swap(a, b);
        spans.push_back({roundHalfAway(along(a, axis)), roundHalfAway(along(b, axis)), a, b});
    }
    std::sort(spans.begin(), spans.end(), [](const Span &s, const Span &t) { return s.lo < t.lo; });
    std::vector<Span> merged;
    for (const Span &s : spans) {
        // Overlapping or touching stretches become one.
        if (!merged.empty() && s.lo <= merged.back().hi) {
            Span &m = merged.back();
            if (s.hi > m.hi) {
                m.hi = s.hi;
                m.pHi = s.pHi;
            }
            continue;
        }
        merged.push_back(s);
    }
    blocked_.clear();
    for (const Span &s : merged) {
        // Every interval runs in the scan direction.
        if (decreasing)
            blocked_.emplace_back(s.pHi, s.pLo);
        else
            blocked_.emplace_back(s.pLo, s.pHi);
    }
}

void Decoder::sortBlockedIntervals(const LineSegment2D &segment, int axis)
{
    const bool ascending = along(segment.b(), axis) >= along(segment.a(), axis);
    std::stable_sort(blocked_.begin(), blocked_.end(), [&](const LineSegment2D &s, const LineSegment2D &t) {
        return ascending ? along(s.a(), axis) < along(t.a(), axis) : along(s.a(), axis) > along(t.a(), axis);
    });
}

Result<bool> Decoder::scanSegment(LineSegment2D &segment, int direction, int edgeCount)
{
    DMX_ASSIGN(const bool clipped, clipScanSegment(segment, direction));
    if (!clipped)
        return false;
    const int axis = horizontalDirection(direction) ? AxisHorizontal : AxisVertical;
    const double sign = (direction == DirUp || direction == DirLeft) ? -1.0 : 1.0;
    blocked_.clear();
    DMX_TRY(blockKnownRegions(segment, direction));
    if (blocked_.size() > 1)
        sortBlockedIntervals(segment, axis);
    blocked_.emplace_back(segment.b(), segment.b());

    Point q = segment.a();
    bool found = false;
    // On a flat map only the walk's bounds are checked: no pixel can differ from the first.
    const bool flat = map_.searchFlat();
    const TransitionIndex *changes = flat ? nullptr : map_.searchTransitions();
    double &at = axis == AxisHorizontal ? q.x : q.y;
    for (size_t k = 0; k < blocked_.size(); ++k) {
        const LineSegment2D interval = blocked_[k];
        const double t = roundHalfAway(along(interval.a(), axis));
        // The pixel of an interval's start is not read; nothing before an interval that starts
        // where the scan stands (or behind it).
        if (sign * (t - roundHalfAway(at)) > 0) {
            DMX_ASSIGN(int8_t s, map_.state(q));
            // The pixel at q: a change of state from the one before is followed as the edge
            // count says; a value when the scan is over.
            const auto visit = [&]() -> Result<std::optional<bool>> {
                DMX_ASSIGN(const int8_t s2, map_.state(q));
                if (std::exchange(s, s2) == s2)
                    return std::optional<bool>();
                if (edgeCount < 0) {
                    ++edgeCount;
                    return std::optional<bool>();
                }
                DMX_TRY(followTransition(direction, q, found));
                if (edgeCount > 0 && --edgeCount == 0)
                    return std::optional<bool>(found);
                return found ? std::optional<bool>(true) : std::optional<bool>();
            };
            // From a whole coordinate, whole steps end exactly on the interval's start and on
            // every pixel between: the pixels there lie inside the image when the first and the
            // last one do.
            const bool whole = at == std::trunc(at);
            const auto walkTo = [&](double end) -> Status {
                const double steps = sign * (end - at);
                Point first = q, last = q;
                (axis == AxisHorizontal ? first.x : first.y) += sign;
                (axis == AxisHorizontal ? last.x : last.y) += sign * (steps - 1);
                if (steps > 1 && !(map_.contains(first) && map_.contains(last)))
                    return StatusOutsideImage;
                at = end;
                return StatusOk;
            };
            if (flat && whole) {
                DMX_TRY(walkTo(t));
            } else if (changes && whole) {
                // From one change of state to the next, in the index, without reading the
                // pixels between.
                const int line = int(roundHalfAway(axis == AxisHorizontal ? q.y : q.x));
                for (;;) {
                    const std::optional<int> next = axis == AxisHorizontal
                                                        ? changes->nextInRow(line, int(at), int(sign))
                                                        : changes->nextInColumn(line, int(at), int(sign));
                    if (!next || sign * (t - *next) <= 0) {
                        DMX_TRY(walkTo(t));
                        break;
                    }
                    if (sign * (*next - at) <= 0)
                        return StatusGeometry; // an index that does not move on would never end
                    at = *next;
                    DMX_ASSIGN(const std::optional<bool> over, visit());
                    if (over)
                        return *over;
                }
            } else {
                for (;;) {
                    at += sign;
                    if (sign * (t - roundHalfAway(at)) <= 0)
                        break;
                    if (flat) {
                        if (!map_.contains(q))
                            return StatusOutsideImage;
                        continue;
                    }
                    DMX_ASSIGN(const std::optional<bool> over, visit());
                    if (over)
                        return *over;
                }
            }
        }
        // Past the interval; an interval behind the scan does not move it back.
        if (sign * (along(interval.b(), axis) - along(q, axis)) > 0)
            q = interval.b();
    }
    return found;
}

Result<bool> Decoder::followTransition(int direction, Point q, bool &found)
{
    if (!crossingHasContrast(map_, q, direction))
        return false;
    // A crossing of an edge already followed into a long stored segment, well inside it, follows
    // that edge again: both follow walks stay within the stored segment's span, so their fit is
    // its line and extends to its ends, and the piece is the stored one again (or one a pixel off
    // at most, whose pairs are those the stored one tried).
    if (pairsOnArrival()) {
        DMX_ASSIGN(const bool covered, onStoredEdge(direction, q));
        if (covered)
            return false;
        DMX_ASSIGN(const std::optional<bool> restored, restoreWalkedLong(direction, q, found));
        if (restored)
            return *restored;
    }
    followingEdge(q, direction);
    Edge2D &a = walkA_, &b = walkB_;
    a.restart(q, direction, this);
    b.restart(q, direction, this);
    if (horizontalDirection(direction)) {
        a.setFollowDirection(DirUp);
        b.setFollowDirection(DirDown);
    } else {
        a.setFollowDirection(DirLeft);
        b.setFollowDirection(DirRight);
    }
    DMX_TRY(a.follow());
    DMX_TRY(b.follow());
    // The result edge starts empty for every transition, as a new edge would (a fit overwrites it
    // before it is read).
    result_.restart({}, 0, nullptr);
    bool res;
    if (fullSearch_) {
        DMX_ASSIGN(res, smartJoinEdges(a, b, result_, outerEdgesOnly_));
        found = found || res;
    } else {
        DMX_ASSIGN(res, joinEdges(a, b, result_));
    }
    // A piece made (its colour set) that a finer level's refit drops for its length, of an edge
    // that ran into the image's border at both ends: an edge that ends by bending away (a leg
    // seen in perspective) may give another piece from another crossing, and so it is walked.
    const DMXLineSegment &piece = result_.segment();
    if (pairsOnArrival() && piece.colourSet() && piece.length() > intervalLimit_ &&
        nearBorder(piece.p0()) && nearBorder(piece.p1()))
        walkedLong_.insert(piece);
    return res;
}

namespace {

// Fits and extends `edge` into `result` and processes the segment: true when the search must stop.
Result<bool> fitAndProcess(Edge2D &edge, Edge2D &result)
{
    DMX_ASSIGN(const bool fitted, edge.fitAndExtend(result));
    if (!fitted)
        return false;
    DMX_ASSIGN(const int processed, result.processSegment());
    return processed != 0;
}

} // namespace

namespace {

// Where a crossing is checked to lie on a stored segment's edge: half a unit either way along the
// segment, a pixel and a half to each side of it.
constexpr double kAlongEdgeUnits = 0.5;
constexpr double kAcrossEdge = 1.5;

// The side of a crossing in the scan `direction` the dark lies on, a pixel's step: ahead of the
// scan when the first pixel past it is dark.
Point darkStep(int direction, uint8_t colour)
{
    const double sign = (direction == DirUp || direction == DirLeft) ? -1.0 : 1.0;
    const double ahead = colour == kDark ? sign : -sign;
    return horizontalDirection(direction) ? Point{ahead, 0} : Point{0, ahead};
}

// A crossing's place on a segment's edge: how far along it from p0, its direction, and its colour's
// side.
struct EdgePlace {
    double along, ux, uy;
    bool leftIsDark;
};

// Where the crossing at q, its dark towards `dark`, lies within a pixel of t's line, more than
// `margin` from both its ends, the dark on the segment's dark side; none elsewhere.
std::optional<EdgePlace> placeOnEdge(const DMXLineSegment &t, Point q, Point dark, double margin)
{
    const Point p0 = t.p0();
    const double length = t.length();
    if (!(length > 2 * margin))
        return std::nullopt;
    const double ux = (t.p1().x - p0.x) / length, uy = (t.p1().y - p0.y) / length;
    // The left of p0 -> p1 with y downwards is (uy, -ux); the segment's colour lies there.
    const double rx = q.x - p0.x, ry = q.y - p0.y;
    const double along = rx * ux + ry * uy, across = rx * uy - ry * ux;
    if (!(std::abs(across) <= 1) || !(along > margin) || !(along < length - margin))
        return std::nullopt;
    const double darkLeft = dark.x * uy - dark.y * ux;
    const bool leftIsDark = t.colour().valueOr(kColourUnset) == kDark;
    if (!(darkLeft != 0 && (darkLeft > 0) == leftIsDark))
        return std::nullopt;
    return EdgePlace{along, ux, uy, leftIsDark};
}

} // namespace

Result<bool> Decoder::onStoredEdge(int direction, Point q) const
{
    DMX_ASSIGN(const int8_t state, map_.state(q));
    const Point dark = darkStep(direction, colourOfState(state));
    const double walk = tuning_.edgeFollowDistanceMultiplier * unit_;
    if (!(walk >= 0))
        return false;
    const double margin = walk + 1;
    return segments_.anyNear(q, q, 1, [&](const DMXLineSegment &t) {
        if (!t.isLong || !t.colourSet())
            return false;
        const std::optional<EdgePlace> place = placeOnEdge(t, q, dark, margin);
        if (!place)
            return false;
        // Only where the map's edge runs along the segment there: a union of pieces across a
        // symbol's data passes through crossings of its legs too, and a leg whose every crossing
        // it covered was never followed (a symbol in a grid of 5 pixel ones was lost).
        const auto [along, ux, uy, leftIsDark] = *place;
        const Point p0 = t.p0();
        const double nx = leftIsDark ? uy : -uy, ny = leftIsDark ? -ux : ux;
        const double step = kAlongEdgeUnits * unit_;
        for (const double from : {along - step, along + step}) {
            const Point on{p0.x + from * ux, p0.y + from * uy};
            const Result<int8_t> darkSide = map_.state({on.x + kAcrossEdge * nx, on.y + kAcrossEdge * ny});
            const Result<int8_t> lightSide = map_.state({on.x - kAcrossEdge * nx, on.y - kAcrossEdge * ny});
            if (!darkSide.ok() || !lightSide.ok() || colourOfState(*darkSide) != kDark ||
                colourOfState(*lightSide) != kLight)
                return false;
        }
        return true;
    });
}

bool Decoder::nearBorder(Point p) const
{
    // A walk ends a move short of the border it heads to; the fit may end a pixel or two off.
    constexpr double kNear = 3;
    return std::min(p.x, p.y) < kNear || p.x > width() - kNear || p.y > height() - kNear;
}

Result<std::optional<bool>> Decoder::restoreWalkedLong(int direction, Point q, bool &found)
{
    const std::optional<bool> none;
    if (walkedLong_.empty())
        return none;
    DMX_ASSIGN(const int8_t state, map_.state(q));
    const Point dark = darkStep(direction, colourOfState(state));
    const DMXLineSegment *walked = nullptr;
    walkedLong_.anyNear(q, q, 1, [&](const DMXLineSegment &t) {
        // Within a pixel of its line between its ends, its dark on the crossing's dark side: the
        // follow walks stay on it or stop at the border as the first walk's did, and their fit
        // extends to its ends.
        if (t.length() > intervalLimit_ && placeOnEdge(t, q, dark, 0))
            walked = &t;
        return walked != nullptr;
    });
    if (walked == nullptr)
        return none;
    // Processed as the walk's piece would be: seeded at q, merged with its stored colinear
    // pieces, offered for pairing and stored.
    DMXLineSegment piece = *walked;
    piece.seed = q;
    if (isStoredCopy(piece))
        return std::optional<bool>(false);
    restored_.restart(q, direction, this);
    DMX_ASSIGN(const int processed, restored_.processPiece(piece));
    found = found || processed != 0;
    return std::optional<bool>(processed != 0);
}

// Every finer scan line crosses the long edges of bars again and follows them into the same
// segment. Where each long segment is paired on arrival, a piece whose ends round like a long
// stored one's, with the same colour, changes nothing but the tries: the set keeps only one of the
// two, the piece overlaps the stored one instead of continuing it (it merges with what the stored
// one would have merged with, which is nothing), and its pairs have the corners of the stored
// one's pairs, which were tried when the later of each two arrived. Any other piece counts,
// however little it differs: a part of a leg, one reaching further or one a pixel off at an end
// may pair where the stored one failed, and so does every edge that a finer level's refit dropped.
bool Decoder::isStoredCopy(const DMXLineSegment &piece) const
{
    return pairsOnArrival() && storedAlready(piece);
}

bool Decoder::storedAlready(const DMXLineSegment &piece) const
{
    if (!piece.colourSet() || !(piece.length() >= long_))
        return false;
    const uint8_t colour = piece.colour().valueOr(kColourUnset);
    return segments_.anyAlike(
        piece, [colour](const DMXLineSegment &t) { return t.isLong && t.colour().valueOr(kColourUnset) == colour; });
}

Result<bool> Decoder::joinEdges(Edge2D &a, Edge2D &b, Edge2D &result)
{
    if (a.succeeded()) {
        DMX_ASSIGN(const bool stop, fitAndProcess(a, result));
        if (stop)
            return true;
    }
    if (!a.succeeded() && b.succeeded()) {
        DMX_ASSIGN(const bool stop, fitAndProcess(b, result));
        if (stop)
            return true;
    }
    if (a.succeeded() || b.succeeded() || a.pointCount() == 0 || b.pointCount() == 0)
        return false;
    if (!(a.length() > 2 * unit_ && b.length() > 2 * unit_))
        return false;
    Edge2D::join(b, a, joined_);
    return fitAndProcess(joined_, result);
}

Result<bool> Decoder::smartJoinEdges(Edge2D &a, Edge2D &b, Edge2D &result, bool outerOnly)
{
    if (a.pointCount() > 0 && b.pointCount() > 0 && a.length() + b.length() > unit_ * smartLengthMultiplier_) {
        Edge2D::join(b, a, joined_);
        DMX_ASSIGN(const bool stop, fitAndProcess(joined_, result));
        if (stop)
            return true;
    }
    if (outerOnly) {
        result.reset();
        return joinEdges(a, b, result);
    }
    return false;
}

void Decoder::forgetSegmentsIn(std::span<const Point, 4> corners)
{
    for (auto it = segments_.begin(); it != segments_.end();) {
        if (insidePolygon(it->p0(), corners) && insidePolygon(it->p1(), corners))
            it = segments_.erase(it);
        else
            ++it;
    }
}

void Decoder::forgetSegmentsInsideShape(std::span<const Point, 4> shape)
{
    const std::array<Point, 4> outline{shape[0], shape[1], shape[3], shape[2]};
    forgetSegmentsIn(outline);
}

std::array<LineSegment2D, 4> Decoder::shapeSides(std::span<const Point, 4> c)
{
    return {LineSegment2D(c[0], c[1]), LineSegment2D(c[1], c[3]), LineSegment2D(c[3], c[2]),
            LineSegment2D(c[2], c[0])};
}

Result<bool> Decoder::recordCandidate(PairingCandidate &candidate)
{
    const Status corners = candidate.computeCorners();
    if (corners == StatusGeometry)
        return false;
    DMX_TRY(corners);
    addTried(candidate);
    return true;
}

} // namespace hbx::dmx
