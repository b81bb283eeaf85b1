/*
 * Fits the line along an open side of an L candidate and tests whether two candidate quads
 * overlap. Preparing a side has a fixed order: setSampling gives the map and step scale, a probe
 * picker or setTransitions gives the outer and inner probes, and setBase turns the leg into a step
 * vector at that scale. scanInward then moves a scan line from the outer probe towards the inner
 * one and gathers edge points in edges_. refineFit drops the farthest points and leaves the result
 * in fitted_. sideRefit packs this sequence into a function for a candidate.
 */
#include "tracks/open_side_fit.h"

#include "core/dmx_status.h"
#include "tracks/clock_track_candidate.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace hbx::dmx {


void fitLineToPoints(LineSegment2D &line, int orientation, std::span<const Point> points, int width, int height)
{
    line.fitAcross(orientation == 1, points, width, height);
}

Status fitLineToPointList(LineSegment2D &line, int orientation, std::span<const Point> points, std::size_t count,
                          const VirtualBWMap &map)
{
    return line.fitListRange(points, orientation == 1, count, map);
}

SymbolShape::SymbolShape(const iquad &q)
{
    auto toPoint = [](ipoint p) { return Point{double(p.x), double(p.y)}; };
    corners = {toPoint(q.p[2]), toPoint(q.p[1]), toPoint(q.p[3]), toPoint(q.p[0])};
    cornersValid = true;
}

Result<bool> SymbolShape::overlaps(const SymbolShape &a, const SymbolShape &b)
{
    if (!a.cornersValid || !b.cornersValid)
        return StatusBookkeeping;
    const std::array<Point, 4> pa = a.outline(), pb = b.outline();
    const std::array<LineSegment2D, 4> ea = quadEdges(pa), eb = quadEdges(pb);
    // Inside against the outline polygon: the corners in slot order would cross themselves.
    auto inside = [](const LineSegment2D &e, const std::array<Point, 4> &poly) {
        // An edge counts as inside only with both ends inside. This finds a quad lying wholly
        // within the other, where no edges cross.
        return insidePolygon(e.a(), poly) && insidePolygon(e.b(), poly);
    };
    for (size_t i = 0; i < 4; ++i) {
        if (inside(ea[i], pb))
            return true;
        for (const LineSegment2D &f : eb) {
            // The edges of b are the same on every pass, so one test against a, at the first i, is
            // enough.
            if (i == 0 && inside(f, pa))
                return true;
            Point x;
            if (ea[i].intersect(f, x))
                return true;
        }
    }
    return false;
}

Status PerviousSide::setSampling(const FinderContext *ctx)
{
    if (!ctx)
        return StatusInvalid;
    ctx_ = ctx;
    DMX_ASSIGN(map_, ctx->binaryMap());
    const bool stick = map_->grey().stickLength() >= 0;
    oversampling_ = stick || ctx->tolerant ? 1.0 : std::max(1.0, ctx->tuning->sideOversampleFactor);
    inverse_ = 1.0 / oversampling_;
    return StatusOk;
}

// Uses inverse_, so setSampling has to come first; after a change of sampling the steps keep the
// old scale until the base is set again.
void PerviousSide::setBase(const LineSegment2D &line)
{
    reference_ = line;
    stepY_ = line.directionY() * inverse_;
    stepX_ = line.directionX() * inverse_;
}

Result<uint8_t> PerviousSide::pickTransitions(const TransitionSamples &r, int limit, const FinderContext *ctx)
{
    ctx_ = ctx;
    DMX_TRY(setSampling(ctx));
    if (r.empty() || r[0].count < 0)
        return StatusInvalid;
    int highest = r[0].count;
    size_t e = 0, f = 0;
    // With limit 0 and counts 0, 0, 3, 7, 7, 2 the running maximum stays within the limit up to
    // index 1, the outer probe, and last rises at index 3, the inner probe. If the first count
    // already exceeds the limit, outer stays at index 0.
    for (size_t i = 1; i < r.size(); ++i) {
        if (r[i].count < 0)
            return StatusInvalid;
        const int before = highest;
        highest = std::max(highest, r[i].count);
        if (highest <= limit)
            e = i;
        if (r[i].count > before)
            f = i;
    }
    outer_ = r[e];
    inner_ = r[f];
    return inner_.colour;
}

