#include "finder/edge_follow.h"

#include "core/dmx_status.h"
#include "core/run_flags.h"
#include "finder/scanline_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace hbx::dmx {

Edge2D::Edge2D(Point seed, int scanDirection, Decoder *decoder) : decoder_(decoder), scan_(scanDirection)
{
    if (scanDirection != 0) {
        chain_.push_back(seed);
        segment_.seed = seed;
    }
}

Edge2D Edge2D::join(const Edge2D &a, const Edge2D &b)
{
    Edge2D j;
    join(a, b, j);
    return j;
}

void Edge2D::join(const Edge2D &a, const Edge2D &b, Edge2D &j)
{
    // Room for the extension at both ends without a copy on the way.
    j.chain_.reserve(2 * (a.chain_.size() + b.chain_.size()) + 64);
    // Every field is a's, reversed, and then b's where the walk goes on.
    j.assignReversed(a);
    j.chain_.insert(j.chain_.end(), b.chain_.begin(), b.chain_.end());
    j.segment_.seed = b.chain_.empty() ? Point{NAN, NAN} : b.chain_.front();
    // The walk now ends where b's walk ended: extension there goes on in b's state.
    j.lastCross_ = b.lastCross_;
    j.lastAlong_ = b.lastAlong_;
    j.succeeded_ = true;
}

void Edge2D::restart(Point seed, int scanDirection, Decoder *decoder)
{
    std::vector<Point> chain;
    chain.swap(chain_);
    chain.clear();
    *this = Edge2D();
    chain_.swap(chain);
    decoder_ = decoder;
    scan_ = scanDirection;
    if (scanDirection != 0) {
        chain_.push_back(seed);
        segment_.seed = seed;
    }
}

void Edge2D::assignReversed(const Edge2D &source)
{
    if (&source == this) {
        Edge2D copy = source;
        assignReversed(copy);
        return;
    }
    decoder_ = source.decoder_;
    segment_ = source.segment_;
    chordA_ = source.chordA_;
    chordB_ = source.chordB_;
    scan_ = source.scan_;
    follow_ = opposite(source.follow_);
    lastCross_ = opposite(source.firstCross_);
    lastAlong_ = opposite(source.firstAlong_);
    firstCross_ = opposite(source.lastCross_);
    firstAlong_ = opposite(source.lastAlong_);
    chain_.reserve(2 * source.chain_.size() + 64); // room for an extension
    chain_.assign(source.chain_.rbegin(), source.chain_.rend());
    scanCoordinate_ = source.scanCoordinate_;
    succeeded_ = source.succeeded_;
    startColour_ = source.startColour_;
}

void Edge2D::reset()
{
    chain_.clear();
    scan_ = follow_ = 0;
    segment_.seed = {NAN, NAN};
}

double Edge2D::length() const
{
    return chain_.empty() ? 0.0 : distance(chain_.front(), chain_.back());
}

