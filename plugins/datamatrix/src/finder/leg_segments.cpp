#include "finder/leg_segments.h"

#include "core/dmx_status.h"
#include "finder/edge_follow.h"
#include "finder/l_candidate.h"
#include "finder/scanline_search.h"
#include "geometry/checked_index.h"
#include "image/binary_map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hbx::dmx {

namespace {

uint8_t inverse(uint8_t c)
{
    return c == kDark ? kLight : kDark;
}

// Inverts the map for the life of the guard.
class InvertedMap {
public:
    explicit InvertedMap(VirtualBWMap &map) : map_(map) { map_.invert(); }
    ~InvertedMap() { map_.invert(); }
    InvertedMap(const InvertedMap &) = delete;
    InvertedMap &operator=(const InvertedMap &) = delete;

private:
    VirtualBWMap &map_;
};

template <class Set>
void insertRefreshed(Set &set, DMXLineSegment s, double longLength)
{
    s.refreshLong(longLength);
    set.insert(s);
}

} // namespace

namespace {

constexpr double kCell = 64;         // pixels a side of a grid cell
constexpr int64_t kMostCells = 1024; // a box covering more lies outside the grid

} // namespace

StoredSegments::Cells StoredSegments::cellsOf(Point lo, Point hi)
{
    // Within +-2^30 cells: larger or non-finite boxes are not placed.
    constexpr double kFar = kCell * 1073741824.0;
    if (!(lo.x > -kFar && lo.y > -kFar && hi.x < kFar && hi.y < kFar))
        return {0, 0, 0, 0, false};
    // The floor of a quotient within +-2^30, without the library call.
    const auto cell = [](double v) {
        const double q = v / kCell;
        const auto t = int64_t(q);
        return q < double(t) ? t - 1 : t;
    };
    const Cells c{cell(lo.x), cell(lo.y), cell(hi.x), cell(hi.y), true};
    if ((c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1) > kMostCells)
        return {0, 0, 0, 0, false};
    return c;
}

namespace {

// The box of a segment's two ends.
std::pair<Point, Point> boxOf(const DMXLineSegment &s)
{
    const Point a = s.p0(), b = s.p1();
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

} // namespace

StoredSegments::Placed StoredSegments::placed(const DMXLineSegment &s, Cells &c)
{
    const auto [lo, hi] = boxOf(s);
    c = cellsOf(lo, hi);
    return {lo, hi, &s, int32_t(c.x0), int32_t(c.y0)};
}

int StoredSegments::bearingOf(const DMXLineSegment &s)
{
    // Line angles lie in [0, 360): a line and its reverse share a sector.
    const double a = s.angle();
    if (!(a >= 0 && a < 360))
        return kBearings;
    const double o = a < 180 ? a : a - 180;
    return std::min(int(o / (180.0 / kBearings)), kBearings - 1);
}

uint32_t StoredSegments::sectorsOf(const Bearing &bearing)
{
    constexpr uint32_t kAll = (uint32_t(1) << (kBearings + 1)) - 1;
    constexpr double kSector = 180.0 / kBearings;
    // A degree of margin keeps the rounding of the callers' own angle tests out of the answer.
    const double lo = bearing.centre - bearing.halfWidth - 1, hi = bearing.centre + bearing.halfWidth + 1;
    if (!(hi - lo < 180 - kSector) || !(std::fabs(bearing.centre) < 1e6))
        return kAll;
    uint32_t sectors = uint32_t(1) << kBearings;
    for (double k = std::floor(lo / kSector); k <= std::floor(hi / kSector); ++k) {
        const int sector = int(k - kBearings * std::floor(k / kBearings));
        sectors |= uint32_t(1) << sector;
    }
    return sectors;
}

void StoredSegments::place(const DMXLineSegment &s)
{
    Cells c;
    const Placed p = placed(s, c);
    if (!c.fits) {
        loose_.push_back(p);
        return;
    }
    const int bearing = bearingOf(s);
    for (int64_t x = c.x0; x <= c.x1; ++x)
        for (int64_t y = c.y0; y <= c.y1; ++y) {
            Cell &cell = cellFor(x, y);
            cell.bySector[size_t(bearing)].push_back(p);
            cell.filled |= uint32_t(1) << bearing;
        }
}

template <class Gone>
void StoredSegments::takeOut(std::unordered_map<uint64_t, Cell>::iterator cell, int bearing, Gone gone)
{
    std::vector<Placed> &v = cell->second.bySector[size_t(bearing)];
    std::erase_if(v, gone);
    if (v.empty())
        cell->second.filled &= ~(uint32_t(1) << bearing);
    if (cell->second.filled == 0)
        dropCell(cell);
}

StoredSegments::Cell &StoredSegments::cellFor(int64_t x, int64_t y)
{
    const int64_t i = directoryIndex(x, y);
    if (i < 0)
        return cells_[cellKey(x, y)];
    if (directory_.empty())
        directory_.assign(size_t(kDirectorySide * kDirectorySide), nullptr);
    Cell *&cell = directory_[size_t(i)];
    if (cell == nullptr)
        cell = &cells_[cellKey(x, y)]; // the map's elements stay where they are
    return *cell;
}

void StoredSegments::dropCell(std::unordered_map<uint64_t, Cell>::iterator cell)
{
    const uint64_t key = cell->first;
    if (const int64_t i = directoryIndex(int32_t(uint32_t(key >> 32)), int32_t(uint32_t(key))); i >= 0)
        directory_[size_t(i)] = nullptr;
    cells_.erase(cell);
}

void StoredSegments::unplace(const DMXLineSegment &s)
{
    const auto [lo, hi] = boxOf(s);
    const Cells c = cellsOf(lo, hi);
    if (!c.fits) {
        std::erase_if(loose_, [&s](const Placed &p) { return p.s == &s; });
        return;
    }
    const int bearing = bearingOf(s);
    for (int64_t x = c.x0; x <= c.x1; ++x)
        for (int64_t y = c.y0; y <= c.y1; ++y)
            if (const auto it = cells_.find(cellKey(x, y)); it != cells_.end())
                takeOut(it, bearing, [&s](const Placed &p) { return p.s == &s; });
}

SegmentOrder::Key::Key(const DMXLineSegment &s)
{
    const std::array<double, 4> v{s.p0().x, s.p0().y, s.p1().x, s.p1().y};
    for (size_t i = 0; i < 4; ++i) {
        // Halves round away from zero: K - 0.5 rounds to K above zero and to K - 1 below it or at
        // it, K + 0.5 to K + 1 from zero on and to K below it. The bounds are exact below 2^51;
        // beyond, every stored coordinate (finite and within the grid) lies far inside them.
        const double k = roundHalfAway(v[i]);
        below[i] = k > 0 ? k - 0.5 : std::nextafter(k - 0.5, std::numeric_limits<double>::infinity());
        above[i] = k >= 0 ? k + 0.5 : std::nextafter(k + 0.5, std::numeric_limits<double>::infinity());
    }
}

bool StoredSegments::keyed(const DMXLineSegment &s) const
{
    const Point a = s.p0(), b = s.p1();
    return loose_.empty() && std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y);
}

std::pair<StoredSegments::const_iterator, bool> StoredSegments::insert(const DMXLineSegment &s)
{
    std::pair<const_iterator, bool> r;
    if (keyed(s)) {
        // The place found once by the key, where the set's own insert would put it.
        const SegmentOrder::Key key(s);
        const auto at = set_.lower_bound(key);
        if (at != set_.end() && !SegmentOrder()(key, *at))
            return {at, false};
        r = {set_.emplace_hint(at, s), true};
    } else {
        r = set_.insert(s);
    }
    if (r.second) {
        place(*r.first);
        ++changes_;
    }
    return r;
}

size_t StoredSegments::erase(const DMXLineSegment &s)
{
    const auto it = keyed(s) ? set_.find(SegmentOrder::Key(s)) : set_.find(s);
    if (it == set_.end())
        return 0;
    erase(it);
    return 1;
}

StoredSegments::const_iterator StoredSegments::erase(const_iterator it)
{
    unplace(*it);
    ++changes_;
    return set_.erase(it);
}

StoredSegments &StoredSegments::operator=(SegmentSet &&set)
{
    set_ = std::move(set);
    ++changes_;
    cells_.clear();
    std::fill(directory_.begin(), directory_.end(), nullptr);
    loose_.clear();
    for (const DMXLineSegment &s : set_)
        place(s);
    return *this;
}

void StoredSegments::unplace(std::span<const const_iterator> at)
{
    // Every cell once, with the leaving segments it holds beside it (and their sectors).
    struct Leaving {
        uint64_t key;
        int bearing;
        const DMXLineSegment *s;
        bool operator<(const Leaving &o) const { return key < o.key || (key == o.key && bearing < o.bearing); }
    };
    std::vector<Leaving> inCells;
    std::vector<const DMXLineSegment *> loose;
    for (const const_iterator &it : at) {
        const auto [lo, hi] = boxOf(*it);
        const Cells c = cellsOf(lo, hi);
        if (!c.fits) {
            loose.push_back(&*it);
            continue;
        }
        const int bearing = bearingOf(*it);
        for (int64_t x = c.x0; x <= c.x1; ++x)
            for (int64_t y = c.y0; y <= c.y1; ++y)
                inCells.push_back({cellKey(x, y), bearing, &*it});
    }
    std::sort(inCells.begin(), inCells.end());
    for (auto from = inCells.begin(); from != inCells.end();) {
        const auto to = std::find_if(from, inCells.end(), [&](const Leaving &e) {
            return e.key != from->key || e.bearing != from->bearing;
        });
        if (const auto cell = cells_.find(from->key); cell != cells_.end())
            takeOut(cell, from->bearing, [&](const Placed &p) {
                return std::any_of(from, to, [&p](const Leaving &e) { return e.s == p.s; });
            });
        from = to;
    }
    if (!loose.empty())
        std::erase_if(loose_, [&loose](const Placed &p) { return std::find(loose.begin(), loose.end(), p.s) != loose.end(); });
}

