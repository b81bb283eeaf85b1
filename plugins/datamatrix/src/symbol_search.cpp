#include "symbol_search.h"

#include "dmx_decoder.h"
#include "dmx_status.h"
#include "inspection_area.h"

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
    explicit Impl(DMXDecoder &owner)
        : Decoder(owner.map(), owner.region(), owner.aperture_px()), owner_(owner), map_(&owner.map()),
          ctx_(owner.finder_context()), edge_(&ctx_)
    {
    }

    int run(const RunFlags &flags, bool referenceDecode, bool areaDecode, bool fullSearch)
    {
        ctx_ = owner_.finder_context();
        setRunFlags(flags);
        const int passes = setThresholdFlags(true, referenceDecode, areaDecode, fullSearch);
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
    VirtualBWMap *map_;
    FinderContext ctx_;
    PairedCandidate edge_;
    std::vector<LCandidate> found_;
    std::vector<LCandidate> tried_;
};

SymbolSearch::SymbolSearch(DMXDecoder &owner)
{
    const DMXConfig &cfg = owner.config();
    owner.current_area().setImageSize(cfg.width, cfg.height);
    impl_ = std::make_unique<Impl>(owner);
}

SymbolSearch::~SymbolSearch() = default;

int SymbolSearch::run(bool referenceDecode, bool areaDecode, bool fullSearch)
{
    return impl_->run(run_flags(), referenceDecode, areaDecode, fullSearch);
}

} // namespace hbx::dmx
