#include "tracks/clock_track.h"

#include "core/dmx_status.h"
#include "image/binary_map.h"
#include "image/grey_levels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace hbx::dmx {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Crossing of the two infinite lines; false when they are parallel or undefined.
bool crossing(const LineSegment2D &l, const LineSegment2D &m, Point &out)
{
    const double rx = l.b().x - l.a().x, ry = l.b().y - l.a().y;
    const double qx = m.b().x - m.a().x, qy = m.b().y - m.a().y;
    const double den = qy * rx - qx * ry;
    if (!std::isfinite(den) || std::fabs(den) <= LineSegment2D::kZero * std::hypot(rx, ry) * std::hypot(qx, qy))
        return false;
    const double dx = l.a().x - m.a().x, dy = l.a().y - m.a().y;
    const double s = (qx * dy - qy * dx) / den;
    out = {l.a().x + s * rx, l.a().y + s * ry};
    return true;
}

} // namespace

ClockTrack::ClockTrack(ClockTrackCandidate &candidate, const ClockTrackCandidate &other, bool checkWidth)
    : candidate_(&candidate), sampling_(candidate.sampling()), checkWidth_(checkWidth)
{
    points_.fill({kNaN, kNaN});
    along_.fill(kNaN);
    const LineSegment2D &offset = candidate.offsetLine();
    Point start, end;
    if (!crossing(offset, candidate.baseLine(), start) || !crossing(offset, other.fittedSide(), end))
        return;
    line_.through(start, end);
    candidate.setTrackLine(line_);
    length_ = line_.length();
    laid_ = true;
}

const Module &ClockTrack::module(int i) const
{
    if (i < 0 || i >= moduleCount_ || i >= kMaxModules)
        throw std::out_of_range("clock-track module");
    return modules_[size_t(i)];
}

Point ClockTrack::transition(int i) const
{
    if (i < 0 || i >= transitionCount_)
        throw std::out_of_range("clock-track transition");
    return points_[size_t(i)];
}

const ClockTrack::Pair &ClockTrack::pair(int i) const
{
    if (i < 0 || i >= pairCount_)
        throw std::out_of_range("clock-track pair");
    return pairs_[size_t(i)];
}

double ClockTrack::along(int t) const
{
    if (t < 0 || t >= transitionCount_)
        throw std::out_of_range("clock-track transition");
    return along_[size_t(t)];
}

