#include "finder/edge_follow.h"

#include "core/dmx_status.h"
#include "core/run_flags.h"
#include "finder/scanline_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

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
    j.assignReversed(a);
    j.chain_.insert(j.chain_.end(), b.chain_.begin(), b.chain_.end());
    j.segment_.seed = b.chain_.empty() ? Point{NAN, NAN} : b.chain_.front();
    // The walk now ends where b's walk ended: extension there goes on in b's state.
    j.lastCross_ = b.lastCross_;
    j.lastAlong_ = b.lastAlong_;
    j.succeeded_ = true;
    return j;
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
    chord_ = source.chord_;
    scan_ = source.scan_;
    follow_ = opposite(source.follow_);
    lastCross_ = opposite(source.firstCross_);
    lastAlong_ = opposite(source.firstAlong_);
    firstCross_ = opposite(source.lastCross_);
    firstAlong_ = opposite(source.lastAlong_);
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

Move moveOf(int direction)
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
    const double scaled = v * 1048576.0;
    exact = std::fabs(v) < 1073741824.0 && scaled == std::trunc(scaled);
    return exact || (std::fabs(v) < 1048576.0 && std::fabs(std::fabs(v - std::trunc(v)) - 0.5) >= 1e-4);
}
constexpr long kDriftMoves = 400000;

enum class Stepped { Moved, Stopped, Failed };

// The boundary walk over the map's pixels. Its point moves by the same additions as it always
// has; its pixel moves with it by index while the walk keeps two pixels off every border, and is
// rounded anew near a border (and for any coordinate whose pixel may not move with it). The tries
// of a step are worked out once per walk, and the walk's colour is read once: every point of a
// chain has its seed's colour.
class Walker {
public:
    Walker(const PixelStates &states, Point start, int scan, int follow, int scanCoordinate, int lastCross,
           int lastAlong)
        : states_(states), x_(start.x), y_(start.y), scanCoordinate_(scanCoordinate), scan_(scan),
          back_(opposite(scan)), lastCross_(lastCross), lastAlong_(lastAlong)
    {
        across_ = (scan == DirUp || scan == DirDown) ? 0 : 1;
        const Move s = moveOf(scan), b = moveOf(back_), f = moveOf(follow), fb = moveOf(opposite(follow));
        behind_ = makeTry(b, fb, 0, 0);
        backward_ = makeTry(b, {}, back_, 0);
        turned_ = makeTry(s, f, scan, follow);
        sideways_ = makeTry(s, {}, scan, 0);
        order_ = {makeTry(b, f, back_, follow), makeTry({}, f, 0, follow), turned_, sideways_};
        // Index moves need one pixel move on each axis per try: a scan and a follow direction
        // across each other.
        const bool across = s.sign != 0 && f.sign != 0 && s.axis != f.axis;
        bool exactX = false, exactY = false;
        const bool withPixel = movesWithPixel(x_, exactX) && movesWithPixel(y_, exactY);
        budget_ = exactX && exactY ? -1 : kDriftMoves;
        byIndex_ = across && withPixel;
        const double col = roundHalfAway(x_), row = roundHalfAway(y_);
        if (states_.contains(col, row)) {
            col_ = int(col);
            row_ = int(row);
        } else {
            byIndex_ = false; // the first move that reads fails
        }
        colSpan_ = unsigned(std::max(states_.width - 3, 0));
        rowSpan_ = unsigned(std::max(states_.height - 3, 0));
    }

    // One boundary move: the seed's colour behind and below off the scan line, or no move keeping
    // to the colour, or a move onto the border stops the walk.
    Stepped step()
    {
        if (byIndex_ && unsigned(col_ - 2) < colSpan_ && unsigned(row_ - 2) < rowSpan_) {
            if (!haveHere_)
                readHere();
            return stepByIndex();
        }
        return stepRounding();
    }

    Point point() const { return {x_, y_}; }
    // The point's pixel (the rounded coordinates); only after a move or from a start in the image.
    int col() const { return col_; }
    int row() const { return row_; }
    Status status() const { return status_; }
    int lastCross() const { return lastCross_; }
    int lastAlong() const { return lastAlong_; }

private:
    struct Try {
        Move first, second;
        int cross, along; // what a kept try records (L, M)
        int dcol, drow;
        ptrdiff_t offset; // in the pixel index
    };

    Try makeTry(Move first, Move second, int cross, int along) const
    {
        Try t{first, second, cross, along, 0, 0, 0};
        for (const Move &m : {first, second})
            (m.axis == 0 ? t.dcol : t.drow) += m.sign;
        t.offset = ptrdiff_t(t.dcol) + ptrdiff_t(t.drow) * ptrdiff_t(states_.width);
        return t;
    }

    void readHere()
    {
        here_ = states_.at(col_, row_);
        keepLight_ = (here_ != 0) != states_.inverted;
        haveHere_ = true;
    }

    // Two pixels off every border no move stops or leaves the image: each try is one read.
    bool kept(const Try &t) const { return (states_.pixels[index_() + t.offset] >= states_.threshold) == keepLight_; }
    size_t index_() const { return size_t(col_) + size_t(row_) * size_t(states_.width); }

    Stepped accept(const Try &t)
    {
        if (t.dcol != 0)
            x_ += double(t.dcol);
        if (t.drow != 0)
            y_ += double(t.drow);
        col_ += t.dcol;
        row_ += t.drow;
        lastCross_ = t.cross;
        lastAlong_ = t.along;
        if (budget_ > 0 && --budget_ == 0)
            byIndex_ = false;
        return Stepped::Moved;
    }