void StoredSegments::refit(std::vector<const_iterator> dropped, std::span<const Refitted> refitted)
{
    ++changes_;
    std::vector<const Refitted *> inPlace, moved;
    size_t reboxed = 0;
    for (const Refitted &r : refitted) {
        if (!SegmentOrder()(r.next, *r.at) && !SegmentOrder()(*r.at, r.next)) {
            inPlace.push_back(&r);
            reboxed += sameLine(r.next.line, r.at->line) ? 0 : 1;
        } else {
            moved.push_back(&r);
        }
    }
    // Where much of the set changes, placing every segment anew costs less than taking the
    // changed ones out of their cells.
    const bool regrid = 3 * (dropped.size() + moved.size() + reboxed) > set_.size();
    std::vector<LineSegment2D> movedFrom;
    movedFrom.reserve(moved.size());
    for (const Refitted *r : moved) {
        movedFrom.push_back(r->at->line);
        dropped.push_back(r->at);
    }
    if (!regrid)
        unplace(dropped);
    for (const const_iterator &it : dropped)
        set_.erase(it);
    for (const Refitted *r : inPlace) {
        // The grid holds the box of the ends: the same line stays where it is.
        const bool reboxes = !regrid && !sameLine(r->at->line, r->next.line);
        if (reboxes)
            unplace(*r->at);
        const auto hint = std::next(r->at);
        auto node = set_.extract(r->at);
        node.value() = r->next;
        const auto at = set_.insert(hint, std::move(node));
        if (reboxes)
            place(*at);
    }
    // A moved segment that rounds like a stored one takes its place only from a segment that
    // came after its own (segments that moved earlier came before it and keep theirs).
    std::vector<const DMXLineSegment *> movedIn;
    for (size_t i = 0; i < moved.size(); ++i) {
        auto [at, inserted] = set_.insert(moved[i]->next);
        if (!inserted) {
            const bool earlier = std::find(movedIn.begin(), movedIn.end(), &*at) != movedIn.end();
            if (earlier || !segmentsOrdered(movedFrom[i], at->line))
                continue;
            if (!regrid)
                unplace(*at);
            set_.erase(at);
            at = set_.insert(moved[i]->next).first;
        }
        movedIn.push_back(&*at);
        if (!regrid)
            place(*at);
    }
    if (regrid) {
        // The cells keep their entries' memory: most levels make the grid again, over much the
        // same cells. A cell left empty is passed over by a query as any empty sector is.
        for (auto &[key, cell] : cells_) {
            for (std::vector<Placed> &entries : cell.bySector)
                entries.clear();
            cell.filled = 0;
        }
        loose_.clear();
        for (const DMXLineSegment &s : set_)
            place(s);
    }
}

std::vector<const DMXLineSegment *> StoredSegments::inSetOrder(std::vector<const Placed *> &found) const
{
    // The set orders by the rounded start, then the rounded end: the same as the four rounded
    // coordinates in turn. Two stored segments never round alike. The keys are made for the few
    // found only, which keeps the grid's entries small.
    struct Keyed {
        std::array<double, 4> key;
        const DMXLineSegment *s;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(found.size());
    bool noNumber = false;
    for (const Placed *p : found) {
        const Point a = p->s->p0(), b = p->s->p1();
        keyed.push_back({{roundHalfAway(a.x), roundHalfAway(a.y), roundHalfAway(b.x), roundHalfAway(b.y)}, p->s});
        noNumber = noNumber || has_nan(a) || has_nan(b);
    }
    std::vector<const DMXLineSegment *> out;
    if (noNumber) {
        // No number to order by: the set's own walk gives the order.
        std::vector<const DMXLineSegment *> members;
        for (const Placed *p : found)
            members.push_back(p->s);
        std::sort(members.begin(), members.end(), std::less<>());
        for (const DMXLineSegment &t : set_)
            if (std::binary_search(members.begin(), members.end(), &t, std::less<>()))
                out.push_back(&t);
        return out;
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        return a.key != b.key ? a.key < b.key : std::less<>()(a.s, b.s);
    });
    out.reserve(keyed.size());
    for (const Keyed &k : keyed)
        if (out.empty() || out.back() != k.s)
            out.push_back(k.s);
    return out;
}

DMXLineSegment::DMXLineSegment(Point p0, Point p1, uint8_t colour) : line(p0, p1)
{
    if (setColour(colour) != StatusOk)
        throw std::invalid_argument("a segment's colour is dark or light");
}

Result<uint8_t> DMXLineSegment::colour() const
{
    if (colour_ != kDark && colour_ != kLight)
        return StatusColourNotSet;
    return colour_;
}

Status DMXLineSegment::setColour(uint8_t c)
{
    if (c != kDark && c != kLight)
        return StatusColourNotSet;
    colour_ = c;
    return StatusOk;
}

void DMXLineSegment::reverse()
{
    line.reverse();
    if (colourSet())
        colour_ = inverse(colour_);
}

namespace {

// Whether the stretch from `from` to `to` reads light on the dark side of `along` (whose left side
// has colour `colour`), a pixel and a half off the line: where a leg's bar would go on, nothing
// of it is there. The two pixels at either end, which the blur of the pieces' own ends may darken,
// are not read.
Result<bool> lightAcross(Point from, Point to, const DMXLineSegment &along, uint8_t colour, const Decoder &decoder)
{
    const double ux = along.line.directionX(), uy = along.line.directionY();
    // The left of p0 -> p1 with y downwards is (uy, -ux).
    const double side = colour == kDark ? 1.5 : -1.5;
    const double length = distance(from, to);
    const double margin = std::min(2.0, length / 4);
    const VirtualBWMap &map = decoder.map();
    for (double t = margin; t <= length - margin; t += 1) {
        const double f = t / length;
        const Point p{from.x + (to.x - from.x) * f + side * uy, from.y + (to.y - from.y) * f - side * ux};
        const Result<int8_t> state = map.state(p);
        if (state.status() == StatusOutsideImage)
            return false;
        DMX_ASSIGN(const int8_t s, state);
        if (s == 0)
            return false;
    }
    return true;
}

} // namespace

Result<bool> DMXLineSegment::colinear(const DMXLineSegment &b, const Decoder &decoder) const
{
    const DMXLineSegment &a = *this;
    // Segments with no two ends within G of each other are never colinear: ruled out before the
    // angles, the cheap way the scan of the whole set needs (a margin keeps the answer exact).
    const double reach = decoder.gapLength() * (1 + 1e-9);
    const auto apart = [reach](Point p, Point q) {
        return std::fabs(p.x - q.x) >= reach || std::fabs(p.y - q.y) >= reach;
    };
    if (apart(a.p0(), b.p0()) && apart(a.p0(), b.p1()) && apart(a.p1(), b.p0()) && apart(a.p1(), b.p1()))
        return false;
    double d = std::fabs(a.angle() - b.angle());
    if (d > 180.0)
        d = 360.0 - d;
    const bool same = d < 90.0;
    const Tuning &t = decoder.tuning();
    if (!(std::min(d, 180.0 - d) < t.colinearityTolerance))
        return false;
    // Parallel edges side by side (bar codes) fail the next tests: the colours when both are set
    // (an unset one is an error below), and the two facing ends, each pair apart as above,
    // before any root.
    if (a.colourSet() && b.colourSet() && (a.colour_ == b.colour_) != same)
        return false;
    if (same ? apart(a.p0(), b.p1()) && apart(b.p0(), a.p1()) : apart(a.p0(), b.p0()) && apart(b.p1(), a.p1()))
        return false;
    const double gap = same ? std::min(distance(a.p0(), b.p1()), distance(b.p0(), a.p1()))
                            : std::min(distance(a.p0(), b.p0()), distance(b.p1(), a.p1()));
    if (!(gap < decoder.gapLength()))
        return false;
    // The same dark side: equal colours along one direction, opposite ones against it.
    DMX_ASSIGN(const uint8_t colourA, a.colour());
    DMX_ASSIGN(const uint8_t colourB, b.colour());
    if ((colourA == colourB) != same)
        return false;
    const double v = decoder.longLength();
    if (a.length() >= v && b.length() >= v && gap >= decoder.unit()) {
        // Two legs on one line with a quiet zone between: symbols side by side, not the pieces of
        // one leg.
        // The facing ends, as the gap above took them.
        const Point bAtA0 = same ? b.p1() : b.p0(), bAtA1 = same ? b.p0() : b.p1();
        const bool atA0 = distance(a.p0(), bAtA0) < distance(a.p1(), bAtA1);
        DMX_ASSIGN(const bool quiet,
                   lightAcross(atA0 ? a.p0() : a.p1(), atA0 ? bAtA0 : bAtA1, a, colourA, decoder));
        if (quiet)
            return false;
    }
    return a.line.overlaps(b.line, same, t.edgeExtensionMultiplier * decoder.unit(), t.pointQuasiIdenticalityThreshold);
}

