#include "tracks/transition_graph.h"

#include "core/dmx_status.h"
#include "finder/l_candidate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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

// The steps of a walk over `length`: it steps while the length left exceeds 1 and takes 1 off at
// every step, which is exact below 2^53 (beyond, the walk leaves any map long before its end).
size_t walkSteps(double length)
{
    if (!(length > 1))
        return 0;
    if (length < 9007199254740992.0)
        return size_t(std::ceil(length - 1));
    return std::numeric_limits<size_t>::max();
}

// Eight reads (0 or 1 each) as the bytes of a word, the first lowest.
uint64_t eightReads(const uint8_t *reads)
{
    uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&w, reads, sizeof w);
    } else {
        for (size_t j = 0; j < 8; ++j)
            w |= uint64_t(reads[j]) << (8 * j);
    }
    return w;
}

constexpr uint64_t kEveryByte = 0x0101010101010101u;

// The bytes of w in the opposite order (in memory too, whatever the machine's byte order).
uint64_t byteReversed(uint64_t w)
{
    w = ((w & 0x00FF00FF00FF00FFu) << 8) | ((w >> 8) & 0x00FF00FF00FF00FFu);
    w = ((w & 0x0000FFFF0000FFFFu) << 16) | ((w >> 16) & 0x0000FFFF0000FFFFu);
    return (w << 32) | (w >> 32);
}

