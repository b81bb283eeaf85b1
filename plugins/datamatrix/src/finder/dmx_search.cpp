/*
 * Keeps the L candidates a search has found and tried, and uses them to tell whether a new L
 * repeats an earlier one, whether its area has used up its failed attempts, and which stretches of
 * a scan line to skip. Adding a candidate also files its list index under the cell of its corner,
 * so a list and its cells must change together. Lookups ask the cells first and read the whole
 * list when those cannot answer. For a decoded symbol, the segments inside its outline are
 * forgotten before the owner stores it.
 */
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
    // The context keeps a bare pointer into seeds_, so the vector must not grow or be reassigned
    // after this.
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
    // Merging comes last, once each outline has added its intervals; a status other than OK
    // returns before it.
    mergeBlockedIntervals(direction);
    return StatusOk;
}

namespace {

// Cells within +-2^30 of the origin: a key holds both in 64 bits.
constexpr double kFarCells = 1073741824.0;

} // namespace

void DMXSearch::CornerCells::add(Point corner, size_t index)
{
    const double x = std::floor(corner.x / kSide), y = std::floor(corner.y / kSide);
    // The negated test also catches NaN, which fails each comparison, so such corners go to the
    // loose list instead of being cast to an integer.
    if (!(std::fabs(x) < kFarCells && std::fabs(y) < kFarCells)) {
        loose_.push_back(index);
        return;
    }
    cells_[cellKey(int64_t(x), int64_t(y))].push_back(index);
}

template <class Test>
std::optional<bool> DMXSearch::CornerCells::any(Point corner, double reach, Test test) const
{
    // A pixel and a little more than asked keeps rounding out of the answer.
    const double r = reach * (1 + 1e-9) + 1;
    constexpr double kMostCells = 64; // along an axis; a larger query reads the whole list
    // With a corner at x = 100 and a reach of 20, r is just over 21, so x runs from 78.99 to
    // 121.01 and covers cells 4 to 7. Whole cells are read, so the test also sees members beyond
    // the reach and must decide for itself.
    const double x0 = std::floor((corner.x - r) / kSide), x1 = std::floor((corner.x + r) / kSide);
    const double y0 = std::floor((corner.y - r) / kSide), y1 = std::floor((corner.y + r) / kSide);
    if (!(std::fabs(x0) < kFarCells && std::fabs(x1) < kFarCells && std::fabs(y0) < kFarCells &&
          std::fabs(y1) < kFarCells && x1 - x0 < kMostCells && y1 - y0 < kMostCells))
        return std::nullopt;
    // Loose members have no cell to be found by, so each query that gets this far asks them first.
    for (const size_t i : loose_)
        if (test(i))
            return true;
    for (int64_t x = int64_t(x0); x <= int64_t(x1); ++x)
        for (int64_t y = int64_t(y0); y <= int64_t(y1); ++y)
            if (const auto it = cells_.find(cellKey(x, y)); it != cells_.end())
                for (const size_t i : it->second)
                    if (test(i))
                        return true;
    return false;
}

void DMXSearch::addFound(const PairingCandidate &candidate)
{
    // The list takes a copy, because the one edge candidate is refilled for each new edge.
    found_.push_back(asCandidate(candidate));
    foundCells_.add(found_.back().cornerC(), found_.size() - 1);
}

void DMXSearch::addTried(const PairingCandidate &candidate)
{
    tried_.push_back(asCandidate(candidate));
    triedCells_.add(tried_.back().cornerC(), tried_.size() - 1);
}

bool DMXSearch::isNearFound(const PairingCandidate &candidate) const
{
    const LCandidate &c = asCandidate(candidate);
    if (c.nearAny(seeds_))
        return true;
    // nearReach() has to cover any distance at which isNear() can hold, or a near candidate in a
    // cell outside the query would be missed. The seeds are not in the cells and are compared
    // directly above.
    const std::optional<bool> near =
        foundCells_.any(c.cornerC(), c.nearReach(), [&](size_t i) { return c.isNear(found_[i]); });
    return near ? *near : c.nearAny(found_);
}

bool DMXSearch::isSameTried(const PairingCandidate &candidate) const
{
    const LCandidate &c = asCandidate(candidate);
    const auto same = [&](size_t i) { return c.isSame(tried_[i]); };
    // Corners that round alike lie less than a pixel apart.
    if (const std::optional<bool> found = triedCells_.any(c.cornerC(), 1, same))
        return *found;
    for (size_t i = 0; i < tried_.size(); ++i)
        if (same(i))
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
    // With a side of 40, the corner (100, -10) lies in cells 2 and -1. Going through 32 bits turns
    // -1 into 0xFFFFFFFF, which fills the low half without spilling into x, giving the key
    // 0x00000002FFFFFFFF. Keys are comparable only while longLength() stays the same.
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
    // The 16th counted failure spends the area; after 15 it still takes one more attempt. An area
    // without failures has no entry.
    return it != failedPerArea_.end() && it->second >= kAreaAttempts;
}

Status DMXSearch::forgetSegmentsInside(const LCandidate *candidate)
{
    const Result<std::array<Point, 4>> current = owner_.currentOutline();
    std::array<Point, 4> outline;
    if (current.ok()) {
        outline = *current;
    } else {
        // Only a missing outline may fall back to the candidate; any other status passes on even
        // when a candidate is given.
        if (current.status() != StatusNotAvailable || !tuning().excludeBad || !candidate)
            return current.status();
        outline = candidate->outline();
    }
    forgetSegmentsIn(outline);
    return StatusOk;
}

Status DMXSearch::storeSymbol()
{
    // Null leaves no outline to fall back on, so a decoded symbol without one returns its status
    // here and is not stored.
    if (owner_.currentDecoded())
        DMX_TRY(forgetSegmentsInside(nullptr));
    return owner_.storeSymbol();
}

Status DMXSearch::forgetSegmentsInsideUnready(size_t since)
{
    // `since` is an index into the tried list, so only candidates added from there on are looked
    // at. The current symbol's outline, if there is one, takes precedence over the candidate's
    // own, and the first status that is not OK ends the loop.
    for (size_t i = since; i < tried_.size(); ++i)
        if (!tried_[i].legsSet())
            DMX_TRY(forgetSegmentsInside(&tried_[i]));
    return StatusOk;
}

std::unique_ptr<PairingCandidate> DMXSearch::newCandidate()
{
    // The new pairing owns its candidate but shares the context, so search modes set through it
    // also apply to the edge pairing.
    return std::make_unique<CandidatePairing>(ctx_, -1);
}

} // namespace hbx::dmx
