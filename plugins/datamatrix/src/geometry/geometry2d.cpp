#include "geometry/geometry2d.h"

#include "core/dmx_status.h"
#include "image/binary_map.h"
#include "image/grey_levels.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hbx::dmx {

namespace {

constexpr double kDeg = 180.0 / std::numbers::pi;

bool isZero(double v)
{
    return std::fabs(v) <= LineSegment2D::kZero;
}

// Degrees anticlockwise on screen of the vector (dx, dy) in image coordinates, in [0, 360).
double screenAngle(double dx, double dy)
{
    double t = -std::atan2(dy, dx) * kDeg + 0.0; // + 0.0 turns -0 into 0
    if (t < 0)
        t += 360.0;
    if (t >= 360.0) // a tiny negative angle rounds up to 360
        t -= 360.0;
    return t;
}

} // namespace

UnitDirection directionOfAngle(double angle)
{
    const double r = angle / kDeg;
    return {-std::sin(r), std::cos(r)};
}

void LineSegment2D::angleFromEnds() const
{
    if (has_nan(a_) || has_nan(b_)) {
        theta_ = uy_ = ux_ = kNaN;
        return;
    }
    theta_ = screenAngle(b_.x - a_.x, b_.y - a_.y);
    ux_ = kNaN; // the direction, still marked in uy_, follows from the angle
}

void LineSegment2D::directionFromAngle() const
{
    settleAngle();
    if (uy_ != kStale)
        return; // NaN ends: no direction
    const UnitDirection u = directionOfAngle(theta_);
    uy_ = u.y;
    ux_ = u.x;
}

void LineSegment2D::through(Point a, Point b)
{
    a_ = a;
    b_ = b;
    endsMoved();
}

void LineSegment2D::fromPointAngle(Point p, double angle)
{
    a_ = p;
    theta_ = angle;
    const UnitDirection u = directionOfAngle(angle);
    uy_ = u.y;
    ux_ = u.x;
}

void LineSegment2D::parallelAt(const LineSegment2D &line, double angle, double d)
{
    const double phi = angle > 180.0 ? angle - 180.0 : angle + 180.0;
    const UnitDirection u = directionOfAngle(phi);
    a_ = {line.a_.x + d * u.x, line.a_.y + d * u.y};
    b_ = {line.b_.x + d * u.x, line.b_.y + d * u.y};
    endsMoved();
}

void LineSegment2D::clearDirection()
{
    theta_ = uy_ = ux_ = kNaN;
}

double LineSegment2D::angleOfPoints() const
{
    if (has_nan(a_) || has_nan(b_))
        return kNaN;
    return screenAngle(b_.x - a_.x, b_.y - a_.y);
}

void LineSegment2D::translate(double dx, double dy)
{
    settleDirection(); // of the ends before the move, which the moved ends need not give again
    a_.x += dx;
    a_.y += dy;
    b_.x += dx;
    b_.y += dy;
}

void LineSegment2D::reverse()
{
    std::swap(a_, b_);
    endsMoved();
}

namespace {

// The projection of p on the line through a and b (see LineSegment2D::project).
Point projectOn(Point a, Point b, Point p, bool clamp)
{
    const double rx = b.x - a.x, ry = b.y - a.y;
    if (isZero(rx) && isZero(ry))
        return a;
    double t = ((p.x - a.x) * rx + (p.y - a.y) * ry) / (rx * rx + ry * ry);
    if (clamp)
        t = std::clamp(t, 0.0, 1.0);
    return {a.x + t * rx, a.y + t * ry};
}

} // namespace

Point LineSegment2D::project(Point p, bool clamp) const
{
    return projectOn(a_, b_, p, clamp);
}

double LineSegment2D::distanceTo(Point p) const
{
    return distanceTo(a_, b_, p);
}

double LineSegment2D::distanceTo(Point a, Point b, Point p)
{
    return distance(p, projectOn(a, b, p, false));
}

void LineSegment2D::trimTo(Point p, Point q)
{
    const bool degenerate = isZero(b_.x - a_.x) && isZero(b_.y - a_.y);
    a_ = project(p, false);
    if (degenerate || (isZero(b_.x - a_.x) && isZero(b_.y - a_.y))) {
        b_ = a_;
    } else {
        b_ = projectOn(a_, b_, q, false);
    }
    endsMoved();
}

