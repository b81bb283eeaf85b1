// Clock-track candidates made from the open-side fit of an L candidate. `Side` is the open side
// class (reference probes, fitted line, edge scan); its reference probes and lines are copied
// into the candidate, and its edge scan becomes the candidate's refit, run with the leg and the
// side colour the candidate has by then.
#pragma once

#include "core/dmx_status.h"
#include "geometry/geometry2d.h"
#include "tracks/clock_track_candidate.h"

#include <algorithm>
#include <cstddef>
#include <optional>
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
    // Size matching lays one side against every side of the other leg: a scan from the same leg
    // with the same side colour fits the same line, so the last scan's outcome is kept.
    struct Last {
        bool known = false;
        LineSegment2D base;
        uint8_t colour = 0;
        bool scanned = false;
    };
    c.setRefit([side = std::move(side), last = Last{}](ClockTrackCandidate &candidate) mutable -> Result<bool> {
        const LineSegment2D &base = candidate.baseLine();
        const bool same = last.known && last.colour == candidate.sideColour() && sameLine(last.base, base);
        if (!same) {
            last.known = false;
            side.setBase(base);
            side.setSideColour(candidate.sideColour());
            DMX_ASSIGN(last.scanned, side.scanInward(true));
            last = {true, base, candidate.sideColour(), last.scanned};
        }
        if (!last.scanned)
            return false;
        candidate.setFittedSide(side.fittedLine());
        return true;
    });
    return c;
}

// The candidate of an open side swept in the fast search: reference probes picked from the
// side's list, the side line given; the status of a list the probes cannot be picked from.
template <class Side, class Samples, class Context>
Result<ClockTrackCandidate> fastSideCandidate(const LineSegment2D &line, const Samples &samples,
                                              const Context *context, const TrackSampling &sampling)
{
    Side side;
    DMX_TRY(side.pickTransitions(samples, 0, context));
    side.setFittedLine(line);
    return candidateFromSide(std::move(side), sampling);
}

// The farthest reference probe position of the candidates collectSideCandidates would make
// (inner or outer, whichever lies farther), or nothing when the list gives none.
template <class Side, class Samples, class Context>
Result<std::optional<double>> sideCandidatesReach(const Samples &list, const Context *context)
{
    std::optional<double> reach;
    std::size_t position = 0;
    while (position < list.size()) {
        Side side;
        DMX_TRY(side.setSampling(context));
        const std::size_t from = position;
        DMX_ASSIGN(const bool valley, side.nextValley(list, position, nullptr, kSideValleyDrop));
        if (!valley || position <= from)
            break;
        reach = std::max({reach.value_or(side.inner().position), side.inner().position, side.outer().position});
    }
    return reach;
}

// One candidate per valley of the side's transition list, in list order.
template <class Side, class Samples, class Context>
Status collectSideCandidates(const Samples &list, std::vector<ClockTrackCandidate> &out, const Context *context,
                             const TrackSampling &sampling)
{
    std::size_t position = 0;
    while (position < list.size()) {
        Side side;
        DMX_TRY(side.setSampling(context));
        double middle = 0;
        const std::size_t from = position;
        // A valley always lies beyond the last one; a walk that does not advance ends the list.
        DMX_ASSIGN(const bool valley, side.nextValley(list, position, &middle, kSideValleyDrop));
        if (!valley || position <= from)
            break;
        out.push_back(candidateFromSide(std::move(side), sampling, middle));
    }
    return StatusOk;
}

} // namespace hbx::dmx
