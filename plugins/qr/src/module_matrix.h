// A sampled module matrix: the dark bit and the function-module bit of every module of one symbol,
// the input of format reading, codeword placement and version reading.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <hbx/qr.h>

namespace hbx::qr {

struct ModuleMatrix {
    int32_t size = 0;           // modules per side, 21..177; 0 for an empty matrix
    std::vector<uint8_t> flags; // index column + row x size: HBXQR_MODULE_DARK | HBXQR_MODULE_FUNCTION

    bool empty() const { return size == 0; }
    // Flags of the module at (column, row); a mirrored symbol swaps the two, as its grid is read
    // transposed. The coordinates must lie inside the matrix.
    uint8_t at(int column, int row, bool mirrored = false) const
    {
        return mirrored ? flags[size_t(row) + size_t(column) * size_t(size)]
                        : flags[size_t(column) + size_t(row) * size_t(size)];
    }
    bool dark(int column, int row, bool mirrored = false) const
    {
        return (at(column, row, mirrored) & HBXQR_MODULE_DARK) != 0;
    }
    bool function(int column, int row, bool mirrored = false) const
    {
        return (at(column, row, mirrored) & HBXQR_MODULE_FUNCTION) != 0;
    }
};

// Sets the function-module bit on the finder patterns with their separators, the timing patterns, the
// alignment patterns, the format information with the dark module and, from version 7, the version
// information of a matrix of grid_size_of(version) modules per side (ISO/IEC 18004 Figure 2).
void mark_function_modules(std::vector<uint8_t> &flags, int version);

// A matrix from dark bits (row-major, index column + row x size, non-zero = dark) with the function
// bits of the version the size gives. An empty matrix when the size is no version's size or the
// module count does not match.
ModuleMatrix matrix_from_modules(int size, std::span<const uint8_t> dark);
ModuleMatrix matrix_from_modules(int size, const std::vector<bool> &dark);

// A matrix from a sampled grid of module records (column + row x size), keeping their dark and
// function bits. Empty when the record count is not size x size or the size is no version's size.
ModuleMatrix matrix_from_grid(int size, std::span<const hbxqr_module> grid);

} // namespace hbx::qr