Result<DMXLineSegment> DMXLineSegment::unite(const DMXLineSegment &a, const DMXLineSegment &b,
                                             const Decoder &decoder)
{
    const std::array<Point, 4> ends{a.p0(), a.p1(), b.p0(), b.p1()};
    const double dx = std::fabs(a.p1().x - a.p0().x) + std::fabs(b.p1().x - b.p0().x);
    const double dy = std::fabs(a.p1().y - a.p0().y) + std::fabs(b.p1().y - b.p0().y);
    LineSegment2D fit;
    fit.fitAcross(!(dy > dx), ends, decoder.width(), decoder.height());
    int nearStart = -1, nearEnd = -1;
    double bestStart = std::numeric_limits<double>::infinity(), bestEnd = bestStart;
    for (int i = 0; i < 4; ++i) {
        const double ds = distance(checkedAt(ends, i), fit.a());
        const double de = distance(checkedAt(ends, i), fit.b());
        if (ds < bestStart) {
            bestStart = ds;
            nearStart = i;
        }
        if (de < bestEnd) {
            bestEnd = de;
            nearEnd = i;
        }
    }
    if (nearStart < 0 || nearEnd < 0)
        return StatusGeometry;
    fit.trimTo(checkedAt(ends, nearStart), checkedAt(ends, nearEnd));
    // Ends 0 and 2 are start points: the united segment keeps their owner's direction.
    const DMXLineSegment &owner = nearStart < 2 ? a : b;
    DMXLineSegment u;
    u.line = fit;
    if (nearStart % 2 != 0)
        u.line.reverse();
    DMX_ASSIGN(const uint8_t colour, owner.colour());
    DMX_TRY(u.setColour(colour));
    u.isLong = owner.isLong;
    return u;
}

Result<double> DMXLineSegment::nearestEnds(const DMXLineSegment &stored, int &which,
                                           std::array<Point, 4> &ends) const
{
    const std::array<Point, 4> from{stored.p0(), stored.p1(), p0(), p1()};
    double best = std::numeric_limits<double>::infinity();
    which = -1;
    for (size_t i = 0; i < 4; ++i) {
        const LineSegment2D &other = i < 2 ? line : stored.line;
        ends[i] = other.project(from[i], true);
        const double d = distance(from[i], ends[i]);
        if (d < best) {
            best = d;
            which = int(i);
        }
    }
    if (which < 0)
        return StatusGeometry;
    return best;
}

namespace {

// How many steps of (ux, uy) both points can take with every coordinate staying within
// [1, size - 2] (none when they start outside, or the numbers are not finite). A pixel of
// margin lies far above the rounding error of a walk's sums.
long stepsInside(Point a, Point b, double ux, double uy, int width, int height)
{
    double most = 1e9;
    const auto limitBy = [&most](double v, double u, double lo, double hi) {
        if (!(v >= lo && v <= hi)) {
            most = -1;
            return;
        }
        if (u > 0)
            most = std::min(most, (hi - v) / u);
        else if (u < 0)
            most = std::min(most, (lo - v) / u);
        else if (u != 0)
            most = -1; // NaN
    };
    for (const Point p : {a, b}) {
        limitBy(p.x, ux, 1, width - 2.0);
        limitBy(p.y, uy, 1, height - 2.0);
    }
    return most >= 1 ? long(most) - 1 : -1;
}

// A probe position of an end walk, moved by adding the line's direction to each coordinate.
// With SSE2 both coordinates sit in one register and are rounded to pixels in one instruction;
// the sums are the same as one coordinate at a time.
#if defined(__SSE2__)
class ProbeAt {
public:
    ProbeAt(double x, double y) : v_(_mm_set_pd(y, x)) {}
    void move(ProbeAt u) { v_ = _mm_add_pd(v_, u.v_); }
    double x() const { return _mm_cvtsd_f64(v_); }
    double y() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(v_, v_)); }
    // As LineProbe::packedStateInside rounds: add a half, truncate. The pixel's bit, col + row *
    // 64 stride, comes from one multiply-add of 16-bit halves (packedFitsHalves).
    bool lightInside(const uint64_t *words, size_t stride) const
    {
        const __m128i at = _mm_cvttpd_epi32(_mm_add_pd(v_, _mm_set1_pd(0.5)));
        const __m128i factors = _mm_set1_epi32(int(uint32_t(stride) << 22 | 1u));
        const auto bit = uint32_t(_mm_cvtsi128_si32(_mm_madd_epi16(_mm_packs_epi32(at, at), factors)));
        return (words[bit >> 6] >> (bit & 63)) & 1u;
    }

private:
    __m128d v_;
};
#else
class ProbeAt {
public:
    ProbeAt(double x, double y) : x_(x), y_(y) {}
    void move(ProbeAt u)
    {
        x_ += u.x_;
        y_ += u.y_;
    }
    double x() const { return x_; }
    double y() const { return y_; }
    bool lightInside(const uint64_t *words, size_t stride) const
    {
        return PackedStates::light(words, stride, int(x_ + 0.5), int(y_ + 0.5));
    }

private:
    double x_, y_;
};
#endif

// Whether a pixel's column, its row and the bits of a row of packed states all stay below 2^15,
// as ProbeAt::lightInside needs (maps wider or taller are read with every read checked).
bool packedFitsHalves(const VirtualBWMap &map, size_t stride)
{
    return stride < 512 && map.width() < 32768 && map.height() < 32768;
}

// Whether the edge is there at probes inside the map: the right probe reads light as
// `RightLight` says and the left one the other way (the left one is read only then).
template <bool RightLight>
bool edgeInside(ProbeAt l, ProbeAt r, const uint64_t *words, size_t stride)
{
    return r.lightInside(words, stride) == RightLight && l.lightInside(words, stride) != RightLight;
}

// Moves both probes by u where they stay inside the map, `most` times at most, while every move
// reads `Value` (1: the edge is there); returns the moves made, `on` the last read.
template <int Value, bool RightLight>
[[gnu::always_inline]] inline long movesWhile(ProbeAt &l, ProbeAt &r, ProbeAt u, long most, const uint64_t *words,
                                              size_t stride, bool &on)
{
    long n = 0;
    bool read = Value != 0;
#pragma GCC unroll 4
    while (n < most) {
        l.move(u);
        r.move(u);
        ++n;
        read = edgeInside<RightLight>(l, r, words, stride);
        if (read != (Value != 0))
            break;
    }
    on = read;
    return n;
}

// A loop of an end walk where both probes stay inside the map (movesWhile), with the positions
// in registers.
template <int Value, bool RightLight>
[[gnu::noinline]] long movesInside(ProbeAt &lAt, ProbeAt &rAt, ProbeAt u, long most, const uint64_t *words,
                                   size_t stride, bool &on)
{
    ProbeAt l = lAt, r = rAt;
    const long n = movesWhile<Value, RightLight>(l, r, u, most, words, stride, on);
    lAt = l;
    rAt = r;
    return n;
}

// What the bridging of misses after a walk's first run carries from move to move: the misses
// counted, whether the probes are in a run, and the last end recorded. A walk that only needs to
// know whether its stretch is longer than a length stops once an end is recorded further than
// that from `from` (squared: `farSq`): the ends recorded later lie further along.
struct Bridging {
    long m = 1;
    bool inRun = false;
    Point r1;
    Point from{};
    double farSq = std::numeric_limits<double>::infinity();
    bool far() const
    {
        const double dx = r1.x - from.x, dy = r1.y - from.y;
        return dx * dx + dy * dy > farSq;
    }
};

// Half a step back from the probes' midpoint, where a run starts or ends.
Point backFrom(ProbeAt l, ProbeAt r, ProbeAt u)
{
    const Point mid = midpoint({l.x(), l.y()}, {r.x(), r.y()});
    return Point{mid.x - 0.5 * u.x(), mid.y - 0.5 * u.y()};
}

// A miss of the bridging counted, after a run (inRun) or after misses: 1 when the misses are
// more than missCap, which ends the walk; 2 when the run's end it records lies far enough; 0
// otherwise.
[[gnu::always_inline]] inline int countMiss(ProbeAt l, ProbeAt r, ProbeAt u, long missCap, Bridging &b, long &m,
                                            bool &inRun)
{
    if (++m > missCap)
        return 1;
    if (inRun) {
        b.r1 = backFrom(l, r, u);
        m = 1;
        inRun = false;
        if (b.far())
            return 2;
    }
    return 0;
}

// The bridging: runs after misses of at most missCap are bridged; the miss count goes on from
// the last miss over the run after it, so a run that follows the longest miss bridged ends the
// walk without its end being recorded. `most` moves at most, each read by read(l, r) (1 the edge
// is there, 0 not, -1 a probe left the map); returns 1 when the walk ended, 2 when an end was
// recorded far enough (Bridging), -1 when a probe left the map and 0 when `most` moves were
// made; `moved` the moves made.
template <class Read>
[[gnu::always_inline]] inline int bridgeMoves(ProbeAt &l, ProbeAt &r, ProbeAt u, long most, long missCap,
                                              Bridging &b, long &moved, Read read)
{
    long n = 0, m = b.m;
    bool inRun = b.inRun;
    int end = 0;
    while (n < most) {
        l.move(u);
        r.move(u);
        ++n;
        const int on = read(l, r);
        if (on < 0) {
            end = -1;
            break;
        }
        if (on > 0) {
            inRun = true;
            continue;
        }
        end = countMiss(l, r, u, missCap, b, m, inRun);
        if (end != 0)
            break;
    }
    b.m = m;
    b.inRun = inRun;
    moved = n;
    return end;
}