Result<bool> PerviousSide::nextValley(const TransitionSamples &r, std::size_t &position, double *middle,
                                      double drop)
{
    const size_t n = r.size();
    // A negative count read on the way makes the list invalid: the walk reports that at its end
    // instead of anything it found.
    bool invalid = false;
    auto u = [&](size_t i) {
        if (r[i].count < 0) {
            invalid = true;
            return 0u;
        }
        return unsigned(r[i].count);
    };
    const auto none = [&]() -> Result<bool> {
        if (invalid)
            return StatusInvalid;
        return false;
    };
    auto w = [&](size_t i) { return r[i].value; };

    // The peak: the densities climb to it and then drop below the factor of it.
    size_t i = position;
    while (i < n && w(i) < 0)
        ++i;
    if (i >= n)
        return none();
    double peak = w(i);
    unsigned top = u(i);
    size_t j = i + 1;
    for (;; ++j) {
        if (j >= n)
            return none();
        // The peak ends once the density less 1 is below drop times the peak: with drop 0.15 and a
        // peak of 20, at a density below 4. A peak of 1 or less cannot end, so the walk goes on to
        // a higher one.
        if (peak > 1 && drop * peak > std::max(w(j) - 1, 0.0))
            break;
        if (w(j) >= peak) {
            i = j;
            top = u(j);
            peak = w(j);
        } else if (u(j) >= top) {
            i = j;
            top = u(j);
        }
    }

    // The valley beyond the drop: the counts fall to their lowest.
    size_t start;
    unsigned c;
    if (w(j) < peak && u(j) < top) {
        start = i;
        c = top;
    } else {
        start = j;
        c = u(j);
    }
    size_t k = j + 1;
    if (k >= n)
        return none();
    unsigned e = u(j);
    while (u(k) < e) {
        e = u(k);
        if (++k >= n)
            return none();
    }
    // A repeated lowest count is stepped over once. With counts and densities 20, 20, 3, 1, 1, 5
    // the drop is met at index 2, the fall stops at index 4 and outer becomes index 5; inner is
    // index 1, the last of the high counts.
    if (u(k) == e && k < n - 1)
        ++k;

    // The inner end: the counts stay at their highest.
    size_t m = start + 1;
    if (m >= n)
        return none();
    while (u(m) >= c) {
        c = u(m);
        if (++m >= n)
            return none();
    }
    if (invalid)
        return StatusInvalid;
    outer_ = r[k];
    inner_ = r[m - 1];
    // k lies beyond the old position, so callers looping on it make progress. The outer probe may
    // already belong to the next climb.
    position = k;
    if (middle)
        *middle = (inner_.position + outer_.position) / 2;
    return true;
}

Result<bool> PerviousSide::scanInward(bool fit)
{
    if (!map_)
        return StatusInvalid;
    edges_.clear();
    const double s = oversampling_;
    const double extra = s > 1 ? 1.0 : 0.0;
    const LineSegment2D &outerLine = outer_.probe;
    const double lengthUp = std::ceil(outerLine.length());
    const double d = distance(outerLine.a(), inner_.probe.a());
    // With s = 2 and a distance of 10 this gives 22 scan lines, as the extra unit is added before
    // scaling.
    const double steps = roundHalfAway((d + extra) * s);
    const double width = std::trunc(std::max(1.0, lengthUp) * s);
    // Has to precede the conversion to long, which is undefined for NaN and for values out of
    // range.
    if (!std::isfinite(steps) || !std::isfinite(width) || steps > 1e7 || width > 1e7)
        return false;
    // The scan steps back along the base direction, so the inner probe must start no farther from
    // the base's start than the outer one.
    if (distance(inner_.probe.a(), reference_.a()) > distance(outerLine.a(), reference_.a()))
        return false;

    long n = long(steps);
    const double threshold = width * ctx_->tuning->sideValleyPixelMultiplier;
    const bool sideLight = outer_.colour == kColourLight;
    std::size_t count = 0;
    scan_ = outerLine;
    // Walks the scan lines; a probe off the image ends the walk early (StatusOutsideImage).
    const auto walk = [&]() -> Status {
        const auto state = [&](Point p) { return s > 1 ? map_->stateAt(p) : map_->state(p); };
        while (n > 0 && double(count) < threshold) {
            --n;
            const double k = roundHalfAway((extra + scan_.length()) * s);
            if (!(k >= 0 && k < 1e7))
                break;
            const double dx = scan_.directionX() * inverse_, dy = scan_.directionY() * inverse_;
            Point p = scan_.a();
            for (long i = 0; i <= long(k); ++i, p.x += dx, p.y += dy) {
                // q is p moved one step inward, so an edge is a change of state between
                // neighbouring scan positions. For a light side p must be non-zero, otherwise
                // zero; changes the other way are ignored.
                const Point q{p.x - stepX_, p.y - stepY_};
                DMX_ASSIGN(const int8_t vp, state(p));
                DMX_ASSIGN(const int8_t vq, state(q));
                if (vp != vq && (vp != 0) == sideLight) {
                    ++count;
                    if (fit)
                        edges_.push_back(midpoint(p, q));
                }
            }
            scan_.translate(-stepX_, -stepY_);
        }
        return StatusOk;
    };
    const Status walked = walk();
    if (walked != StatusOk && walked != StatusOutsideImage)
        return walked;
    const bool early = walked == StatusOutsideImage;
    // Leaving the image is accepted with at most one line left, or when the threshold was reached
    // within the line that broke off.
    if (early && n > 1 && double(count) < threshold)
        return false;
    if (count <= 1)
        return false;
    if (!fit)
        return true;
    const int orientation = std::fabs(outerLine.directionX()) > std::fabs(outerLine.directionY()) ? 1 : 2;
    DMX_TRY(fitLineToPointList(fitted_, orientation, edges_, count, *map_));
    return refineFit(count, orientation);
}