Result<bool> ClockTrack::scan()
{
    if (!laid_ || !sampling_.map || !(length_ > 0))
        return StatusClockTrack;
    const VirtualBWMap &map = *sampling_.map;
    DMX_ASSIGN(const double h, candidate_->halfModule());
    // Oversampling only where the map interpolates and the run has time for it, or where the
    // track's modules are so small that reads at whole pixels cannot tell their runs apart.
    double f = 1;
    if (map.grey().stickLength() < 0 && (!sampling_.fullSearch || 2 * h < kSubPixelModule))
        f = std::max(1.0, sampling_.tuning->clockOversampleFactor);
    const bool unrounded = f > 1;
    const auto state = [&](Point p) { return unrounded ? map.stateAt(p) : map.state(p); };

    const double stepLength = 1.0 / f;
    const Point step{line_.directionX() * stepLength, line_.directionY() * stepLength};
    Point p = line_.a();
    double s = 0, remaining = length_;
    const auto advance = [&] {
        p.x += step.x;
        p.y += step.y;
        s += stepLength;
        remaining -= stepLength;
    };
    // The track is read from its first dark point.
    for (;;) {
        DMX_ASSIGN(const int8_t first, state(p));
        if (first == 0)
            break;
        advance();
        if (remaining <= h)
            return StatusClockTrack;
    }
    if (remaining <= h)
        return StatusClockTrack;

    int n = 0;
    points_[0] = p;
    along_[0] = s;
    n = 1;
    pairCount_ = 0;
    const auto addPair = [&](int k) {
        // The runs (k-2, k-1) and (k-1, k); runs starting at an even point are dark.
        const double first = along_[size_t(k - 1)] - along_[size_t(k - 2)];
        const double second = along_[size_t(k)] - along_[size_t(k - 1)];
        const bool endsLight = (k - 1) % 2 == 1;
        if (pairCount_ >= kMaxPairs)
            return false;
        pairs_[size_t(pairCount_++)] = {k - 2, endsLight ? first : second, endsLight ? second : first,
                                        uint8_t(endsLight ? 1 : 0)};
        return true;
    };
    bool isDark = true;
    Point previous = p;
    double previousAlong = s;
    while (remaining > h) {
        advance();
        DMX_ASSIGN(const int8_t here, state(p));
        const bool d = here == 0;
        if (d != isDark) {
            // Point 144 is kept for the track end.
            if (n >= kMaxTransitions - 1)
                return StatusClockTrack;
            points_[size_t(n)] = midpoint(previous, p);
            along_[size_t(n)] = (previousAlong + s) / 2;
            if (n >= 2 && !addPair(n))
                return StatusInvalid;
            ++n;
            isDark = d;
        }
        previous = p;
        previousAlong = s;
    }
    if (n < 2 || n > kMaxTransitions - 1)
        return StatusClockTrack;
    points_[size_t(n)] = line_.b();
    along_[size_t(n)] = length_;
    if (!addPair(n))
        return StatusInvalid;
    transitionCount_ = n + 1;

    // A track that ends dark must end in a run clearly longer than the light one before it.
    if (n % 2 == 1) {
        const double w = along_[size_t(n)] - along_[size_t(n - 1)];
        const double o = along_[size_t(n - 1)] - along_[size_t(n - 2)];
        if (!(std::fabs(w - o) > std::fabs(w / 2 - o)))
            return false;
    }
    if (pairCount_ < 5)
        return false;

    // Median width of the inner pairs; the pairs at both ends may be cut by the corners.
    const int count = pairCount_;
    const auto byWidth = [](const Pair &a, const Pair &b) { return a.width() < b.width(); };
    const auto byIndex = [](const Pair &a, const Pair &b) { return a.index < b.index; };
    std::stable_sort(pairs_.begin() + 1, pairs_.begin() + (count - 1), byWidth);
    const int d = (count - 2) / 2;
    medianWidth_ = count % 2 == 1 ? pairs_[size_t(1 + d)].width()
                                  : (pairs_[size_t(d)].width() + pairs_[size_t(1 + d)].width()) / 2;
    referencePosition_ = count % 2 == 1 ? d : -1;
    std::stable_sort(pairs_.begin(), pairs_.begin() + count, byIndex);

    // Pairs off the median by more than a quarter are damaged or belong to no track.
    int kept = 0;
    int reference = -1;
    for (int i = 0; i < count; ++i) {
        const Pair &q = pairs_[size_t(i)];
        if (std::fabs(medianWidth_ - q.width()) <= medianWidth_ / 4) {
            if (i == referencePosition_)
                reference = kept;
            pairs_[size_t(kept++)] = q;
        }
    }
    pairCount_ = kept;
    // A reference pair that was dropped is chosen again when the modules are measured.
    referencePosition_ = reference;
    if (kept < 3)
        return false;
    std::stable_sort(pairs_.begin(), pairs_.begin() + kept, byWidth);
    referenceIndex_ = referencePosition_ >= 0 ? pairs_[size_t(referencePosition_)].index : -1;
    return true;
}

double ClockTrack::typicalPairBias() const
{
    // Typical pairs only: the narrowest and the widest are left out.
    double sum = 0;
    for (int i = 1; i <= pairCount_ - 2; ++i) {
        const Pair &q = pairs_[size_t(i)];
        const double mean = q.width() / 2;
        sum += (q.dark - mean) / mean;
    }
    return sum / (pairCount_ - 2);
}

Result<int> ClockTrack::evaluate()
{
    DMX_ASSIGN(const bool scanned, scan());
    if (!scanned)
        return 0;
    bias_ = typicalPairBias();
    return measureModules();
}

Result<double> ClockTrack::relativeWidthBias()
{
    if (cachedBias_ != 0)
        return cachedBias_;
    if (bias_ == -2) {
        // A track that cannot be scanned keeps the bias unknown.
        const Result<bool> scanned = scan();
        if (!scanned.ok() && scanned.status() != StatusClockTrack)
            return scanned.status();
        if (scanned.valueOr(false))
            bias_ = typicalPairBias();
    }
    cachedBias_ = bias_;
    return bias_;
}

