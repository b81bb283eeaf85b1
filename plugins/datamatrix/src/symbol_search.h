// The finder search of a find run: the scan-line search, edge following and L pairing of the
// finder, with every L tried as an L candidate whose grid is built and decoded into the owning
// decoder's Matrix and InspectionArea. A decoded symbol is stored through the owner.
//
// The search reads the owner's grey levels and binary map and keeps its stored segments and its
// found and tried candidates for the next run.
#pragma once

#include "binarisation.h"
#include "binary_map.h"
#include "finder_context.h"
#include "grey_levels.h"
#include "l_candidate.h"
#include "scanline_search.h"

#include <memory>
#include <vector>

struct DMXDecoder;

namespace hbx::dmx {

class InspectionArea;

class SymbolSearch {
public:
    // The owner must outlive the search.
    explicit SymbolSearch(DMXDecoder &owner);
    ~SymbolSearch();
    SymbolSearch(const SymbolSearch &) = delete;
    SymbolSearch &operator=(const SymbolSearch &) = delete;

    // One run of the search for the next symbol: 0 when a symbol was stored (decoded, for an area
    // decode of one stored outline), 2 when none is left.
    int run(bool referenceDecode, bool areaDecode, bool fullSearch);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace hbx::dmx