bool LineSegment2D::intersect(const LineSegment2D &o, Point &out) const
{
    const double rx = b_.x - a_.x, ry = b_.y - a_.y;
    const double qx = o.b_.x - o.a_.x, qy = o.b_.y - o.a_.y;
    const double dx = a_.x - o.a_.x, dy = a_.y - o.a_.y;
    const double den = qy * rx - qx * ry;
    const double sNum = qx * dy - qy * dx;
    const double uNum = rx * dy - ry * dx;
    if (isZero(den)) {
        out = (isZero(sNum) && isZero(uNum)) ? midpoint(a_, b_) : Point{0.0, 0.0};
        return false;
    }
    const double s = sNum / den, u = uNum / den;
    out = {a_.x + s * rx, a_.y + s * ry};
    return s >= 0.0 && s <= 1.0 && u >= 0.0 && u <= 1.0;
}

int LineSegment2D::intersectQuad(std::span<const LineSegment2D, 4> edges, std::array<Point, 4> &out,
                                 std::array<bool, 4> &hit) const
{
    int n = 0;
    for (size_t i = 0; i < 4; ++i) {
        hit[i] = intersect(edges[i], out[i]);
        n += hit[i] ? 1 : 0;
    }
    return n;
}

Status LineSegment2D::clipToQuad(const LineSegment2D &line, std::span<const LineSegment2D, 4> edges,
                                 double pointTolerance)
{
    std::array<Point, 4> at{};
    std::array<bool, 4> hit{};
    const int n = line.intersectQuad(edges, at, hit);
    if (n < 2)
        return StatusGeometry;
    // The first hit, then the first later hit on another point; with exactly two hits the second
    // one as it is (a line touching a corner gives a segment without length).
    Point first{}, second{};
    int seen = 0;
    bool found = false;
    for (size_t i = 0; i < 4 && !found; ++i) {
        if (!hit[i])
            continue;
        if (seen++ == 0) {
            first = at[i];
        } else if (n == 2 || !quasiEquals(first, at[i], pointTolerance)) {
            second = at[i];
            found = true;
        }
    }
    if (!found)
        return StatusGeometry;
    if (n == 4) {
        // Through two opposite corners: the four hits must fall on the two points found.
        for (size_t i = 0; i < 4; ++i)
            if (!quasiEquals(at[i], first, pointTolerance) && !quasiEquals(at[i], second, pointTolerance))
                return StatusGeometry;
    }
    const Point origin{0.0, 0.0};
    if (shorter(second, origin, first, origin))
        std::swap(first, second);
    through(first, second);
    return StatusOk;
}

void LineSegment2D::extendToBorder(int width, int height)
{
    settleDirection();
    const double borderX = (theta_ > 90.0 && theta_ < 270.0) ? 0.0 : double(width - 1);
    const double borderY = theta_ < 180.0 ? 0.0 : double(height - 1);
    const double len = std::min(std::fabs(borderX - a_.x) / std::fabs(ux_), std::fabs(borderY - a_.y) / std::fabs(uy_));
    if (len == 0.0) {
        b_ = a_; // the ray starts on its border: keep the direction it had
        return;
    }
    b_ = {a_.x + len * ux_, a_.y + len * uy_};
    endsMoved();
}

void LineSegment2D::extendToBorder(const VirtualBWMap &map)
{
    extendToBorder(map.width(), map.height());
}

