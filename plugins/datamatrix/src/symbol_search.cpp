#include "symbol_search.h"

#include "dmx_decoder.h"
#include "dmx_status.h"
#include "inspection_area.h"
#include "settings.h"

#include <cmath>

namespace hbx::dmx {

namespace {

// The pairing's view of an L candidate bound to the search's finder context.
class PairedCandidate final : public PairingCandidate {
public:
    explicit PairedCandidate(const FinderContext *ctx) : ctx_(ctx) {}

    void setSearchModes(bool verify, bool fast, bool second, bool walk) override
    {
        LCandidate::setSearchModes(verify, fast, second, walk);
    }
    void resetDecodeState() override { c_.resetDecodeState(); }
    bool setLegs(const LegPair &l, Decoder &) override
    {
        const LegLine a{l.first.line, l.first.colour()}, b{l.second.line, l.second.colour()};
        return c_.setLegs(l.corner, a, b, 0, ctx_);
    }
    bool lightL() const override { return c_.lightL(); }
    bool tryDecode() override { return c_.tryDecode(); }
    void computeCorners() override { c_.computeCorners(); }

    LCandidate &candidate() { return c_; }

private:
    LCandidate c_;
    const FinderContext *ctx_;
};

} // namespace

class SymbolSearch::Impl final : public Decoder {
public:
    Impl(DMXDecoder &owner, std::unique_ptr<GreyArray> grey, std::unique_ptr<VirtualBWMap> map,
         const SearchRegion &region, double aperturePx)
        : Decoder(*map, region, aperturePx), owner_(owner), grey_(std::move(grey)), map_(std::move(map)),
          edge_(&ctx_)
    {
        ctx_.map = map_.get();
        ctx_.lengths = ApertureLengths::fromPixels(aperturePx);
        ctx_.matrix = &owner.current_matrix();
        ctx_.area = &owner.current_area();
        for (const HintSeed &s : owner.seeds())
            hints_.emplace_back(s.outline, s.type);
        ctx_.hintSeeds = hints_.data();
        ctx_.hintSeedCount = hints_.size();
    }

    int run(const RunFlags &flags)
    {
        ctx_.tolerant = flags.tolerant;
        setRunFlags(flags);
        const int passes = setThresholdFlags(true, false, false, true);
        setGranularity();
        DMXConfig cfg = owner_.config();
        setContinue(cfg.user_continue, cfg.ctx, cfg.index);
        int status = searchLoop(true, true, passes);
        if (status != StatusOk && !map_->isGlobalThreshold()) {
            // Light-on-dark symbols: the same search on the inverted map.
            map_->invert();
            try {
                status = searchLoop(true, true, passes);
            } catch (...) {
                map_->invert();
                throw;
            }
            map_->invert();
        }
        return status;
    }

    void blockKnownRegions(const LineSegment2D &scanLine, int direction) override
    {
        for (unsigned i = 0; i < owner_.stored_count(); ++i) {
            const MeasuredSymbol &s = owner_.stored(i);
            if (!s.found)
                continue;
            std::array<Point, 4> q;
            for (size_t k = 0; k < 4; ++k)
                q[k] = {double(s.outline.p[k].x), double(s.outline.p[k].y)};
            addBlockedInterval(quadEdges(q), q, scanLine, direction);
        }
        mergeBlockedIntervals(direction);
    }
    void addFound(const PairingCandidate &c) override { found_.push_back(asL(c)); }
    void addTried(const PairingCandidate &c) override { tried_.push_back(asL(c)); }
    bool isNearFound(const PairingCandidate &c) const override
    {
        const LCandidate &l = asL(c);
        for (const LCandidate &f : found_)
            if (l.isNear(f))
                return true;
        return false;
    }
    bool isSameTried(const PairingCandidate &c) const override
    {
        const LCandidate &l = asL(c);
        for (const LCandidate &t : tried_)
            if (l.isSame(t))
                return true;
        return false;
    }
    size_t foundCount() const override { return found_.size(); }
    size_t triedCount() const override { return tried_.size(); }
    void storeSymbol() override
    {
        if (!owner_.current_matrix().isDecoded())
            return;
        owner_.store_symbol();
        // The found symbol's segments are done with.
        const auto &o = owner_.current_area().outline();
        forgetSegmentsIn(o);
    }
    void forgetSegmentsInsideUnready(size_t since) override
    {
        for (size_t i = since; i < tried_.size(); ++i)
            if (!tried_[i].legsSet() && tried_[i].cornersValid)
                forgetSegmentsInsideShape(tried_[i].corners);
    }
    PairingCandidate &edgeCandidate() override { return edge_; }
    std::unique_ptr<PairingCandidate> newCandidate() override { return std::make_unique<PairedCandidate>(&ctx_); }

private:
    static const LCandidate &asL(const PairingCandidate &c)
    {
        return const_cast<PairedCandidate &>(static_cast<const PairedCandidate &>(c)).candidate();
    }

    DMXDecoder &owner_;
    std::unique_ptr<GreyArray> grey_;
    std::unique_ptr<VirtualBWMap> map_;
    FinderContext ctx_;
    std::vector<LCandidate> hints_;
    PairedCandidate edge_;
    std::vector<LCandidate> found_;
    std::vector<LCandidate> tried_;
};

SymbolSearch::SymbolSearch(DMXDecoder &owner)
{
    const DMXConfig &cfg = owner.config();
    if (!cfg.pixels || cfg.width == 0 || cfg.height == 0)
        throw int(StatusInvalid);
    const IniSettings ini(cfg.store, cfg.section ? cfg.section : "");
    const BinarisationSettings s = readBinarisationSettings(ini, cfg.aperture, cfg.pixel_size);
    auto grey = std::make_unique<GreyArray>(cfg.cal_low, cfg.cal_high);
    grey->setDpmReference(cfg.dpm.reference, cfg.dpm.light_mean, cfg.dpm.dark_mean, cfg.dpm.threshold,
                          cfg.dpm.stick_len);
    grey->setGradingFlags(s.continuousGrading);
    SearchRegion region;
    std::unique_ptr<VirtualBWMap> map;
    makeBinaryMap(*grey, region, map, s, owner.aperture_px(), cfg.width, cfg.height, cfg.pixels);
    owner.current_area().setImageSize(cfg.width, cfg.height);
    impl_ = std::make_unique<Impl>(owner, std::move(grey), std::move(map), region, owner.aperture_px());
}

SymbolSearch::~SymbolSearch() = default;

int SymbolSearch::run()
{
    return impl_->run(run_flags());
}

} // namespace hbx::dmx
