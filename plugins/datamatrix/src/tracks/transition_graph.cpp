#include "tracks/transition_graph.h"

#include "core/dmx_status.h"
#include "finder/l_candidate.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace hbx::dmx {

Result<const VirtualBWMap *> FinderContext::binaryMap() const
{
    if (!map)
        return StatusInvalid;
    return map;
}

namespace {

uint8_t colourOf(bool light)
{
    return light ? kColourLight : kColourDark;
}

// How many steps of (ux, uy) from `from` surely stay within the bounds (-0.5, right) x
// (-0.5, bottom), at most `cap`: a sum of up to a hundred thousand steps strays from the exact
// line by far less than the margin kept from the bounds. None from a start outside them.
size_t stepsSurelyWithin(Point from, double ux, double uy, double right, double bottom, size_t cap)
{
    constexpr double kMargin = 1e-6;
    constexpr size_t kMostSteps = 100000;
    if (!std::isfinite(ux) || !std::isfinite(uy))
        return 0;
    const auto within = [&](double at, double step, double high) {
        if (!(at > -0.5 + kMargin && at < high - kMargin))
            return -1.0;
        if (step > 0)
            return (high - kMargin - at) / step;
        if (step < 0)
            return (at - (-0.5 + kMargin)) / -step;
        return double(kMostSteps);
    };
    const double steps = std::min({within(from.x, ux, right), within(from.y, uy, bottom), double(kMostSteps)});
    return steps >= 1 ? std::min(size_t(steps), cap) : 0;
}

// The same for the steps that also keep both coordinates at a half or more, where
// nearestFromHalf rounds as the map does.
size_t stepsSurelyFromHalf(Point from, double ux, double uy, double right, double bottom, size_t cap)
{
    return stepsSurelyWithin({from.x - 1, from.y - 1}, ux, uy, right - 1, bottom - 1, cap);
}

std::array<Point, 4> outlineCorners(const iquad &q)
{
    std::array<Point, 4> c;
    for (size_t i = 0; i < 4; ++i)
        c[i] = {double(q.p[i].x), double(q.p[i].y)};
    return c;
}

const VirtualBWMap &graphMap(const TransitionSamples *samples, const FinderContext *ctx)
{
    if (!samples || !ctx || !ctx->map)
        throw std::invalid_argument("a transition graph needs sample lists, a context and a map");
    return *ctx->map;
}

} // namespace

