#include "finder/l_candidate.h"

#include "core/dmx_status.h"
#include "decode/module_matrix.h"
#include "grid/inspection_area.h"
#include "tracks/candidate_decode.h"
#include "tracks/symbol_sizes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace hbx::dmx {

namespace {

// Puts the two search flags back to their entry values however the attempt ends.
class SearchFlagsGuard {
public:
    explicit SearchFlagsGuard(SearchModes &m) : modes_(m), fast_(m.fast), second_(m.secondLists) {}
    ~SearchFlagsGuard()
    {
        modes_.fast = fast_;
        modes_.secondLists = second_;
    }
    SearchFlagsGuard(const SearchFlagsGuard &) = delete;
    SearchFlagsGuard &operator=(const SearchFlagsGuard &) = delete;

private:
    SearchModes &modes_;
    bool fast_;
    bool second_;
};

Point offset(Point p, const LineSegment2D &along, double d)
{
    return {p.x + d * along.directionX(), p.y + d * along.directionY()};
}

// The share of a symbol's solid leg that is dark one pixel inside the L (towards the other leg),
// below which a leg is no solid bar. The L of a symbol reads almost wholly dark there, also on
// photographs; the edges that pair into Ls across a bar code's bar ends, or along text, read the
// gaps between bars and characters.
constexpr double kSolidLegShare = 0.75;
// The share of dark pixels that a band parallel to a leg keeps, at every distance up to G inside
// the L, only along a bar wider than a module: a symbol's leg is one module thick, and beyond it
// a row of data modules reads about half light.
constexpr double kWideBarShare = 0.85;
// The share of dark pixels below which the bands from the end of a leg's bar to G hold no data
// modules: a few rows of data read about half dark.
constexpr double kDataShare = 0.1;
// The share those bands keep on average before the slow search: the symbols it reads on the
// benchmark's scenes and in the tests keep 0.37 and more (no symbol read there by either search
// keeps less than 0.27), where a quarter of the Ls along text, bar codes and printed lines that
// came so far keep less.
constexpr double kSlowDataShare = 0.2;

// Open sides turned from the legs' directions for a symbol seen in perspective, whose clock tracks
// do not run parallel to the legs across from them: one and two steps of kOpenSideTurn degrees
// either way on each side (the far side at 0.7 of the near one turns a track by about 10), then a
// half step either way of the turn each side chose.
constexpr double kOpenSideTurn = 5;
// The fewest transitions a fast open-side candidate of the plain attempt must have held, on either
// side, before the turned sides are tried: as many as the fast pairing asks of each side of a
// square symbol. An L whose legs differ by half or more may have shown only its short track: 9 lets
// the 11 of a 12-row rectangle's short track through; 7 read no more slanted symbols and cost more
// on scenes without Data Matrix. An L of a symbol in perspective sees most of one track already.
constexpr int kTurnedSidesTrackCount = 7;
constexpr int kTurnedRectangleTrackCount = 9;
// The fewest transitions both sides must have seen under their turns before each turn is refined.
constexpr int kRefinedTurnTrackCount = 9;

// The band at `inside` pixels from `leg` towards `other`: the points at s = 1, 2, ... while
// s < length - 1 along the leg.
class Band {
public:
    Band(const LineSegment2D &leg, const LineSegment2D &other, double inside)
        : leg_(leg), ox_(inside * other.directionX()), oy_(inside * other.directionY()), length_(leg.length())
    {
    }
    Point at(double s) const
    {
        const Point p = leg_.pointAt(s);
        return {p.x + ox_, p.y + oy_};
    }
    double length() const { return length_; }
    // The number of points where the first and the last lie on the map: the points run
    // monotonically along each axis, so every one does. None where that is not known.
    std::optional<int> pointsOnMap(const VirtualBWMap &map) const
    {
        const double last = std::ceil(length_ - 1) - 1;
        if (!(last < 1e9))
            return std::nullopt;
        if (!(last >= 1))
            return 0;
        if (!map.state(at(1)).ok() || !map.state(at(last)).ok())
            return std::nullopt;
        return int(last);
    }
    // The dark pixels at points 1..n, all on the map. With `enough` the count ends once it
    // reaches that many or can no longer reach it (looked at every few points: either stays so);
    // `next`, where given, receives the first point not read (n + 1 where all were).
    int darkOnMap(const VirtualBWMap &map, int n, std::optional<int> enough = std::nullopt,
                  int *next = nullptr) const
    {
        constexpr int kBlock = 8;
        const auto count = [&](auto round) {
            int dark = 0;
            int from = 1;
            for (; from <= n; from += kBlock) {
                if (enough && (dark >= *enough || dark + (n - from + 1) < *enough))
                    break;
                dark += darkBetween(map, from, std::min(n, from + kBlock - 1), round);
            }
            if (next)
                *next = std::min(from, n + 1);
            return dark;
        };
        return halfUp(n) ? count(HalfUp{}) : count(Nearest{});
    }
    // The dark pixels at points from..n of the n on the map, read as darkOnMap reads them.
    int darkOnMapFrom(const VirtualBWMap &map, int from, int n) const
    {
        if (from > n)
            return 0;
        return halfUp(n) ? darkBetween(map, from, n, HalfUp{}) : darkBetween(map, from, n, Nearest{});
    }

private:
    // The map's rounding of a coordinate within its bounds, and the same from a half on, where
    // adding a half and truncating rounds alike.
    struct Nearest {
        size_t operator()(double v) const { return nearestInBounds(v); }
    };
    struct HalfUp {
        size_t operator()(double v) const { return nearestFromHalf(v); }
    };
    // Whether points 1..n lie a half or more from the map's first row and column: they run
    // monotonically along each axis, so the two ends tell.
    bool halfUp(int n) const
    {
        const Point first = at(1), last = at(n);
        return first.x >= 0.5 && first.y >= 0.5 && last.x >= 0.5 && last.y >= 0.5;
    }
    template <class Round>
    static size_t pixelOf(Point p, Round round, const PixelStates &states)
    {
        return round(p.x) + round(p.y) * size_t(states.width);
    }
    // The dark pixels at points from..to, all on the map.
    template <class Round>
    int darkBetween(const VirtualBWMap &map, int from, int to, Round round) const
    {
        const PixelStates &states = map.searchStates();
        int dark = 0;
        double s = from;
        for (int k = from; k <= to; ++k, s += 1)
            dark += states.light(pixelOf(at(s), round, states)) ? 0 : 1;
        return dark;
    }

