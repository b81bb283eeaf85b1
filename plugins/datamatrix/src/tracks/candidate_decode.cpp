#include "tracks/candidate_decode.h"

#include "core/dmx_status.h"
#include "finder/l_candidate.h"
#include "grid/grid_builder.h"
#include "grid/inspection_area.h"
#include "tracks/clock_track_sides.h"
#include "tracks/size_match.h"

#include <algorithm>
#include <limits>

namespace hbx::dmx {

namespace {

// The L candidate as size matching and grid building see it.
class CandidateHost final : public ClockTrackHost {
public:
    // The candidate's context must have a map, a Matrix and an InspectionArea.
    explicit CandidateHost(LCandidate &c) : c_(c), ctx_(c.context()) {}

    bool square() const override { return c_.square(); }
    bool verifyMode() const override { return ctx_->modes.verify; }
    bool fastSearch() const override { return ctx_->modes.fast; }
    void setFastSearch(bool on) override { ctx_->modes.fast = on; }
    bool useSecondLists() const override { return ctx_->modes.secondLists; }
    void setUseSecondLists(bool on) override { ctx_->modes.secondLists = on; }
    bool regionWalkActive() const override { return ctx_->modes.regionWalk; }
    void setRegionWalkActive(bool on) override { ctx_->modes.regionWalk = on; }
    const Tuning &tuning() const override { return *ctx_->tuning; }
    ClockLines &clockLines() override { return ctx_->clockLines; }

    SizeMatchState &sizeState() override { return c_.sizeMatch; }
    TrackSampling sampling() const override
    {
        return trackSampling(*ctx_);
    }

    LineSegment2D leg1() const override { return c_.leg1().line; }
    LineSegment2D leg2() const override { return c_.leg2().line; }
    void setLegs(const LineSegment2D &l1, const LineSegment2D &l2) override { c_.moveLegs(l1, l2); }
    void setOpenSideLines() override { c_.setOpenSideLines(); }
    LineSegment2D openSide1() const override { return c_.openSide1(); }
    LineSegment2D openSide2() const override { return c_.openSide2(); }

    Status sizeGrid(int columns, int rows) override { return grid().sizeGrid(columns, rows); }
    Status layGrid(ClockTrack &a, ClockTrack &b) override { return grid().layGrid(a, b); }
    Result<bool> decodeSymbol(int count, ClockTrack &a, ClockTrack &b) override
    {
        Result<bool> decoded = grid().decodeSymbol(count, a, b);
        if (!decoded.ok() && decoded.status() == StatusBlockUncorrectable)
            c_.uncorrectedGrid = true;
        return decoded;
    }
    void clearDecode() override
    {
        // A failed search for a further region of a walk leaves the regions found so far alone:
        // the walk undoes its own growth and decides whether the symbol is complete.
        if (ctx_->modes.regionWalk && c_.sizeMatch.decodedModuleCount != 0)
            return;
        c_.clearDecode();
    }
    bool messageInterpreted() const override { return ctx_->matrix->isDecoded(); }

    Result<bool> searchFast() override { return c_.searchFast(); }
    Result<bool> searchSlow() override { return c_.searchSlow(); }
    Status pollContinue() override { return ctx_->pollContinue ? ctx_->pollContinue() : StatusOk; }

private:
    GridBuilder grid() { return GridBuilder(*this, *ctx_->matrix, *ctx_->area, c_.regionCounters); }

    LCandidate &c_;
    FinderContext *ctx_;
};

} // namespace

TrackSampling trackSampling(const FinderContext &ctx)
{
    return {ctx.map, ctx.lengths.unit, ctx.tolerant, ctx.tuning};
}

Result<std::optional<double>> slowOtherSideReach(const LCandidate &candidate, const TransitionSamples &side)
{
    constexpr double kAll = std::numeric_limits<double>::infinity();
    // Outside a decoder the sides decode nothing either way: both are swept whole, as a probe
    // expects.
    const FinderContext *ctx = candidate.context();
    if (!ctx || !ctx->matrix || !ctx->area)
        return std::optional<double>(kAll);
    DMX_ASSIGN(const std::optional<double> reach, sideCandidatesReach<PerviousSide>(side, ctx));
    if (!reach)
        return std::optional<double>();
    // Only the square pairs of the slow search must agree in their reference positions.
    if (!candidate.square() || ctx->modes.fast || ctx->modes.secondLists)
        return std::optional<double>(kAll);
    return std::optional<double>(*reach * kSlowSquarePairReach);
}

Result<bool> decodeFromSides(LCandidate &candidate, TransitionSamples &side1, TransitionSamples &side2)
{
    // A candidate probed outside a decoder has no grid to decode into.
    const FinderContext *ctx = candidate.context();
    if (!ctx || !ctx->matrix || !ctx->area)
        return false;
    if (!ctx->map)
        return StatusGeometry;
    CandidateHost host(candidate);
    const TrackSampling s = host.sampling();
    std::vector<ClockTrackCandidate> list1, list2;
    if (ctx->modes.secondLists) {
        if (side1.empty() || side2.empty())
            return false;
        DMX_ASSIGN(ClockTrackCandidate p, fastSideCandidate<PerviousSide>(candidate.openSide1(), side1, ctx, s));
        DMX_ASSIGN(ClockTrackCandidate q, fastSideCandidate<PerviousSide>(candidate.openSide2(), side2, ctx, s));
        if (p.inner().count < 0 || q.inner().count < 0)
            return StatusInvalid;
        candidate.fastTrackCounts = {std::max(candidate.fastTrackCounts[0], p.inner().count),
                                     std::max(candidate.fastTrackCounts[1], q.inner().count)};
        if (!secondListPairFits(p.inner().count, q.inner().count, candidate.square()))
            return false;
        list1.push_back(std::move(p));
        list2.push_back(std::move(q));
    } else {
        DMX_TRY(collectSideCandidates<PerviousSide>(side2, list2, ctx, s));
        DMX_TRY(collectSideCandidates<PerviousSide>(side1, list1, ctx, s));
    }
    return SizeMatcher(host).findClockTracks(list1, list2);
}

} // namespace hbx::dmx
