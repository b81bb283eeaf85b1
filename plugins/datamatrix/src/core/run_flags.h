// Flags of the current decoder run: what the search stores, how tolerant its edges and pairs
// are, and whether it decodes only a given outline. Set by the run driver before every search.
#pragma once

namespace hbx::dmx {

struct RunFlags {
    bool storeFound = false;    // store each decoded symbol and search on
    bool tolerant = false;
    bool tolerantEdges = false; // always equal to tolerant
    bool areaDecode = false;    // decode only the given outline
};

} // namespace hbx::dmx
