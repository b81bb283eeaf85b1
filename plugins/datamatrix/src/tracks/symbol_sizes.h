// ECC 200 and DMRE symbol sizes as the finder and the matrix look them up: one size table
// (symbol_size_table.h) and the questions asked of it.
#pragma once

#include "tracks/symbol_size_table.h"

#include <array>
#include <cstddef>
#include <span>

namespace hbx::dmx {

// The finder's view of a square entry.
struct SquareSize {
    int mapping;      // modules per side of the mapping matrix (data regions without finders)
    int region;       // modules per side of one data region
    int data;         // data codewords per interleaved block
    int ec;           // error correction codewords per interleaved block
};

// The finder's view of a rectangular or DMRE entry.
struct RectangularSize {
    int rows, cols;               // symbol
    int region_rows, region_cols; // one data region
    int map_rows, map_cols;       // mapping matrix
    int data, ec;                 // one block each
    bool dmre;
};

// Both views are read off the one size table (symbol_size_table.h).
inline constexpr std::array<SquareSize, kSquareSizeCount> square_sizes = [] {
    std::array<SquareSize, kSquareSizeCount> out{};
    for (int i = 0; i < kSquareSizeCount; ++i) {
        const SymbolSize &s = kSymbolSizes[std::size_t(i)];
        out[std::size_t(i)] = {s.mappingRows, s.regionRows, s.dataPerBlock, s.ecPerBlock};
    }
    return out;
}();

inline constexpr std::array<RectangularSize, kRectangularSizeCount> rectangular_sizes = [] {
    std::array<RectangularSize, kRectangularSizeCount> out{};
    for (int i = 0; i < kRectangularSizeCount; ++i) {
        const SymbolSize &s = kSymbolSizes[std::size_t(kSquareSizeCount + i)];
        out[std::size_t(i)] = {s.symbolRows,  s.symbolCols,   s.regionRows,   s.regionCols, s.mappingRows,
                               s.mappingCols, s.dataPerBlock, s.ecPerBlock, s.dmre};
    }
    return out;
}();

// Symbol size of a square mapping size: one finder/clock pair per data region and side.
constexpr int square_symbol_size(int mapping)
{
    return mapping <= 24 ? mapping + 2 : mapping <= 48 ? mapping + 4 : mapping <= 96 ? mapping + 8 : mapping + 12;
}

constexpr bool squareSymbolSizesAgree()
{
    for (int i = 0; i < kSquareSizeCount; ++i)
        if (square_symbol_size(kSymbolSizes[std::size_t(i)].mappingRows) != kSymbolSizes[std::size_t(i)].symbolRows)
            return false;
    return true;
}
static_assert(squareSymbolSizesAgree());

inline std::span<const SymbolSize> symbolSizes()
{
    return kSymbolSizes;
}

// The table entry of a symbol or of a mapping matrix; NULL when there is none.
const SymbolSize *sizeForSymbol(int rows, int cols);
const SymbolSize *sizeForMapping(int rows, int cols);
// Data-region size of a square symbol size, 0 when none.
int squareRegionSize(int symbolSize);
// Data-region columns of the first rectangular entry with these region rows and symbol columns,
// 0 when none.
int rectangularRegionColumns(int regionRows, int symbolCols);
// Whether n modules is the data-region size of a square symbol.
bool isSquareRegionSize(int n);

// The shortest legs of a rectangular or DMRE size when `missing` modules of each leg end are not
// seen: module counts, and lengths at `unit` pixels per module (U, 1.25 apertures).
struct LegMinimum {
    int rows = 0, cols = 0;
    double length1 = 0, length2 = 0;
};
LegMinimum legMinimum(const RectangularSize &size, int missing, double unit);

} // namespace hbx::dmx
