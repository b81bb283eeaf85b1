/*
 * Turns one open side of an L into the line a clock track is scanned on. setTrack settles the side
 * colour, may refit the side, then shifts the fitted line by half a module along the leg's
 * direction, so setBase has to come first. The shifted line stays provisional: the checked getters
 * return StatusClockTrack until setTrackLine stores the trimmed one.
 */
#include "tracks/clock_track_candidate.h"

#include "core/dmx_status.h"
#include "image/binary_map.h"

#include <cmath>

namespace hbx::dmx {

ClockTrackCandidate::ClockTrackCandidate(const LineSegment2D &sideLine, const TrackSampling &sampling)
    : fitted_(sideLine), sampling_(sampling)
{
}

ClockTrackCandidate::ClockTrackCandidate(const LineSegment2D &sideLine, const SideTransition &inner,
                                         const SideTransition &outer, const TrackSampling &sampling)
    : inner_(inner), outer_(outer), fitted_(sideLine), sampling_(sampling)
{
}

Result<bool> ClockTrackCandidate::setTrack(bool useSideDistance, bool skipRefit)
{
    if (!sampling_.map)
        return StatusInvalid;
    // The side colour is the majority along the outer probe, which lies beside the track. Size
    // matching lays this side against every side of the other leg: the probe is read once.
    const LineSegment2D &probe = outer_.scanLine;
    // A probe that left the map is remembered too, as an empty colour, so repeated calls fail
    // without reading it again.
    if (!colour_.read || !sameLine(colour_.probe, probe)) {
        DMX_ASSIGN(const std::optional<uint8_t> colour, majorityColour(probe));
        colour_ = {true, probe, colour};
    }
    if (!colour_.colour)
        return false;
    outer_.colour = *colour_.colour;

    if (!skipRefit) {
        if (!refit_)
            return StatusGeometry;
        // The refit may change this candidate, so the fitted line and inner count are used only
        // afterwards.
        DMX_ASSIGN(const bool refitted, refit_(*this));
        if (!refitted)
            return false;
    }
    if (has_nan(fitted_.a()))
        return false;
    // One of angle or second end is enough to define the line.
    if (std::isnan(fitted_.angle()) && has_nan(fitted_.b()))
        return false;

    const double span = useSideDistance ? inner_.scanLine.distanceTo(reference_.a()) : fitted_.length();
    if (inner_.count < 0)
        return StatusInvalid;
    // u transitions across the side: u + 1 modules, each two half modules.
    const double h = span / (2.0 * inner_.count + 2.0);
    // With a span of 100 and 9 transitions, h is 100 / 20 = 5: ten modules, each 10 wide.
    track_.parallelAt(fitted_, reference_.angle(), h);
    halfModule_ = h;
    return true;
}

Result<std::optional<uint8_t>> ClockTrackCandidate::majorityColour(const LineSegment2D &probe) const
{
    const double length = probe.length();
    // A NaN length would skip the loop and pass as dark through the tie below.
    if (!std::isfinite(length))
        return std::optional<uint8_t>();
    int light = 0, dark = 0;
    for (double d = 0; d <= length; d += 1.0) {
        const Result<int8_t> state = sampling_.map->state(probe.pointAt(d));
        if (state.status() == StatusOutsideImage)
            return std::optional<uint8_t>();
        DMX_TRY(state);
        if (*state == 0)
            ++dark;
        else
            ++light;
    }
    // A tie counts as dark.
    return std::optional<uint8_t>(light > dark ? 255 : 0);
}

void ClockTrackCandidate::offsetSide(double x)
{
    // trackSet_ is untouched, so halfModule() still depends on setTrackLine.
    track_.parallelAt(fitted_, reference_.angle(), x);
    halfModule_ = x;
}

void ClockTrackCandidate::setTrackLine(const LineSegment2D &line)
{
    track_ = line;
    trackSet_ = true;
}

Result<LineSegment2D> ClockTrackCandidate::trackLine() const
{
    if (!trackSet_)
        return StatusClockTrack;
    return track_;
}

Result<LineSegment2D> ClockTrackCandidate::referenceLine() const
{
    if (!trackSet_)
        return StatusClockTrack;
    return reference_;
}

Result<double> ClockTrackCandidate::halfModule() const
{
    if (!trackSet_)
        return StatusClockTrack;
    return halfModule_;
}

} // namespace hbx::dmx