namespace {

// One pixel move along an axis (0: x, 1: y); no sign: no move. A direction code outside 0..4
// fails like a border.
struct Move {
    int axis = 0;
    int sign = 0;
    bool valid = true;
};

constexpr Move moveOf(int direction)
{
    switch (direction) {
    case DirNone: return {};
    case DirUp: return {1, -1, true};
    case DirDown: return {1, 1, true};
    case DirRight: return {0, 1, true};
    case DirLeft: return {0, -1, true};
    default: return {0, 0, false};
    }
}

// Whether a coordinate's pixel moves with it by whole pixels for a walk's length: a multiple of
// 2^-20 below 2^30 moves without rounding; any other below 2^20 is off by less than 2^-33 a move,
// which cannot carry it over a pixel's half within kDriftMoves moves unless it starts within
// 1e-4 of one.
bool movesWithPixel(double v, bool &exact)
{
    // Whole coordinates, where scans seed most walks, without a rounding call.
    if (std::fabs(v) < 1073741824.0 && v == double(int64_t(v)))
        return exact = true;
    const double scaled = v * 1048576.0;
    exact = std::fabs(v) < 1073741824.0 && scaled == std::trunc(scaled);
    return exact || (std::fabs(v) < 1048576.0 && std::fabs(std::fabs(v - std::trunc(v)) - 0.5) >= 1e-4);
}
constexpr long kDriftMoves = 400000;

enum class Stepped { Moved, Stopped, Failed };

// A try of a walk by index: its pixel move, a sum of unit moves along the scan direction and the
// follow direction, and the moves across the scan line (cross) and along the edge that the walk's
// L and M record when the try is kept.
struct TryShape {
    int dcol = 0, drow = 0;
    int cross = 0, along = 0;
};
// The tries of a scan and a follow direction across each other, in the order behind, backward,
// turned, sideways, back-and-along, along (`across` false for any other two directions).
struct TryShapes {
    bool across = false;
    std::array<TryShape, 6> tries{};
};

constexpr TryShapes tryShapesOf(int scan, int follow)
{
    const Move s = moveOf(scan), f = moveOf(follow);
    if (s.sign == 0 || f.sign == 0 || s.axis == f.axis)
        return {};
    const int sc = s.axis == 0 ? s.sign : 0, sr = s.axis == 1 ? s.sign : 0;
    const int fc = f.axis == 0 ? f.sign : 0, fr = f.axis == 1 ? f.sign : 0;
    const int back = opposite(scan);
    return {true,
            {{{-sc - fc, -sr - fr, 0, 0},
              {-sc, -sr, back, 0},
              {sc + fc, sr + fr, scan, follow},
              {sc, sr, scan, 0},
              {fc - sc, fr - sr, back, follow},
              {fc, fr, 0, follow}}}};
}

// Every walk makes its tries from these, worked out once for the direction codes 0 to 4.
constexpr std::array<std::array<TryShapes, 5>, 5> kTryShapes = [] {
    std::array<std::array<TryShapes, 5>, 5> shapes{};
    for (int scan = 0; scan < 5; ++scan)
        for (int follow = 0; follow < 5; ++follow)
            shapes[size_t(scan)][size_t(follow)] = tryShapesOf(scan, follow);
    return shapes;
}();

// The boundary walk over the map's pixels. Its point moves by the same additions as it always
// has; its pixel moves with it by index while the walk keeps two pixels off every border, and is
// rounded anew near a border (and for any coordinate whose pixel may not move with it). The tries
// of a step take their offsets in the pixel index once per walk, and the walk's colour is read
// once: every point of a chain has its seed's colour.
//
// A step's rules: after a move back (or at the start) the seed's colour behind and below, off the
// scan line, ends the walk (the region turns back behind it), else it moves back if it can; after
// a move sideways towards the scan direction it turns along or goes on sideways, or ends; else the
// first of back-and-along, along, sideways-and-along and sideways that keeps to the colour. A move
// onto the border (row or column 0, or height or width) ends the walk too.
class Walker {
public:
    Walker(const PixelStates &states, Point start, int scan, int follow, int scanCoordinate, int lastCross,
           int lastAlong)
        : states_(states), x_(start.x), y_(start.y), scanCoordinate_(scanCoordinate), scan_(scan), follow_(follow),
          back_(opposite(scan)), lastCross_(lastCross), lastAlong_(lastAlong)
    {
        across_ = (scan == DirUp || scan == DirDown) ? 0 : 1;
        // Index moves need one pixel move on each axis per try: a scan and a follow direction
        // across each other.
        const bool codes = scan >= 0 && scan < 5 && follow >= 0 && follow < 5;
        const TryShapes *shapes = codes ? &kTryShapes[size_t(scan)][size_t(follow)] : nullptr;
        bool exactX = false, exactY = false;
        byIndex_ = shapes != nullptr && shapes->across && movesWithPixel(x_, exactX) && movesWithPixel(y_, exactY);
        budget_ = exactX && exactY ? std::numeric_limits<long>::max() : kDriftMoves;
        const double col = roundHalfAway(x_), row = roundHalfAway(y_);
        if (!states_.contains(col, row))
            byIndex_ = false; // the first move that reads fails
        if (!byIndex_)
            return;
        col_ = int(col);
        row_ = int(row);
        // With the two directions across each other the rule after each try is fixed.
        const std::array<TryShape, 6> &t = shapes->tries;
        behind_ = makeTry(t[0]);
        backward_ = makeTry(t[1]);
        turned_ = makeTry(t[2]);
        sideways_ = makeTry(t[3]);
        backAlong_ = makeTry(t[4]);
        along_ = makeTry(t[5]);
    }

