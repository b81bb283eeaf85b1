#include "finder/symbol_search.h"

#include "core/dmx_decoder.h"
#include "core/dmx_status.h"
#include "grid/inspection_area.h"

#include <span>

namespace hbx::dmx {

namespace {

std::vector<int> hintTypes(const std::vector<HintSeed> &seeds)
{
    std::vector<int> types;
    for (const HintSeed &s : seeds)
        types.push_back(s.type);
    return types;
}

std::vector<iquad> hintOutlines(const std::vector<HintSeed> &seeds)
{
    std::vector<iquad> quads;
    for (const HintSeed &s : seeds)
        quads.push_back(s.outline);
    return quads;
}

} // namespace

SymbolSearch::SymbolSearch(DMXDecoder &owner)
    : owner_(owner), ctx_(owner.finder_context()),
      search_(owner.map(), owner.region(), owner.aperture_px(), ctx_, *this, hintOutlines(owner.seeds()),
              hintTypes(owner.seeds()))
{
    const DMXConfig &cfg = owner.config();
    owner.current_area().setImageSize(cfg.width, cfg.height);
    search_.setContinue(cfg.user_continue, cfg.ctx, cfg.index, owner.host_continue());
}

Status SymbolSearch::run(bool referenceDecode, bool areaDecode, bool fullSearch)
{
    const RunFlags &flags = owner_.run_flags();
    search_.setRunFlags(flags);
    ctx_.tolerant = flags.tolerant;
    return search_.runSearch(referenceDecode, areaDecode, fullSearch);
}

Status SymbolSearch::storeSymbol()
{
    DMX_TRY(owner_.store_symbol());
    // The stored list has grown: probes read the found symbols from the new storage.
    ctx_.symbols = owner_.stored_symbols();
    return StatusOk;
}

bool SymbolSearch::currentDecoded() const
{
    return owner_.current_matrix().isDecoded();
}

Result<std::array<Point, 4>> SymbolSearch::currentOutline() const
{
    InspectionArea &area = owner_.current_area();
    if (!area.measured())
        return StatusNotAvailable;
    return area.outline();
}

std::vector<std::array<Point, 4>> SymbolSearch::foundOutlines() const
{
    std::vector<std::array<Point, 4>> out;
    for (const MeasuredSymbol &s : owner_.stored_symbols()) {
        if (!s.found)
            continue;
        std::array<Point, 4> q;
        for (size_t k = 0; k < 4; ++k)
            q[k] = {double(s.outline.p[k].x), double(s.outline.p[k].y)};
        out.push_back(q);
    }
    return out;
}

} // namespace hbx::dmx