    const LineSegment2D &leg_;
    double ox_, oy_, length_;
};

// The share of the pixels at `inside` pixels from `leg` towards `other` that are dark; pixels off
// the map do not count. 1 for a band without a pixel on the map.
Result<double> darkShareAt(const VirtualBWMap &map, const LineSegment2D &leg, const LineSegment2D &other,
                           double inside)
{
    const Band band(leg, other, inside);
    if (const std::optional<int> n = band.pointsOnMap(map)) {
        if (*n == 0)
            return 1.0;
        return double(band.darkOnMap(map, *n)) / *n;
    }
    int read = 0, dark = 0;
    for (double s = 1; s < band.length() - 1; s += 1) {
        // A state reads the map where the rounded point lies on it, as contains() tests.
        const Result<int8_t> at = map.state(band.at(s));
        if (at.status() == StatusOutsideImage)
            continue;
        DMX_ASSIGN(const int8_t state, at);
        ++read;
        dark += state == 0 ? 1 : 0;
    }
    return read == 0 ? 1.0 : double(dark) / read;
}

// Whether darkShareAt is below `share` for that band. Where every pixel of the band lies on the
// map the count read is known ahead, and the reads end once the rest cannot change the answer.
// `below`, where given, receives darkShareAt where it is below (the rest of the band is read then).
Result<bool> darkShareBelow(const VirtualBWMap &map, const LineSegment2D &leg, const LineSegment2D &other,
                            double inside, double share, double *below = nullptr)
{
    const Band band(leg, other, inside);
    const std::optional<int> n = band.pointsOnMap(map);
    if (!n || *n == 0) {
        DMX_ASSIGN(const double dark, darkShareAt(map, leg, other, inside));
        if (below)
            *below = dark;
        return dark < share;
    }
    // The fewest dark pixels whose share is not below `share`, as the division decides it.
    int enough = std::clamp(int(std::floor(share * *n)) - 1, 0, *n + 1);
    while (enough <= *n && double(enough) / *n < share)
        ++enough;
    int next = 1;
    const int dark = band.darkOnMap(map, *n, enough, &next);
    if (dark >= enough)
        return false;
    if (below)
        *below = double(dark + band.darkOnMapFrom(map, next, *n)) / *n;
    return true;
}

// Whether `leg` is solid: dark one pixel inside.
Result<bool> solidEdge(const VirtualBWMap &map, const LineSegment2D &leg, const LineSegment2D &other)
{
    DMX_ASSIGN(const double edge, darkShareAt(map, leg, other, 1));
    return edge >= kSolidLegShare;
}

// How far from the corner `leg`'s bar runs before a light gap of at least `minGap` pixels after which
// it goes on (read one pixel inside, as solidEdge reads it); 0 where it has none. Symbols side by
// side put their legs on one line with only their quiet zones between: an edge walk or a union of
// colinear pieces bridges that gap where it is narrower than G, and the leg then runs on into the
// neighbour's, or ends within kPastEnd pixels short of the neighbour's bar it was walked on to.
constexpr double kPastEnd = 2;
Result<double> barBeforeGap(const VirtualBWMap &map, const LineSegment2D &leg, const LineSegment2D &other,
                            double minGap)
{
    const Band band(leg, other, 1);
    double gapStart = 0;
    int light = 0;
    const double end = band.length() - 1;
    for (double s = 1; s < end + kPastEnd; s += 1) {
        const Result<int8_t> at = map.state(band.at(s));
        if (at.status() == StatusOutsideImage)
            return 0.0;
        DMX_ASSIGN(const int8_t state, at);
        if (state != 0) {
            if (light++ == 0)
                gapStart = s;
            continue;
        }
        if (light >= minGap && gapStart > 1 && gapStart < end)
            return gapStart;
        light = 0;
    }
    return 0.0;
}

// The line of `leg`'s outer edge measured across the bar, at each pixel from `from` to `to` along
// the leg, where the bar's edge lies within `reach` of it; none where fewer than half the places
// gave an edge. The edge walk that made a leg follows the blur's rounding of a corner and may take
// in a piece of a neighbour's edge across a quiet zone, and its chord then leans by degrees; across
// the middle of the bar, away from both ends, the edge is straight.
Result<std::optional<LineSegment2D>> edgeAcross(const VirtualBWMap &map, const LineSegment2D &leg,
                                                const LineSegment2D &other, double from, double to, double reach)
{
    // Inwards: across the leg, on the side of the other leg.
    const double ux = leg.directionX(), uy = leg.directionY();
    double nx = -uy, ny = ux;
    if (nx * other.directionX() + ny * other.directionY() < 0) {
        nx = -nx;
        ny = -ny;
    }
    const auto dark = [&](double t, double s) -> Result<std::optional<bool>> {
        const Point c = leg.a();
        const Result<int8_t> at = map.state({c.x + t * ux + s * nx, c.y + t * uy + s * ny});
        if (at.status() == StatusOutsideImage)
            return std::optional<bool>{};
        DMX_ASSIGN(const int8_t state, at);
        return std::optional<bool>{state == 0};
    };
    // Legs lie on the map: a longer stretch is no leg.
    if (!(to - from < 1e6))
        return std::optional<LineSegment2D>{};
    constexpr double kStep = 0.25;
    std::vector<std::array<double, 2>> edge; // (t, s) of each place
    int places = 0;
    for (double t = from; t <= to; t += 1) {
        ++places;
        // The first change from light to a pixel of bar coming in from outside.
        std::optional<bool> before;
        for (double s = -reach; s <= reach; s += kStep) {
            DMX_ASSIGN(const std::optional<bool> d, dark(t, s));
            if (!d) {
                before.reset();
                continue;
            }
            if (*d && before && !*before) {
                // A bar, not a speck: dark a pixel further in as well.
                DMX_ASSIGN(const std::optional<bool> in, dark(t, s + 1));
                if (in && *in) {
                    edge.push_back({t, s - kStep / 2});
                    break;
                }
            }
            before = d;
        }
    }
    // s = a + b t by least squares, once more without the places more than a pixel off.
    double a = 0, b = 0;
    std::vector<char> keep(edge.size(), 1);
    for (int pass = 0; pass < 2; ++pass) {
        double n = 0, st = 0, ss = 0, stt = 0, sts = 0;
        for (size_t i = 0; i < edge.size(); ++i) {
            if (!keep[i])
                continue;
            const auto [t, s] = edge[i];
            n += 1;
            st += t;
            ss += s;
            stt += t * t;
            sts += t * s;
        }
        if (n < 8 || 2 * n < places)
            return std::optional<LineSegment2D>{};
        const double det = n * stt - st * st;
        if (!(det > 0))
            return std::optional<LineSegment2D>{};
        b = (n * sts - st * ss) / det;
        a = (ss - b * st) / n;
        for (size_t i = 0; i < edge.size(); ++i)
            keep[i] = std::fabs(edge[i][1] - (a + b * edge[i][0])) <= 1;
    }
    const Point c = leg.a();
    const auto on = [&](double t) { return Point{c.x + t * ux + (a + b * t) * nx, c.y + t * uy + (a + b * t) * ny}; };
    return std::optional<LineSegment2D>{LineSegment2D(on(0), on(leg.length()))};
}

// The dark shares of the first bands beside a leg from `from` on, as dataBeside read them: the
// slow search's test asks the same bands again, more of them.
struct BandMemo {
    static constexpr int kBands = 32;
    double from = 0;
    int count = 0;
    std::array<double, kBands> share{};
};

// Whether the bands beside `leg` from `inside` to G keep at least `share` dark pixels on average.
// `memo`, where given, keeps the shares read and gives those it holds for the same bands.
Result<bool> dataBeside(const VirtualBWMap &map, const LineSegment2D &leg, const LineSegment2D &other, double inside,
                        double gap, double share, BandMemo *memo = nullptr)
{
    if (memo && memo->from != inside)
        *memo = {inside, 0, {}};
    // Once the bands' dark shares reach the share of all of them, the rest cannot lower it below.
    const double bands = std::ceil(gap - inside);
    double beside = 0;
    for (int k = 0; inside < gap; inside += 1, ++k) {
        double band;
        if (memo && k < memo->count) {
            band = memo->share[size_t(k)];
        } else {
            DMX_ASSIGN(band, darkShareAt(map, leg, other, inside));
            if (memo && k == memo->count && k < BandMemo::kBands)
                memo->share[size_t(memo->count++)] = band;
        }
        beside += band;
        if (beside >= share * bands)
            return true;
    }
    return false;
}

// Whether the dark beside `leg` is a bar about one module thick with data beside it: a band
// within G of the leg is no longer mostly dark, and there are dark pixels between that band and G
// (the lines of a drawn frame have nothing beside them). `thickness` receives the distance of
// that first band from the leg, 0 where there is none.
Result<bool> barWithData(const VirtualBWMap &map, const LineSegment2D &leg, const LineSegment2D &other, double gap,
                         double &thickness, BandMemo *memo)
{
    thickness = 0;
    double inside = 2;
    double share = 0;
    for (;; inside += 1) {
        if (!(inside < gap))
            return false;
        DMX_ASSIGN(const bool thin, darkShareBelow(map, leg, other, inside, kWideBarShare, &share));
        if (thin)
            break;
    }
    thickness = inside;
    // The band that ended the bar is the first that dataBeside reads.
    BandMemo local;
    if (!memo)
        memo = &local;
    *memo = {inside, 1, {share}};
    return dataBeside(map, leg, other, inside, gap, kDataShare, memo);
}

} // namespace

