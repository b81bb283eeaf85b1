// The finder search of a find run: the scan-line search, edge following and L pairing of the
// finder (DMXSearch), with every L tried as an L candidate whose clock tracks are matched to a
// size and whose grid is built and decoded into the owning decoder's Matrix and InspectionArea.
// A decoded symbol is stored through the owner.
//
// The search runs on the owner's binary map and keeps its stored segments and its found and
// tried candidates between runs, so a find-next run resumes rather than restarts.
#pragma once

#include "finder/dmx_search.h"
#include "finder/finder_context.h"

#include <array>
#include <vector>

struct DMXDecoder;

namespace hbx::dmx {

class SymbolSearch final : private DMXSearch::Owner {
public:
    // The owner must outlive the search and keep its map, region, Matrix and InspectionArea.
    explicit SymbolSearch(DMXDecoder &owner);
    SymbolSearch(const SymbolSearch &) = delete;
    SymbolSearch &operator=(const SymbolSearch &) = delete;

    // One run of the search with the owner's current run flags: 0 when a symbol was stored (an
    // area decode: decoded), 2 when none is left, or the status of the stage that ended it (22
    // when the continue callback asked to stop). Without a full search (the reference decode)
    // every scan line is followed by the pairing of the stored segments instead of pairing each
    // new edge.
    Status run(bool referenceDecode, bool areaDecode, bool fullSearch);

    // The candidate lists, for reading back what the finder settled on.
    const DMXSearch &finder() const { return search_; }
    // What the candidates of the last run read of the decoder.
    const FinderContext &context() const { return ctx_; }

private:
    Status storeSymbol() override;
    bool currentDecoded() const override;
    Result<std::array<Point, 4>> currentOutline() const override;
    std::vector<std::array<Point, 4>> foundOutlines() const override;

    DMXDecoder &owner_;
    FinderContext ctx_;
    DMXSearch search_;
};

} // namespace hbx::dmx