DMXTransitionGraph::DMXTransitionGraph(const LineSegment2D &probe, const LineSegment2D &leg,
                                       TransitionSamples *samples, const FinderContext *ctx, bool diagonal)
    : probe_(probe), base_(probe), leg_(leg), legAngle_(leg.angle()), out_(samples), legLength_(leg.length()),
      ctx_(ctx), map_(graphMap(samples, ctx)), diagonal_(diagonal), savedDiagonal_(diagonal)
{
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

// The map's contains() without its call: a coordinate rounds (halves away from zero) into
// [0, size) exactly when it lies in (-0.5, size - 0.5), and NaN lies in neither.
bool DMXTransitionGraph::inBounds(Point p) const
{
    return p.x > -0.5 && p.y > -0.5 && p.x < map_.width() - 0.5 && p.y < map_.height() - 0.5;
}

inline Result<bool> DMXTransitionGraph::lightAt(Point p) const
{
    DMX_ASSIGN(const int8_t state, map_.state(p));
    return state != 0;
}

// Shortens a probe from start along the leg direction, a pixel at a time, until its end lies on the map.
bool DMXTransitionGraph::fitProbe(const Point &start, double len, double &length)
{
    const double ux = base_.directionX(), uy = base_.directionY();
    const auto endAt = [&](double l) { return Point{start.x + l * ux, start.y + l * uy}; };
    if (len > 0 && len < 4503599627370496.0 && !inBounds(endAt(len)) && inBounds(start)) {
        // From a start on the map the rounded end moves monotonically along each axis as the
        // length shrinks, so the lengths whose end lies on the map are those up to one bound:
        // the first of len - 1, len - 2, ... (each exact below 2^52) found by halving.
        size_t lo = 1, hi = size_t(std::ceil(len)); // candidates len - k for lo <= k < hi are > 0
        if (!inBounds(endAt(len - double(hi - 1))))
            return false;
        while (lo < hi - 1) {
            const size_t mid = lo + (hi - 1 - lo) / 2;
            if (inBounds(endAt(len - double(mid))))
                hi = mid + 1;
            else
                lo = mid + 1;
        }
        len -= double(lo);
        probe_.through(start, endAt(len));
        length = len;
        return true;
    }
    for (;;) {
        if (!(len > 0))
            return false;
        const Point end{start.x + len * ux, start.y + len * uy};
        if (inBounds(end)) {
            probe_.through(start, end);
            length = len;
            return true;
        }
        len -= 1;
    }
}

Result<bool> DMXTransitionGraph::placeProbe(double &length)
{
    const Point start = legPoint(position_);
    if (!inBounds(start))
        return StatusOutsideImage;
    return fitProbe(start, diagonal_ ? position_ : otherLength_, length);
}

Result<bool> DMXTransitionGraph::placeThicknessProbe(double &length)
{
    Point start = legPoint(position_);
    if (!inBounds(start))
        return StatusOutsideImage;
    const double ux = base_.directionX(), uy = base_.directionY();
    const double shift = ctx_->lengths.unit / ctx_->tuning->testLThicknessOffsetDivisor;
    start = {start.x + shift * ux, start.y + shift * uy};
    return fitProbe(start, otherLength_ - ctx_->lengths.unit, length);
}

bool DMXTransitionGraph::probeValid()
{
    const VirtualBWMap &map = map_;
    if (has_nan(probe_.b())) {
        probe_.extendToBorder(map);
        return true;
    }
    if (!inBounds(probe_.a()) || !inBounds(probe_.b()))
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

Result<uint8_t> DMXTransitionGraph::bandColour(const std::array<Point, 3> &points) const
{
    DMX_ASSIGN(const bool l0, lightAt(points[0]));
    DMX_ASSIGN(const bool l1, lightAt(points[1]));
    // The probes of a sweep step the new probe's start twice: one read serves both.
    bool l2 = l1;
    if (points[2].x != points[1].x || points[2].y != points[1].y) {
        DMX_ASSIGN(l2, lightAt(points[2]));
    }
    if (l0 == l1 && l1 == l2)
        return colourOf(l0);
    return kColourTie;
}

Result<bool> DMXTransitionGraph::countLine(Point p, double length, int &count, uint8_t &colour) const
{
    bool regular = true;
    DMX_ASSIGN(const bool counted, countLineRuns(p, length, count, colour, regular));
    return counted && regular;
}

Result<bool> DMXTransitionGraph::countLineRuns(Point p, double length, int &count, uint8_t &colour,
                                               bool &regular, bool untilTransition) const
{
    regular = true;
    const double ux = base_.directionX(), uy = base_.directionY();
    const int multiplier = ctx_->tuning->fastMaxModuleWidthMultiplier;
    count = 0;
    double remaining = length;
    int light = 0, dark = 0;
    // The steps that surely stay within the bounds need no check; the walk takes fewer steps
    // than the length.
    const bool bounded = length > 0 && length < 1e9;
    const double right = map_.width() - 0.5, bottom = map_.height() - 0.5;
    size_t sure = bounded ? stepsSurelyWithin(p, ux, uy, right, bottom, size_t(length) + 1) : 0;
    // The first of them that also stay a half or more from the first row and column.
    size_t half = bounded ? std::min(sure, stepsSurelyFromHalf(p, ux, uy, right, bottom, size_t(length) + 1)) : 0;
    bool atHalf = false;
    auto step = [&]() {
        p.x += ux;
        p.y += uy;
        remaining -= 1;
        if (sure > 0) {
            --sure;
            atHalf = half > 0;
            half -= atHalf ? 1 : 0;
            return true;
        }
        atHalf = false;
        return inBounds(p);
    };
    // A step within the bounds reads the map's pixels directly where it has them.
    const uint16_t *pixels = map_.searchPixels();
    const size_t width = size_t(map_.width());
    const auto lightInBounds = [&]() -> Result<bool> {
        if (pixels && atHalf)
            return pixels[nearestFromHalf(p.x) + nearestFromHalf(p.y) * width] != 0;
        if (pixels)
            return pixels[nearestInBounds(p.x) + nearestInBounds(p.y) * width] != 0;
        return lightAt(p);
    };

    DMX_ASSIGN(bool l, lightAt(p));
    if (l) {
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
            DMX_ASSIGN(l, lightInBounds());
            if (!l)
                break;
        }
        --light; // the step onto the first dark pixel counted as light
    }

    // Runs from the first dark pixel on; a run's measure is its length less one. Where modules
    // are only a few pixels wide a run's length less one no longer stands for its width: there
    // whole lengths are compared, and where a module may fall on one pixel only, only between
    // runs of more than one pixel.
    const bool smallModules = ctx_->lengths.unit < kSmallModuleUnit;
    const int extra = ctx_->lengths.unit < kWholeLengthUnit ? 1 : 0;
    ++dark;
    bool current = false;
    int measure = 0, before = 0;
    bool ok = true;
    while (remaining > 1) {
        if (!step())
            return false;
        DMX_ASSIGN(l, lightInBounds());
        l ? ++light : ++dark;
        if (l == current) {
            ++measure;
            continue;
        }
        ++count;
        if (untilTransition) {
            // Reads in the map do not fail: only the bounds can still end the walk.
            while (remaining > 1)
                if (!step())
                    return false;
            colour = kColourTie;
            return true;
        }
        // Neighbouring runs of a module pattern differ by less than the multiplier.
        if (before != 0 && (!smallModules || measure != 0) &&
            (measure + extra >= multiplier * (before + extra) || before + extra >= multiplier * (measure + extra)))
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

namespace {

// The band walk of countBand over a reader of the band: step() moves every line of the band one
// pixel on (false when one leaves the map), colour() is the band's colour there. With
// `untilTransition` the walk stops reading at the first transition (the count is then 1, the
// colour a tie) but still steps to its end, as a walk off the map fails whatever it counted.
template <class Band>
Result<bool> walkBand(Band &walk, double length, int &count, uint8_t &colour, bool untilTransition = false)
{
    count = 0;
    double remaining = length;
    int lightSteps = 0, darkPositions = 0;
    auto step = [&]() {
        remaining -= 1;
        return walk.step();
    };

    DMX_ASSIGN(uint8_t band, walk.colour());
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
        DMX_ASSIGN(band, walk.colour());
    }

    ++darkPositions;
    uint8_t current = kColourDark;
    while (remaining > 1) {
        if (!step())
            return false;
        DMX_ASSIGN(band, walk.colour());
        bool endedMixed = false;
        while (band == kColourTie) {
            if (!(remaining > 1)) {
                ++count;
                endedMixed = true;
                break;
            }
            if (!step())
                return false;
            DMX_ASSIGN(band, walk.colour());
        }
        if (endedMixed)
            break;
        if (band != current) {
            ++count;
            current = band;
            if (untilTransition) {
                // Reads in the map do not fail: only the bounds can still end the walk.
                while (remaining > 1)
                    if (!step())
                        return false;
                count = 1;
                colour = kColourTie;
                return true;
            }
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

} // namespace

Result<bool> DMXTransitionGraph::countBand(std::array<Point, 3> points, double length, int &count,
                                           uint8_t &colour, bool untilTransition) const
{
    struct Points {
        const DMXTransitionGraph &graph;
        std::array<Point, 3> &points;
        double ux, uy;
        bool step()
        {
            for (Point &p : points) {
                p.x += ux;
                p.y += uy;
                if (!graph.inBounds(p))
                    return false;
            }
            return true;
        }
        Result<uint8_t> colour() const { return graph.bandColour(points); }
    } walk{*this, points, base_.directionX(), base_.directionY()};
    return walkBand(walk, length, count, colour, untilTransition);
}

DMXTransitionGraph::LineReads &DMXTransitionGraph::linesFrom(Point start)
{
    for (LineReads &r : reads_)
        if (r.start.x == start.x && r.start.y == start.y)
            return r;
    // The oldest of the three goes: a sweep needs the line two probes back and the new one.
    LineReads &r = reads_[nextReads_];
    nextReads_ = (nextReads_ + 1) % reads_.size();
    r.start = start;
    r.at = start;
    r.light.clear();
    r.ended = false;
    r.end = StatusOk;
    return r;
}

void DMXTransitionGraph::extend(LineReads &line, size_t k) const
{
    if (line.ended || line.light.size() > k)
        return;
    const double ux = base_.directionX(), uy = base_.directionY();
    const double right = map_.width() - 0.5, bottom = map_.height() - 0.5;
    size_t n = line.light.size();
    line.light.resize(k + 1);
    uint8_t *light = line.light.data();
    Point at = line.at;
    const auto finish = [&]() {
        line.at = at;
        line.light.resize(n);
    };
    // The start is read where it lies; every step after it is checked against the bounds first,
    // the points accumulating the direction one step at a time as the walk does.
    const auto read = [&]() {
        const Result<int8_t> state = map_.state(at);
        if (!state.ok()) {
            line.ended = true;
            line.end = state.status();
            return false;
        }
        light[n] = *state != 0 ? 1 : 0;
        return true;
    };
    if (n == 0) {
        if (!read())
            return finish();
        ++n;
    }
    // Within the bounds the map's pixels are read directly: no call per pixel.
    const uint16_t *pixels = map_.searchPixels();
    const size_t width = size_t(map_.width());
    if (pixels && n <= k) {
        // The steps that surely stay within the bounds need no check, and the first of them that
        // stay a half or more from the first row and column no general rounding.
        const size_t first = n;
        const size_t sure = stepsSurelyWithin(at, ux, uy, right, bottom, k - n + 1);
        const size_t half = std::min(sure, stepsSurelyFromHalf(at, ux, uy, right, bottom, k - n + 1));
        for (; n < first + half; ++n) {
            at.x += ux;
            at.y += uy;
            light[n] = pixels[nearestFromHalf(at.x) + nearestFromHalf(at.y) * width] != 0 ? 1 : 0;
        }
        for (; n < first + sure; ++n) {
            at.x += ux;
            at.y += uy;
            light[n] = pixels[nearestInBounds(at.x) + nearestInBounds(at.y) * width] != 0 ? 1 : 0;
        }
    }
    for (; n <= k; ++n) {
        at.x += ux;
        at.y += uy;
        if (!(at.x > -0.5 && at.y > -0.5 && at.x < right && at.y < bottom)) {
            line.ended = true;
            break;
        }
        if (pixels)
            light[n] = pixels[nearestInBounds(at.x) + nearestInBounds(at.y) * width] != 0 ? 1 : 0;
        else if (!read())
            break;
    }
    finish();
}

Result<bool> DMXTransitionGraph::countTwoLines(Point previous, Point current, double length, int &count,
                                               uint8_t &colour)
{
    struct Lines {
        LineReads &a, &b;
        size_t k = 0;
        bool step()
        {
            ++k;
            return !a.leftBounds(k) && !b.leftBounds(k);
        }
        Result<uint8_t> colour() const
        {
            DMX_ASSIGN(const bool l0, a.lightAt(k));
            DMX_ASSIGN(const bool l1, b.lightAt(k));
            return l0 == l1 ? (l0 ? kColourLight : kColourDark) : kColourTie;
        }
    };
    LineReads &a = linesFrom(previous);
    LineReads &b = linesFrom(current);
    // The walk takes fewer steps than the length: both lines are read that far (or to their
    // end) at once. A read past the walk's end is never looked at.
    const size_t steps = length > 0 && length < 1e9 ? size_t(length) + 1 : 0;
    extend(a, steps);
    extend(b, steps);
    if (steps == 0 && !(length <= 0)) // no bound to read to: step by step as the walk goes
        return countBand({previous, current, current}, length, count, colour);
    if (const size_t need = std::max<size_t>(steps, 1); a.light.size() >= need && b.light.size() >= need) {
        // Both lines were read as far as the walk goes: no step can end it.
        struct Reads {
            const uint8_t *a, *b;
            size_t k = 0;
            bool step()
            {
                ++k;
                return true;
            }
            Result<uint8_t> colour() const
            {
                return a[k] == b[k] ? (a[k] != 0 ? kColourLight : kColourDark) : kColourTie;
            }
        } walk{a.light.data(), b.light.data()};
        return walkBand(walk, length, count, colour);
    }
    Lines walk{a, b};
    return walkBand(walk, length, count, colour);
}

Result<bool> DMXTransitionGraph::countThreeLines(std::array<Point, 3> starts, double length, int &count,
                                                 uint8_t &colour, bool untilTransition)
{
    // Lines are read ahead in short stretches: the next probes' bands read them again.
    constexpr size_t kAhead = 16;
    std::array<LineReads *, 3> lines{};
    for (size_t i = 0; i < 3; ++i)
        lines[i] = &linesFrom(starts[i]);
    // Three lines the reads cannot all keep at once (not a sweep's consecutive probes): read as
    // the walk goes.
    for (size_t i = 0; i < 3; ++i)
        if (lines[i]->start.x != starts[i].x || lines[i]->start.y != starts[i].y)
            return countBand(starts, length, count, colour, untilTransition);
    struct Lines {
        const DMXTransitionGraph &graph;
        std::array<LineReads *, 3> lines;
        size_t ahead;
        size_t k = 0;
        bool step()
        {
            ++k;
            for (LineReads *l : lines) {
                if (k >= l->light.size())
                    graph.extend(*l, k + ahead);
                if (l->leftBounds(k))
                    return false;
            }
            return true;
        }
        Result<uint8_t> colour() const
        {
            DMX_ASSIGN(const bool l0, lines[0]->lightAt(k));
            DMX_ASSIGN(const bool l1, lines[1]->lightAt(k));
            bool l2 = l1;
            if (lines[2] != lines[1]) {
                DMX_ASSIGN(l2, lines[2]->lightAt(k));
            }
            if (l0 == l1 && l1 == l2)
                return l0 ? kColourLight : kColourDark;
            return kColourTie;
        }
    } walk{*this, lines, kAhead};
    for (LineReads *l : lines)
        extend(*l, kAhead);
    return walkBand(walk, length, count, colour, untilTransition);
}

Result<bool> DMXTransitionGraph::takeProbe(std::array<Point, 3> &points, int &count, uint8_t &colour)
{
    const LineSegment2D remembered = probe_;
    double length = 0;
    DMX_ASSIGN(const bool placed, placeProbe(length));
    if (!placed)
        return false;
    if (!probeValid())
        return fast_;
    if (fast_) {
        const int before = count;
        DMX_ASSIGN(const bool ok, countLine(probe_.a(), length, count, colour));
        // A clock track two pixels wide is crossed cleanly by one probe only, so where modules
        // are that small a rise to an odd count is taken without a second probe to agree.
        if (ctx_->lengths.unit < kSmallModuleUnit && ok && count > before && count % 2 == 1)
            return true;
        return ok && (count == before || count == 0);
    }
    bool ok = false;
    if (hasPrevious_) {
        points = {previous_.a(), probe_.a(), probe_.a()};
        DMX_ASSIGN(ok, countTwoLines(previous_.a(), probe_.a(), std::min(previous_.length(), length), count, colour));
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

Result<bool> DMXTransitionGraph::testLThickness()
{
    diagonal_ = false;
    hasPrevious_ = false;
    position_ = 1;
    const auto test = [&]() -> Result<bool> {
        double length = 0;
        DMX_ASSIGN(const bool placed, placeThicknessProbe(length));
        if (!placed)
            return false;
        LineSegment2D previous;
        bool havePrevious = false;
        for (double remaining = limit_ - 1;; remaining -= 1) {
            if (!probeValid() || !(remaining > 0))
                return false;
            const LineSegment2D prev = probe_;
            position_ += 1;
            DMX_ASSIGN(const bool next, placeThicknessProbe(length));
            if (!next)
                return false;
            int count = 0;
            uint8_t colour = kColourTie;
            if (fast_) {
                if (probeValid()) {
                    // Any transition shows the probe has left the bar. Irregular runs do not
                    // count against it: past the bar the probe crosses data modules, whose runs
                    // (and the pixel steps of a turned symbol) need not look like a clock track.
                    bool regular = true;
                    DMX_ASSIGN(const bool counted,
                               countLineRuns(probe_.a(), length, count, colour, regular, true));
                    if (!counted)
                        return false;
                    if (count != 0)
                        return true;
                }
            } else if (havePrevious && probeValid()) {
                const std::array<Point, 3> band{previous.a(), prev.a(), probe_.a()};
                DMX_ASSIGN(const bool counted,
                           countThreeLines(band, std::min(previous.length(), length), count, colour, true));
                if (counted && count != 0)
                    return true;
            }
            previous = prev;
            havePrevious = true;
        }
    };
    const Result<bool> passed = test();
    if (passed.status() == StatusOutsideImage)
        return false;
    return passed;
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

Status DMXTransitionGraph::sweepLeg(double reach)
{
    const size_t first = out_->size();
    // Two probes beyond the reach, the last below the one before or at zero: the walk that finds
    // a valley only runs past the list's end where that valley lies beyond the reach.
    const auto reached = [&]() {
        const size_t n = out_->size();
        if (n < first + 2)
            return false;
        const TransitionSample &last = (*out_)[n - 1], &before = (*out_)[n - 2];
        return before.position >= reach && (last.count < before.count || last.count == 0);
    };
    int count = 0;
    uint8_t colour = kColourTie;
    std::array<Point, 3> points{};
    hasPrevious_ = false;
    position_ = ctx_->lengths.longLeg;
    const double other = otherLength_, leg = legLength_;
    const double c = diagonal_ ? 1.5 * std::max(other, leg) : leg > other ? leg * 1.25 : leg * 1.5;
    const double d = std::max(10 * ctx_->lengths.unit, c);
    for (int taken = 0;; ++taken) {
        if (!probeValid())
            break;
        if (diagonal_ ? !(probe_.length() < d + 1) : !(taken < d - ctx_->lengths.longLeg))
            break;
        position_ += 1;
        const Result<bool> took = takeProbe(points, count, colour);
        if (took.status() == StatusOutsideImage)
            break;
        DMX_TRY(took);
        if (*took) {
            recordSample(*out_, count, colour);
            if (reached())
                break;
        }
    }
    return StatusOk;
}

Result<bool> DMXTransitionGraph::sweepBeyond(int hintType)
{
    hasPrevious_ = false;
    diagonal_ = false;
    position_ = legLength_;
    int count = 1;
    uint8_t colour = kColourTie;
    std::array<Point, 3> points{};
    const auto sweep = [&]() -> Status {
        bool last = false;
        while (probeValid() && (out_->size() < 2 || !last || (hintType == 1 ? count != 0 : count > 1))) {
            position_ += 1;
            DMX_ASSIGN(last, takeProbe(points, count, colour));
            if (last)
                recordSample(*out_, count, colour);
        }
        if (fast_ || !fastSecond_) {
            for (int more = 0; more < 2 && probeValid();) {
                position_ += 1;
                DMX_ASSIGN(const bool taken, takeProbe(points, count, colour));
                if (taken) {
                    recordSample(*out_, count, colour);
                    ++more;
                }
            }
        }
        return StatusOk;
    };
    // A probe off the image or a track that is not there only ends the sweep.
    if (const Status swept = sweep(); swept != StatusOk && swept != StatusOutsideImage && swept != StatusClockTrack)
        return swept;
    if (second_) {
        if (out_->size() <= 1)
            return false;
        second_->insert(second_->end(), out_->rbegin(), out_->rend());
        out_->clear();
    }
    return true;
}

Status DMXTransitionGraph::sweepBack(int divisor)
{
    if (!second_ || second_->size() < 2 || divisor <= 0 || !(legLength_ >= 0 && legLength_ < 1e9))
        return StatusInvalid;
    const TransitionSample last = second_->back();
    const TransitionSample before = (*second_)[second_->size() - 2];
    if (last.count < 0 || before.count < 0)
        return StatusInvalid;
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
    const auto sweep = [&]() -> Status {
        for (int i = 0; i < probes; ++i) {
            if (!probeValid())
                break;
            if (succeeded) {
                // Walking inwards the counts rise to the clock track and fall behind it.
                if (count != 0 && count < m)
                    break;
                m = count;
            }
            DMX_ASSIGN(succeeded, takeProbe(points, count, colour));
            if (succeeded)
                recordSample(*second_, count, colour);
            position_ -= 1;
        }
        return StatusOk;
    };
    if (const Status swept = sweep(); swept != StatusOk && swept != StatusOutsideImage && swept != StatusClockTrack)
        return swept;
    if (!fastSecond_) {
        out_->insert(out_->end(), second_->rbegin(), second_->rend());
        second_->clear();
    }
    return StatusOk;
}

} // namespace hbx::dmx