Result<bool> PerviousSide::refineFit(std::size_t t, int orientation)
{
    if (!map_ || t > edges_.size())
        return StatusInvalid;
    const Tuning &tune = *ctx_->tuning;
    const LineSegment2D &outerLine = outer_.probe;
    const double a1 = fitted_.acuteAngle(outerLine);
    if (edges_.size() > 1) {
        // Each point's distance once, not at every comparison: the order is the same.
        byDistance_.clear();
        for (const Point p : edges_)
            byDistance_.push_back({fitted_.distanceTo(p), p});
        std::stable_sort(byDistance_.begin(), byDistance_.end(),
                         [](const DistantPoint &p, const DistantPoint &q) { return p.distance < q.distance; });
        for (std::size_t i = 0; i < edges_.size(); ++i)
            edges_[i] = byDistance_[i].point;
    }
    const int dispensable = std::max(1, tune.sideBestFitLineDispensibleSize);
    // With 40 points and a size of 5 the 8 farthest points go and the refit uses 32. This relies
    // on the sort above, which puts the farthest points last.
    const std::size_t dropped = t / std::size_t(dispensable);
    edges_.resize(edges_.size() - std::min(dropped, edges_.size()));
    LineSegment2D refit = fitted_;
    double a2 = a1;
    if (t > std::size_t(std::max(0, tune.sideBestFitLineMinTransitionCount))) {
        DMX_TRY(fitLineToPointList(refit, orientation, edges_, t - dropped, *map_));
        a2 = refit.acuteAngle(outerLine);
    }
    const double r = tune.sideBestFitLineRotationTolerance;
    // Both fits are judged by their angle to the outer probe. The side is refused if both turn by
    // more than r; the refit replaces the first fit only when it is itself below r. With too few
    // points for a refit, a2 equals a1 and both lines are the same.
    if (a1 > r && a2 > r)
        return false;
    if (a2 < r)
        fitted_ = refit;
    fitted_.trimTo(outerLine.a(), outerLine.b());
    return true;
}

SideTransition sideTransition(const TransitionSample &sample)
{
    return {sample.probe, sample.count, sample.position, sample.colour};
}

TransitionSample transitionSample(const SideTransition &side)
{
    // The candidate form carries no density, so the count stands in for it; scanInward does not
    // read that value.
    return {side.scanLine, side.count, double(side.count), side.position, side.colour};
}

// Each call builds a new side, so calls share nothing but ctx.
std::function<Result<bool>(ClockTrackCandidate &)> sideRefit(const FinderContext *ctx)
{
    return [ctx](ClockTrackCandidate &candidate) -> Result<bool> {
        PerviousSide side;
        DMX_TRY(side.setSampling(ctx));
        side.setTransitions(transitionSample(candidate.inner()), transitionSample(candidate.outer()));
        side.setBase(candidate.baseLine());
        DMX_ASSIGN(const bool scanned, side.scanInward(true));
        if (!scanned)
            return false;
        candidate.setFittedSide(side.fittedLine());
        return true;
    };
}

} // namespace hbx::dmx