Status ClockTrack::chooseReferencePair()
{
    const int n = pairCount_;
    if (n < 3)
        return StatusClockTrack;
    const int d = (n - 2) / 2;
    if (n % 2 == 1) {
        medianWidth_ = pairs_[size_t(d + 1)].width();
        referencePosition_ = d;
        referenceIndex_ = pairs_[size_t(d)].index;
        return StatusOk;
    }
    medianWidth_ = (pairs_[size_t(d)].width() + pairs_[size_t(d + 1)].width()) / 2;
    const double middle = along(transitionCount_ / 2);

    // The pair with a transition nearest to the middle of the track; ties go to the pair whose
    // dark run's outer end is nearer, then to the pair nearer the track start.
    std::vector<int> group;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        const int k = pairs_[size_t(i)].index;
        double dist = std::numeric_limits<double>::infinity();
        for (int j = 0; j < 3; ++j)
            dist = std::min(dist, std::fabs(along(k + j) - middle));
        if (dist < best) {
            best = dist;
            group.assign(1, i);
        } else if (dist == best) {
            group.push_back(i);
        }
    }
    if (group.empty())
        return StatusClockTrack;
    if (group.size() > 1) {
        std::vector<int> next;
        best = std::numeric_limits<double>::infinity();
        for (int i : group) {
            const Pair &q = pairs_[size_t(i)];
            const int k = q.index;
            double dist = std::numeric_limits<double>::infinity();
            if (along(k + 1) - along(k) == q.dark)
                dist = std::min(dist, std::fabs(along(k) - middle));
            if (along(k + 2) - along(k + 1) == q.dark)
                dist = std::min(dist, std::fabs(along(k + 2) - middle));
            if (dist < best) {
                best = dist;
                next.assign(1, i);
            } else if (dist == best) {
                next.push_back(i);
            }
        }
        if (!next.empty())
            group = next;
    }
    if (group.size() > 1) {
        int chosen = group.front();
        best = std::numeric_limits<double>::infinity();
        for (int i : group) {
            const double dist = along(pairs_[size_t(i)].index + 1);
            if (dist < best) {
                best = dist;
                chosen = i;
            }
        }
        group.assign(1, chosen);
    }
    referencePosition_ = group.front();
    referenceIndex_ = pairs_[size_t(referencePosition_)].index;
    return StatusOk;
}

void ClockTrack::setModule(int index, double s, bool dark)
{
    if (index < 0 || index >= kMaxModules)
        throw std::out_of_range("clock-track module");
    Module m(pointAlong(s));
    m.setNominalState(dark ? kStateDark : kStateLight);
    m.addFlags(ModuleFlagClockTrack);
    modules_[size_t(index)] = m;
    moduleAlong_[size_t(index)] = s;
    moduleDark_[size_t(index)] = dark ? 1 : 0;
}

double ClockTrack::correctedCentre(int t, double &b, double predicted, bool dark) const
{
    // Only measureModules walks the track, after it has checked the bias.
    struct Span {
        int from, to, pairs;
        double shift; // from the chosen end to the module's far edge, in pair widths
        bool leading; // S1 and S2: the module starts the span's second half
    };
    const Span spans[4] = {
        {t - 2, t + 2, 2, -0.75, true},
        {t, t + 2, 1, 0.25, true},
        {t - 1, t + 1, 1, -0.25, false},
        {t - 1, t + 3, 2, 0.75, false},
    };
    int winner = -1;
    double winnerWidth = 0, winnerDistance = 0;
    for (int i = 0; i < 4; ++i) {
        const Span &sp = spans[i];
        if (sp.from < 0 || sp.to >= transitionCount_)
            continue;
        const double perPair = (along_[size_t(sp.to)] - along_[size_t(sp.from)]) / sp.pairs;
        if (!(perPair > 0.75 * b && perPair < 1.25 * b))
            continue;
        const double distance = std::fabs(perPair - b);
        if (winner < 0 || distance < winnerDistance) {
            winner = i;
            winnerWidth = perPair;
            winnerDistance = distance;
        }
    }
    if (winner < 0)
        return predicted;
    const Span &sp = spans[winner];
    const double n = winnerWidth;
    b = (b + n) / 2;
    const double fromStart = along_[size_t(t)] - along_[size_t(sp.from)];
    const double toEnd = along_[size_t(sp.to)] - along_[size_t(t + 1)];
    double point = fromStart > toEnd ? along_[size_t(sp.to)] : along_[size_t(sp.from)];
    // Dark modules are wider than light ones by the bias.
    const bool forward = sp.leading == dark;
    point += (forward ? 1 : -1) * (b / 2) * (bias_ / 2);
    point += sp.shift * n;
    return (point + predicted) / 2;
}

int ClockTrack::walkForward(int c, double previous, double &b)
{
    int index = kMiddleModule;
    bool previousDark = true;
    while (index + 1 <= kMaxModules - 2) {
        const double predicted = previous + b / 2;
        int i = std::max(c, 0);
        while (i < transitionCount_ && along_[size_t(i)] < predicted)
            ++i;
        if (i >= transitionCount_)
            break;
        c = i > std::max(c, 0) ? i - 1 : i;
        const bool dark = !previousDark;
        const double centre = correctedCentre(c, b, predicted, dark);
        // A module that does not advance would be counted twice.
        if (!(centre > previous))
            break;
        setModule(++index, centre, dark);
        previous = centre;
        previousDark = dark;
    }
    // The track ends on a light module.
    if (previousDark && index + 1 <= kMaxModules - 1)
        setModule(++index, previous + b / 2, false);
    return index;
}