    // Walks on until a step ends the walk (Stopped) or fails (Failed), or `next`, called with each
    // point reached and its pixel, returns false (Moved). `next` is the walk's own copy: what it
    // holds stays in registers, where a reference would be read again after every point stored.
    template <class Next>
    Stepped walk(Next next)
    {
        for (;;) {
            if (byIndex_ && budget_ > 0 && stepsInside(col_, row_) > 0) {
                if (!haveHere_)
                    setHere(states_.at(col_, row_));
                const std::optional<Stepped> ended = keepLight_ ? walkByIndex<true>(next) : walkByIndex<false>(next);
                if (ended)
                    return *ended;
                continue;
            }
            const Stepped stepped = stepRounding();
            if (stepped != Stepped::Moved)
                return stepped;
            if (!next(Point{x_, y_}, col_, row_))
                return Stepped::Moved;
        }
    }

    Status status() const { return status_; }
    int lastCross() const { return lastCross_; }
    int lastAlong() const { return lastAlong_; }

private:
    enum Mode : int { AfterBack, AfterSideways, Along };

    // A try by index, its move also as an offset in the pixel index.
    struct Try {
        ptrdiff_t offset;
        int dcol, drow;
        int cross, along;
    };

    Mode modeOf(int cross, int along) const
    {
        if (cross == back_ || (cross == 0 && along == 0))
            return AfterBack;
        return cross == scan_ && along == 0 ? AfterSideways : Along;
    }

    Try makeTry(const TryShape &t) const
    {
        return {ptrdiff_t(t.dcol) + ptrdiff_t(t.drow) * ptrdiff_t(states_.width), t.dcol, t.drow, t.cross, t.along};
    }

    // How many steps from the pixel start two pixels off every border, where no move stops or
    // leaves the image (a step moves at most one pixel on each axis).
    int stepsInside(int col, int row) const
    {
        const int m = std::min(std::min(col - 2, states_.width - 2 - col), std::min(row - 2, states_.height - 2 - row));
        return m < 0 ? 0 : m + 1;
    }

    void setHere(int8_t here)
    {
        here_ = here;
        keepLight_ = (here != 0) != states_.inverted;
        haveHere_ = true;
    }

    // Steps by index while the walk stays inside, with its state in locals: each try is one read,
    // one comparison for the walk's colour (`KeepLight`, the colour known). Nothing when it
    // reaches the pixels near a border (or its drift budget), else how it ended.
    template <bool KeepLight, class Next>
    std::optional<Stepped> walkByIndex(Next &next)
    {
        double x = x_, y = y_;
        int col = col_, row = row_;
        long budget = budget_;
        const uint16_t *at = states_.pixels + (size_t(col) + size_t(row) * size_t(states_.width));
        const uint16_t threshold = states_.threshold;
        const auto kept = [&](const Try &t) {
            if constexpr (KeepLight)
                return at[t.offset] >= threshold;
            else
                return at[t.offset] < threshold;
        };
        const Try *last = nullptr;
        std::optional<Stepped> ended;
        long inside = 0; // steps left that surely start inside
        // Whether the next step starts inside (not near a border, nor past the drift budget).
        const auto starts = [&] {
            if (inside == 0) {
                inside = std::min(long(stepsInside(col, row)), budget);
                if (inside <= 0)
                    return false;
            }
            --inside;
            return true;
        };
        // The move by a kept try; false when `next` ends the walk.
        const auto move = [&](const Try &t) {
            // Inside, no coordinate is -0: adding 0 leaves it as it is.
            x += double(t.dcol);
            y += double(t.drow);
            col += t.dcol;
            row += t.drow;
            at += t.offset;
            last = &t;
            --budget;
            return next(Point{x, y}, col, row);
        };
        // Each rule of a step is a place below, and the rule after each try is fixed: a kept try
        // goes on at its rule's place, with no rule to look up a step.
        switch (modeOf(lastCross_, lastAlong_)) {
        case AfterBack: goto afterBack;
        case AfterSideways: goto afterSideways;
        case Along: goto along;
        }
    afterBack:
        if (!starts())
            goto out;
        if (kept(behind_) && (across_ == 0 ? col : row) != scanCoordinate_)
            goto stopped;
        if (kept(backward_)) {
            if (!move(backward_))
                goto moved;
            goto afterBack;
        }
        goto tries;
    afterSideways:
        if (!starts())
            goto out;
        if (kept(turned_)) {
            if (!move(turned_))
                goto moved;
            goto along;
        }
        if (kept(sideways_)) {
            if (!move(sideways_))
                goto moved;
            goto afterSideways;
        }
        goto stopped;
    along:
        if (!starts())
            goto out;
    tries:
        // Back-and-along, along, sideways-and-along, sideways.
        if (kept(backAlong_)) {
            if (!move(backAlong_))
                goto moved;
            goto afterBack;
        }
        if (kept(along_)) {
            if (!move(along_))
                goto moved;
            goto along;
        }
        if (kept(turned_)) {
            if (!move(turned_))
                goto moved;
            goto along;
        }
        if (kept(sideways_)) {
            if (!move(sideways_))
                goto moved;
            goto afterSideways;
        }
    stopped:
        ended = Stepped::Stopped;
        goto out;
    moved:
        ended = Stepped::Moved;
    out:
        x_ = x;
        y_ = y;
        col_ = col;
        row_ = row;
        budget_ = budget;
        if (last != nullptr) {
            lastCross_ = last->cross;
            lastAlong_ = last->along;
        }
        return ended;
    }

