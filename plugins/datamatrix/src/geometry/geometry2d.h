// The decoder's line record: two end points with the angle and unit direction of the line from
// the first to the second, and the intersection, projection, clipping and fitting rules the
// finder, grid and grading code share.
//
// Angles are in degrees in [0, 360) and grow anticlockwise as the image is seen (y downwards).
// Magnitudes up to 2^-52 count as zero in projections, trimming, intersections and clipping.
// NaN inputs give NaN results; only clipToQuad, fitListRange and pixelSteps fail (with a status).
#pragma once

#include "geometry/point.h"

#include <array>
#include <bit>
#include <limits>
#include <span>
#include <utility>

namespace hbx::dmx {

class VirtualBWMap;
class GreyArray;

// A unit direction, y component first as in the line record.
struct UnitDirection {
    double y = std::numeric_limits<double>::quiet_NaN();
    double x = std::numeric_limits<double>::quiet_NaN();
};

// (cos angle, -sin angle) of an angle in degrees.
UnitDirection directionOfAngle(double angle);

class LineSegment2D {
public:
    static constexpr double kZero = 2.220446049250313e-16; // 2^-52

    LineSegment2D() = default;
    LineSegment2D(Point a, Point b) { through(a, b); }

    void through(Point a, Point b);
    // a = p with the given angle; b stays as it was.
    void fromPointAngle(Point p, double angle);
    // This becomes `line` moved by d against the direction of `angle`.
    void parallelAt(const LineSegment2D &line, double angle, double d);
    void clearDirection();

    Point a() const { return a_; }
    Point b() const { return b_; }
    double angle() const
    {
        settleAngle();
        return theta_;
    }
    UnitDirection direction() const
    {
        settleDirection();
        return {uy_, ux_};
    }
    double directionX() const
    {
        settleDirection();
        return ux_;
    }
    double directionY() const
    {
        settleDirection();
        return uy_;
    }

    double length() const { return distance(a_, b_); }
    Point pointAt(double d) const
    {
        settleDirection();
        return {a_.x + d * ux_, a_.y + d * uy_};
    }
    double angleOfPoints() const;
    // Moves both ends; the angle and direction stay.
    void translate(double dx, double dy);
    void reverse();

    // Projection of p on the line; with clamp, limited to the segment. A segment without length
    // gives a.
    Point project(Point p, bool clamp) const;
    // Distance from p to the infinite line.
    double distanceTo(Point p) const;
    // The same for the line through a and b, without working out its direction.
    static double distanceTo(Point a, Point b, Point p);
    // a becomes p projected on the line, then b becomes q projected on the line through the new a
    // and the old b; a line without length on the way leaves b = a.
    void trimTo(Point p, Point q);

    // Crossing of the two infinite lines in out; true when it lies on both segments. Parallel
    // lines: false, out = this segment's midpoint when they coincide, else (0, 0).
    bool intersect(const LineSegment2D &other, Point &out) const;
    // intersect() with each edge; returns the number of hits.
    int intersectQuad(std::span<const LineSegment2D, 4> edges, std::array<Point, 4> &out,
                      std::array<bool, 4> &hit) const;
    // This becomes the part of `line` inside the quad of the given edges, the end nearer to the
    // image origin first. StatusGeometry (this unchanged) unless the line meets the edges in two
    // distinct points (a line through a corner meets both edges there, so up to four hits are
    // accepted when they fall on two points; points within `pointTolerance` are one).
    Status clipToQuad(const LineSegment2D &line, std::span<const LineSegment2D, 4> edges, double pointTolerance);
    // b becomes the point where the ray from a along the direction first reaches the border of a
    // width x height image. When b ends on a, the direction is kept.
    void extendToBorder(int width, int height);
    void extendToBorder(const VirtualBWMap &map);
    // Least-squares line through the points rounded to pixels, across the whole image:
    // horizontal y = k x + c from x = 0 to width - 1, else x = k y + c from y = 0 to height - 1.
    // No spread in the free coordinate: the axis-parallel line through the mean; no points: a
    // line at NaN.
    void fitAcross(bool horizontal, std::span<const Point> points, int width, int height);
    void fitAcross(bool horizontal, std::span<const Point> points, const GreyArray &grey);
    // fitAcross, then trimTo(p, q), with the direction worked out once (the fitted line's own is
    // never read). With `pixelCentres` the caller vouches that every point is a pixel of the
    // width x height image at whole coordinates, which then need no rounding (the same line).
    void fitAcrossTrimmed(bool horizontal, std::span<const Point> points, int width, int height, Point p, Point q,
                          bool pixelCentres = false);
    // fitAcross over the first `count` points of a list, across the map; StatusInvalid when the
    // list holds fewer.
    Status fitListRange(std::span<const Point> list, bool horizontal, std::size_t count, const VirtualBWMap &map);