// The bridging where both probes stay inside the map, without a call, the positions in
// registers: most of a walk's runs and misses pass here. It ends as bridgeMoves does, moving a
// run, or the misses up to the one that would end the walk, in one loop.
template <bool RightLight>
[[gnu::noinline]] int bridgeInside(ProbeAt &lAt, ProbeAt &rAt, ProbeAt u, long most, const uint64_t *words,
                                   size_t stride, long missCap, Bridging &b, long &moved)
{
    ProbeAt l = lAt, r = rAt;
    long n = 0, m = b.m;
    bool inRun = b.inRun;
    int end = 0;
    while (n < most) {
        bool on = false;
        if (inRun) {
            n += movesWhile<1, RightLight>(l, r, u, most - n, words, stride, on);
            if (on)
                break;
            end = countMiss(l, r, u, missCap, b, m, inRun);
            if (end != 0)
                break;
            continue;
        }
        // Misses, up to the one that makes them more than missCap (one move when they are already).
        const long k = movesWhile<0, RightLight>(l, r, u, std::min(most - n, std::max(1L, missCap + 1 - m)), words,
                                                 stride, on);
        n += k;
        if (on) {
            m += k - 1;
            inRun = true;
        } else if ((m += k) > missCap) {
            end = 1;
            break;
        }
    }
    b.m = m;
    b.inRun = inRun;
    moved = n;
    lAt = l;
    rAt = r;
    return end;
}

// The two probes of an end walk, a step either side of the line, moved along it by its unit
// direction. A read is 1 where the edge is there (the right probe reads the other colour than
// `c`, the left one `c`; the left probe is read only then), 0 where not, -1 where a probe left
// the map (status says why). `Packed`: the map's states are packed, and read without a call.
template <bool Packed>
class EndProbes {
public:
    EndProbes(Point l, Point r, double ux, double uy, uint8_t c, const VirtualBWMap &map, const LineProbe &probe)
        : l_(l.x, l.y), r_(r.x, r.y), u_(ux, uy), probe_(probe),
          rightState_(c == kDark ? int8_t(-1) : int8_t(0)), leftState_(c == kDark ? int8_t(0) : int8_t(-1))
    {
        if (Packed) {
            const PackedStates *packed = map.packedStates();
            words_ = packed->words();
            stride_ = packed->stride();
            // For `inside_` moves from here both probes stay a pixel or more inside the map, where
            // the reads need no bounds check.
            if (packedFitsHalves(map, stride_))
                inside_ = stepsInside(l, r, ux, uy, map.width(), map.height());
        }
    }

    int read() { return Packed && moves_ <= inside_ ? readInside(l_, r_) : readChecked(l_, r_); }

    // Moves on while every move reads `Value`, `most` moves at most; returns the last read
    // (`Value` when `most` ran out) and adds the moves that read `Value` to `matched`. Inside
    // the map the moves run in movesInside, with the positions in registers.
    template <int Value>
    [[gnu::always_inline]] int moveWhile(long most, long &matched)
    {
        long moved = 0;
        while (moved < most) {
            if (Packed && moves_ < inside_) {
                const long fast = std::min(most - moved, inside_ - moves_);
                bool on = Value != 0;
                const long n = rightState_ != 0 ? movesInside<Value, true>(l_, r_, u_, fast, words_, stride_, on)
                                                : movesInside<Value, false>(l_, r_, u_, fast, words_, stride_, on);
                moves_ += n;
                moved += n;
                if (on != (Value != 0)) {
                    matched += n - 1;
                    return on ? 1 : 0;
                }
                matched += n;
                continue;
            }
            l_.move(u_);
            r_.move(u_);
            ++moves_;
            ++moved;
            const int on = read();
            if (on != Value)
                return on;
            ++matched;
        }
        return Value;
    }

    // The bridging of misses after the first run (bridgeMoves), until the walk ends: 1 when it
    // ended, 2 when it recorded an end far enough, -1 when a probe left the map.
    int bridge(long missCap, Bridging &b)
    {
        long moved = 0;
        if (Packed && moves_ < inside_) {
            const long most = inside_ - moves_;
            const int end = rightState_ != 0
                                ? bridgeInside<true>(l_, r_, u_, most, words_, stride_, missCap, b, moved)
                                : bridgeInside<false>(l_, r_, u_, most, words_, stride_, missCap, b, moved);
            moves_ += moved;
            if (end != 0)
                return end;
        }
        // Beyond the inside stretch every read is checked.
        const int end = bridgeMoves(l_, r_, u_, std::numeric_limits<long>::max(), missCap, b, moved,
                                    [this](ProbeAt l, ProbeAt r) { return readChecked(l, r); });
        moves_ += moved;
        return end;
    }

    Point back() const { return backFrom(l_, r_, u_); }
    Status status() const { return status_; }

private:
    Result<int8_t> stateAt(ProbeAt p) const
    {
        return Packed ? probe_.packedState({p.x(), p.y()}) : probe_.state({p.x(), p.y()});
    }
    int readChecked(ProbeAt l, ProbeAt r)
    {
        const Result<int8_t> rightRead = stateAt(r);
        if (!rightRead.ok()) {
            status_ = rightRead.status();
            return -1;
        }
        if (*rightRead != rightState_)
            return 0;
        const Result<int8_t> leftRead = stateAt(l);
        if (!leftRead.ok()) {
            status_ = leftRead.status();
            return -1;
        }
        return *leftRead == leftState_ ? 1 : 0;
    }
    int readInside(ProbeAt l, ProbeAt r) const
    {
        const bool on = rightState_ != 0 ? edgeInside<true>(l, r, words_, stride_)
                                         : edgeInside<false>(l, r, words_, stride_);
        return on ? 1 : 0;
    }

    ProbeAt l_, r_;
    const ProbeAt u_;
    const LineProbe &probe_;
    const int8_t rightState_, leftState_;
    long inside_ = -1;
    const uint64_t *words_ = nullptr;
    size_t stride_ = 0;
    long moves_ = 0;
    Status status_ = StatusOk;
};

// The walk of trimEnd along `line`, whose left side has colour `c`: r0 and r1 become the ends of
// the stretch found, `recorded` whether an end was recorded before the walk stopped (always on
// StatusOk; an error can come later, at the image border). With `far` set, the walk stops once
// the ends recorded lie more than sqrt(farSq) apart and says so in `far` (StatusOk): the stretch
// it would find is longer still.
template <bool Packed>
Status walkEnds(const LineSegment2D &line, uint8_t c, double step, double limit, const VirtualBWMap &map,
                const LineProbe &probe, Point &r0, Point &r1, bool &recorded, double farSq, bool &far)
{
    far = false;
    recorded = false;
    const UnitDirection left = directionOfAngle(line.angle() + 90.0);
    const UnitDirection right = directionOfAngle(line.angle() - 90.0);
    const double ux = line.directionX(), uy = line.directionY();
    const Point start = line.a();
    double lx = start.x + step * left.x, ly = start.y + step * left.y;
    double rx = start.x + step * right.x, ry = start.y + step * right.y;
    // Start where both probes lie inside the map, at most the segment's length on (most walks
    // start there: the length is worked out for the others only).
    const auto inside = [&] { return map.containsInterior({lx, ly}) && map.containsInterior({rx, ry}); };
    if (!inside()) {
        const double len = line.length();
        const int maxSteps = len > 0 && len < 1e9 ? int(len) : 0;
        for (int i = 0; i < maxSteps && !inside(); ++i) {
            lx += ux;
            ly += uy;
            rx += ux;
            ry += uy;
        }
    }
    EndProbes<Packed> probes({lx, ly}, {rx, ry}, ux, uy, c, map, probe);

    // A miss count m is more than `limit` exactly when it is more than missCap.
    constexpr long kUnbounded = std::numeric_limits<long>::max() / 2;
    const long missCap = !(limit < 1e15) ? kUnbounded : limit < 0 ? -1 : long(std::floor(limit));
    // Misses before the first run: more than `limit` of them, and the stretch starts with it.
    r0 = start;
    long m = 0;
    int on = probes.read();
    if (on == 0) {
        m = 1;
        on = probes.template moveWhile<0>(kUnbounded, m);
    }
    if (on < 0)
        return probes.status();
    if (m > missCap)
        r0 = probes.back();
    // The first run's end is always recorded.
    long ignored = 0;
    on = probes.template moveWhile<1>(kUnbounded, ignored);
    if (on < 0)
        return probes.status();
    r1 = probes.back();
    recorded = true;
    // Then runs after misses of at most `limit` are bridged.
    Bridging bridging{.m = 1, .inRun = false, .r1 = r1, .from = r0, .farSq = farSq};
    if (bridging.far()) {
        far = true;
        return StatusOk;
    }
    const int end = probes.bridge(missCap, bridging);
    r1 = bridging.r1;
    far = end == 2;
    return end > 0 ? StatusOk : probes.status();
}

Status walkEnds(const LineSegment2D &line, uint8_t c, double step, double limit, const VirtualBWMap &map, Point &r0,
                Point &r1, bool &recorded, double farSq, bool &far)
{
    const LineProbe probe(map);
    return probe.packed() ? walkEnds<true>(line, c, step, limit, map, probe, r0, r1, recorded, farSq, far)
                          : walkEnds<false>(line, c, step, limit, map, probe, r0, r1, recorded, farSq, far);
}

Status walkEnds(const LineSegment2D &line, uint8_t c, double step, double limit, const VirtualBWMap &map, Point &r0,
                Point &r1, bool &recorded)
{
    bool far = false;
    return walkEnds(line, c, step, limit, map, r0, r1, recorded, std::numeric_limits<double>::infinity(), far);
}

} // namespace

Status DMXLineSegment::trimEnd(double step, double limit, const VirtualBWMap &map)
{
    DMX_ASSIGN(const uint8_t c, colour());
    Point r0, r1;
    bool recorded = false;
    const Status walked = walkEnds(line, c, step, limit, map, r0, r1, recorded);
    if (recorded)
        line.through(r0, r1);
    return walked;
}

bool DMXLineSegment::settledOn(const VirtualBWMap &map) const
{
    return settledPolarity == int(map.polarity()) && sameLine(line, settledLine);
}

