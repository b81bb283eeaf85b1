/*
 * Hands both arms of a paired L, each with its line and colour, to the candidate together with
 * their corner and gap.
 */
#include "finder/candidate_pairing.h"

namespace hbx::dmx {

Result<bool> CandidatePairing::setLegs(const LegPair &l, Decoder &)
{
    DMX_ASSIGN(const uint8_t firstColour, l.first.colour());
    DMX_ASSIGN(const uint8_t secondColour, l.second.colour());
    const LegLine first{l.first.line, firstColour};
    const LegLine second{l.second.line, secondColour};
    return c_->setLegs(l.corner, first, second, l.gap, &ctx_);
}

} // namespace hbx::dmx