    // Angle between the two lines folded into [0, 90].
    double acuteAngle(const LineSegment2D &other) const;
    // out = acuteAngle(); true when the angle difference folded into [0, 180] is below 90.
    bool acuteAngleBelow90(const LineSegment2D &other, double &out) const;
    // 4 when other turns about +90 degrees from this line, 3 about +270 (within tol), else 0.
    int sideOf(const LineSegment2D &other, double tol) const;
    // Whether d exceeds the smaller distance between corresponding ends (crossed: a-other.b and
    // other.a-b).
    bool endsNear(const LineSegment2D &other, bool crossed, double d) const;
    // Whether the segments lie on one line and, each extended to cover the other's far end, their
    // corresponding ends come within tol (ends within `pointTolerance` are the same).
    bool overlaps(const LineSegment2D &other, bool sameOrientation, double tol, double pointTolerance) const;

    bool insideMap(const VirtualBWMap &map) const;
    bool insideQuad(std::span<const Point, 4> quad) const;
    // Steps of at most a pixel along the segment: ceil(length), at least 1. StatusInvalid for a
    // length that is not finite or does not fit an int.
    Result<int> pixelSteps() const;

private:
    friend bool sameLine(const LineSegment2D &a, const LineSegment2D &b);
    friend bool sameBits(const LineSegment2D &a, const LineSegment2D &b);

    // The angle and direction of the ends as they are now, worked out when first read: most lines
    // made through two points are measured by their ends only, many others by their angle.
    void endsMoved() { uy_ = ux_ = kStale; }
    void settleAngle() const
    {
        if (ux_ == kStale)
            angleFromEnds();
    }
    void settleDirection() const
    {
        if (uy_ == kStale)
            directionFromAngle();
    }
    void angleFromEnds() const;
    void directionFromAngle() const;
    // The ends of fitAcross's line.
    static std::pair<Point, Point> fitEnds(bool horizontal, std::span<const Point> points, int width, int height,
                                           bool pixelCentres = false);

    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    Point a_{kNaN, kNaN};
    Point b_{kNaN, kNaN};
    // A sine or cosine is never infinite: uy_ at infinity marks the direction as not yet worked
    // out, ux_ at infinity the angle as well (the record keeps its size without flags). Either
    // way they are those of the ends.
    static constexpr double kStale = std::numeric_limits<double>::infinity();
    // Filled in by settleDirection(), which a const line may call.
    mutable double theta_ = kNaN;
    mutable double uy_ = kNaN;
    mutable double ux_ = kNaN;
};

// Edge i runs from corner i to corner (i + 1) mod 4.
void quadEdges(std::span<const Point, 4> corners, std::span<LineSegment2D, 4> edges);
std::array<LineSegment2D, 4> quadEdges(std::span<const Point, 4> corners);

// Order of stored segments: first points by rounded x then rounded y; when they round to one
// pixel, the second points instead.
bool segmentsOrdered(const LineSegment2D &s, const LineSegment2D &t);

// Every field of the two lines is the same number (NaN equals nothing): a measurement made on one
// holds for the other.
bool sameLine(const LineSegment2D &a, const LineSegment2D &b);
// Every field of the two lines holds the same bits: a walk along one reads the same states and
// ends alike along the other.
bool sameBits(const LineSegment2D &a, const LineSegment2D &b);
// Both coordinates hold the same bits (-0 is not 0, a NaN equals itself).
inline bool sameBits(Point p, Point q)
{
    return std::bit_cast<uint64_t>(p.x) == std::bit_cast<uint64_t>(q.x) &&
           std::bit_cast<uint64_t>(p.y) == std::bit_cast<uint64_t>(q.y);
}

} // namespace hbx::dmx