// The first of reads[i, n) other than v (0 or 1), else n; eight at a time.
size_t firstOther(const uint8_t *reads, size_t i, size_t n, uint8_t v)
{
    const uint64_t all = v != 0 ? kEveryByte : 0;
    for (; i + 8 <= n; i += 8)
        if (const uint64_t w = eightReads(reads + i) ^ all; w != 0)
            return i + size_t(std::countr_zero(w) / 8);
    while (i < n && reads[i] == v)
        ++i;
    return i;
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

LineWalk::LineWalk(const PixelStates &states, Point start, double ux, double uy, size_t steps)
    : pixels_(states.pixels), width_(size_t(states.width)), threshold_(states.threshold), inverted_(states.inverted),
      twoLevel_(states.threshold == 1 && !states.inverted), right_(states.width - 0.5),
      bottom_(states.height - 0.5), ux_(ux), uy_(uy), start_(start), at_(start)
{
    sure_ = stepsSurelyWithin(start, ux, uy, right_, bottom_, steps);
    // Within the bounds a step reads the pixel floor(x + 1/2) on each axis. After k steps the sum
    // of the direction lies within k x 2^-53 x the largest coordinate of the line start + k u;
    // the margin is eight times what those sums and the checks' own sums can stray.
    const auto axis = [](double from, double u, Axis &a) {
        a.s = u > 0.5 ? 1 : u < -0.5 ? -1 : 0;
        a.drift = u - double(a.s); // exact: u lies within a factor of two of s, or s = 0
        a.from = from + 0.5;
        return std::fabs(a.drift) <= 1.0 / 16;
    };
    axial_ = sure_ > 0 && pixels_ && axis(start.x, ux, x_) && axis(start.y, uy, y_);
    margin_ = (double(sure_) + 8) * double(std::max(states.width, states.height)) * 0x1p-50;
}

namespace {

// floor() for values well within the range of int64_t.
int64_t floorOf(double v)
{
    const int64_t t = int64_t(v);
    return t - (v < double(t) ? 1 : 0);
}

} // namespace

bool LineWalk::axisStretch(Axis &a, size_t k1) const
{
    // Within the margin of g on both sides: one pixel, from low to low + 1.
    const double g1 = a.from + double(k1) * a.drift;
    const int64_t low = floorOf(g1 - margin_);
    const double high = double(low) + 1;
    if (!(g1 + margin_ < high))
        return false;
    a.base = low;
    a.last = sure_;
    if (a.drift == 0)
        return true;
    // The steps to the next pixel border by a rough division; the end's own check decides.
    const double room = a.drift > 0 ? high - margin_ - g1 : g1 - margin_ - double(low);
    const double steps = room / std::fabs(a.drift);
    size_t end = !(steps > 0) ? k1 : steps < double(sure_ - k1) ? k1 + size_t(steps) : sure_;
    for (;;) {
        const double g2 = a.from + double(end) * a.drift;
        if (end == k1 || (g2 - margin_ >= double(low) && g2 + margin_ < high))
            break;
        end = k1 + (end - k1) / 2;
    }
    a.last = end;
    return true;
}

void LineWalk::catchUp()
{
    for (; atStep_ < taken_; ++atStep_) {
        at_.x += ux_;
        at_.y += uy_;
    }
}

template <bool TwoLevel>
size_t LineWalk::readSums(uint8_t *out, size_t n)
{
    // In locals: the reads' stores could change members for all the compiler knows.
    const uint16_t *pixels = pixels_;
    const size_t width = width_;
    const double ux = ux_, uy = uy_, right = right_, bottom = bottom_;
    const uint16_t threshold = threshold_;
    const bool inverted = inverted_;
    const auto light = [&](size_t index) -> uint8_t {
        if constexpr (TwoLevel)
            return pixels[index] != 0 ? 1 : 0;
        return (pixels[index] >= threshold) != inverted ? 1 : 0;
    };
    if (!halfKnown_) {
        half_ = stepsSurelyFromHalf(start_, ux, uy, right, bottom, sure_);
        halfKnown_ = true;
    }
    catchUp();
    Point at = at_;
    size_t k = taken_, i = 0;
    // The steps that surely stay within the bounds need no check, and those that also stay a
    // half or more from the first row and column no general rounding.
    for (const size_t end = std::min(taken_ + n, half_); k < end; ++k, ++i) {
        at.x += ux;
        at.y += uy;
        out[i] = light(nearestFromHalf(at.x) + nearestFromHalf(at.y) * width);
    }
    for (const size_t end = std::min(taken_ + n, sure_); k < end; ++k, ++i) {
        at.x += ux;
        at.y += uy;
        out[i] = light(nearestInBounds(at.x) + nearestInBounds(at.y) * width);
    }
    for (; i < n; ++k, ++i) {
        at.x += ux;
        at.y += uy;
        if (!(at.x > -0.5 && at.y > -0.5 && at.x < right && at.y < bottom)) {
            left_ = true;
            break;
        }
        out[i] = light(nearestInBounds(at.x) + nearestInBounds(at.y) * width);
    }
    at_ = at;
    atStep_ = taken_ = k;
    return i;
}

template <bool TwoLevel>
size_t LineWalk::readAs(uint8_t *out, size_t n)
{
    size_t done = 0;
    while (done < n && !left_) {
        if (axial_ && taken_ < sure_) {
            const size_t k1 = taken_ + 1;
            if ((k1 <= x_.last || axisStretch(x_, k1)) && (k1 <= y_.last || axisStretch(y_, k1))) {
                // Step k reads column x.base + x.s k, row y.base + y.s k.
                const size_t m = std::min({x_.last, y_.last, taken_ + (n - done)}) - taken_;
                const int64_t w = int64_t(width_);
                const int64_t stride = x_.s + y_.s * w;
                const int64_t first = x_.base + x_.s * int64_t(k1) + (y_.base + y_.s * int64_t(k1)) * w;
                uint8_t *o = out + done;
                const uint16_t *pixels = pixels_; // see readSums
                const auto light = [&](int64_t index) -> uint8_t {
                    const uint16_t v = pixels[index];
                    if constexpr (TwoLevel)
                        return v != 0 ? 1 : 0;
                    return (v >= threshold_) != inverted_ ? 1 : 0;
                };
                // Along a row the pixels lie side by side: loops the compiler can vectorise.
                if (stride == 1) {
                    for (size_t j = 0; j < m; ++j)
                        o[j] = light(first + int64_t(j));
                } else if (stride == -1) {
                    // Eight at a time read forwards, then turned round: a backward read does not
                    // vectorise.
                    size_t j = 0;
                    for (; j + 8 <= m; j += 8) {
                        const int64_t low = first - int64_t(j) - 7;
                        std::array<uint8_t, 8> block;
                        for (size_t t = 0; t < 8; ++t)
                            block[t] = light(low + int64_t(t));
                        uint64_t w;
                        std::memcpy(&w, block.data(), sizeof w);
                        w = byteReversed(w);
                        std::memcpy(o + j, &w, sizeof w);
                    }
                    for (; j < m; ++j)
                        o[j] = light(first - int64_t(j));
                } else {
                    size_t j = 0;
                    for (int64_t at = first; j + 4 <= m; j += 4, at += 4 * stride) {
                        o[j] = light(at);
                        o[j + 1] = light(at + stride);
                        o[j + 2] = light(at + 2 * stride);
                        o[j + 3] = light(at + 3 * stride);
                    }
                    for (int64_t at = first + int64_t(j) * stride; j < m; ++j, at += stride)
                        o[j] = light(at);
                }
                done += m;
                taken_ += m;
                continue;
            }
            // A step too near a pixel border to tell: a few steps by the sums.
            x_.last = y_.last = 0;
            done += readSums<TwoLevel>(out + done, std::min<size_t>(n - done, 4));
            continue;
        }
        done += readSums<TwoLevel>(out + done, n - done);
    }
    return done;
}

size_t LineWalk::read(uint8_t *out, size_t n)
{
    return twoLevel_ ? readAs<true>(out, n) : readAs<false>(out, n);
}

bool LineWalk::reaches(size_t last)
{
    if (left_)
        return false;
    if (last <= sure_)
        return true;
    catchUp();
    Point at = at_;
    for (size_t k = atStep_; k < last; ++k) {
        at.x += ux_;
        at.y += uy_;
        if (!(at.x > -0.5 && at.y > -0.5 && at.x < right_ && at.y < bottom_))
            return false;
    }
    return true;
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
    const int multiplier = ctx_->tuning->fastMaxModuleWidthMultiplier;
    count = 0;
    DMX_ASSIGN(const bool startLight, lightAt(p));
    const size_t steps = walkSteps(length);
    LineWalk walk(map_.searchStates(), p, base_.directionX(), base_.directionY(), steps);

    // Runs from the first dark pixel on; a run's measure is its length less one. Where modules
    // are only a few pixels wide a run's length less one no longer stands for its width: there
    // whole lengths are compared, and where a module may fall on one pixel only, only between
    // runs of more than one pixel.
    const bool smallModules = ctx_->lengths.unit < kSmallModuleUnit;
    const int extra = ctx_->lengths.unit < kWholeLengthUnit ? 1 : 0;
    bool inRuns = !startLight, current = false;
    size_t runStart = 0; // the step of the current run's first pixel
    // The light steps before the first dark pixel count, the start not.
    int64_t light = 0, dark = 0;
    int before = 0;
    bool ok = true;
    // Short stretches first where the walk stops at its first transition: it often finds it soon.
    std::array<uint8_t, 256> reads;
    size_t stretch = untilTransition ? 16 : reads.size();
    for (size_t done = 0; done < steps; stretch = std::min(2 * stretch, reads.size())) {
        const size_t want = std::min(steps - done, stretch);
        const size_t got = walk.read(reads.data(), want);
        size_t i = 0;
        if (!inRuns) {
            i = firstOther(reads.data(), 0, got, 1);
            if (i < got) {
                inRuns = true;
                runStart = done + 1 + i;
                light = int64_t(runStart) - 1;
                ++i;
            }
        }
        while (inRuns) {
            i = firstOther(reads.data(), i, got, current ? 1 : 0);
            if (i >= got)
                break;
            const size_t at = done + 1 + i;
            (current ? light : dark) += int64_t(at - runStart);
            ++count;
            // Reads in the map do not fail: only the bounds can still end the walk.
            if (untilTransition) {
                if (!walk.reaches(steps))
                    return false;
                colour = kColourTie;
                return true;
            }
            // Neighbouring runs of a module pattern differ by less than the multiplier.
            const int measure = int(at - runStart) - 1;
            if (before != 0 && (!smallModules || measure != 0) &&
                (measure + extra >= multiplier * (before + extra) || before + extra >= multiplier * (measure + extra)))
                ok = false;
            before = measure;
            current = !current;
            runStart = at;
            ++i;
        }
        done += got;
        if (got < want)
            return false;
    }
    if (!inRuns) {
        colour = steps > 0 ? kColourLight : kColourTie;
        return true;
    }
    (current ? light : dark) += int64_t(steps + 1 - runStart);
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

// walkBand over two lines read as far as the walk goes (the band is light or dark where both
// lines are, else a tie), eight positions at a time: the count rises where the band turns from
// the colour it last had to the other, and once more where the walk ends on a tie.
void walkTwoReads(const uint8_t *a, const uint8_t *b, double length, int &count, uint8_t &colour)
{
    const size_t steps = walkSteps(length); // the walk reads positions 0 to steps
    const size_t end = steps + 1;
    count = 0;
    // The light steps before the first dark position count, the position itself not.
    size_t first = 0;
    for (; first + 8 <= end; first += 8)
        if (const uint64_t dark = ~(eightReads(a + first) | eightReads(b + first)) & kEveryByte; dark != 0)
            break;
    while (first < end && (a[first] | b[first]) != 0)
        ++first;
    if (first == end) {
        colour = steps > 0 ? kColourLight : kColourTie;
        return;
    }
    int64_t darkPositions = 0;
    bool dark = true;
    for (size_t k = first; k < end; k += 8) {
        uint64_t wa, wb, lanes = kEveryByte;
        if (k + 8 <= end) {
            wa = eightReads(a + k);
            wb = eightReads(b + k);
        } else {
            wa = wb = 0;
            for (size_t j = 0; k + j < end; ++j) {
                wa |= uint64_t(a[k + j]) << (8 * j);
                wb |= uint64_t(b[k + j]) << (8 * j);
            }
            lanes = kEveryByte >> (8 * (k + 8 - end));
        }
        uint64_t lightLanes = wa & wb, darkLanes = ~(wa | wb) & lanes;
        darkPositions += int64_t((darkLanes * kEveryByte) >> 56);
        for (;;) {
            const uint64_t turn = dark ? lightLanes : darkLanes;
            if (turn == 0)
                break;
            ++count;
            dark = !dark;
            const int at = std::countr_zero(turn) / 8;
            const uint64_t after = at == 7 ? 0 : ~uint64_t(0) << (8 * (at + 1));
            lightLanes &= after;
            darkLanes &= after;
        }
    }
    if (a[steps] != b[steps])
        ++count;
    if (count > 0 && count % 2 == 0) {
        --count;
        --darkPositions;
    }
    const int64_t lightSteps = int64_t(first);
    colour = lightSteps < darkPositions ? kColourDark : lightSteps > darkPositions ? kColourLight : kColourTie;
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
    r.walk = LineWalk(map_.searchStates(), start, base_.directionX(), base_.directionY(),
                      std::numeric_limits<size_t>::max());
    r.light.clear();
    r.ended = false;
    r.end = StatusOk;
    return r;
}

void DMXTransitionGraph::extend(LineReads &line, size_t k) const
{
    if (line.ended || line.light.size() > k)
        return;
    // The start is read where it lies; every step after it is checked against the bounds first.
    if (line.light.empty()) {
        const Result<int8_t> state = map_.state(line.start);
        if (!state.ok()) {
            line.ended = true;
            line.end = state.status();
            return;
        }
        line.light.push_back(*state != 0 ? 1 : 0);
    }
    const size_t n = line.light.size();
    line.light.resize(k + 1);
    line.light.resize(n + line.walk.read(line.light.data() + n, k + 1 - n));
    line.ended = line.walk.left();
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
        walkTwoReads(a.light.data(), b.light.data(), length, count, colour);
        return true;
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
