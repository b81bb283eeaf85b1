/*
 * Builds a binary map from grey pixels and runs the real search on it through a decoder whose
 * candidates only take notes. The decoder and its candidates write offers straight into the
 * caller's result by reference, so result and options must outlive them. Set-up errors return as
 * the call's status; once the search starts, its status goes into the result, beside whatever was
 * gathered until then.
 */
#include "finder/finder_probe.h"

#include "core/dmx_status.h"
#include "finder/scanline_search.h"
#include "image/binarisation.h"
#include "image/grey_levels.h"

#include <cmath>
#include <memory>

namespace hbx::dmx {

namespace {

// Records the L it is given and declines to decode it.
class RecordingCandidate final : public PairingCandidate {
public:
    explicit RecordingCandidate(std::vector<LegPair> &offers) : offers_(offers) {}
    void setSearchModes(bool, bool, bool, bool) override {}
    void resetDecodeState() override {}
    // Stores the pair before refusing it, without the angle, colour or map checks of
    // LCandidate::setLegs, so pairs those would turn down are listed too.
    Result<bool> setLegs(const LegPair &l, Decoder &) override
    {
        offers_.push_back(l);
        return false;
    }
    bool lightL() const override { return false; }
    Result<bool> tryDecode() override { return false; }
    Status computeCorners() override { return StatusOk; }

private:
    std::vector<LegPair> &offers_;
};

class ProbeDecoder final : public Decoder {
public:
    ProbeDecoder(VirtualBWMap &map, const SearchRegion &region, double aperturePx, const LProbeOptions &o,
                 LProbeResult &result)
        : Decoder(map, region, aperturePx, o.tuning), options_(o), result_(result), candidate_(result.offers)
    {
    }

    // Adds one interval per known quad, then merges once after the loop, since quads may overlap
    // along the scan line.
    Status blockKnownRegions(const LineSegment2D &scanLine, int direction) override
    {
        for (const auto &q : options_.knownRegions) {
            const std::array<LineSegment2D, 4> sides = quadEdges(q);
            DMX_TRY(addBlockedInterval(sides, q, scanLine, direction));
        }
        mergeBlockedIntervals(direction);
        return StatusOk;
    }
    void addFound(const PairingCandidate &) override { ++found_; }
    void addTried(const PairingCandidate &) override { ++tried_; }
    // This and isSameTried deny every match, so an L offered twice is not held back as a repeat.
    bool isNearFound(const PairingCandidate &) const override { return false; }
    bool isSameTried(const PairingCandidate &) const override { return false; }
    size_t foundCount() const override { return found_; }
    size_t triedCount() const override { return tried_; }
    Status storeSymbol() override { return StatusOk; }
    Status forgetSegmentsInsideUnready(size_t) override { return StatusOk; }
    PairingCandidate &edgeCandidate() override { return candidate_; }
    // New candidates share the offers vector with candidate_, which keeps all offers in one
    // sequence.
    std::unique_ptr<PairingCandidate> newCandidate() override
    {
        return std::make_unique<RecordingCandidate>(result_.offers);
    }

private:
    const LProbeOptions &options_;
    LProbeResult &result_;
    RecordingCandidate candidate_;
    size_t found_ = 0;
    size_t tried_ = 0;
};

// Carries the caller's callback, context and index behind the opaque context pointer; it must stay
// alive while the search runs.
struct PollCounter {
    DMXContinueCallback cont;
    DecodeContext *ctx;
    int index;
    int count;
};

// Counts the polls and asks the caller's callback; the search hands the counter back as context.
int countingContinue(DecodeContext *ctx, int)
{
    auto *poll = reinterpret_cast<PollCounter *>(ctx);
    ++poll->count;
    // Passes on the caller's own index, not the one the search supplies; without a callback the
    // answer is 1.
    return poll->cont ? poll->cont(poll->ctx, poll->index) : 1;
}

} // namespace

Result<LProbeResult> probeLOffers(const uint16_t *pixels, int width, int height, const LProbeOptions &o)
{
    // The negated comparison also rejects a NaN aperture. Sides stop at 65535 because they are
    // narrowed to uint16_t below.
    if (!pixels || width <= 0 || height <= 0 || width > 65535 || height > 65535 || !(o.aperturePx > 0))
        return StatusInvalid;
    LProbeResult result;
    Options options;
    options.tuning = o.tuning;
    GreyArray grey(0, 65535, greyLevelSettings(options));
    SearchRegion region;
    std::unique_ptr<VirtualBWMap> map;
    BinarisationSettings s;
    s.sauvolaDecode = o.sauvola;
    // Twenty apertures, cut to whole pixels: 4 gives 80, 3.99 gives 79.
    s.sauvolaWindowPx = int(std::trunc(20.0 * o.aperturePx));
    DMX_TRY(makeBinaryMap(grey, region, map, s, o.aperturePx, uint16_t(width), uint16_t(height), pixels));

    if (o.pixelWalk)
        map->walkEveryPixel();
    ProbeDecoder d(*map, region, o.aperturePx, o, result);
    PollCounter counter{o.cont, o.ctx, o.index, 0};
    d.setContinue(countingContinue, reinterpret_cast<DecodeContext *>(&counter), 0);
    // The flags of a find-first run.
    d.setRunFlags({true, true, true, false});
    if (o.bothPolarities) {
        result.status = d.runSearch(false, false, true);
    } else {
        // The pass count comes from the threshold flags, so they are set before the loop that
        // takes it.
        const int passes = d.setThresholdFlags(true, false, false, true);
        d.setGranularity();
        result.status = d.searchLoop(true, true, passes);
    }
    result.scanLines = counter.count;
    // Copied out because the decoder holding them ends with this function.
    result.segments.assign(d.segments().begin(), d.segments().end());
    return result;
}

} // namespace hbx::dmx