    // Near a border, with pixels rounded from the coordinates as every move of the walk did once.
    struct Cursor {
        std::array<double, 2> at, pixel;
    };
    enum class Tried { NotMoved, Other, Kept, Failed };

    // One pixel in the direction; false when the new pixel is the border the move heads to (row
    // or column 0, or height or width).
    bool advance(Cursor &c, int direction) const
    {
        const Move m = moveOf(direction);
        if (m.sign == 0)
            return m.valid;
        double &v = c.at[size_t(m.axis)];
        v += double(m.sign);
        const double pixel = c.pixel[size_t(m.axis)] = roundHalfAway(v);
        return pixel != (m.sign > 0 ? double(m.axis == 0 ? states_.width : states_.height) : 0.0);
    }

    Status read(const Cursor &c, int8_t &state) const
    {
        if (!states_.contains(c.pixel[0], c.pixel[1]))
            return StatusOutsideImage;
        state = states_.at(int(c.pixel[0]), int(c.pixel[1]));
        return StatusOk;
    }

    // The move across the scan line, then the one along the edge (0: none).
    Tried attempt(int cross, int along, const Cursor &from, Cursor &q)
    {
        q = from;
        if ((cross != 0 && !advance(q, cross)) || (along != 0 && !advance(q, along)))
            return Tried::NotMoved;
        int8_t there = 0;
        if ((status_ = read(q, there)) != StatusOk)
            return Tried::Failed;
        if (!haveHere_) {
            // Read after the first pixel a try reaches, as the walk always has.
            int8_t here = 0;
            if ((status_ = read(from, here)) != StatusOk)
                return Tried::Failed;
            setHere(here);
        }
        return there == here_ ? Tried::Kept : Tried::Other;
    }

    // A try that ends the step: kept (the walk moves), not moved, or failed.
    Stepped conclude(Tried tried, int cross, int along, const Cursor &q)
    {
        if (tried == Tried::Failed)
            return Stepped::Failed;
        if (tried != Tried::Kept)
            return Stepped::Stopped;
        x_ = q.at[0];
        y_ = q.at[1];
        // A kept pixel was read: it lies in the image.
        col_ = int(q.pixel[0]);
        row_ = int(q.pixel[1]);
        lastCross_ = cross;
        lastAlong_ = along;
        --budget_;
        return Stepped::Moved;
    }