Result<std::optional<LineSegment2D>> solidEdgeAcross(const VirtualBWMap &map, const LineSegment2D &leg,
                                                     const LineSegment2D &inward, double from, double to,
                                                     double reach)
{
    DMX_ASSIGN(const std::optional<LineSegment2D> fit, edgeAcross(map, leg, inward, from, to, reach));
    if (!fit)
        return fit;
    DMX_ASSIGN(const bool solid, solidEdge(map, *fit, inward));
    return solid ? fit : std::optional<LineSegment2D>{};
}

// Leg 1's and leg 2's.
struct LCandidate::BandShares {
    std::array<BandMemo, 2> legs{};
};

LCandidate::LCandidate() : LCandidate(-1) {}

LCandidate::LCandidate(int type)
{
    hintType = type;
}

LCandidate::LCandidate(const iquad &hint, int type) : SymbolShape(hint)
{
    hintType = type;
}

void LCandidate::resetDecodeState()
{
    square_ = true;
    decodable_ = legsSet_ = false;
    regionCounters = {0, 0};
    sizeMatch = {};
    moduleSizeBound = 0;
    fastTrackCounts = {0, 0};
    openSideTurn_ = {0, 0};
}

void LCandidate::resetMatrix()
{
    if (ctx_ && ctx_->matrix)
        ctx_->matrix->reset();
    if (ctx_ && ctx_->area)
        ctx_->area->reset();
}

void LCandidate::clearDecode()
{
    regionCounters = {0, 0};
    sizeMatch = {};
    resetMatrix();
}