Status DMXLineSegment::measureEnds(double step, double limit, const VirtualBWMap &map)
{
    bool tooLong = false;
    return measureEnds(step, limit, map, std::numeric_limits<double>::infinity(), tooLong);
}

Status DMXLineSegment::measureEnds(double step, double limit, const VirtualBWMap &map, double longest, bool &tooLong)
{
    tooLong = false;
    // Four walks: from p0 forward, then back from the new p1; and the same from p1 first. A walk
    // that is followed by a reversal records its ends the other way round at once, and of the
    // two last walks only the line kept is made (its angle and direction cost a few calls).
    DMX_ASSIGN(const uint8_t c, colour());
    const uint8_t reversed = inverse(c);
    Point r0, r1;
    bool recorded = false;
    LineSegment2D forward = line;
    DMX_TRY(walkEnds(forward, c, step, limit, map, r0, r1, recorded));
    const Point firstR0 = r0, firstR1 = r1;
    forward.through(r1, r0);
    // The line kept is the forward one, or the other when its rounded ends lie further apart.
    // Rounded ends lie within half a diagonal of the ends, so the other is longer than the
    // forward one less two diagonals, and both are longer than `longest` when the forward one is
    // by 3 (the walks after it can only add a failure at the border, which drops it as well).
    // The second walk stops once its ends lie a pixel further apart than that: the end it would
    // record last lies further along the line still, and a failure at the border drops the
    // segment as well.
    const double farEnough = longest + 4;
    bool far = false;
    DMX_TRY(walkEnds(forward, reversed, step, limit, map, r0, r1, recorded, farEnough * farEnough, far));
    if (far) {
        tooLong = true;
        return StatusOk;
    }
    const Point forwardA = r1, forwardB = r0;
    if (distance(forwardA, forwardB) > longest + 3) {
        tooLong = true;
        return StatusOk;
    }
    // A walk along the same line in the same colour as an earlier one ends as it did. When the
    // first walk ended on the segment's own ends, the walk back from p1 is the second one; when
    // that one gives the segment's line back, the last walk is the first one (a segment that
    // re-measures to itself walks twice instead of four times).
    // A line through the same ends as `forward` is a copy of it: the angle and direction come from
    // the ends alone.
    const bool backIsForward = sameBits(line.b(), forward.a()) && sameBits(line.a(), forward.b());
    LineSegment2D fromEnd = backIsForward ? forward : LineSegment2D(line.b(), line.a());
    if (!backIsForward && !sameBits(fromEnd, forward))
        DMX_TRY(walkEnds(fromEnd, reversed, step, limit, map, r0, r1, recorded));
    fromEnd.through(r1, r0);
    if (sameBits(fromEnd, line)) {
        r0 = firstR0;
        r1 = firstR1;
    } else {
        DMX_TRY(walkEnds(fromEnd, c, step, limit, map, r0, r1, recorded));
    }
    const bool other = roundedDistance(r0, r1) > roundedDistance(forwardA, forwardB);
    const Point a = other ? r0 : forwardA, b = other ? r1 : forwardB;
    // The last line walked runs through the ends kept when its walk (or the second one, for a
    // segment that re-measures to itself) found its own ends again.
    if (sameBits(a, fromEnd.a()) && sameBits(b, fromEnd.b()))
        line = fromEnd;
    else
        line.through(a, b);
    measured = true;
    return StatusOk;
}

// The four arms of a pair from the corner, in the order N.p0, S.p0, N.p1, S.p1.
namespace {

// What the choice of the L reads of an arm: the end it runs to from the corner, its colour (on
// its left when walking away from the corner) and whether it is short. Most pairs are refused on
// these alone: the segments are built only for the two arms of an L.
struct Arm {
    Point end;
    uint8_t colour = kColourUnset;
    bool isShort = false;
};

// `colour` is the colour of s.
Arm armTo(Point c, const DMXLineSegment &s, uint8_t colour, bool toStart, double longLength, double pointTolerance)
{
    const Point end = toStart ? s.p0() : s.p1();
    const Point other = toStart ? s.p1() : s.p0();
    // C lies beyond this end when the end lies between C and the other end.
    const bool beyond = withinSpan(end, c, other, pointTolerance);
    // Walking out along the segment's own direction keeps its colour on the left.
    const bool withSegment = toStart ? beyond : !beyond;
    return {end, withSegment ? colour : inverse(colour), beyond || !(distance(c, end) >= longLength)};
}

DMXLineSegment armSegment(Point c, const Arm &arm, double longLength)
{
    DMXLineSegment seg(c, arm.end, arm.colour);
    seg.refreshLong(longLength);
    return seg;
}

// Moves the end of s nearer to `near` onto c, keeping the direction.
void cutAt(DMXLineSegment &s, Point c, Point near)
{
    if (distance(s.p0(), near) <= distance(s.p1(), near))
        s.line.through(c, s.p1());
    else
        s.line.through(s.p0(), c);
}

Result<bool> setUp(PairingCandidate &candidate, Point c, const DMXLineSegment &first, const DMXLineSegment &second,
                   double gap, Decoder &decoder)
{
    const Result<bool> set = candidate.setLegs({c, first, second, gap}, decoder);
    if (set.status() == StatusOutsideImage)
        return false;
    return set;
}

// Degrees beyond the right-angle tolerance that two legs stopping short of their corner may lean.
constexpr double kStopsShortSlack = 3;
// Degrees beyond it that two legs may lean and be fitted again across their bars: an edge walk
// seeded near a corner follows the blur's turn into the other edge, and its chord leans by up to
// ten degrees (a row of symbols 24 px apart at 5 pixels a module lost five of six).
constexpr double kAcrossSlack = 7;

// Two legs that stop short of their corner, each by a unit or more: the edge walk there followed
// the corner's rounding by the blur, so each piece's chord leans towards the other leg and the two
// may miss a right angle by a few degrees more than the tolerance (a symbol beside others, at an
// aperture near its module, was never offered). Their far ends lie on the straight edges: the
// corner is taken on the circle through them on which they meet at a right angle, nearest to where
// the pieces' lines cross, and both pieces run from it to their far ends. False, the pieces as
// they were, where the lines do not cross beyond both near ends or that corner lies more than a
// unit and a pixel from their crossing.
bool squareStoppedShort(DMXLineSegment &n, DMXLineSegment &s, double unit)
{
    Point c;
    if (n.line.intersect(s.line, c) || has_nan(c) || (c.x == 0.0 && c.y == 0.0))
        return false;
    const auto farEnd = [c](const DMXLineSegment &g) {
        return distance(g.p0(), c) >= distance(g.p1(), c) ? g.p0() : g.p1();
    };
    const auto nearGap = [c](const DMXLineSegment &g) { return std::min(distance(g.p0(), c), distance(g.p1(), c)); };
    if (!(nearGap(n) >= unit && nearGap(s) >= unit && nearGap(n) < n.length() && nearGap(s) < s.length()))
        return false;
    const Point a = farEnd(n), b = farEnd(s);
    const Point m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const double r = distance(a, b) / 2, d = distance(m, c);
    if (!(r > 0 && d > 0))
        return false;
    const Point corner{m.x + (c.x - m.x) * r / d, m.y + (c.y - m.y) * r / d};
    // A pixel more than a unit: both pieces are fitted to the map's pixels, and a corner 6.3
    // pixels from the crossing at a unit of 6.25 was not offered.
    if (!(distance(corner, c) <= unit + 1))
        return false;
    // Each piece keeps its direction from its near end to its far end, and with it its colour side.
    const auto rerun = [&](DMXLineSegment &g, Point far) {
        if (far.x == g.p1().x && far.y == g.p1().y)
            g.line.through(corner, far);
        else
            g.line.through(far, corner);
    };
    rerun(n, a);
    rerun(s, b);
    return true;
}

// Two pieces whose chords miss a right angle by up to kAcrossSlack degrees more than the tolerance,
// fitted again to their bars' outer edges across the middle of each (kAcrossFrom to kAcrossTo of
// its length): at modules of about an aperture the blur moves a one-module bar's edge with the data
// beside it and rounds its far corner, and the edge walk's chord leans by a degree or two more than
// the bar's middle, or more where the walk turned a corner. True, both pieces on their fitted lines
// (their ends projected there, directions and colours kept), where those meet within the tolerance
// and both are solid bars; false, the pieces as they were.
constexpr double kAcrossFrom = 0.15, kAcrossTo = 0.85, kAcrossNear = 2;
Result<bool> squareAcrossBars(DMXLineSegment &n, DMXLineSegment &s, const Decoder &decoder)
{
    // Only two pieces whose lines cross within kAcrossNear units of an end of each: the corner of
    // an L. Pieces of text and bars that cross or lie apart are many, and each fit reads a few
    // thousand pixels.
    Point c;
    n.line.intersect(s.line, c);
    const double near = kAcrossNear * decoder.unit();
    const auto nearEnd = [c](const DMXLineSegment &g) { return std::min(distance(g.p0(), c), distance(g.p1(), c)); };
    if (has_nan(c) || (c.x == 0.0 && c.y == 0.0) || !(nearEnd(n) <= near) || !(nearEnd(s) <= near))
        return false;
    const auto fit = [&](const DMXLineSegment &g) -> Result<std::optional<LineSegment2D>> {
        DMX_ASSIGN(const uint8_t colour, g.colour());
        // The left of p0 -> p1 with y downwards is (uy, -ux): the bar lies there when it is dark.
        const double side = colour == kDark ? 1 : -1;
        const Point a = g.p0();
        const LineSegment2D inward(a, {a.x + side * g.line.directionY(), a.y - side * g.line.directionX()});
        const double length = g.length();
        return solidEdgeAcross(decoder.map(), g.line, inward, kAcrossFrom * length, kAcrossTo * length,
                               std::max(3.0, decoder.unit()));
    };
    DMX_ASSIGN(const std::optional<LineSegment2D> fn, fit(n));
    if (!fn)
        return false;
    DMX_ASSIGN(const std::optional<LineSegment2D> fs, fit(s));
    if (!fs)
        return false;
    if (!(fn->acuteAngle(*fs) > 90.0 - decoder.tuning().rightAngleTolerance))
        return false;
    const auto onto = [](DMXLineSegment &g, const LineSegment2D &f) {
        g.line.through(f.project(g.p0(), false), f.project(g.p1(), false));
    };
    onto(n, *fn);
    onto(s, *fs);
    return true;
}

} // namespace

