// ECC 200 and DMRE symbol sizes, and the look-up structures the finder and the matrix read.
// The look-ups are process-wide and rebuilt at every decoder set-up (one decode at a time).
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <set>
#include <utility>

namespace hbx::dmx {

struct SquareSize {
    int mapping;      // modules per side of the mapping matrix (data regions without finders)
    int region;       // modules per side of one data region
    int data;         // data codewords per interleaved block
    int ec;           // error correction codewords per interleaved block
};

struct RectangularSize {
    int rows, cols;               // symbol
    int region_rows, region_cols; // one data region
    int map_rows, map_cols;       // mapping matrix
    int data, ec;                 // one block each
    bool dmre;
};

// ISO/IEC 16022 Table 7, square symbols 10 x 10 to 144 x 144, per interleaved block. 144 x 144
// lists 156 data codewords per block; its last two blocks carry one fewer.
inline constexpr std::array<SquareSize, 24> square_sizes{{
    {8, 8, 3, 5},       {10, 10, 5, 7},     {12, 12, 8, 10},    {14, 14, 12, 12},
    {16, 16, 18, 14},   {18, 18, 22, 18},   {20, 20, 30, 20},   {22, 22, 36, 24},
    {24, 24, 44, 28},   {28, 14, 62, 36},   {32, 16, 86, 42},   {36, 18, 114, 48},
    {40, 20, 144, 56},  {44, 22, 174, 68},  {48, 24, 102, 42},  {56, 14, 140, 56},
    {64, 16, 92, 36},   {72, 18, 114, 48},  {80, 20, 144, 56},  {88, 22, 174, 68},
    {96, 24, 136, 56},  {108, 18, 175, 68}, {120, 20, 163, 62}, {132, 22, 156, 62},
}};

// ISO/IEC 16022 Table 7 rectangular symbols and the DMRE sizes of ISO/IEC 21471, in the order
// the finder tries them.
inline constexpr std::array<RectangularSize, 24> rectangular_sizes{{
    {8, 18, 6, 16, 6, 16, 5, 7, false},       {8, 32, 6, 14, 6, 28, 10, 11, false},
    {8, 48, 6, 22, 6, 44, 18, 15, true},      {8, 64, 6, 14, 6, 56, 24, 18, true},
    {8, 80, 6, 18, 6, 72, 32, 22, true},      {8, 96, 6, 22, 6, 88, 38, 28, true},
    {8, 120, 6, 18, 6, 108, 49, 32, true},    {8, 144, 6, 22, 6, 132, 63, 36, true},
    {12, 26, 10, 24, 10, 24, 16, 14, false},  {12, 36, 10, 16, 10, 32, 22, 18, false},
    {12, 64, 10, 14, 10, 56, 43, 27, true},   {12, 88, 10, 20, 10, 80, 64, 36, true},
    {16, 36, 14, 16, 14, 32, 32, 24, false},  {16, 48, 14, 22, 14, 44, 49, 28, false},
    {16, 64, 14, 14, 14, 56, 62, 36, true},   {20, 36, 18, 16, 18, 32, 44, 28, true},
    {20, 44, 18, 20, 18, 40, 56, 34, true},   {20, 64, 18, 14, 18, 56, 84, 42, true},
    {22, 48, 20, 22, 20, 44, 72, 38, true},   {24, 48, 22, 22, 22, 44, 80, 41, true},
    {24, 64, 22, 14, 22, 56, 108, 46, true},  {26, 40, 24, 18, 24, 36, 70, 38, true},
    {26, 48, 24, 22, 24, 44, 90, 42, true},   {26, 64, 24, 14, 24, 56, 118, 50, true},
}};

// Symbol size of a square mapping size: one finder/clock pair per data region and side.
constexpr int square_symbol_size(int mapping)
{
    return mapping <= 24 ? mapping + 2 : mapping <= 48 ? mapping + 4 : mapping <= 96 ? mapping + 8 : mapping + 12;
}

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
