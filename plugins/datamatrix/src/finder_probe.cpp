#include "finder_probe.h"

#include "binarisation.h"
#include "dmx_status.h"
#include "grey_levels.h"
#include "scanline_search.h"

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
    bool setLegs(const LegPair &l, Decoder &) override
    {
        offers_.push_back(l);
        return false;
    }
    bool lightL() const override { return false; }
    bool tryDecode() override { return false; }
    void computeCorners() override {}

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

    void blockKnownRegions(const LineSegment2D &scanLine, int direction) override
    {
        for (const auto &q : options_.knownRegions) {
            const std::array<LineSegment2D, 4> sides = quadEdges(q);
            addBlockedInterval(sides, q, scanLine, direction);
        }
        mergeBlockedIntervals(direction);
    }
    void addFound(const PairingCandidate &) override { ++found_; }
    void addTried(const PairingCandidate &) override { ++tried_; }
    bool isNearFound(const PairingCandidate &) const override { return false; }
    bool isSameTried(const PairingCandidate &) const override { return false; }
    size_t foundCount() const override { return found_; }
    size_t triedCount() const override { return tried_; }
    void storeSymbol() override {}
    void forgetSegmentsInsideUnready(size_t) override {}
    PairingCandidate &edgeCandidate() override { return candidate_; }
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
    return poll->cont ? poll->cont(poll->ctx, poll->index) : 1;
}

} // namespace

LProbeResult probeLOffers(const uint16_t *pixels, int width, int height, const LProbeOptions &o)
{
    if (!pixels || width <= 0 || height <= 0 || width > 65535 || height > 65535 || !(o.aperturePx > 0))
        throw int(StatusInvalid);
    LProbeResult result;
    Options options;
    options.tuning = o.tuning;
    GreyArray grey(0, 65535, greyLevelSettings(options));
    SearchRegion region;
    std::unique_ptr<VirtualBWMap> map;
    BinarisationSettings s;
    s.sauvolaDecode = o.sauvola;
    s.sauvolaWindowPx = int(std::trunc(20.0 * o.aperturePx));
    makeBinaryMap(grey, region, map, s, o.aperturePx, uint16_t(width), uint16_t(height), pixels);

    ProbeDecoder d(*map, region, o.aperturePx, o, result);
    PollCounter counter{o.cont, o.ctx, o.index, 0};
    d.setContinue(countingContinue, reinterpret_cast<DecodeContext *>(&counter), 0);
    // The flags of a find-first run.
    d.setRunFlags({true, true, true, false});
    if (o.bothPolarities) {
        result.status = d.runSearch(false, false, true);
    } else {
        try {
            const int passes = d.setThresholdFlags(true, false, false, true);
            d.setGranularity();
            result.status = d.searchLoop(true, true, passes);
        } catch (int e) {
            result.status = e;
        }
    }
    result.scanLines = counter.count;
    result.segments.assign(d.segments().begin(), d.segments().end());
    return result;
}

} // namespace hbx::dmx
