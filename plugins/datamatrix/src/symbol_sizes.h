// ECC 200 and DMRE symbol sizes, and the look-up structures the finder and the matrix read.
// The look-ups are process-wide and rebuilt at every decoder set-up (one decode at a time).
#pragma once

#include "symbol_size_table.h"

#include <array>
#include <cstddef>
#include <map>
#include <set>
#include <utility>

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

struct SizeTables {
    // Filled once; later builds find every key present.
    std::map<int, std::pair<int, int>> square_blocks;                 // mapping -> {data, EC} per block
    std::map<int, int> square_regions;                                // symbol -> region size
    std::map<std::pair<int, int>, RectangularSize> rectangular;       // (map rows, map cols) -> entry
    std::map<int, std::map<int, int>> rectangular_regions;            // region rows -> symbol cols -> region cols
    std::array<int, 9> square_region_sizes{};                         // distinct, ascending
    // Per rectangular entry; depend on the tuning and the aperture and are rewritten at every build.
    std::array<std::pair<int, int>, 24> rectangular_region_sizes{};   // region rows, cols
    std::array<std::pair<int, int>, 24> rectangular_min_sizes{};      // symbol rows, cols minus tolerance
    std::array<std::pair<double, double>, 24> rectangular_yardsticks{}; // min sizes x 1.25 x aperture
};

const SizeTables &size_tables();

// Builds the look-ups for an aperture in pixels and the missing-leg-end tolerance in modules.
const SizeTables &build_size_tables(double aperture_px, int missing_leg_end_modules);

} // namespace hbx::dmx