namespace {

// The sums of the rounded coordinates, their squares and products, in whole numbers over points
// whose coordinates lie in [0, 2^16) (`NonNegative`: an edge chain's, inside the image, round with
// one comparison each) or in (-2^16, 2^16); false at the first point outside.
template <bool NonNegative, bool horizontal>
bool sumRounded(std::span<const Point> points, int64_t &w1, int64_t &v1, int64_t &ww, int64_t &wv)
{
    for (const Point &p : points) {
        const bool inside = NonNegative ? p.x >= 0 && p.x < 65536.0 && p.y >= 0 && p.y < 65536.0
                                        : std::fabs(p.x) < 65536.0 && std::fabs(p.y) < 65536.0;
        if (!inside)
            return false;
        // Halves away from zero, as std::round.
        const int cx = int(p.x), cy = int(p.y);
        const double fx = p.x - cx, fy = p.y - cy;
        const int64_t rx = NonNegative ? cx + (fx >= 0.5) : cx + (fx >= 0.5) - (fx <= -0.5);
        const int64_t ry = NonNegative ? cy + (fy >= 0.5) : cy + (fy >= 0.5) - (fy <= -0.5);
        const int64_t w = horizontal ? rx : ry, v = horizontal ? ry : rx;
        w1 += w;
        v1 += v;
        ww += w * w;
        wv += w * v;
    }
    return true;
}

// The sums of the rounded coordinates, their squares and products, in whole numbers: with
// coordinates below 2^16 and fewer than 2^20 points every partial sum stays below 2^53, so the
// double sums come out the same, and an edge chain's points need no rounding call each. False
// (the sums untouched) for other points.
bool sumRoundedExactly(bool horizontal, std::span<const Point> points, double &sw, double &sv, double &sww,
                       double &swv)
{
    if (points.size() >= (size_t(1) << 20))
        return false;
    int64_t w1 = 0, v1 = 0, ww = 0, wv = 0;
    const bool nonNegative = horizontal ? sumRounded<true, true>(points, w1, v1, ww, wv)
                                        : sumRounded<true, false>(points, w1, v1, ww, wv);
    if (!nonNegative) {
        w1 = v1 = ww = wv = 0;
        const bool small = horizontal ? sumRounded<false, true>(points, w1, v1, ww, wv)
                                      : sumRounded<false, false>(points, w1, v1, ww, wv);
        if (!small)
            return false;
    }
    sw = double(w1);
    sv = double(v1);
    sww = double(ww);
    swv = double(wv);
    return true;
}

#if defined(__SSE2__)
// s += (x, y) and q += (w x, w y) over the n points at d, w the free coordinate (x when
// `horizontal`): four points a round, even and odd ones into sums of their own added at the end.
template <bool horizontal>
void sumPairs(const double *d, size_t n, __m128d &s, __m128d &q)
{
    const auto spread = [](__m128d p) { return horizontal ? _mm_unpacklo_pd(p, p) : _mm_unpackhi_pd(p, p); };
    __m128d s1 = _mm_setzero_pd(), q1 = _mm_setzero_pd();
    size_t i = 0;
    for (; i + 3 < n; i += 4) {
        const __m128d p0 = _mm_loadu_pd(d + 2 * i), p1 = _mm_loadu_pd(d + 2 * i + 2);
        const __m128d p2 = _mm_loadu_pd(d + 2 * i + 4), p3 = _mm_loadu_pd(d + 2 * i + 6);
        s = _mm_add_pd(s, _mm_add_pd(p0, p2));
        s1 = _mm_add_pd(s1, _mm_add_pd(p1, p3));
        q = _mm_add_pd(q, _mm_add_pd(_mm_mul_pd(spread(p0), p0), _mm_mul_pd(spread(p2), p2)));
        q1 = _mm_add_pd(q1, _mm_add_pd(_mm_mul_pd(spread(p1), p1), _mm_mul_pd(spread(p3), p3)));
    }
    for (; i < n; ++i) {
        const __m128d p = _mm_loadu_pd(d + 2 * i);
        s = _mm_add_pd(s, p);
        q = _mm_add_pd(q, _mm_mul_pd(spread(p), p));
    }
    s = _mm_add_pd(s, s1);
    q = _mm_add_pd(q, q1);
}
#endif

// The same sums over points at whole coordinates in [0, 2^16), summed as they are: every partial
// sum is a whole number below 2^53, exact in any order, so two points go at once. False (the sums
// untouched) for 2^20 points or more.
bool sumWholeExactly(bool horizontal, std::span<const Point> points, double &sw, double &sv, double &sww, double &swv)
{
    if (points.size() >= (size_t(1) << 20))
        return false;
#if defined(__SSE2__)
    // s: (x, y) summed; q: (w x, w y), w the free coordinate.
    __m128d s = _mm_setzero_pd(), q = _mm_setzero_pd();
    const double *d = &points.data()->x;
    static_assert(sizeof(Point) == 2 * sizeof(double));
    const size_t n = points.size();
    if (horizontal)
        sumPairs<true>(d, n, s, q);
    else
        sumPairs<false>(d, n, s, q);
    alignas(16) double sums[2], products[2];
    _mm_store_pd(sums, s);
    _mm_store_pd(products, q);
    // Horizontal: w = x, so q is (x x, x y); vertical: w = y, q is (y x, y y).
    sw = horizontal ? sums[0] : sums[1];
    sv = horizontal ? sums[1] : sums[0];
    sww = horizontal ? products[0] : products[1];
    swv = horizontal ? products[1] : products[0];
#else
    double s0 = 0, s1 = 0, q0 = 0, q1 = 0;
    for (const Point &p : points) {
        const double w = horizontal ? p.x : p.y, v = horizontal ? p.y : p.x;
        s0 += w;
        s1 += v;
        q0 += w * w;
        q1 += w * v;
    }
    sw = s0;
    sv = s1;
    sww = q0;
    swv = q1;
#endif
    return true;
}

} // namespace

