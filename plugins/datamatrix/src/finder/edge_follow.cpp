#include "finder/edge_follow.h"

#include "core/dmx_status.h"
#include "core/run_flags.h"
#include "finder/scanline_search.h"

#include <cmath>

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

inline Result<uint8_t> Edge2D::colourAt(Point p) const
{
    DMX_ASSIGN(const int8_t state, decoder_->map().state(p));
    return colourOfState(state);
}

// Moves a copy of p by d1 and then d2 (0: no move); `moved` is false when a move reaches the
// border, which fails the whole step. `here` keeps p's colour between the tries of one step
// (-1: not read yet).
Result<bool> Edge2D::tryMove(const Point &p, int d1, int d2, Point &out, bool &moved, int &here) const
{
    out = p;
    moved = (d1 == 0 || decoder_->stepPoint(out, d1)) && (d2 == 0 || decoder_->stepPoint(out, d2));
    if (!moved)
        return false;
    DMX_ASSIGN(const uint8_t there, colourAt(out));
    if (here < 0) {
        DMX_ASSIGN(const uint8_t colour, colourAt(p));
        here = colour;
    }
    return there == here;
}

Result<bool> Edge2D::step(Point &p)
{
    const int s = scan_, f = follow_;
    const int back = opposite(s), fBack = opposite(f);
    const bool vertical = s == DirUp || s == DirDown;
    const double across = vertical ? roundHalfAway(p.x) : roundHalfAway(p.y);
    const bool offLine = across != double(scanCoordinate_);
    Point q;
    bool moved = false;
    int here = -1;
    auto accept = [&](int cross, int alongMove) {
        p = q;
        lastCross_ = cross;
        lastAlong_ = alongMove;
        return true;
    };

    if (lastCross_ == back || (lastCross_ == 0 && lastAlong_ == 0)) {
        // Off the scan line, the seed's colour behind and below means the region turns back
        // behind the walk: the edge ends here.
        DMX_ASSIGN(const bool behind, tryMove(p, back, fBack, q, moved, here));
        if (!moved)
            return false;
        if (offLine && behind)
            return false;
        DMX_ASSIGN(const bool backward, tryMove(p, back, 0, q, moved, here));
        if (backward)
            return accept(back, 0);
        if (!moved)
            return false;
    } else if (lastCross_ == s && lastAlong_ == 0) {
        // Sideways towards the scan direction: go on sideways or turn along.
        DMX_ASSIGN(const bool turned, tryMove(p, s, f, q, moved, here));
        if (turned)
            return accept(s, f);
        if (!moved)
            return false;
        DMX_ASSIGN(const bool sideways, tryMove(p, s, 0, q, moved, here));
        if (sideways)
            return accept(s, 0);
        return false;
    }
    const int order[4][2] = {{back, f}, {0, f}, {s, f}, {s, 0}};
    for (const auto &m : order) {
        const int first = m[0] != 0 ? m[0] : m[1];
        const int second = m[0] != 0 ? m[1] : 0;
        DMX_ASSIGN(const bool kept, tryMove(p, first, second, q, moved, here));
        if (kept)
            return accept(m[0], m[1]);
        if (!moved)
            return false;
    }
    return false;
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
    DMX_ASSIGN(startColour_, colourAt(seed));
    lastCross_ = lastAlong_ = 0;
    Point p = seed;
    DMX_ASSIGN(const bool first, step(p));
    if (!first)
        return false;
    firstCross_ = lastCross_;
    firstAlong_ = lastAlong_;
    chain_.push_back(p);
    const double distance = decoder_->tuning().edgeFollowDistanceMultiplier * decoder_->unit();
    while (roundedDistance(seed, p) < distance) {
        DMX_ASSIGN(const bool stepped, step(p));
        if (!stepped)
            return false;
        chain_.push_back(p);
    }
    succeeded_ = true;
    return true;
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

Status Edge2D::extend()
{
    if (follow_ == 0)
        return StatusGeometry;
    if (chain_.empty())
        return StatusOk;
    const double tol = decoder_->tuning().edgeExtensionMultiplier * decoder_->unit();
    if (tol > 0) {
        for (;;) {
            Point p = chain_.back();
            DMX_ASSIGN(const bool stepped, step(p));
            if (!stepped)
                break;
            chain_.push_back(p);
            if (!(chord_.distanceTo(p) < tol))
                break;
        }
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
