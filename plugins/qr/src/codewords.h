// Codewords of a symbol: placement on the grid, the split into interleaved Reed-Solomon blocks and the
// correction of each block within the capacity the misdecode protection leaves.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "module_matrix.h"
#include "qr_symbol.h"

namespace hbx::qr {

// What reading the format information and the codewords leaves behind.
struct CodewordRead {
    int32_t ec_level = -1; // 0 M, 1 L, 2 H, 3 Q; -1 none
    uint8_t mask = 255;    // 0..7; 255 none
    FormatInfo format_ul, format_urlb;
    std::vector<hbxqr_codeword> codewords; // in placement order
    std::vector<Block> blocks;
};

// Reads the codewords off the matrix in the placement order of ISO/IEC 18004 (pairs of columns from the
// right, zigzag, skipping function modules and the timing column), unmasking each bit with `mask`.
// Remainder bits after the last full codeword are dropped. Module positions are (column, row) before
// the mirrored swap.
std::vector<hbxqr_codeword> place_codewords(const ModuleMatrix &m, bool mirrored, int mask);

// Builds the block records of version and level and deals codeword indices into them, data first,
// in passes over the blocks. Returns HBXQR_CODEWORD_ERROR when the blocks need a number of codewords
// other than `codeword_count` (or the version or level is unknown), else HBXQR_SUCCESS.
int split_blocks(int version, int level, size_t codeword_count, std::vector<Block> &blocks);

// Corrects every block: a block the codec cannot correct, or that needs more than its t corrections,
// is failed. Corrections of the other blocks go into the codewords (corrected value and flag).
// Returns HBXQR_ECC_ERROR when a block failed, else HBXQR_SUCCESS.
int correct_blocks(std::vector<hbxqr_codeword> &codewords, std::vector<Block> &blocks);

// Placement, blocks and correction with the level and mask already in `out`.
int read_codewords(const ModuleMatrix &m, int version, bool mirrored, CodewordRead &out);

// The whole step for one orientation: both format copies, the choice of copy (upper-left first, the
// split copy when the first is not valid or its codewords fail) and the codewords. Returns the status:
// HBXQR_SUCCESS, HBXQR_FORMAT_INFORMATION_ERROR, HBXQR_CODEWORD_ERROR or HBXQR_ECC_ERROR; the
// records stay filled for reporting whatever the outcome.
int read_format_codewords(const ModuleMatrix &m, int version, bool mirrored, CodewordRead &out);

// The same step on a symbol record: reads its grid (grid_size, version, mirrored), fills ec_level,
// mask, both format records, codewords and blocks, marks the modules of corrected bits with the error
// flag and sets the status. Does nothing but clear the format records when the status is not 0.
void read_format_codewords(Symbol &s);

// The module positions (column, row before the mirrored swap) of every bit that a correction changed.
std::vector<hbxqr_module_pos> corrected_modules(std::span<const hbxqr_codeword> codewords);

} // namespace hbx::qr
