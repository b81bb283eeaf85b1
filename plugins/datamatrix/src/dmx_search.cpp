#include "dmx_search.h"

#include "dmx_status.h"

namespace hbx::dmx {

namespace {

const LCandidate &asCandidate(const PairingCandidate &p)
{
    const auto *c = dynamic_cast<const CandidatePairing *>(&p);
    if (!c)
        throw int(StatusInvalid);
    return c->candidate();
}

} // namespace

DMXSearch::DMXSearch(VirtualBWMap &map, const SearchRegion &region, double aperturePx, FinderContext &context,
                     Owner &owner, std::span<const iquad> hints, std::span<const int> hintTypes)
    : Decoder(map, region, aperturePx, *context.tuning), ctx_(context), owner_(owner)
{
    if (hints.size() != hintTypes.size())
        throw int(StatusInvalid);
    seeds_.reserve(hints.size());
    for (size_t i = 0; i < hints.size(); ++i)
        seeds_.emplace_back(hints[i], hintTypes[i]);
    setSeedCount(int(seeds_.size()));
    ctx_.hintSeeds = seeds_.data();
    ctx_.hintSeedCount = seeds_.size();
}

void DMXSearch::blockKnownRegions(const LineSegment2D &scanLine, int direction)
{
    auto block = [&](const std::array<Point, 4> &outline) {
        const std::array<LineSegment2D, 4> sides = quadEdges(outline);
        addBlockedInterval(sides, outline, scanLine, direction);
    };
    for (const auto &outline : owner_.foundOutlines())
        block(outline);
    // Every hint, whatever its type, is left to the decode manager.
    for (const LCandidate &seed : seeds_)
        block(seed.outline());
    if (tuning().excludeBad) {
        for (const LCandidate &t : tried_)
            if (t.cornersValid)
                block(t.outline());
    }
    mergeBlockedIntervals(direction);
}

void DMXSearch::addFound(const PairingCandidate &candidate)
{
    found_.push_back(asCandidate(candidate));
}

void DMXSearch::addTried(const PairingCandidate &candidate)
{
    tried_.push_back(asCandidate(candidate));
}

bool DMXSearch::isNearFound(const PairingCandidate &candidate) const
{
    const LCandidate &c = asCandidate(candidate);
    for (const LCandidate &f : seeds_)
        if (c.isNear(f))
            return true;
    for (const LCandidate &f : found_)
        if (c.isNear(f))
            return true;
    return false;
}

bool DMXSearch::isSameTried(const PairingCandidate &candidate) const
{
    const LCandidate &c = asCandidate(candidate);
    for (const LCandidate &t : tried_)
        if (c.isSame(t))
            return true;
    return false;
}

void DMXSearch::forgetSegmentsInside(const LCandidate *candidate)
{
    std::array<Point, 4> outline;
    try {
        outline = owner_.currentOutline();
    } catch (int e) {
        if (e != StatusNotAvailable || !tuning().excludeBad || !candidate)
            throw;
        outline = candidate->outline();
    }
    forgetSegmentsIn(outline);
}

void DMXSearch::storeSymbol()
{
    if (owner_.currentDecoded())
        forgetSegmentsInside(nullptr);
    owner_.storeSymbol();
}

void DMXSearch::forgetSegmentsInsideUnready(size_t since)
{
    for (size_t i = since; i < tried_.size(); ++i)
        if (!tried_[i].legsSet())
            forgetSegmentsInside(&tried_[i]);
}

std::unique_ptr<PairingCandidate> DMXSearch::newCandidate()
{
    return std::make_unique<CandidatePairing>(ctx_, -1);
}

} // namespace hbx::dmx