void LCandidate::moveLegs(const LineSegment2D &leg1, const LineSegment2D &leg2)
{
    leg1_.line = leg1;
    leg2_.line = leg2;
    corner_ = leg1.a();
    endA_ = leg1.b();
    endB_ = leg2.b();
}

Result<bool> LCandidate::setLegs(Point corner, const LegLine &a, const LegLine &b, double bound, FinderContext *ctx)
{
    if (!ctx)
        return StatusInvalid;
    ctx_ = ctx;
    DMX_ASSIGN(const VirtualBWMap *map, ctx->binaryMap());
    if (!map->contains(corner))
        return false;
    const Tuning &t = *ctx->tuning;
    moduleSizeBound = bound;
    if (!t.checkGap)
        resetDecodeState();
    corner_ = corner;

    const double tol = t.rightAngleTolerance;
    double d = std::fmod(b.line.angle() - a.line.angle(), 360.0);
    if (d < 0)
        d += 360.0;
    if (d >= 90 - tol && d <= 90 + tol) {
        leg1_ = b;
        leg2_ = a;
    } else if (d >= 270 - tol && d <= 270 + tol) {
        leg1_ = a;
        leg2_ = b;
    } else {
        return StatusGeometry;
    }
    legsSet_ = true;

    if (!t.checkGap || !ctx->modes.fast || moduleSizeBound == 0) {
        decodable_ = true;
    } else {
        DMX_ASSIGN(const double estimate, estimateModuleSize());
        decodable_ = estimate > moduleSizeBound;
    }

    if (leg2_.colour != kColourDark && leg2_.colour != kColourLight)
        return StatusColourNotSet;
    lightL_ = leg2_.colour == kColourLight;
    endA_ = leg1_.line.b();
    endB_ = leg2_.line.b();
    DMX_TRY(computeCorners());

    // Areas the decode manager excluded: types -1 and 1 only mark where to look.
    for (std::size_t i = 0; i < ctx->hintSeedCount; ++i) {
        const LCandidate &seed = ctx->hintSeeds[i];
        if (seed.hintType == -1 || seed.hintType == 1)
            continue;
        DMX_ASSIGN(const bool overlapping, overlaps(*this, seed));
        if (overlapping) {
            decodable_ = false;
            return false;
        }
    }
    return decodable_;
}

Result<double> LCandidate::estimateModuleSize() const
{
    if (!ctx_)
        return StatusInvalid;
    const double l1 = leg1_.line.length(), l2 = leg2_.line.length();
    const int k = ctx_->tuning->missingLegEndModulesTolerance;
    const double unit = ctx_->lengths.unit;
    double m1 = 0, m2 = 0;
    for (const RectangularSize &r : rectangular_sizes) {
        const LegMinimum legs = legMinimum(r, k, unit);
        if (legs.rows <= 0 || legs.cols <= 0)
            continue;
        if (l1 >= legs.length1 && l2 >= legs.length2) {
            m1 = std::max(m1, l1 / legs.rows);
            m2 = std::max(m2, l2 / legs.cols);
        }
    }
    const double estimate = l1 / (10 - k);
    if (m1 != 0 && m2 != 0)
        return std::max(estimate, std::min(m1, m2));
    return estimate;
}

Point LCandidate::oppositeCorner() const
{
    const LineSegment2D &l1 = leg1_.line, &l2 = leg2_.line;
    LineSegment2D moved2 = l2, moved1 = l1;
    const double len1 = l1.length(), len2 = l2.length();
    moved2.translate(len1 * l1.directionX(), len1 * l1.directionY());
    moved1.translate(len2 * l2.directionX(), len2 * l2.directionY());
    Point x;
    moved2.intersect(moved1, x);
    return x;
}

Status LCandidate::computeCorners()
{
    if (!legsSet_)
        return StatusGeometry;
    const double tol = ctx_ ? ctx_->tuning->pointQuasiIdenticalityThreshold : kPointIdentity;
    if (!quasiEquals(endA_, leg1_.line.b(), tol) || !quasiEquals(endB_, leg2_.line.b(), tol))
        return StatusGeometry;
    if (!decodable_) {
        // A refused L is kept one step inside its legs, so that its outline excludes only itself.
        LineSegment2D l1 = leg1_.line, l2 = leg2_.line;
        l2.translate(2 * leg1_.line.directionX(), 2 * leg1_.line.directionY());
        l1.translate(2 * leg2_.line.directionX(), 2 * leg2_.line.directionY());
        Point c;
        l1.intersect(l2, c);
        corner_ = c;
        leg1_.line.through(c, offset(l1.a(), l1, l1.length() - 1));
        leg2_.line.through(c, offset(l2.a(), l2, l2.length() - 1));
        endA_ = leg1_.line.b();
        endB_ = leg2_.line.b();
    }
    // The outline runs A, opposite corner, B, C (slots c0, c1, c3, c2).
    corners = {endA_, oppositeCorner(), corner_, endB_};
    cornersValid = true;
    return StatusOk;
}

bool LCandidate::isNear(const SymbolShape &shape) const
{
    const auto *other = dynamic_cast<const LCandidate *>(&shape);
    if (!other)
        throw std::invalid_argument("an L candidate compares with L candidates only");
    return isNear(*other);
}

bool LCandidate::isNear(const LCandidate &other) const
{
    if (has_nan(other.corner_) || has_nan(other.endA_) || has_nan(other.endB_))
        return false;
    const FinderContext *ctx = ctx_ ? ctx_ : other.ctx_;
    if (ctx && ctx->modes.fast) {
        // The found list holds every failed L of a run: corners a unit apart along x or y are
        // not near whatever the ends, and most of the list is ruled out without a root.
        const double unit = ctx->lengths.unit;
        if (std::fabs(corner_.x - other.corner_.x) > unit || std::fabs(corner_.y - other.corner_.y) > unit)
            return false;
        const double far = std::max({distance(corner_, other.corner_), distance(endA_, other.endA_),
                                     distance(endB_, other.endB_)});
        return far <= unit;
    }
    return equalsRounded(corner_, other.corner_) && equalsRounded(endA_, other.endA_) &&
           equalsRounded(endB_, other.endB_);
}

