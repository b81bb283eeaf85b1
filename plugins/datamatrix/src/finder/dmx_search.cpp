#include "finder/dmx_search.h"

#include "core/dmx_status.h"

#include <cmath>
#include <stdexcept>

namespace hbx::dmx {

namespace {

// The search only ever hands its own pairings to its lists.
const LCandidate &asCandidate(const PairingCandidate &p)
{
    const auto *c = dynamic_cast<const CandidatePairing *>(&p);
    if (!c)
        throw std::invalid_argument("the finder's lists keep L candidates only");
    return c->candidate();
}

} // namespace

DMXSearch::DMXSearch(VirtualBWMap &map, const SearchRegion &region, double aperturePx, FinderContext &context,
                     Owner &owner, std::span<const iquad> hints, std::span<const int> hintTypes)
    : Decoder(map, region, aperturePx, *context.tuning), ctx_(context), owner_(owner)
{
    if (hints.size() != hintTypes.size())
        throw std::invalid_argument("one type per hint");
    seeds_.reserve(hints.size());
    for (size_t i = 0; i < hints.size(); ++i)
        seeds_.emplace_back(hints[i], hintTypes[i]);
    setSeedCount(int(seeds_.size()));
    ctx_.hintSeeds = seeds_.data();
    ctx_.hintSeedCount = seeds_.size();
}

Status DMXSearch::blockKnownRegions(const LineSegment2D &scanLine, int direction)
{
    auto block = [&](const std::array<Point, 4> &outline) {
        const std::array<LineSegment2D, 4> sides = quadEdges(outline);
        return addBlockedInterval(sides, outline, scanLine, direction);
    };
    for (const auto &outline : owner_.foundOutlines())
        DMX_TRY(block(outline));
    // Every hint, whatever its type, is left to the decode manager.
    for (const LCandidate &seed : seeds_)
        DMX_TRY(block(seed.outline()));
    if (tuning().excludeBad) {
        for (const LCandidate &t : tried_)
            if (t.cornersValid)
                DMX_TRY(block(t.outline()));
    }
    mergeBlockedIntervals(direction);
    return StatusOk;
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
    return c.nearAny(seeds_) || c.nearAny(found_);
}

bool DMXSearch::isSameTried(const PairingCandidate &candidate) const
{
    const LCandidate &c = asCandidate(candidate);
    for (const LCandidate &t : tried_)
        if (c.isSame(t))
            return true;
    return false;
}

std::optional<uint64_t> DMXSearch::areaOf(const PairingCandidate &candidate) const
{
    const Point c = asCandidate(candidate).cornerC();
    const double side = kAreaSideInV * longLength();
    if (has_nan(c) || !(side > 0))
        return std::nullopt;
    // Corners lie on the map or within a leg of it: the cells fit 32 bits either way.
    const auto cell = [side](double v) { return uint64_t(uint32_t(int32_t(std::floor(v / side)))); };
    return cell(c.x) << 32 | cell(c.y);
}

void DMXSearch::addFailed(const PairingCandidate &candidate)
{
    if (const std::optional<uint64_t> area = areaOf(candidate))
        ++failedPerArea_[*area];
}

bool DMXSearch::areaSpent(const PairingCandidate &candidate) const
{
    // An area decode searches one given outline: its attempts are bounded by it already.
    if (areaDecode())
        return false;
    const std::optional<uint64_t> area = areaOf(candidate);
    if (!area)
        return false;
    const auto it = failedPerArea_.find(*area);
    return it != failedPerArea_.end() && it->second >= kAreaAttempts;
}

Status DMXSearch::forgetSegmentsInside(const LCandidate *candidate)
{
    const Result<std::array<Point, 4>> current = owner_.currentOutline();
    std::array<Point, 4> outline;
    if (current.ok()) {
        outline = *current;
    } else {
        if (current.status() != StatusNotAvailable || !tuning().excludeBad || !candidate)
            return current.status();
        outline = candidate->outline();
    }
    forgetSegmentsIn(outline);
    return StatusOk;
}

Status DMXSearch::storeSymbol()
{
    if (owner_.currentDecoded())
        DMX_TRY(forgetSegmentsInside(nullptr));
    return owner_.storeSymbol();
}

Status DMXSearch::forgetSegmentsInsideUnready(size_t since)
{
    for (size_t i = since; i < tried_.size(); ++i)
        if (!tried_[i].legsSet())
            DMX_TRY(forgetSegmentsInside(&tried_[i]));
    return StatusOk;
}

std::unique_ptr<PairingCandidate> DMXSearch::newCandidate()
{
    return std::make_unique<CandidatePairing>(ctx_, -1);
}

} // namespace hbx::dmx