std::pair<Point, Point> LineSegment2D::fitEnds(bool horizontal, std::span<const Point> points, int width, int height,
                                               bool pixelCentres)
{
    const double end = horizontal ? double(width - 1) : double(height - 1);
    // Fit v = k w + c, w the free coordinate (x for a horizontal line).
    double sw = 0, sv = 0, sww = 0, swv = 0;
    // Pixels of an image below 2^16 a side lie in [0, 2^16) and round to themselves.
    const bool whole = pixelCentres && width <= 65536 && height <= 65536 &&
                       sumWholeExactly(horizontal, points, sw, sv, sww, swv);
    if (!whole && !sumRoundedExactly(horizontal, points, sw, sv, sww, swv)) {
        for (const Point &p : points) {
            const Point r = rounded(p);
            const double w = horizontal ? r.x : r.y, v = horizontal ? r.y : r.x;
            sw += w;
            sv += v;
            sww += w * w;
            swv += w * v;
        }
    }
    const double n = double(points.size());
    double k = 0, c = kNaN;
    if (!points.empty()) {
        const double spread = n * sww - sw * sw;
        if (spread == 0.0) {
            c = sv / n;
        } else {
            k = (n * swv - sw * sv) / spread;
            c = (sv - k * sw) / n;
        }
    }
    const double v0 = c, v1 = k * end + c;
    if (horizontal)
        return {Point{0.0, v0}, Point{end, v1}};
    return {Point{v0, 0.0}, Point{v1, end}};
}

void LineSegment2D::fitAcross(bool horizontal, std::span<const Point> points, int width, int height)
{
    const auto [a, b] = fitEnds(horizontal, points, width, height);
    through(a, b);
}

void LineSegment2D::fitAcrossTrimmed(bool horizontal, std::span<const Point> points, int width, int height, Point p,
                                     Point q, bool pixelCentres)
{
    const auto ends = fitEnds(horizontal, points, width, height, pixelCentres);
    // trimTo reads the ends only.
    a_ = ends.first;
    b_ = ends.second;
    trimTo(p, q);
}

void LineSegment2D::fitAcross(bool horizontal, std::span<const Point> points, const GreyArray &grey)
{
    fitAcross(horizontal, points, grey.width(), grey.height());
}

Status LineSegment2D::fitListRange(std::span<const Point> list, bool horizontal, std::size_t count,
                                   const VirtualBWMap &map)
{
    if (count > list.size())
        return StatusInvalid;
    fitAcross(horizontal, list.first(count), map.width(), map.height());
    return StatusOk;
}

double LineSegment2D::acuteAngle(const LineSegment2D &other) const
{
    settleAngle();
    other.settleAngle();
    double x = std::fabs(other.theta_ - theta_);
    if (x > 180.0)
        x = 360.0 - x;
    return x > 90.0 ? 180.0 - x : x;
}

bool LineSegment2D::acuteAngleBelow90(const LineSegment2D &other, double &out) const
{
    settleAngle();
    other.settleAngle();
    double x = std::fabs(other.theta_ - theta_);
    if (x > 180.0)
        x = 360.0 - x;
    out = x > 90.0 ? 180.0 - x : x;
    return x < 90.0;
}

int LineSegment2D::sideOf(const LineSegment2D &other, double tol) const
{
    settleAngle();
    other.settleAngle();
    double d = other.theta_ - theta_;
    if (d < 0)
        d += 360.0;
    if (d >= 90.0 - tol && d <= 90.0 + tol)
        return 4;
    if (d >= 270.0 - tol && d <= 270.0 + tol)
        return 3;
    return 0;
}

bool LineSegment2D::endsNear(const LineSegment2D &o, bool crossed, double d) const
{
    const double d1 = crossed ? distance(a_, o.b_) : distance(a_, o.a_);
    const double d2 = crossed ? distance(o.a_, b_) : distance(o.b_, b_);
    return d > std::min(d1, d2);
}