Result<bool> formL(const DMXLineSegment &nIn, const DMXLineSegment &sIn, PairingCandidate &candidate,
                   double &angle, Decoder &decoder, bool tolerant)
{
    const Tuning &t = decoder.tuning();
    const bool checkGap = t.checkGap && tolerant;
    if (checkGap)
        candidate.resetDecodeState();
    angle = nIn.line.acuteAngle(sIn.line);
    DMXLineSegment n = nIn, s = sIn;
    if (!(angle > 90.0 - t.rightAngleTolerance)) {
        if (!(angle > 90.0 - t.rightAngleTolerance - kAcrossSlack))
            return false;
        if (!(angle > 90.0 - t.rightAngleTolerance - kStopsShortSlack && squareStoppedShort(n, s, decoder.unit()))) {
            DMX_ASSIGN(const bool squared, squareAcrossBars(n, s, decoder));
            if (!squared)
                return false;
        }
    }
    if (checkGap && !s.measured) {
        const Status measured = s.measureEnds(decoder.unit() / 4, decoder.gapLength(), decoder.map());
        if (measured == StatusOutsideImage)
            return false;
        DMX_TRY(measured);
    }
    Point c;
    const bool onBoth = n.line.intersect(s.line, c);
    double h = 0;
    if (!onBoth) {
        // (0, 0) exactly is what parallel lines give.
        if (c.x == 0.0 || c.y == 0.0)
            return false;
        int which = -1;
        std::array<Point, 4> ends{};
        DMX_ASSIGN(h, n.nearestEnds(s, which, ends));
        const double g = decoder.gapLength();
        if (tolerant) {
            if (h >= t.minLGap * g && (h >= 1.5 * g || t.checkGap))
                return false;
            if (h > n.length() || h > s.length())
                return false;
        } else if (h >= 1.5 * g) {
            return false;
        }
        if (h > 0) {
            // Both legs are cut at the corner: the owner of the nearest end loses that end, the
            // other keeps its end away from the nearest end's projection.
            const std::array<Point, 4> from{s.p0(), s.p1(), n.p0(), n.p1()};
            const Point nearEnd = checkedAt(from, which);
            DMXLineSegment &owner = which < 2 ? s : n;
            DMXLineSegment &other = which < 2 ? n : s;
            cutAt(owner, c, nearEnd);
            cutAt(other, c, checkedAt(ends, which));
            if (!n.line.intersect(s.line, c)) {
                const double tol = t.pointQuasiIdenticalityThreshold;
                const bool atN = quasiEquals(c, n.p0(), tol) || quasiEquals(c, n.p1(), tol);
                const bool atS = quasiEquals(c, s.p0(), tol) || quasiEquals(c, s.p1(), tol);
                if (!(atN && atS))
                    return StatusBookkeeping;
            }
        }
    }
    if (has_nan(c))
        return StatusBookkeeping;

    const double v = decoder.longLength();
    const double tol = t.pointQuasiIdenticalityThreshold;
    DMX_ASSIGN(const uint8_t nColour, n.colour());
    DMX_ASSIGN(const uint8_t sColour, s.colour());
    const std::array<Arm, 4> arms{armTo(c, n, nColour, true, v, tol), armTo(c, s, sColour, true, v, tol),
                                  armTo(c, n, nColour, false, v, tol), armTo(c, s, sColour, false, v, tol)};
    const auto made = [&](int first, int second) {
        return setUp(candidate, c, armSegment(c, checkedAt(arms, first), v), armSegment(c, checkedAt(arms, second), v),
                     h, decoder);
    };
    int shortCount = 0;
    for (const Arm &a : arms)
        shortCount += a.isShort ? 1 : 0;

    // A segment walked from a scan line's crossing within a unit of the corner is refused where the
    // two cross or make a T: its walk may have turned that corner into the other edge. Where the
    // two meet at their ends (an L), it is taken: a symbol's short leg is often walked from one
    // crossing only (the later ones lie on the stored edge), and whether that one fell near the
    // corner decided the read of a symbol alone (a 12 x 26 symbol at 5 px turned by 17 degrees
    // read at 130 of 144 places of a frame, a 12 x 12 one at 124).
    const double u = decoder.unit();
    if (shortCount != 2 &&
        ((!has_nan(n.seed) && distance(n.seed, c) < u) || (!has_nan(s.seed) && distance(s.seed, c) < u)))
        return false;

    if (shortCount == 0) {
        // Crossing edges: exactly one pair of neighbouring arms may differ in colour.
        int pick = -1;
        for (size_t i = 0; i < 4; ++i) {
            if (arms[i].colour != arms[(i + 1) % 4].colour) {
                if (pick >= 0)
                    return false;
                pick = int(i);
            }
        }
        if (pick < 0)
            return false;
        return made(pick, (pick + 1) % 4);
    }
    if (shortCount == 1) {
        // A T: the stem is the long arm of the segment with the short arm (N: arms 0 and 2,
        // S: arms 1 and 3).
        int shortArm = 0;
        for (int i = 0; i < 4; ++i)
            if (checkedAt(arms, i).isShort)
                shortArm = i;
        const int stem = (shortArm + 2) % 4;
        const int crossA = (shortArm + 1) % 4, crossB = (shortArm + 3) % 4;
        int pick = -1;
        for (int i : {std::min(crossA, crossB), std::max(crossA, crossB)}) {
            if (checkedAt(arms, i).colour != checkedAt(arms, stem).colour) {
                if (pick >= 0)
                    return false;
                pick = i;
            }
        }
        if (pick < 0)
            return false;
        return made(stem, pick);
    }
    if (shortCount == 2) {
        if ((arms[0].isShort && arms[2].isShort) || (arms[1].isShort && arms[3].isShort))
            return false;
        int first = -1, second = -1;
        for (int i = 0; i < 4; ++i) {
            if (checkedAt(arms, i).isShort)
                continue;
            (first < 0 ? first : second) = i;
        }
        if (checkedAt(arms, first).colour == checkedAt(arms, second).colour)
            return false;
        return made(first, second);
    }
    return false;
}

namespace {

// Whether the boxes around two segments lie further apart than `reach` along x or y: then no end
// of one comes within `reach` of the other and the segments do not cross, so they form no L. NaN
// ends never count as apart.
bool boxesApart(const DMXLineSegment &a, const DMXLineSegment &b, double reach)
{
    const Point a0 = a.p0(), a1 = a.p1(), b0 = b.p0(), b1 = b.p1();
    return std::min(b0.x, b1.x) - std::max(a0.x, a1.x) > reach || std::min(a0.x, a1.x) - std::max(b0.x, b1.x) > reach ||
           std::min(b0.y, b1.y) - std::max(a0.y, a1.y) > reach || std::min(a0.y, a1.y) - std::max(b0.y, b1.y) > reach;
}

// The directions within `tolerance` of `angle`, as the angle tests of formL and colinear take
// them: they fold differences of angles in [0, 360), so any other angle may pass anything.
StoredSegments::Bearing bearingAround(double angle, double tolerance)
{
    if (!(angle >= 0 && angle < 360))
        return {};
    return {angle, tolerance};
}

// Whether formL refuses the pair at once for the angle between the two, before anything else (legs
// that stop short of their corner are squared, and legs fitted across their bars, within a few
// degrees more).
bool notRightAngled(const DMXLineSegment &n, const DMXLineSegment &s, const Tuning &t)
{
    return !(n.line.acuteAngle(s.line) > 90.0 - t.rightAngleTolerance - kAcrossSlack);
}

// The long segments of `stored` that may form an L with `n`, in their order. Beyond the reach,
// or when the pair is not right-angled, formL refuses it before it changes anything, unless it
// re-measures the ends first or a refused pair is recorded; a pixel of margin keeps rounding out
// of the answer. Thousands of edges of bars and text would otherwise each be tried against every
// new one.
struct PoolRule {
    bool keepAll;
    double reach;
    const Tuning *tuning;

