// The finder's L candidate as the segment pairing fills and tries it: the two arms of a paired L
// become the candidate's legs (line and dark side), the gap between them its module-size bound.
#pragma once

#include "finder/finder_context.h"
#include "finder/l_candidate.h"
#include "finder/leg_segments.h"

#include <memory>

namespace hbx::dmx {

class CandidatePairing final : public PairingCandidate {
public:
    // Both stay the caller's and must outlive the pairing.
    CandidatePairing(LCandidate &candidate, FinderContext &context) : c_(&candidate), ctx_(context) {}
    // A pairing with a candidate of its own (no hint, of the given hint type).
    CandidatePairing(FinderContext &context, int hintType)
        : own_(std::make_unique<LCandidate>(hintType)), c_(own_.get()), ctx_(context)
    {
    }

    void setSearchModes(bool verify, bool fast, bool second, bool walk) override
    {
        ctx_.modes = {verify, fast, second, walk};
    }
    void resetDecodeState() override { c_->resetDecodeState(); }
    Result<bool> setLegs(const LegPair &l, Decoder &decoder) override;
    bool lightL() const override { return c_->lightL(); }
    Result<bool> tryDecode() override { return c_->tryDecode(); }
    Status computeCorners() override { return c_->computeCorners(); }
    bool uncorrectedGrid() const override { return c_->uncorrectedGrid; }

    LCandidate &candidate() { return *c_; }
    const LCandidate &candidate() const { return *c_; }

private:
    std::unique_ptr<LCandidate> own_;
    LCandidate *c_;
    FinderContext &ctx_;
};

} // namespace hbx::dmx