int ClockTrack::walkBackward(int c, double previous, double &b)
{
    int index = kMiddleModule;
    bool previousDark = true;
    while (index - 1 >= 1) {
        const double predicted = previous - b / 2;
        int i = std::min(c, transitionCount_ - 1);
        while (i >= 0 && along_[size_t(i)] > predicted)
            --i;
        if (i < 0)
            break;
        c = i;
        const bool dark = !previousDark;
        const double centre = correctedCentre(c, b, predicted, dark);
        if (!(centre < previous))
            break;
        setModule(--index, centre, dark);
        previous = centre;
        previousDark = dark;
    }
    // The track starts on a dark module.
    if (!previousDark && index - 1 >= 0)
        setModule(--index, previous - b / 2, true);
    return index;
}

Result<int> ClockTrack::measureModules()
{
    if (bias_ <= -2)
        return StatusClockTrack;
    const double savedWidth = medianWidth_;
    if (referencePosition_ < 0)
        DMX_TRY(chooseReferencePair());
    const double m = medianWidth_;
    if (checkWidth_ && m < 1.5 * sampling_.unit) {
        medianWidth_ = savedWidth;
        return 0;
    }
    if (referencePosition_ < 0 || referencePosition_ >= pairCount_)
        return StatusInvalid;
    const Pair &ref = pairs_[size_t(referencePosition_)];
    const int f = ref.index;
    // The reference pair's dark module, half a dark width from its outer edge.
    const double halfDark = (1 + bias_) * m / 4;
    const double first = ref.endsLight ? along(f) + halfDark : along(f + 2) - halfDark;
    setModule(kMiddleModule, first, true);

    double bForward = m, bBackward = m;
    int high, low;
    double b;
    if (ref.endsLight) {
        high = walkForward(f + 1, first, bForward);
        low = walkBackward(f - 1, first, bBackward);
        b = bBackward;
    } else {
        low = walkBackward(f, first, bBackward);
        high = walkForward(f + 2, first, bForward);
        b = bForward;
    }

    // Modules the walks could not place (a damaged end of the track) are added in pairs, at the
    // end that is farther from its track end.
    const auto span = [&] { return moduleAlong_[size_t(high)] - moduleAlong_[size_t(low)]; };
    while (span() < length_ - b && low >= 2 && high <= kMaxModules - 4) {
        if (length_ - moduleAlong_[size_t(high)] > b / 2) {
            const bool dark = moduleDark_[size_t(high)] == 0;
            setModule(high + 1, moduleAlong_[size_t(high)] + b / 2, dark);
            setModule(high + 2, moduleAlong_[size_t(high + 1)] + b / 2, !dark);
            high += 2;
        } else {
            const bool dark = moduleDark_[size_t(low)] == 0;
            setModule(low - 1, moduleAlong_[size_t(low)] - b / 2, dark);
            setModule(low - 2, moduleAlong_[size_t(low - 1)] - b / 2, !dark);
            low -= 2;
        }
    }
    medianWidth_ = savedWidth;
    if (span() < length_ - b)
        return StatusClockTrack;

    start_ = modules_[size_t(low)];
    end_ = modules_[size_t(high)];
    moduleCount_ = high - low - 1;
    for (int i = 0; i < moduleCount_; ++i) {
        modules_[size_t(i)] = modules_[size_t(low + 1 + i)];
        moduleAlong_[size_t(i)] = moduleAlong_[size_t(low + 1 + i)];
        moduleDark_[size_t(i)] = moduleDark_[size_t(low + 1 + i)];
    }
    return 1;
}

Status ClockTrack::placeModules(int count)
{
    if (count < 1 || count > kMaxModules)
        return StatusInvalid;
    const Tuning &t = *sampling_.tuning;
    moduleCount_ = count;
    // With the defaults a is half a module: the track spans the count and its two corner modules.
    const double a = length_ / (count * t.clockSideModuleCountMultiplier + t.clockFastHalfModuleWidthAddend);
    start_ = Module(pointAlong(a));
    double s = t.clockFastHalfModuleWidthMultiplier * a;
    for (int i = 0; i < count; ++i, s += 2 * a)
        setModule(i, s, i % 2 == 1);
    end_ = Module(pointAlong(s));
    return StatusOk;
}

bool ClockTrack::meetsAtCorner(const ClockTrack &other) const
{
    const auto pitch = [](const ClockTrack &t) {
        return distance(t.start_.centre(), t.end_.centre()) / (t.moduleCount_ + 1);
    };
    return (pitch(*this) + pitch(other)) / 2 > distance(end_.centre(), other.end_.centre());
}

} // namespace hbx::dmx