    PoolRule(const Decoder &decoder, bool tolerant)
        : keepAll((decoder.tuning().checkGap || decoder.tuning().excludeBad) && tolerant),
          reach(std::max(decoder.tuning().minLGap, 1.5) * decoder.gapLength() + 1), tuning(&decoder.tuning())
    {
    }
    bool keeps(const DMXLineSegment &n, const DMXLineSegment &s) const
    {
        return s.isLong && (keepAll || !(boxesApart(n, s, reach) || notRightAngled(n, s, *tuning)));
    }
};

std::vector<const DMXLineSegment *> pairingPool(const DMXLineSegment &n, std::span<const DMXLineSegment> stored,
                                                const Decoder &decoder, bool tolerant)
{
    const PoolRule rule(decoder, tolerant);
    std::vector<const DMXLineSegment *> pool;
    for (const DMXLineSegment &s : stored)
        if (rule.keeps(n, s))
            pool.push_back(&s);
    return pool;
}

// The same from the decoder's set, through its grid: pointers into the set.
std::vector<const DMXLineSegment *> pairingPool(const DMXLineSegment &n, const StoredSegments &stored,
                                                const Decoder &decoder, bool tolerant)
{
    const PoolRule rule(decoder, tolerant);
    if (rule.keepAll) {
        std::vector<const DMXLineSegment *> pool;
        for (const DMXLineSegment &s : stored)
            if (s.isLong)
                pool.push_back(&s);
        return pool;
    }
    // formL takes the pairs about a right angle apart only.
    StoredSegments::Bearing across = bearingAround(n.angle(), rule.tuning->rightAngleTolerance + kAcrossSlack);
    across.centre += 90.0;
    return stored.near(n, rule.reach, across, [&](const DMXLineSegment &s) { return rule.keeps(n, s); });
}

// Tries the Ls of `n` with each segment of the pool in turn; true when one decoded. With
// `watched`, the pool points into that set: nothing the attempts do changes it (the candidate
// has no hold on the decoder, and the lists it is added to hold no segments), and a change would
// be a bookkeeping fault.
Result<bool> pairPool(const DMXLineSegment &n, std::span<const DMXLineSegment *const> pool, Decoder &decoder,
                      PairingCandidate &candidate, bool area, bool tolerant, const StoredSegments *watched)
{
    candidate.setSearchModes(area, tolerant, tolerant, false);
    const Tuning &t = decoder.tuning();
    const bool excludeBad = t.excludeBad && tolerant;
    const uint64_t changes = watched ? watched->changes() : 0;
    for (const DMXLineSegment *s : pool) {
        if (watched && watched->changes() != changes)
            return StatusBookkeeping;
        double angle = 0;
        DMX_ASSIGN(const bool formed, formL(n, *s, candidate, angle, decoder, tolerant));
        if (!formed) {
            if (excludeBad)
                DMX_TRY(decoder.recordCandidate(candidate));
            continue;
        }
        bool decoded;
        if (candidate.lightL()) {
            // A light L is tried on the inverted map, and only where that map is a plain global
            // threshold (a precomputed map is searched inverted in a pass of its own).
            if (!decoder.map().isGlobalThreshold())
                continue;
            InvertedMap inverted(decoder.map());
            if (decoder.isNearFound(candidate) || decoder.isSameTried(candidate) || decoder.areaSpent(candidate))
                continue;
            DMX_ASSIGN(decoded, candidate.tryDecode());
        } else {
            if (decoder.isNearFound(candidate) || decoder.isSameTried(candidate) || decoder.areaSpent(candidate))
                continue;
            DMX_ASSIGN(decoded, candidate.tryDecode());
        }
        if (decoded)
            return true;
        decoder.addFailed(candidate);
        // A failed L keeps the Ls within a unit of it from being tried: bars and text make them by
        // the thousand. One whose grid read but did not correct is a symbol whose legs were fitted
        // a little off (a small symbol blurred, its corner a pixel or two out): the Ls about it are
        // tried still, not the same one again. Which L a scan line meets first depends on where
        // the lines fall, so such a symbol was read alone and lost on a sheet, or the other way.
        if (candidate.uncorrectedGrid())
            decoder.addTried(candidate);
        else if (!excludeBad)
            decoder.addFound(candidate);
    }
    return false;
}

} // namespace

Result<bool> pairSegments(const DMXLineSegment &n, std::span<const DMXLineSegment> stored, Decoder &decoder,
                          PairingCandidate &candidate, bool area, bool tolerant)
{
    const std::vector<const DMXLineSegment *> pool = pairingPool(n, stored, decoder, tolerant);
    return pairPool(n, pool, decoder, candidate, area, tolerant, nullptr);
}

Status mergeInto(const DMXLineSegment &self, const DMXLineSegment &partner, SegmentSet &target, Decoder &decoder,
                 bool keepSelf)
{
    const double v = decoder.longLength();
    DMX_ASSIGN(DMXLineSegment u, DMXLineSegment::unite(self, partner, decoder));
    if (u.length() >= v)
        u.isLong = true;
    target.insert(u);
    auto remove = [&](DMXLineSegment s) {
        s.refreshLong(v);
        return decoder.segments().erase(s) != 0;
    };
    if (!remove(partner))
        return StatusBookkeeping;
    if (!keepSelf && !remove(self))
        return StatusBookkeeping;
    return StatusOk;
}

Result<bool> mergeScan(const DMXLineSegment &self, SegmentSet &target, Decoder &decoder, bool keepSelf)
{
    // Colinear segments have ends within G of each other along x and y: their boxes lie
    // within G of each other (the same margin as the colinearity test's).
    const double reach = decoder.gapLength() * (1 + 1e-9);
    // The first segment in the set's order that is colinear, or whose test fails, decides. The
    // test reads nothing that changes, so it is asked of every segment near, and only the few it
    // does not refuse are put in order.
    const auto decides = [&](const DMXLineSegment &s) {
        const Result<bool> colinear = self.colinear(s, decoder);
        return !colinear.ok() || *colinear;
    };
    const StoredSegments::Bearing along = bearingAround(self.angle(), decoder.tuning().colinearityTolerance);
    const std::vector<const DMXLineSegment *> found = decoder.segments().near(self, reach, along, decides);
    if (found.empty())
        return false;
    DMX_ASSIGN(const bool colinear, self.colinear(*found.front(), decoder));
    if (!colinear)
        return StatusBookkeeping; // the test gave another answer for the same pair
    const DMXLineSegment partner = *found.front(); // it leaves the set in mergeInto
    DMX_TRY(mergeInto(self, partner, target, decoder, keepSelf));
    return true;
}

namespace {

// Points over which a walk's step is judged to run along its chord or across it (three left a
// grid of 6 pixel symbols one short).
constexpr size_t kTurnPoints = 4;

// The part of `chain` left when its ends are cut back for as long as kTurnPoints points there run
// further across the chord through the chain's ends than along it: a walk seeded near a corner
// follows the blur's rounding into the other edge, and its chord leans by degrees. The whole chain
// where neither end turns or too little would be left.
std::span<const Point> straightMiddle(std::span<const Point> chain)
{
    if (chain.size() <= 2 * kTurnPoints)
        return chain;
    const Point a = chain.front(), b = chain.back();
    const double chord = distance(a, b);
    if (!(chord > 0))
        return chain;
    const double ux = (b.x - a.x) / chord, uy = (b.y - a.y) / chord;
    const auto turns = [ux, uy](Point p, Point q) {
        const double dx = q.x - p.x, dy = q.y - p.y;
        return std::fabs(dx * uy - dy * ux) > std::fabs(dx * ux + dy * uy);
    };
    size_t lo = 0, hi = chain.size();
    while (hi - lo > 2 * kTurnPoints && turns(chain[lo], chain[lo + kTurnPoints]))
        ++lo;
    while (hi - lo > 2 * kTurnPoints && turns(chain[hi - 1 - kTurnPoints], chain[hi - 1]))
        --hi;
    return chain.subspan(lo, hi - lo);
}

} // namespace

Status Edge2D::makeSegment()
{
    if (chain_.empty())
        return StatusInvalid;
    // Every point of the chain is a pixel the walks read, reached from the seed by whole moves:
    // from a seed at whole coordinates none needs rounding.
    const Point seed = segment_.seed;
    const bool whole = seed.x == std::trunc(seed.x) && seed.y == std::trunc(seed.y);
    const auto fitOf = [&](std::span<const Point> points) {
        const Point f = rounded(points.front()), l = rounded(points.back());
        const bool horizontal = std::fabs(l.x - f.x) > std::fabs(l.y - f.y);
        LineSegment2D fit;
        fit.fitAcrossTrimmed(horizontal, points, decoder_->width(), decoder_->height(), points.front(),
                             points.back(), whole);
        return fit;
    };
    segment_.line = fitOf(chain_);
    // The turned ends stay on the stored segment: the unions of pieces and the pools built from
    // them depend on where each piece ends, and a leg cut there lost symbols elsewhere.
    straightMiddle_.reset();
    if (decoder_->runFlags().tolerant) {
        const std::span<const Point> middle = straightMiddle(chain_);
        if (middle.size() != chain_.size())
            straightMiddle_ = fitOf(middle);
    }
    if (startColour_ != kDark && startColour_ != kLight)
        return StatusColourNotSet;
    // Walking along the edge, the side the scan came from lies left for a clockwise turn.
    DMX_ASSIGN(const int turn, turnOf(scan_, follow_));
    return segment_.setColour(turn == 3 ? startColour_ : inverse(startColour_));
}

Result<int> Edge2D::processSegment()
{
    DMX_TRY(makeSegment());
    if (!decoder_->isStoredCopy(segment_)) {
        DMX_ASSIGN(const int r, processPiece(segment_));
        if (r != 0)
            return r;
    }
    if (!straightMiddle_ || !decoder_->runFlags().tolerantEdges)
        return 0;
    // The walk turned at an end: its straight middle is offered for pairing too (on grids of 5
    // pixel symbols, symbols that read alone were lost). Only offered: stored, it would unite with
    // other pieces and change the legs that read others.
    DMXLineSegment middle = segment_;
    middle.line = *straightMiddle_;
    middle.measured = false;
    middle.settledPolarity = -1;
    if (middle.length() < decoder_->longLength() || decoder_->isStoredCopy(middle))
        return 0;
    middle.isLong = true;
    bool decoded = false;
    DMX_ASSIGN(const int r, acceptSegment(middle, decoded));
    return r != 0 ? r : decoded ? 1 : 0;
}