bool LCandidate::nearAny(std::span<const LCandidate> others) const
{
    // In the fast mode isNear passes over the Ls whose corners lie a unit apart before any root.
    return std::any_of(others.begin(), others.end(), [this](const LCandidate &o) { return isNear(o); });
}

double LCandidate::nearReach() const
{
    if (!ctx_)
        return kNaN;
    // Corners that round alike lie less than a pixel apart.
    return ctx_->modes.fast ? ctx_->lengths.unit : 1.0;
}

bool LCandidate::isSame(const SymbolShape &shape) const
{
    const auto *other = dynamic_cast<const LCandidate *>(&shape);
    if (!other)
        throw std::invalid_argument("an L candidate compares with L candidates only");
    auto same = [](Point p, Point q) {
        const Point a = rounded(p), b = rounded(q);
        return a.x == b.x && a.y == b.y;
    };
    return same(corner_, other->corner_) && same(endA_, other->endA_) && same(endB_, other->endB_);
}

void LCandidate::setOpenSideLines()
{
    const LineSegment2D &l1 = leg1_.line, &l2 = leg2_.line;
    if (openSideTurn_[0] == 0 && openSideTurn_[1] == 0) {
        openSide1_.through(endA_, offset(endA_, l2, l2.length()));
        openSide2_.through(endB_, offset(endB_, l1, l1.length()));
        return;
    }
    // As long as the other leg, in its direction turned by the side's angle.
    const auto turned = [](Point from, const LineSegment2D &along, double degrees) {
        const UnitDirection u = directionOfAngle(along.angle() + degrees);
        return Point{from.x + along.length() * u.x, from.y + along.length() * u.y};
    };
    openSide1_.through(endA_, turned(endA_, l2, openSideTurn_[0]));
    openSide2_.through(endB_, turned(endB_, l1, openSideTurn_[1]));
}

