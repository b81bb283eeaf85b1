#include "transition_graph.h"

#include "dmx_status.h"
#include "l_candidate.h"

#include <algorithm>
#include <cmath>

namespace hbx::dmx {

const VirtualBWMap &FinderContext::binaryMap() const
{
    if (!map)
        throw int(StatusInvalid);
    return *map;
}

namespace {

uint8_t colourOf(bool light)
{
    return light ? kColourLight : kColourDark;
}

std::array<Point, 4> outlineCorners(const iquad &q)
{
    std::array<Point, 4> c;
    for (size_t i = 0; i < 4; ++i)
        c[i] = {double(q.p[i].x), double(q.p[i].y)};
    return c;
}

} // namespace

DMXTransitionGraph::DMXTransitionGraph(const LineSegment2D &probe, const LineSegment2D &leg,
                                       TransitionSamples *samples, const FinderContext *ctx, bool diagonal)
    : probe_(probe), base_(probe), leg_(leg), legAngle_(leg.angle()), out_(samples), legLength_(leg.length()),
      ctx_(ctx), diagonal_(diagonal), savedDiagonal_(diagonal)
{
    if (!samples || !ctx)
        throw int(StatusInvalid);
}

DMXTransitionGraph::DMXTransitionGraph(const LineSegment2D &probe, const LineSegment2D &leg,
                                       TransitionSamples *samples, TransitionSamples *secondSamples,
                                       const FinderContext *ctx, bool diagonal, bool fastSecond, bool fast)
    : DMXTransitionGraph(probe, leg, samples, ctx, diagonal)
{
    second_ = secondSamples;
    fastSecond_ = fastSecond;
    fast_ = fast;
}

Point DMXTransitionGraph::legPoint(double position) const
{
    return leg_.pointAt(position);
}

bool DMXTransitionGraph::inBounds(Point p) const
{
    const VirtualBWMap &map = ctx_->binaryMap();
    return p.x > -0.5 && p.y > -0.5 && p.x < map.width() - 0.5 && p.y < map.height() - 0.5;
}

bool DMXTransitionGraph::lightAt(Point p) const
{
    return ctx_->binaryMap().state(p) != 0;
}

// Shortens a probe from start along the leg direction, a pixel at a time, until its end lies on the map.
bool DMXTransitionGraph::fitProbe(const Point &start, double len, double &length)
{
    const VirtualBWMap &map = ctx_->binaryMap();
    const double ux = base_.directionX(), uy = base_.directionY();
    for (;;) {
        if (!(len > 0))
            return false;
        const Point end{start.x + len * ux, start.y + len * uy};
        if (map.contains(end)) {
            probe_.through(start, end);
            length = len;
            return true;
        }
        len -= 1;
    }
}

bool DMXTransitionGraph::placeProbe(double &length)
{
    const VirtualBWMap &map = ctx_->binaryMap();
    const Point start = legPoint(position_);
    if (!map.contains(start))
        throw int(StatusOutsideImage);
    return fitProbe(start, diagonal_ ? position_ : otherLength_, length);
}

bool DMXTransitionGraph::placeThicknessProbe(double &length)
{
    const VirtualBWMap &map = ctx_->binaryMap();
    Point start = legPoint(position_);
    if (!map.contains(start))
        throw int(StatusOutsideImage);
    const double ux = base_.directionX(), uy = base_.directionY();
    const double shift = ctx_->lengths.unit / ctx_->tuning->testLThicknessOffsetDivisor;
    start = {start.x + shift * ux, start.y + shift * uy};
    return fitProbe(start, otherLength_ - ctx_->lengths.unit, length);
}

bool DMXTransitionGraph::probeValid()
{
    const VirtualBWMap &map = ctx_->binaryMap();
    if (has_nan(probe_.b())) {
        probe_.extendToBorder(map);
        return true;
    }
    if (!map.contains(probe_.a()) || !map.contains(probe_.b()))
        return false;
    for (const MeasuredSymbol &s : ctx_->symbols) {
        if (!s.found)
            continue;
        const std::array<Point, 4> corners = outlineCorners(s.outline);
        const std::array<LineSegment2D, 4> edges = quadEdges(corners);
        std::array<Point, 4> hits;
        std::array<bool, 4> flags;
        if (probe_.intersectQuad(edges, hits, flags) > 0)
            return false;
    }
    return true;
}

uint8_t DMXTransitionGraph::bandColour(const std::array<Point, 3> &points) const
{
    const bool l0 = lightAt(points[0]), l1 = lightAt(points[1]), l2 = lightAt(points[2]);
    if (l0 == l1 && l1 == l2)
        return colourOf(l0);
    return kColourTie;
}

bool DMXTransitionGraph::countLine(Point p, double length, int &count, uint8_t &colour) const
{
    bool regular = true;
    return countLineRuns(p, length, count, colour, regular) && regular;
}

bool DMXTransitionGraph::countLineRuns(Point p, double length, int &count, uint8_t &colour, bool &regular) const
{
    regular = true;
    const double ux = base_.directionX(), uy = base_.directionY();
    const int multiplier = ctx_->tuning->fastMaxModuleWidthMultiplier;
    count = 0;
    double remaining = length;
    int light = 0, dark = 0;
    auto step = [&]() {
        p.x += ux;
        p.y += uy;
        remaining -= 1;
        return inBounds(p);
    };

    if (lightAt(p)) {
        bool stepped = false;
        for (;;) {
            if (!(remaining > 1)) {
                count = 0;
                colour = stepped ? kColourLight : kColourTie;
                return true;
            }
            if (!step())
                return false;
            stepped = true;
            ++light;
            if (!lightAt(p))
                break;
        }
        --light; // the step onto the first dark pixel counted as light
    }

    // Runs from the first dark pixel on; a run's measure is its length less one.
    ++dark;
    bool current = false;
    int measure = 0, before = 0;
    bool ok = true;
    while (remaining > 1) {
        if (!step())
            return false;
        const bool l = lightAt(p);
        l ? ++light : ++dark;
        if (l == current) {
            ++measure;
            continue;
        }
        ++count;
        // Neighbouring runs of a module pattern differ by less than the multiplier.
        if (before != 0 && (measure >= multiplier * before || before >= multiplier * measure))
            ok = false;
        before = measure;
        measure = 0;
        current = l;
    }
    if (count > 0 && count % 2 == 0) {
        --count;
        --dark;
    }
    colour = light < dark ? kColourDark : light > dark ? kColourLight : kColourTie;
    regular = ok;
    return true;
}

bool DMXTransitionGraph::countBand(std::array<Point, 3> points, double length, int &count, uint8_t &colour) const
{
    const double ux = base_.directionX(), uy = base_.directionY();
    count = 0;
    double remaining = length;
    int lightSteps = 0, darkPositions = 0;
    auto step = [&]() {
        remaining -= 1;
        for (Point &p : points) {
            p.x += ux;
            p.y += uy;
            if (!inBounds(p))
                return false;
        }
        return true;
    };

    uint8_t band = bandColour(points);
    bool stepped = false;
    while (band != kColourDark) {
        if (!(remaining > 1)) {
            count = 0;
            colour = stepped ? kColourLight : kColourTie;
            return true;
        }
        if (!step())
            return false;
        stepped = true;
        ++lightSteps;
        band = bandColour(points);
    }

    ++darkPositions;
    uint8_t current = kColourDark;
    while (remaining > 1) {
        if (!step())
            return false;
        band = bandColour(points);
        bool endedMixed = false;
        while (band == kColourTie) {
            if (!(remaining > 1)) {
                ++count;
                endedMixed = true;
                break;
            }
            if (!step())
                return false;
            band = bandColour(points);
        }
        if (endedMixed)
            break;
        if (band != current) {
            ++count;
            current = band;
        }
        if (band == kColourDark)
            ++darkPositions;
    }
    if (count > 0 && count % 2 == 0) {
        --count;
        --darkPositions;
    }
    colour = lightSteps < darkPositions ? kColourDark : lightSteps > darkPositions ? kColourLight : kColourTie;
    return true;
}

bool DMXTransitionGraph::takeProbe(std::array<Point, 3> &points, int &count, uint8_t &colour)
{
    const LineSegment2D remembered = probe_;
    double length = 0;
    if (!placeProbe(length))
        return false;
    if (!probeValid())
        return fast_;
    if (fast_) {
        const int before = count;
        const bool ok = countLine(probe_.a(), length, count, colour);
        return ok && (count == before || count == 0);
    }
    bool ok = false;
    if (hasPrevious_) {
        points = {previous_.a(), probe_.a(), probe_.a()};
        ok = countBand(points, std::min(previous_.length(), length), count, colour);
    }
    previous_ = remembered;
    hasPrevious_ = true;
    return ok;
}

void DMXTransitionGraph::setThicknessLimit(const DMXTransitionGraph &other)
{
    otherLength_ = other.legLength_;
    const double a = legLength_, b = otherLength_;
    const Tuning &t = *ctx_->tuning;
    const bool fastSearch = ctx_->modes.fast;
    const double unit = ctx_->lengths.unit;
    const bool tolerant = ctx_->tolerant;
    double x;
    if (diagonal_) {
        x = fastSearch ? std::min(a, b) : std::max(a, b);
        if (!tolerant)
            x += unit;
        x /= fastSearch ? t.squareYardstickDivisor : t.rectangularYardstickDivisor;
    } else {
        x = std::min(a, b);
        if (!tolerant)
            x += unit;
        x /= t.rectangularYardstickDivisor;
    }
    if (fast_)
        x += 1;
    else
        x *= t.slowMaxLThicknessMultiplier;
    limit_ = std::min(ctx_->lengths.gap, x);
}

bool DMXTransitionGraph::testLThickness()
{
    diagonal_ = false;
    hasPrevious_ = false;
    position_ = 1;
    try {
        double length = 0;
        if (!placeThicknessProbe(length))
            return false;
        LineSegment2D previous;
        bool havePrevious = false;
        for (double remaining = limit_ - 1;; remaining -= 1) {
            if (!probeValid() || !(remaining > 0))
                return false;
            const LineSegment2D prev = probe_;
            position_ += 1;
            if (!placeThicknessProbe(length))
                return false;
            int count = 0;
            uint8_t colour = kColourTie;
            if (fast_) {
                if (probeValid()) {
                    // Any transition shows the probe has left the bar. Irregular runs do not
                    // count against it: past the bar the probe crosses data modules, whose runs
                    // (and the pixel steps of a turned symbol) need not look like a clock track.
                    bool regular = true;
                    if (!countLineRuns(probe_.a(), length, count, colour, regular))
                        return false;
                    if (count != 0)
                        return true;
                }
            } else if (havePrevious && probeValid()) {
                const std::array<Point, 3> band{previous.a(), prev.a(), probe_.a()};
                if (countBand(band, std::min(previous.length(), length), count, colour) && count != 0)
                    return true;
            }
            previous = prev;
            havePrevious = true;
        }
    } catch (int e) {
        if (e == StatusOutsideImage)
            return false;
        throw;
    }
}

void DMXTransitionGraph::reset()
{
    probe_ = base_;
    diagonal_ = savedDiagonal_;
}

void DMXTransitionGraph::recordSample(TransitionSamples &list, int count, uint8_t colour) const
{
    double value = count;
    if (diagonal_)
        value = count * std::max(otherLength_, legLength_) / probe_.length();
    list.push_back({probe_, count, value, position_, colour});
}

void DMXTransitionGraph::sweepLeg()
{
    int count = 0;
    uint8_t colour = kColourTie;
    std::array<Point, 3> points{};
    hasPrevious_ = false;
    position_ = ctx_->lengths.longLeg;
    const double other = otherLength_, leg = legLength_;
    const double c = diagonal_ ? 1.5 * std::max(other, leg) : leg > other ? leg * 1.25 : leg * 1.5;
    const double d = std::max(10 * ctx_->lengths.unit, c);
    try {
        for (int taken = 0;; ++taken) {
            if (!probeValid())
                break;
            if (diagonal_ ? !(probe_.length() < d + 1) : !(taken < d - ctx_->lengths.longLeg))
                break;
            position_ += 1;
            if (takeProbe(points, count, colour))
                recordSample(*out_, count, colour);
        }
    } catch (int e) {
        if (e != StatusOutsideImage)
            throw;
    }
}

bool DMXTransitionGraph::sweepBeyond(int hintType)
{
    hasPrevious_ = false;
    diagonal_ = false;
    position_ = legLength_;
    int count = 1;
    uint8_t colour = kColourTie;
    std::array<Point, 3> points{};
    try {
        bool last = false;
        while (probeValid() && (out_->size() < 2 || !last || (hintType == 1 ? count != 0 : count > 1))) {
            position_ += 1;
            last = takeProbe(points, count, colour);
            if (last)
                recordSample(*out_, count, colour);
        }
        if (fast_ || !fastSecond_) {
            for (int more = 0; more < 2 && probeValid();) {
                position_ += 1;
                if (takeProbe(points, count, colour)) {
                    recordSample(*out_, count, colour);
                    ++more;
                }
            }
        }
    } catch (int e) {
        // 21 is the clock-track stage's "no track here"; like 7 and 12 it only ends the sweep.
        if (e != StatusOutsideImage && e != StatusClockTrack && e != 21)
            throw;
    }
    if (second_) {
        if (out_->size() <= 1)
            return false;
        second_->insert(second_->end(), out_->rbegin(), out_->rend());
        out_->clear();
    }
    return true;
}

void DMXTransitionGraph::sweepBack(int divisor)
{
    if (!second_ || second_->size() < 2 || divisor <= 0 || !(legLength_ >= 0 && legLength_ < 1e9))
        throw int(StatusInvalid);
    const TransitionSample last = second_->back();
    const TransitionSample before = (*second_)[second_->size() - 2];
    if (last.count < 0 || before.count < 0)
        throw int(StatusInvalid);
    probe_ = last.probe;
    previous_ = before.probe;
    hasPrevious_ = true;
    diagonal_ = false;
    position_ = legLength_ + 1;
    int m = std::min(last.count, before.count);
    const int probes = int(legLength_ / divisor);
    int count = last.count;
    uint8_t colour = kColourTie;
    std::array<Point, 3> points{};
    bool succeeded = true;
    try {
        for (int i = 0; i < probes; ++i) {
            if (!probeValid())
                break;
            if (succeeded) {
                // Walking inwards the counts rise to the clock track and fall behind it.
                if (count != 0 && count < m)
                    break;
                m = count;
            }
            succeeded = takeProbe(points, count, colour);
            if (succeeded)
                recordSample(*second_, count, colour);
            position_ -= 1;
        }
    } catch (int e) {
        if (e != StatusOutsideImage && e != StatusClockTrack)
            throw;
    }
    if (!fastSecond_) {
        out_->insert(out_->end(), second_->rbegin(), second_->rend());
        second_->clear();
    }
}

} // namespace hbx::dmx
