// The clock-track search and grid decoding of an L candidate: its open sides' transition lists
// become clock-track candidates, size matching pairs them, and the grid builder lays and decodes
// the grid into the Matrix and InspectionArea of the candidate's finder context.
#pragma once

#include "transition_graph.h"

namespace hbx::dmx {

class LCandidate;

// True when a symbol was decoded from the two sides' lists; false as well when the candidate's
// finder context has no Matrix and InspectionArea to decode into.
bool decodeFromSides(LCandidate &candidate, TransitionSamples &side1, TransitionSamples &side2);

} // namespace hbx::dmx