    Stepped stepByIndex()
    {
        if (lastCross_ == back_ || (lastCross_ == 0 && lastAlong_ == 0)) {
            // Off the scan line, the seed's colour behind and below means the region turns back
            // behind the walk: the edge ends here.
            if (kept(behind_) && (across_ == 0 ? col_ : row_) != scanCoordinate_)
                return Stepped::Stopped;
            if (kept(backward_))
                return accept(backward_);
        } else if (lastCross_ == scan_ && lastAlong_ == 0) {
            // Sideways towards the scan direction: go on sideways or turn along.
            if (kept(turned_))
                return accept(turned_);
            return kept(sideways_) ? accept(sideways_) : Stepped::Stopped;
        }
        for (const Try &t : order_)
            if (kept(t))
                return accept(t);
        return Stepped::Stopped;
    }

    // Near a border, with pixels rounded from the coordinates as every move of the walk did once.
    struct Cursor {
        std::array<double, 2> at, pixel;
    };
    enum class Tried { NotMoved, Other, Kept, Failed };

    // One pixel along the move's axis; false when the new pixel is the border the move heads to
    // (row or column 0, or height or width).
    bool advance(Cursor &c, const Move &m) const
    {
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

    Tried attempt(const Try &t, const Cursor &from, Cursor &q)
    {
        q = from;
        if (!advance(q, t.first) || !advance(q, t.second))
            return Tried::NotMoved;
        int8_t there = 0;
        if ((status_ = read(q, there)) != StatusOk)
            return Tried::Failed;
        if (!haveHere_) {
            // Read after the first pixel a try reaches, as the walk always has.
            if ((status_ = read(from, here_)) != StatusOk)
                return Tried::Failed;
            col_ = int(from.pixel[0]);
            row_ = int(from.pixel[1]);
            readHere();
        }
        return there == here_ ? Tried::Kept : Tried::Other;
    }

    // A try that ends the step: kept (the walk moves), not moved, or failed.
    Stepped conclude(Tried tried, const Try &t, const Cursor &q)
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
        lastCross_ = t.cross;
        lastAlong_ = t.along;
        if (budget_ > 0 && --budget_ == 0)
            byIndex_ = false;
        return Stepped::Moved;
    }

    Stepped stepRounding()
    {
        const Cursor from{{x_, y_}, {roundHalfAway(x_), roundHalfAway(y_)}};
        Cursor q;
        if (lastCross_ == back_ || (lastCross_ == 0 && lastAlong_ == 0)) {
            const Tried behind = attempt(behind_, from, q);
            if (behind == Tried::Failed)
                return Stepped::Failed;
            if (behind == Tried::NotMoved)
                return Stepped::Stopped;
            if (behind == Tried::Kept && from.pixel[size_t(across_)] != double(scanCoordinate_))
                return Stepped::Stopped;
            const Tried backward = attempt(backward_, from, q);
            if (backward != Tried::Other)
                return conclude(backward, backward_, q);
        } else if (lastCross_ == scan_ && lastAlong_ == 0) {
            const Tried turned = attempt(turned_, from, q);
            if (turned != Tried::Other)
                return conclude(turned, turned_, q);
            const Tried sideways = attempt(sideways_, from, q);
            return sideways == Tried::Other ? Stepped::Stopped : conclude(sideways, sideways_, q);
        }
        for (const Try &t : order_) {
            const Tried tried = attempt(t, from, q);
            if (tried != Tried::Other)
                return conclude(tried, t, q);
        }
        return Stepped::Stopped;
    }

    const PixelStates states_;
    double x_, y_;
    int col_ = 0, row_ = 0;
    unsigned colSpan_ = 0, rowSpan_ = 0; // columns and rows two pixels off the borders
    bool byIndex_ = false;
    long budget_ = -1; // moves left before a pixel may drift off its coordinate; -1: none
    int across_ = 0; // the axis across the scan line
    int scanCoordinate_;
    int scan_;
    int back_;
    int lastCross_;
    int lastAlong_;
    Try behind_{}, backward_{}, turned_{}, sideways_{};
    std::array<Try, 4> order_{};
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
    Band(const LineSegment2D &chord, double tol) : chord_(chord), tol_(tol)
    {
        const Point a = chord.a(), b = chord.b();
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
        return chord_.distanceTo(p) < tol_;
    }

private:
    const LineSegment2D &chord_;
    double tol_;
    bool fast_ = false;
    double ax_ = 0, ay_ = 0, rx_ = 0, ry_ = 0, inner_ = 0, outer_ = 0;
};

} // namespace

Result<bool> Edge2D::followOn(const PixelStates &states, double distance)
{
    const Point seed = chain_.back();
    Walker walker(states, seed, scan_, follow_, scanCoordinate_, 0, 0);
    const auto keep = [&](Stepped stepped) -> Result<bool> {
        lastCross_ = walker.lastCross();
        lastAlong_ = walker.lastAlong();
        if (stepped == Stepped::Failed)
            return walker.status();
        if (stepped == Stepped::Moved)
            chain_.push_back(walker.point());
        return stepped == Stepped::Moved;
    };
    DMX_ASSIGN(const bool first, keep(walker.step()));
    if (!first)
        return false;
    firstCross_ = lastCross_;
    firstAlong_ = lastAlong_;
    const DistanceLimit limit(distance);
    const double sx = roundHalfAway(seed.x), sy = roundHalfAway(seed.y);
    while (limit.below(sx - walker.col(), sy - walker.row())) {
        DMX_ASSIGN(const bool stepped, keep(walker.step()));
        if (!stepped)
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
    const Band band(chord_, tol);
    Stepped stepped;
    while ((stepped = walker.step()) == Stepped::Moved) {
        const Point p = walker.point();
        chain_.push_back(p);
        if (!band.contains(p))
            break;
    }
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
    chord_.through(chain_.front(), chain_.back());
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