Result<int> Edge2D::processPiece(const DMXLineSegment &piece)
{
    if (decoder_ == nullptr)
        return StatusInvalid;
    Decoder &d = *decoder_;
    const double v = d.longLength();
    if (!d.runFlags().tolerantEdges) {
        insertRefreshed(d.segments(), piece, v);
        return 0;
    }
    // Unite the new piece with every stored colinear piece of the same leg, one union at a time.
    DMXLineSegment w = piece;
    for (;;) {
        SegmentSet united;
        DMX_ASSIGN(const bool merged, mergeScan(w, united, d, true));
        if (!merged)
            break;
        w = *united.begin();
    }
    if (w.length() < v && !w.isLong) {
        // Too short to be a leg yet: kept for later pieces. The union, not the edge's own
        // piece, so the stored pieces it absorbed are not lost.
        insertRefreshed(d.segments(), w, v);
        return 0;
    }
    w.isLong = true;
    bool decoded = false;
    DMX_ASSIGN(const int r, acceptSegment(w, decoded));
    if (r != 0)
        return r;
    if (!decoded)
        insertRefreshed(d.segments(), w, v);
    return decoded ? 1 : 0;
}

Result<int> Edge2D::acceptSegment(const DMXLineSegment &, bool &decoded)
{
    return decoded ? 1 : 0;
}

Result<int> DMXEdge::acceptSegment(const DMXLineSegment &segment, bool &decoded)
{
    Decoder &d = *decoder_;
    const RunFlags &run = d.runFlags();
    const size_t triedBefore = d.triedCount();
    DMXLineSegment copy = segment;
    DMX_TRY(copy.colour());
    const Tuning &t = d.tuning();
    if (t.checkGap && run.tolerant) {
        const Status measured = copy.measureEnds(d.unit() / 4, d.gapLength(), d.map());
        if (measured == StatusOutsideImage)
            return 0;
        DMX_TRY(measured);
        const double limit = t.prevMaxIntervalMultiplier * d.intervalLimit();
        if (limit > 0 && copy.length() >= limit)
            return 0;
    }
    PairingCandidate &candidate = d.edgeCandidate();
    const std::vector<const DMXLineSegment *> pool = pairingPool(copy, d.segments(), d, run.tolerant);
    const Result<bool> paired = pairPool(copy, pool, d, candidate, run.areaDecode, run.tolerant, &d.segments());
    if (!paired.ok()) {
        if (paired.status() != StatusBlockUncorrectable || !run.storeFound)
            return paired.status();
        // A symbol whose blocks cannot be corrected is kept as tried.
        if (t.excludeBad) {
            DMX_TRY(d.recordCandidate(candidate));
        } else {
            DMX_TRY(d.storeSymbol());
            d.addTried(candidate);
        }
        if (run.areaDecode)
            return paired.status();
    } else if (*paired) {
        decoded = true;
        if (run.areaDecode) {
            if (run.storeFound) {
                DMX_TRY(d.storeSymbol());
                d.addFound(candidate);
            }
            return 1;
        }
        if (run.storeFound) {
            DMX_TRY(d.storeSymbol());
            d.addFound(candidate);
        }
    }
    if (t.excludeBad)
        DMX_TRY(d.forgetSegmentsInsideUnready(triedBefore));
    return 0;
}

Status consolidateSegments(Decoder &decoder)
{
    StoredSegments &set = decoder.segments();
    const double v = decoder.longLength();
    bool merged = true;
    while (merged && set.size() >= 2) {
        merged = false;
        // A merge erases r: the walk starts again from the beginning without stepping on.
        for (auto r = set.begin(); r != set.end() && !merged; r = merged ? set.end() : std::next(r)) {
            for (auto s = std::next(r); s != set.end(); ++s) {
                DMX_ASSIGN(const bool colinear, r->colinear(*s, decoder));
                if (!colinear)
                    continue;
                SegmentSet local;
                const DMXLineSegment a = *r, b = *s;
                DMX_TRY(mergeInto(a, b, local, decoder, false));
                for (const DMXLineSegment &x : local)
                    insertRefreshed(set, x, v);
                merged = true;
                break;
            }
        }
    }
    return StatusOk;
}

Result<bool> pairStoredSegments(Decoder &decoder, PairingCandidate &candidate, bool area)
{
    bool decodedAny = false;
    bool restart = true;
    while (restart) {
        restart = false;
        const std::vector<DMXLineSegment> all(decoder.segments().begin(), decoder.segments().end());
        for (size_t i = 0; i < all.size(); ++i) {
            if (!all[i].isLong)
                continue;
            const Result<bool> decoded =
                pairSegments(all[i], std::span(all).subspan(i + 1), decoder, candidate, area, false);
            if (!decoded.ok()) {
                if (decoded.status() != StatusBlockUncorrectable || area)
                    return decoded.status();
                // A symbol whose blocks cannot be corrected is kept as tried.
                DMX_TRY(decoder.storeSymbol());
                decoder.addTried(candidate);
                continue;
            }
            if (!*decoded)
                continue;
            if (area)
                return true;
            DMX_TRY(decoder.storeSymbol());
            decoder.addFound(candidate);
            decodedAny = true;
            restart = true; // the set changed: walk it again from the start
            break;
        }
    }
    return decodedAny;
}

namespace {

// The stored leg `s` measured bridging no more than a unit, where `bridged`, the same re-measured
// bridging G, ran on past its ends only where a unit light on the bar's side follows them
// (lightAcross): a quiet zone, not a gap in one leg's edge. None otherwise.
Result<std::optional<DMXLineSegment>> ownLeg(const DMXLineSegment &s, const DMXLineSegment &bridged,
                                             const Decoder &decoder, double limit)
{
    DMXLineSegment own = s;
    bool tooLong = false;
    const Status measured = own.measureEnds(0.25 * decoder.unit(), decoder.unit(), decoder.map(), limit, tooLong);
    if (measured == StatusOutsideImage || tooLong)
        return std::optional<DMXLineSegment>{};
    DMX_TRY(measured);
    DMX_ASSIGN(const uint8_t colour, own.colour());
    const double u = decoder.unit();
    for (int e = 0; e < 2; ++e) {
        const Point end = e == 0 ? own.p0() : own.p1(), inner = e == 0 ? own.p1() : own.p0();
        if (!(std::min(distance(end, bridged.p0()), distance(end, bridged.p1())) > u))
            continue;
        const double length = distance(end, inner);
        if (!(length > 0))
            return std::optional<DMXLineSegment>{};
        const Point past{end.x + (end.x - inner.x) / length * u, end.y + (end.y - inner.y) / length * u};
        DMX_ASSIGN(const bool quiet, lightAcross(end, past, own, colour, decoder));
        if (!quiet)
            return std::optional<DMXLineSegment>{};
    }
    return std::optional<DMXLineSegment>{own};
}

} // namespace

Status refitSegments(Decoder &decoder)
{
    const double limit = decoder.intervalLimit();
    if (limit == 0 || !decoder.runFlags().tolerant)
        return StatusOk;
    StoredSegments &set = decoder.segments();
    const VirtualBWMap &map = decoder.map();
    // The set afterwards is the one that inserting every re-measured segment not longer than the
    // limit into an empty set, in the order of the stored ones, would give. It is changed where
    // it changes, once every segment was measured (an error leaves it as it was).
    std::vector<StoredSegments::const_iterator> dropped;
    std::vector<StoredSegments::Refitted> refitted;
    refitted.reserve(set.size());
    for (auto it = set.begin(); it != set.end(); ++it) {
        const DMXLineSegment &s = *it;
        // Every level re-measures the whole set; most segments come back as they were after
        // the first time, and those are not walked again.
        if (s.settledOn(map)) {
            if (s.length() > limit)
                dropped.push_back(it);
            continue;
        }
        if (decoder.measuredTooLong(s, limit)) {
            dropped.push_back(it);
            continue;
        }
        decoder.refitMeasuring(s);
        refitted.push_back({it, s});
        DMXLineSegment &copy = refitted.back().next;
        bool tooLong = false;
        Status measured = copy.measureEnds(0.25 * decoder.unit(), decoder.gapLength(), map, limit, tooLong);
        if (measured == StatusOk && (tooLong || copy.length() > limit) && s.length() >= decoder.longLength() &&
            !(s.length() > limit)) {
            // A leg that bridging a gap of G made too long has run on into a neighbour's across
            // their quiet zones: it is kept as a leg of its own, bridging no more than a unit.
            copy = s;
            measured = copy.measureEnds(0.25 * decoder.unit(), decoder.unit(), map, limit, tooLong);
        } else if (measured == StatusOk && s.length() >= decoder.longLength() &&
                   copy.length() - s.length() >= 2 * decoder.unit()) {
            // A leg that bridging a gap of G made longer by two units or more, where each end it
            // ran on past is followed by a unit that is light where the bar would go on, has run
            // on into a neighbour's across their quiet zones as well, short of the level's limit:
            // a grid of symbols a few pixels apart gave legs across three symbols, and a leg run
            // 33 pixels into the next symbol's bar leaned by two degrees. It too is kept as a leg
            // of its own, bridging no more than a unit.
            DMX_ASSIGN(const std::optional<DMXLineSegment> own, ownLeg(s, copy, decoder, limit));
            if (own)
                copy = *own;
        }
        if (measured == StatusOutsideImage || (measured == StatusOk && (tooLong || copy.length() > limit))) {
            decoder.rememberTooLong(s, limit);
            refitted.pop_back();
            dropped.push_back(it);
            continue;
        }
        DMX_TRY(measured);
        if (sameLine(copy.line, s.line)) {
            copy.settledLine = copy.line;
            copy.settledPolarity = int(map.polarity());
        }
    }
    set.refit(std::move(dropped), refitted);
    return StatusOk;
}

} // namespace hbx::dmx