namespace {

bool samePoints(const std::array<Point, 4> &a, const std::array<Point, 4> &b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

// The symbols found so far, which no probe may cross.
size_t foundSymbols(std::span<const MeasuredSymbol> symbols)
{
    return size_t(std::count_if(symbols.begin(), symbols.end(), [](const MeasuredSymbol &s) { return s.found; }));
}

} // namespace

Result<bool> LCandidate::tryDecode()
{
    DMX_ASSIGN(const bool read, tryDecodeOnce());
    if (read || !ctx_ || ctx_->modes.verify)
        return read;
    // A leg that runs on into a neighbour's past a quiet zone is tried again cut at that gap, where
    // what is left of it is still a leg.
    DMX_ASSIGN(const VirtualBWMap *map, ctx_->binaryMap());
    const double minGap = ctx_->lengths.unit, longLeg = ctx_->lengths.longLeg;
    DMX_ASSIGN(const double bar1, barBeforeGap(*map, leg1_.line, leg2_.line, minGap));
    DMX_ASSIGN(const double bar2, barBeforeGap(*map, leg2_.line, leg1_.line, minGap));
    const bool cut1 = bar1 >= longLeg, cut2 = bar2 >= longLeg;
    const LineSegment2D whole1 = leg1_.line, whole2 = leg2_.line;
    if (cut1 || cut2) {
        const auto cut = [](const LineSegment2D &leg, bool at, double length) {
            return at ? LineSegment2D(leg.a(), leg.pointAt(length)) : leg;
        };
        moveLegs(cut(whole1, cut1, bar1), cut(whole2, cut2, bar2));
        DMX_TRY(computeCorners());
        DMX_ASSIGN(const bool cutRead, tryDecodeOnce());
        if (cutRead)
            return true;
    }
    DMX_ASSIGN(const bool refitRead, tryRefittedLegs(*map));
    if (refitRead)
        return true;
    // The lists keep the L as it was offered: the cut or refitted one lies on a symbol's own L,
    // which a better fit may still read.
    moveLegs(whole1, whole2);
    DMX_TRY(computeCorners());
    return false;
}

Result<bool> LCandidate::tryRefittedLegs(const VirtualBWMap &map)
{
    if (!sawSymbol())
        return false;
    const double unit = ctx_->lengths.unit;
    const LineSegment2D l1 = leg1_.line, l2 = leg2_.line;
    const auto fit = [&](const LineSegment2D &leg, const LineSegment2D &other) {
        const double length = leg.length();
        return edgeAcross(map, leg, other, std::max(unit, kRefitFrom * length), kRefitTo * length,
                          std::max(kRefitReach, unit));
    };
    DMX_ASSIGN(const std::optional<LineSegment2D> f1, fit(l1, l2));
    DMX_ASSIGN(const std::optional<LineSegment2D> f2, fit(l2, l1));
    if (!f1 || !f2)
        return false;
    // The crossing of the two lines; parallel ones give none near the corner.
    Point c;
    f1->intersect(*f2, c);
    if (has_nan(c) || !map.contains(c) || !(distance(c, l1.a()) <= 2 * unit))
        return false;
    const LineSegment2D n1(c, f1->b()), n2(c, f2->b());
    const auto lean = [](const LineSegment2D &a, const LineSegment2D &b) { return 90.0 - a.acuteAngle(b); };
    if (!(lean(n1, n2) + kRefitSquarer <= lean(l1, l2)))
        return false;
    // Only a solid L is worth the attempt; text and bar codes make many that are none.
    DMX_ASSIGN(const bool solid1, solidEdge(map, n1, n2));
    if (!solid1)
        return false;
    DMX_ASSIGN(const bool solid2, solidEdge(map, n2, n1));
    if (!solid2)
        return false;
    moveLegs(n1, n2);
    DMX_TRY(computeCorners());
    return tryDecodeOnce();
}

Result<bool> LCandidate::tryDecodeOnce()
{
    if (!decodable_)
        return StatusGeometry;
    if (!ctx_)
        return StatusGeometry;
    regionCounters = {0, 0};
    fastTrackCounts = {0, 0};
    uncorrectedGrid = false;
    openSideTurn_ = {0, 0};
    forgetOpenSides();
    resetMatrix();
    square_ = true;
    SearchModes &modes = ctx_->modes;
    SearchFlagsGuard restore(modes);
    const bool fast = modes.fast, second = modes.secondLists;
    std::array<double, 2> thickness{};
    if (fast) {
        DMX_ASSIGN(const bool square, runFastPasses());
        if (square)
            return true;
        resetMatrix();
        square_ = false;
        DMX_ASSIGN(const bool rectangular, runFastPasses());
        if (rectangular)
            return true;
    }
    square_ = true;
    // The slow search costs the product of the legs: wide bars, drawn frames and legs that are
    // not solid go no further (verification decodes the area it is given as it is). The fast
    // passes are not refused so: how dark the bands beside a leg are depends on the symbol's data
    // and, where the aperture is small for the modules, on its first data row or column alone.
    if (!modes.verify) {
        BandShares shares;
        DMX_ASSIGN(const bool bars, barsWithData(&thickness, &shares));
        if (!bars)
            return false;
        DMX_ASSIGN(const bool solid, solidEdges());
        if (!solid)
            return false;
        DMX_ASSIGN(const bool alike, alikeBarsWithData(thickness, &shares));
        if (!alike)
            return false;
    }
    modes.fast = modes.secondLists = false;
    DMX_ASSIGN(const bool ok, searchSlow());
    modes.fast = fast;
    modes.secondLists = second;
    if (ok)
        return true;
    square_ = true;
    if (fast && !modes.verify &&
        std::max(fastTrackCounts[0], fastTrackCounts[1]) >=
            (squarishLegs() ? kTurnedSidesTrackCount : kTurnedRectangleTrackCount))
        return tryTurnedOpenSides();
    return false;
}

bool LCandidate::sawSymbol() const
{
    return uncorrectedGrid || std::max(fastTrackCounts[0], fastTrackCounts[1]) >= kSawTrackCount;
}

bool LCandidate::squarishLegs() const
{
    const double len1 = leg1_.line.length(), len2 = leg2_.line.length();
    return std::max(len1, len2) / std::min(len1, len2) < 1.5;
}

void LCandidate::forgetOpenSides()
{
    openSideThickness_ = {};
    openSideLists_ = {};
    openSideSweeps_ = {};
}

Result<bool> LCandidate::tryTurnedOpenSides()
{
    // The memos of the open sides hold for the sides they were read on: each turn reads afresh.
    // A symbol read keeps the sides it was read on; otherwise they are straight again afterwards,
    // whatever ended the tries.
    // What the sides saw stays the candidate's evidence, whatever the last pass saw: each pass
    // counts afresh, and the last one, of the other shape, sees nothing of a rectangle's track.
    // Left at nought, a rectangle whose sides saw its tracks counted as no symbol: its legs were
    // not fitted again, and as a failed L it kept the Ls about it untried.
    std::array<int, 2> most = fastTrackCounts;
    struct Straighten {
        LCandidate &c;
        const std::array<int, 2> &most;
        bool keep = false;
        ~Straighten()
        {
            if (keep)
                return;
            c.openSideTurn_ = {0, 0};
            c.forgetOpenSides();
            c.square_ = true;
            for (size_t side = 0; side < 2; ++side)
                c.fastTrackCounts[side] = std::max(c.fastTrackCounts[side], most[side]);
        }
    } straighten{*this, most};
    const auto pass = [&](std::array<double, 2> turn, bool square) -> Result<bool> {
        openSideTurn_ = turn;
        forgetOpenSides();
        resetMatrix();
        square_ = square;
        fastTrackCounts = {0, 0};
        DMX_ASSIGN(const bool found, runFastPasses());
        straighten.keep = found;
        return found;
    };
    // The sides are swept apart: one pass per turn, both sides turned alike, tells each side's
    // turn that sees the most of its track. The turns the two sides chose then go together. Legs
    // whose lengths differ by half or more are swept as a rectangle's (the square passes refuse
    // them before they sweep).
    const bool squarish = squarishLegs();
    std::array<double, 2> best{0, 0};
    const auto sweep = [&](std::array<double, 2> from, std::span<const double> steps) -> Result<bool> {
        for (const double step : steps) {
            const std::array<double, 2> turn{from[0] + step, from[1] + step};
            DMX_ASSIGN(const bool found, pass(turn, squarish));
            if (found)
                return true;
            for (size_t side = 0; side < 2; ++side) {
                if (fastTrackCounts[side] > most[side]) {
                    most[side] = fastTrackCounts[side];
                    best[side] = turn[side];
                }
            }
        }
        return false;
    };
    const double coarse[] = {-2 * kOpenSideTurn, -kOpenSideTurn, kOpenSideTurn, 2 * kOpenSideTurn};
    DMX_ASSIGN(const bool found, sweep({0, 0}, coarse));
    if (found)
        return true;
    if (best[0] == 0 && best[1] == 0)
        return false;
    // Where both sides saw much of a track, a half step either way of each side's turn can see it
    // all: a track turns by any angle, and a few transitions lost at one end refuse the pair.
    if (std::min(most[0], most[1]) >= kRefinedTurnTrackCount) {
        const double fine[] = {-kOpenSideTurn / 2, kOpenSideTurn / 2};
        DMX_ASSIGN(const bool refined, sweep(best, fine));
        if (refined)
            return true;
    }
    if (best[0] != best[1]) {
        DMX_ASSIGN(const bool paired, pass(best, squarish));
        if (paired)
            return true;
    }
    return pass(best, !squarish);
}

Result<bool> LCandidate::solidEdges() const
{
    if (!ctx_ || !legsSet_)
        return StatusGeometry;
    DMX_ASSIGN(const VirtualBWMap *map, ctx_->binaryMap());
    DMX_ASSIGN(const bool solid1, solidEdge(*map, leg1_.line, leg2_.line));
    if (!solid1)
        return false;
    return solidEdge(*map, leg2_.line, leg1_.line);
}

Result<bool> LCandidate::barsWithData(std::array<double, 2> *thickness, BandShares *shares) const
{
    if (!ctx_ || !legsSet_)
        return StatusGeometry;
    DMX_ASSIGN(const VirtualBWMap *map, ctx_->binaryMap());
    const double gap = ctx_->lengths.gap;
    std::array<double, 2> t{};
    const auto result = [&](bool bars) {
        if (thickness)
            *thickness = t;
        return bars;
    };
    // Both legs must pass: the shorter, cheaper one is read first.
    const size_t first = leg2_.line.length() < leg1_.line.length() ? 1 : 0;
    const std::array<const LineSegment2D *, 2> legs{&leg1_.line, &leg2_.line};
    const auto memo = [&](size_t leg) { return shares ? &shares->legs[leg] : nullptr; };
    DMX_ASSIGN(const bool bar1, barWithData(*map, *legs[first], *legs[1 - first], gap, t[first], memo(first)));
    if (!bar1)
        return result(false);
    DMX_ASSIGN(const bool bar2,
               barWithData(*map, *legs[1 - first], *legs[first], gap, t[1 - first], memo(1 - first)));
    return result(bar2);
}

Result<bool> LCandidate::alikeBarsWithData(const std::array<double, 2> &thickness, BandShares *shares) const
{
    if (!ctx_ || !legsSet_)
        return StatusGeometry;
    if (!(thickness[0] > 0 && thickness[1] > 0))
        return false;
    // The two bars of one symbol's L are one module thick: blur and the turn of the symbol
    // widen one more than the other, but not past twice the other and a unit. Where modules
    // are two or three pixels the bars read a few pixels either way (3 and 9 in one read
    // symbol), and the thickness tells nothing.
    const double unit = ctx_->lengths.unit;
    const double thin = std::min(thickness[0], thickness[1]), thick = std::max(thickness[0], thickness[1]);
    if (unit >= DMXTransitionGraph::kSmallModuleUnit && thick > 2 * thin + unit)
        return false;
    DMX_ASSIGN(const VirtualBWMap *map, ctx_->binaryMap());
    const double gap = ctx_->lengths.gap;
    const auto memo = [&](size_t leg) { return shares ? &shares->legs[leg] : nullptr; };
    DMX_ASSIGN(const bool data1,
               dataBeside(*map, leg1_.line, leg2_.line, thickness[0], gap, kSlowDataShare, memo(0)));
    if (!data1)
        return false;
    return dataBeside(*map, leg2_.line, leg1_.line, thickness[1], gap, kSlowDataShare, memo(1));
}

Result<bool> LCandidate::solidLegs() const
{
    DMX_ASSIGN(const bool solid, solidEdges());
    if (!solid)
        return false;
    return barsWithData();
}

Result<bool> LCandidate::runFastPasses()
{
    DMX_ASSIGN(const bool found, searchFast());
    if (found)
        return true;
    SearchModes &modes = ctx_->modes;
    if (!modes.secondLists)
        return false;
    SearchFlagsGuard restore(modes);
    modes.secondLists = false;
    return searchFast();
}

Result<bool> LCandidate::buildOpenSideGraphs(TransitionSamples &first1, TransitionSamples &second1,
                                             TransitionSamples &first2, TransitionSamples &second2)
{
    if (!ctx_ || !legsSet_)
        return StatusGeometry;
    const Tuning &t = *ctx_->tuning;
    const SearchModes &modes = ctx_->modes;
    const double len1 = leg1_.line.length(), len2 = leg2_.line.length();
    const double shorter = std::min(len1, len2), longer = std::max(len1, len2);
    const double unit = ctx_->lengths.unit;
    // Yardstick and aspect: a square symbol has at least 10 modules a side and equal sides, a
    // rectangular one at least 8 and up to 144 / 8 columns per row.
    if (square_) {
        if (!(shorter >= t.squareYardstickDivisor * unit && squarishLegs()))
            return false;
    } else if (!(shorter >= t.rectangularYardstickDivisor * unit && longer / shorter < 27)) {
        return false;
    }
    setOpenSideLines();
    // The graphs read the context's map.
    DMX_TRY(ctx_->binaryMap());
    DMXTransitionGraph g1(openSide1_, leg1_.line, &first1, &second1, ctx_, square_, modes.secondLists, true);
    DMXTransitionGraph g2(openSide2_, leg2_.line, &first2, &second2, ctx_, square_, modes.secondLists, true);
    g1.setThicknessLimit(g2);
    g2.setThicknessLimit(g1);
    if (!modes.verify && !modes.regionWalk) {
        ThicknessVerdict &v = openSideThickness_[square_ ? 0 : 1];
        const std::array<Point, 4> legs = legEnds();
        if (!v.known || !samePoints(legs, v.legs)) {
            const std::array<double, 2> limits{g1.thicknessLimit(), g2.thicknessLimit()};
            const size_t found = foundSymbols(ctx_->symbols);
            // The test walks the same probes for either shape and stops only sooner for a lower
            // thickness limit: where both sides passed for the other shape within limits no
            // higher, they pass again.
            const ThicknessVerdict &o = openSideThickness_[square_ ? 1 : 0];
            if (o.known && o.passed && samePoints(legs, o.legs) && o.found == found && limits[0] >= o.limits[0] &&
                limits[1] >= o.limits[1]) {
                v = {true, true, legs, limits, found};
            } else {
                DMX_ASSIGN(const bool ok1, g1.testLThickness());
                DMX_ASSIGN(const bool ok2, g2.testLThickness());
                g1.reset();
                g2.reset();
                v = {true, ok1 && ok2, legs, limits, found};
            }
        }
        if (!v.passed)
            return false;
    }
    // The sweeps read the same probes for either shape: the second lists swept on the same legs
    // for the other shape serve again.
    const bool reuse = !modes.verify && !modes.regionWalk && modes.secondLists;
    const std::array<Point, 4> legs = legEnds();
    if (reuse && openSideSweeps_.known && samePoints(legs, openSideSweeps_.legs)) {
        if (!openSideSweeps_.built)
            return false;
        second1 = openSideSweeps_.side1;
        second2 = openSideSweeps_.side2;
        return true;
    }
    openSideSweeps_.known = false;
    const auto swept = [&](bool ok) {
        if (reuse)
            openSideSweeps_ = {true, ok, legs, second1, second2};
        return ok;
    };
    DMX_ASSIGN(const bool swept1, g1.sweepBeyond(hintType));
    if (!swept1)
        return swept(false);
    DMX_ASSIGN(const bool swept2, g2.sweepBeyond(hintType));
    if (!swept2)
        return swept(false);
    DMX_TRY(g1.sweepBack(t.inwardAxMaxRatio));
    DMX_TRY(g2.sweepBack(t.inwardAxMaxRatio));
    return swept(true);
}

std::array<Point, 4> LCandidate::legEnds() const
{
    return {leg1_.line.a(), leg1_.line.b(), leg2_.line.a(), leg2_.line.b()};
}

Result<bool> LCandidate::searchFast()
{
    const auto search = [&]() -> Result<bool> {
        TransitionSamples first1, second1, first2, second2;
        const SearchModes &modes = ctx_->modes;
        const bool reuse = !modes.verify && !modes.regionWalk;
        SecondLists &memo = openSideLists_[square_ ? 0 : 1];
        const std::array<Point, 4> legs = legEnds();
        if (reuse && !modes.secondLists && memo.known && samePoints(legs, memo.legs)) {
            if (!memo.built)
                return false;
            setOpenSideLines();
            first1.assign(memo.side1.rbegin(), memo.side1.rend());
            first2.assign(memo.side2.rbegin(), memo.side2.rend());
            return findClockTracks(first1, first2);
        }
        memo.known = false;
        DMX_ASSIGN(const bool built, buildOpenSideGraphs(first1, second1, first2, second2));
        if (reuse && modes.secondLists)
            memo = {true, built, legs, second1, second2};
        if (!built)
            return false;
        if (modes.secondLists)
            return findClockTracks(second1, second2);
        return findClockTracks(first1, first2);
    };
    // A clock track that is not there ends this search only.
    const Result<bool> found = search();
    if (found.status() == StatusClockTrack)
        return false;
    return found;
}

Result<bool> LCandidate::buildLegGraphs(TransitionSamples &side1, TransitionSamples &side2)
{
    if (!ctx_ || !legsSet_)
        return StatusGeometry;
    const LineSegment2D &l1 = leg1_.line, &l2 = leg2_.line;
    const double d = ctx_->lengths.gap;
    const Point s1 = l1.pointAt(d), s2 = l2.pointAt(d);
    const LineSegment2D line1(s1, offset(s1, l2, square_ ? d : l2.length()));
    const LineSegment2D line2(s2, offset(s2, l1, square_ ? d : l1.length()));
    // The graphs read the context's map.
    DMX_TRY(ctx_->binaryMap());
    DMXTransitionGraph g1(line1, l1, &side1, ctx_, square_);
    DMXTransitionGraph g2(line2, l2, &side2, ctx_, square_);
    g1.setThicknessLimit(g2);
    g2.setThicknessLimit(g1);
    if (!ctx_->modes.verify && !ctx_->modes.regionWalk) {
        DMX_ASSIGN(const bool ok1, g1.testLThickness());
        DMX_ASSIGN(const bool ok2, g2.testLThickness());
        if (!ok1 || !ok2)
            return false;
        g1.reset();
        g2.reset();
    }
    // The shorter leg is swept first: no symbol is decoded unless both sides give a clock-track
    // candidate, so a side without one spares the other side's sweep, whose cost grows with its
    // leg; and the other side's sweep stops where its probes can no longer pair with one.
    const bool oneFirst = l1.length() < l2.length();
    DMXTransitionGraph &first = oneFirst ? g1 : g2, &second = oneFirst ? g2 : g1;
    DMX_TRY(first.sweepLeg());
    double reach = std::numeric_limits<double>::infinity();
    if (!ctx_->modes.secondLists) {
        DMX_ASSIGN(const std::optional<double> r, slowOtherSideReach(*this, oneFirst ? side1 : side2));
        if (!r)
            return false;
        reach = *r;
    }
    DMX_TRY(second.sweepLeg(reach));
    return true;
}

Result<bool> LCandidate::searchSlow()
{
    // Outside verification the slow search is for square symbols only.
    const bool verify = ctx_ && ctx_->modes.verify;
    if (!verify && !square_)
        return false;
    TransitionSamples side1, side2;
    DMX_ASSIGN(const bool built, buildLegGraphs(side1, side2));
    if (built) {
        DMX_ASSIGN(const bool found, findClockTracks(side1, side2));
        if (found)
            return true;
    }
    if (verify && sizeMatch.decodedModuleCount == 0 && square_) {
        resetMatrix();
        square_ = false;
        DMX_ASSIGN(const bool ok, searchSlow());
        if (!ok)
            square_ = true;
        return ok;
    }
    return false;
}

Result<bool> LCandidate::findClockTracks(TransitionSamples &side1, TransitionSamples &side2)
{
    return decodeFromSides(*this, side1, side2);
}

} // namespace hbx::dmx
