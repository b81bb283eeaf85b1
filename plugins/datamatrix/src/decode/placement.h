// ECC 200 codeword placement (ISO/IEC 16022 Annex F), run to find where each codeword's bits lie.
#pragma once

#include <array>
#include <vector>

namespace hbx::dmx {

// A module of the mapping matrix in the standard's numbering: row 0 is the top row.
struct PlacementModule {
    int row = 0;
    int col = 0;
};

using CodewordModules = std::array<PlacementModule, 8>; // bit 1 (most significant) first

// The modules of every codeword of an nrow x ncol mapping matrix, in placement order. Throws
// std::out_of_range ("Fallen off matrix") when a wrapped position lies outside the matrix, which
// only happens for sizes that are no ECC 200 or DMRE size, and for sides below 1.
std::vector<CodewordModules> placeCodewords(int nrow, int ncol);

} // namespace hbx::dmx