    Stepped stepRounding()
    {
        const Cursor from{{x_, y_}, {roundHalfAway(x_), roundHalfAway(y_)}};
        Cursor q;
        const int s = scan_, f = follow_, back = back_;
        const Mode mode = modeOf(lastCross_, lastAlong_);
        if (mode == AfterBack) {
            const Tried behind = attempt(back, opposite(f), from, q);
            if (behind == Tried::Failed)
                return Stepped::Failed;
            if (behind == Tried::NotMoved)
                return Stepped::Stopped;
            if (behind == Tried::Kept && from.pixel[size_t(across_)] != double(scanCoordinate_))
                return Stepped::Stopped;
            const Tried backward = attempt(back, 0, from, q);
            if (backward != Tried::Other)
                return conclude(backward, back, 0, q);
        } else if (mode == AfterSideways) {
            const Tried turned = attempt(s, f, from, q);
            if (turned != Tried::Other)
                return conclude(turned, s, f, q);
            const Tried sideways = attempt(s, 0, from, q);
            return sideways == Tried::Other ? Stepped::Stopped : conclude(sideways, s, 0, q);
        }
        const int order[4][2] = {{back, f}, {0, f}, {s, f}, {s, 0}};
        for (const auto &t : order) {
            const Tried tried = attempt(t[0], t[1], from, q);
            if (tried != Tried::Other)
                return conclude(tried, t[0], t[1], q);
        }
        return Stepped::Stopped;
    }

    const PixelStates states_;
    double x_, y_;
    int col_ = 0, row_ = 0;
    bool byIndex_ = false;
    long budget_ = 0; // moves before a pixel may drift off its coordinate
    int across_ = 0;  // the axis across the scan line
    int scanCoordinate_;
    int scan_;
    int follow_;
    int back_;
    int lastCross_;
    int lastAlong_;
    // Only for index moves.
    Try behind_, backward_, turned_, sideways_, backAlong_, along_;
    int8_t here_ = 0;
    bool keepLight_ = false;
    bool haveHere_ = false;
    Status status_ = StatusOk;
};

// `hypot` of a pixel offset below a limit, decided on the squared length unless it lies within
// rounding of the limit.
class DistanceLimit {
public:
    explicit DistanceLimit(double limit) : limit_(limit)
    {
        // No offset lies below a limit that is not positive (or NaN).
        inner_ = limit > 0 ? limit * limit * (1 - 1e-9) : -1;
        outer_ = limit > 0 ? limit * limit * (1 + 1e-9) : -1;
    }
    bool below(double dx, double dy) const
    {
        const double s = dx * dx + dy * dy;
        if (s < inner_)
            return true;
        if (s > outer_)
            return false;
        return std::hypot(dx, dy) < limit_;
    }

private:
    double limit_, inner_, outer_;
};

// The chord's distanceTo(p) below `tol`, decided on the cross product with the chord unless it
// lies within a millionth of a pixel of the band's edge.
class Band {
public:
    Band(Point a, Point b, double tol) : a_(a), b_(b), tol_(tol)
    {
        ax_ = a.x;
        ay_ = a.y;
        rx_ = b.x - a.x;
        ry_ = b.y - a.y;
        const double len = std::hypot(rx_, ry_);
        constexpr double kMargin = 1e-6;
        fast_ = std::isfinite(ax_) && std::isfinite(ay_) && std::isfinite(len) && len > 1e-3 && std::isfinite(tol) &&
                tol > kMargin;
        if (fast_) {
            inner_ = (tol - kMargin) * len * ((tol - kMargin) * len);
            outer_ = (tol + kMargin) * len * ((tol + kMargin) * len);
        }
    }
    bool contains(Point p) const
    {
        if (fast_) {
            const double c = (p.x - ax_) * ry_ - (p.y - ay_) * rx_;
            if (c * c < inner_)
                return true;
            if (c * c > outer_)
                return false;
        }
        return LineSegment2D::distanceTo(a_, b_, p) < tol_;
    }

private:
    Point a_, b_;
    double tol_;
    bool fast_ = false;
    double ax_ = 0, ay_ = 0, rx_ = 0, ry_ = 0, inner_ = 0, outer_ = 0;
};

} // namespace

