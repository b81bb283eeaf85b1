// Clock-track candidates made from the open-side fit of an L candidate. `Side` is the open side
// class (reference probes, fitted line, edge scan); its reference probes and lines are copied
// into the candidate, and its edge scan becomes the candidate's refit, run with the leg and the
// side colour the candidate has by then.
#pragma once

#include "clock_track_candidate.h"
#include "geometry2d.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace hbx::dmx {

// Drop of the transition density after a peak that ends a side's valley.
inline constexpr double kSideValleyDrop = 0.15;

template <class Side>
ClockTrackCandidate candidateFromSide(Side side, const TrackSampling &sampling, double middle = 0)
{
    const auto transition = [](const auto &t) { return SideTransition{t.probe, t.count, t.position, t.colour}; };
    ClockTrackCandidate c(side.fittedLine(), transition(side.inner()), transition(side.outer()), sampling);
    c.setBase(side.referenceLine());
    c.setValleyMiddle(middle);
    c.setRefit([side = std::move(side)](ClockTrackCandidate &candidate) mutable {
        side.setBase(candidate.baseLine());
        side.setSideColour(candidate.sideColour());
        if (!side.scanInward(true))
            return false;
        candidate.setFittedSide(side.fittedLine());
        return true;
    });
    return c;
}

// The candidate of an open side swept in the fast search: reference probes picked from the
// side's list, the side line given.
template <class Side, class Samples, class Context>
ClockTrackCandidate fastSideCandidate(const LineSegment2D &line, const Samples &samples, const Context *context,
                                      const TrackSampling &sampling)
{
    Side side(samples, 0, context);
    side.setFittedLine(line);
    return candidateFromSide(std::move(side), sampling);
}

// One candidate per valley of the side's transition list, in list order.
template <class Side, class Samples, class Context>
void collectSideCandidates(const Samples &list, std::vector<ClockTrackCandidate> &out, const Context *context,
                           const TrackSampling &sampling)
{
    std::size_t position = 0;
    while (position < list.size()) {
        Side side;
        side.setSampling(context);
        double middle = 0;
        const std::size_t from = position;
        // A valley always lies beyond the last one; a walk that does not advance ends the list.
        if (!side.nextValley(list, position, &middle, kSideValleyDrop) || position <= from)
            break;
        out.push_back(candidateFromSide(std::move(side), sampling, middle));
    }
}

} // namespace hbx::dmx
