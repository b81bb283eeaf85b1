/*
 * Reduces each leg of a pair to its line and colour, then forwards both with corner and gap.
 */
#include "candidate_pairing.h"

namespace hbx::dmx {

bool CandidatePairing::setLegs(const LegPair &l, Decoder &)
{
    const LegLine first{l.first.line, l.first.colour()};
    const LegLine second{l.second.line, l.second.colour()};
    return c_->setLegs(l.corner, first, second, l.gap, &ctx_);
}

} // namespace hbx::dmx