Result<bool> Edge2D::followOn(const PixelStates &states, double distance)
{
    const Point seed = chain_.back();
    Walker walker(states, seed, scan_, follow_, scanCoordinate_, 0, 0);
    const auto ended = [&](Stepped stepped) -> Result<bool> {
        lastCross_ = walker.lastCross();
        lastAlong_ = walker.lastAlong();
        if (stepped == Stepped::Failed)
            return walker.status();
        return stepped == Stepped::Moved;
    };
    int col = 0, row = 0;
    DMX_ASSIGN(const bool first, ended(walker.walk([&](Point p, int c, int r) {
                   chain_.push_back(p);
                   col = c;
                   row = r;
                   return false;
               })));
    if (!first)
        return false;
    firstCross_ = lastCross_;
    firstAlong_ = lastAlong_;
    const DistanceLimit limit(distance);
    const double sx = roundHalfAway(seed.x), sy = roundHalfAway(seed.y);
    if (limit.below(sx - col, sy - row)) {
        DMX_ASSIGN(const bool reached, ended(walker.walk([this, limit, sx, sy](Point p, int c, int r) {
                       chain_.push_back(p);
                       return limit.below(sx - c, sy - r);
                   })));
        if (!reached)
            return false;
    }
    succeeded_ = true;
    return true;
}

Result<bool> Edge2D::follow()
{
    if (follow_ == 0)
        return StatusGeometry;
    succeeded_ = false;
    if (scan_ == 0 || chain_.empty())
        return false;
    const Point seed = chain_.back();
    const bool vertical = scan_ == DirUp || scan_ == DirDown;
    scanCoordinate_ = int(vertical ? roundHalfAway(seed.x) : roundHalfAway(seed.y));
    const VirtualBWMap &map = decoder_->map();
    DMX_ASSIGN(const int8_t state, map.state(seed));
    startColour_ = colourOfState(state);
    lastCross_ = lastAlong_ = 0;
    const double distance = decoder_->tuning().edgeFollowDistanceMultiplier * decoder_->unit();
    if (distance > 0 && distance < 1e5)
        chain_.reserve(chain_.size() + 2 * size_t(distance) + 8);
    return followOn(map.searchStates(), distance);
}

bool Edge2D::isStraight() const
{
    if (chain_.empty())
        return false;
    const LineSegment2D chord(chain_.front(), chain_.back());
    const double tol = decoder_->tuning().edgeExtensionMultiplier * decoder_->unit();
    for (const Point &p : chain_)
        if (!(chord.distanceTo(p) < tol))
            return false;
    return true;
}

Status Edge2D::extendOn(const PixelStates &states, double tol)
{
    Walker walker(states, chain_.back(), scan_, follow_, scanCoordinate_, lastCross_, lastAlong_);
    const Band band(chordA_, chordB_, tol);
    const Stepped stepped = walker.walk([this, band](Point p, int, int) {
        chain_.push_back(p);
        return band.contains(p);
    });
    lastCross_ = walker.lastCross();
    lastAlong_ = walker.lastAlong();
    return stepped == Stepped::Failed ? walker.status() : StatusOk;
}

Status Edge2D::extend()
{
    if (follow_ == 0)
        return StatusGeometry;
    if (chain_.empty())
        return StatusOk;
    const double tol = decoder_->tuning().edgeExtensionMultiplier * decoder_->unit();
    if (tol > 0) {
        DMX_TRY(extendOn(decoder_->map().searchStates(), tol));
    }
    // The point that left the band (or the last one reached) is not part of the edge.
    chain_.pop_back();
    if (!decoder_->runFlags().tolerant && chain_.size() > 1) {
        // Without tolerance the end that may bend away is trimmed back by U.
        const Point r = chain_.back();
        chain_.pop_back();
        while (chain_.size() > 1 && roundedDistance(chain_.back(), r) < decoder_->unit())
            chain_.pop_back();
    }
    return StatusOk;
}

Result<bool> Edge2D::fitAndExtend(Edge2D &result)
{
    if (chain_.empty() || decoder_ == nullptr)
        return succeeded_ = false;
    if (!decoder_->runFlags().tolerant && !isStraight())
        return false;
    chordA_ = chain_.front();
    chordB_ = chain_.back();
    DMX_TRY(extend());
    if (!chain_.empty()) {
        result.assignReversed(*this);
        DMX_TRY(result.extend());
        if (!result.chain_.empty())
            return succeeded_;
    }
    succeeded_ = false;
    return false;
}

} // namespace hbx::dmx