namespace {

// Whether distance(f, ta) + distance(f, tb) > distance(g, ta) + distance(g, tb). Square roots of
// squared lengths lie within a few ulps of distance()'s values (see shorter()), and so do the sums
// of two: sums further apart than 2^-40 (relative) order both alike.
bool fartherFromBoth(Point f, Point g, Point ta, Point tb)
{
    const double f1 = orderingSquare(ta.x - f.x, ta.y - f.y), f2 = orderingSquare(tb.x - f.x, tb.y - f.y);
    const double g1 = orderingSquare(ta.x - g.x, ta.y - g.y), g2 = orderingSquare(tb.x - g.x, tb.y - g.y);
    const double sf = std::sqrt(f1) + std::sqrt(f2), sg = std::sqrt(g1) + std::sqrt(g2);
    if (sf > sg * (1 + kSquareMargin))
        return true;
    if (sf < sg * (1 - kSquareMargin))
        return false;
    return distance(f, ta) + distance(f, tb) > distance(g, ta) + distance(g, tb);
}

// Moves the end of the target's ends (a, b) that `end` lies beyond (projected on the target's
// line) onto that projection; `end` is the end of `from` farther from both of the target's ends.
// Only the ends are read afterwards: no direction is worked out.
void extendOver(Point &a, Point &b, const LineSegment2D &targetLine, const LineSegment2D &from)
{
    const Point ta = targetLine.a(), tb = targetLine.b();
    const Point fa = from.a(), fb = from.b();
    const Point far = fartherFromBoth(fb, fa, ta, tb) ? fb : fa;
    const Point p = targetLine.project(far, false);
    // toA > len || toB > len, then toA < toB, for the distances from p to the ends and the length.
    if (!(shorter(ta, tb, p, ta) || shorter(ta, tb, p, tb)))
        return;
    if (shorter(p, ta, p, tb))
        a = p;
    else
        b = p;
}

} // namespace

bool LineSegment2D::overlaps(const LineSegment2D &o, bool sameOrientation, double tol, double pointTolerance) const
{
    if (sameOrientation) {
        if (quasiEquals(a_, o.a_, pointTolerance) && quasiEquals(b_, o.b_, pointTolerance))
            return true;
    } else if (quasiEquals(a_, o.b_, pointTolerance) && quasiEquals(b_, o.a_, pointTolerance)) {
        return true;
    }
    Point selfA = a_, selfB = b_, otherA = o.a_, otherB = o.b_;
    extendOver(otherA, otherB, o, *this);
    extendOver(selfA, selfB, *this, o);
    if (sameOrientation)
        return shorterThan(selfA, otherA, tol) && shorterThan(selfB, otherB, tol);
    return shorterThan(selfA, otherB, tol) && shorterThan(selfB, otherA, tol);
}

bool LineSegment2D::insideMap(const VirtualBWMap &map) const
{
    if (!map.contains(a_))
        return false;
    return has_nan(b_) || map.contains(b_);
}

bool LineSegment2D::insideQuad(std::span<const Point, 4> quad) const
{
    return insidePolygon(a_, quad) && insidePolygon(b_, quad);
}

Result<int> LineSegment2D::pixelSteps() const
{
    const double steps = std::ceil(length());
    if (!(steps <= double(INT_MAX)))
        return StatusInvalid;
    return std::max(1, int(steps));
}

void quadEdges(std::span<const Point, 4> corners, std::span<LineSegment2D, 4> edges)
{
    for (size_t i = 0; i < 4; ++i)
        edges[i].through(corners[i], corners[(i + 1) % 4]);
}

std::array<LineSegment2D, 4> quadEdges(std::span<const Point, 4> corners)
{
    std::array<LineSegment2D, 4> edges;
    quadEdges(corners, edges);
    return edges;
}

bool segmentsOrdered(const LineSegment2D &s, const LineSegment2D &t)
{
    if (equalsRounded(s.a(), t.a()))
        return lessRounded(s.b(), t.b());
    return lessRounded(s.a(), t.a());
}

bool sameLine(const LineSegment2D &a, const LineSegment2D &b)
{
    if (!(a.a_.x == b.a_.x && a.a_.y == b.a_.y && a.b_.x == b.b_.x && a.b_.y == b.b_.y))
        return false;
    // Directions still to be worked out from ends of the same bits come out the same, and a number
    // from finite ends; equal ends of other bits (0 and -0) may give others.
    if (a.uy_ == LineSegment2D::kStale && b.uy_ == LineSegment2D::kStale && sameBits(a.a_, b.a_) &&
        sameBits(a.b_, b.b_) && finite(a.a_) && finite(a.b_))
        return true;
    return a.angle() == b.angle() && a.directionX() == b.directionX() && a.directionY() == b.directionY();
}

bool sameBits(const LineSegment2D &a, const LineSegment2D &b)
{
    if (!sameBits(a.a_, b.a_) || !sameBits(a.b_, b.b_))
        return false;
    // Directions still to be worked out from the same ends come out the same.
    if (a.uy_ == LineSegment2D::kStale && b.uy_ == LineSegment2D::kStale)
        return true;
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    return bits(a.angle()) == bits(b.angle()) && bits(a.directionX()) == bits(b.directionX()) &&
           bits(a.directionY()) == bits(b.directionY());
}

} // namespace hbx::dmx
