// The ECC 200 and DMRE symbol sizes: one table that the finder's size look-ups and the matrix's
// block layout both read.
#pragma once

#include <array>

namespace hbx::dmx {

// One ECC 200 symbol size with its data regions, mapping matrix and interleaved blocks.
struct SymbolSize {
    int symbolRows, symbolCols;
    int regionRows, regionCols;   // one data region, modules
    int mappingRows, mappingCols; // all data regions without their finder and alignment patterns
    int dataPerBlock, ecPerBlock; // for 144x144 the last two blocks hold one data codeword fewer
    int blocks;
    bool dmre;
};

inline constexpr int kSquareSizeCount = 24;
inline constexpr int kRectangularSizeCount = 24;

// ISO/IEC 16022 Table 7 (square and rectangular ECC 200 sizes, codewords per interleaved block)
// and ISO/IEC 21471 Table 7 (DMRE sizes, one block each). The squares come first in ascending
// order, then the rectangular and DMRE sizes in the order the finder tries them.
inline constexpr std::array<SymbolSize, 48> kSymbolSizes{{
    // symbol    region    mapping     data  ec  blocks dmre
    {10, 10, 8, 8, 8, 8, 3, 5, 1, false},
    {12, 12, 10, 10, 10, 10, 5, 7, 1, false},
    {14, 14, 12, 12, 12, 12, 8, 10, 1, false},
    {16, 16, 14, 14, 14, 14, 12, 12, 1, false},
    {18, 18, 16, 16, 16, 16, 18, 14, 1, false},
    {20, 20, 18, 18, 18, 18, 22, 18, 1, false},
    {22, 22, 20, 20, 20, 20, 30, 20, 1, false},
    {24, 24, 22, 22, 22, 22, 36, 24, 1, false},
    {26, 26, 24, 24, 24, 24, 44, 28, 1, false},
    {32, 32, 14, 14, 28, 28, 62, 36, 1, false},
    {36, 36, 16, 16, 32, 32, 86, 42, 1, false},
    {40, 40, 18, 18, 36, 36, 114, 48, 1, false},
    {44, 44, 20, 20, 40, 40, 144, 56, 1, false},
    {48, 48, 22, 22, 44, 44, 174, 68, 1, false},
    {52, 52, 24, 24, 48, 48, 102, 42, 2, false},
    {64, 64, 14, 14, 56, 56, 140, 56, 2, false},
    {72, 72, 16, 16, 64, 64, 92, 36, 4, false},
    {80, 80, 18, 18, 72, 72, 114, 48, 4, false},
    {88, 88, 20, 20, 80, 80, 144, 56, 4, false},
    {96, 96, 22, 22, 88, 88, 174, 68, 4, false},
    {104, 104, 24, 24, 96, 96, 136, 56, 6, false},
    {120, 120, 18, 18, 108, 108, 175, 68, 6, false},
    {132, 132, 20, 20, 120, 120, 163, 62, 8, false},
    {144, 144, 22, 22, 132, 132, 156, 62, 10, false},
    {8, 18, 6, 16, 6, 16, 5, 7, 1, false},
    {8, 32, 6, 14, 6, 28, 10, 11, 1, false},
    {8, 48, 6, 22, 6, 44, 18, 15, 1, true},
    {8, 64, 6, 14, 6, 56, 24, 18, 1, true},
    {8, 80, 6, 18, 6, 72, 32, 22, 1, true},
    {8, 96, 6, 22, 6, 88, 38, 28, 1, true},
    {8, 120, 6, 18, 6, 108, 49, 32, 1, true},
    {8, 144, 6, 22, 6, 132, 63, 36, 1, true},
    {12, 26, 10, 24, 10, 24, 16, 14, 1, false},
    {12, 36, 10, 16, 10, 32, 22, 18, 1, false},
    {12, 64, 10, 14, 10, 56, 43, 27, 1, true},
    {12, 88, 10, 20, 10, 80, 64, 36, 1, true},
    {16, 36, 14, 16, 14, 32, 32, 24, 1, false},
    {16, 48, 14, 22, 14, 44, 49, 28, 1, false},
    {16, 64, 14, 14, 14, 56, 62, 36, 1, true},
    {20, 36, 18, 16, 18, 32, 44, 28, 1, true},
    {20, 44, 18, 20, 18, 40, 56, 34, 1, true},
    {20, 64, 18, 14, 18, 56, 84, 42, 1, true},
    {22, 48, 20, 22, 20, 44, 72, 38, 1, true},
    {24, 48, 22, 22, 22, 44, 80, 41, 1, true},
    {24, 64, 22, 14, 22, 56, 108, 46, 1, true},
    {26, 40, 24, 18, 24, 36, 70, 38, 1, true},
    {26, 48, 24, 22, 24, 44, 90, 42, 1, true},
    {26, 64, 24, 14, 24, 56, 118, 50, 1, true},
}};

// Every size's codewords fill its mapping matrix: 8 modules each, 4 left over at most.
constexpr bool symbolSizesConsistent()
{
    for (const SymbolSize& s : kSymbolSizes) {
        const int modules = s.mappingRows * s.mappingCols;
        const int codewords = (s.dataPerBlock + s.ecPerBlock) * s.blocks - (s.symbolRows == 144 ? 2 : 0);
        if (modules / 8 != codewords || modules % 8 > 4)
            return false;
        const int vRegions = s.mappingRows / s.regionRows, hRegions = s.mappingCols / s.regionCols;
        if (s.symbolRows != s.mappingRows + 2 * vRegions || s.symbolCols != s.mappingCols + 2 * hRegions)
            return false;
    }
    return true;
}
static_assert(symbolSizesConsistent());

// The squares lead, each a single region or several regions per side of one region size; the
// others are not square.
constexpr bool symbolSizesOrdered()
{
    for (int i = 0; i < kSquareSizeCount + kRectangularSizeCount; ++i) {
        const SymbolSize &s = kSymbolSizes[std::size_t(i)];
        const bool square = s.symbolRows == s.symbolCols && s.regionRows == s.regionCols;
        if (square != (i < kSquareSizeCount))
            return false;
        if (i > 0 && i < kSquareSizeCount && kSymbolSizes[std::size_t(i - 1)].symbolRows >= s.symbolRows)
            return false;
    }
    return true;
}
static_assert(symbolSizesOrdered());

} // namespace hbx::dmx
