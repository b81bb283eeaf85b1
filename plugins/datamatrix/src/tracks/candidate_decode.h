// The clock-track search and grid decoding of an L candidate: its open sides' transition lists
// become clock-track candidates, size matching pairs them, and the grid builder lays and decodes
// the grid into the Matrix and InspectionArea of the candidate's finder context.
#pragma once

#include "finder/finder_context.h"
#include "tracks/clock_track_candidate.h"
#include "tracks/transition_graph.h"

#include <optional>

namespace hbx::dmx {

class LCandidate;

// True when a symbol was decoded from the two sides' lists; false as well when the candidate's
// finder context has no Matrix and InspectionArea to decode into, StatusGeometry when it has no
// map.
Result<bool> decodeFromSides(LCandidate &candidate, TransitionSamples &side1, TransitionSamples &side2);

// How far the slow search must sweep the other side once one side's list is known: nothing
// when that list gives no clock-track candidate (no symbol is decoded from the two sides,
// whatever the other side holds); for a square symbol the position beyond which no probe of
// the other side can make a pair with a candidate of this one; else infinity.
Result<std::optional<double>> slowOtherSideReach(const LCandidate &candidate, const TransitionSamples &side);

// What the clock tracks of a candidate read: the map, the leg unit, and the full-search flag,
// which holds the run's tolerance (set for find runs and the failed-area decode, where tracks
// are read at whole pixels; clear for the reference decode, which oversamples them).
TrackSampling trackSampling(const FinderContext &ctx);

} // namespace hbx::dmx
