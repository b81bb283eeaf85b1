// Tables of ISO/IEC 18004: symbol versions, format and version information code words, error
// correction blocks, alignment pattern positions and data masks.
#pragma once

#include <array>
#include <cstdint>

namespace hbx::qr {

inline constexpr int kMinVersion = 1;
inline constexpr int kMaxVersion = 40;

constexpr int grid_size_of(int version) { return 4 * version + 17; }
// The version of a grid of this many modules per side, or 0 when no version has that size.
constexpr int version_of_size(int size)
{
    if (size < grid_size_of(kMinVersion) || size > grid_size_of(kMaxVersion) || (size - 17) % 4 != 0)
        return 0;
    return (size - 17) / 4;
}

// Error correction level indices, in the order of the format information's two level bits.
enum EcLevel : int32_t { LevelM = 0, LevelL = 1, LevelH = 2, LevelQ = 3 };

// "M", "L", "H" or "Q" for a level index; "?" for anything else.
const char *level_name(int level);

// BCH(15,5) code of the format information, generator x^10+x^8+x^5+x^4+x^2+x+1 (ISO/IEC 18004 Annex C).
constexpr uint32_t bch_format_word(uint32_t data5)
{
    uint32_t rem = data5 << 10;
    for (int bit = 14; bit >= 10; --bit)
        if (rem & (1u << bit))
            rem ^= 0x537u << (bit - 10);
    return (data5 << 10) | rem;
}

// BCH(18,6) code of the version information, generator x^12+x^11+x^10+x^9+x^8+x^5+x^2+1 (Annex D).
constexpr uint32_t bch_version_word(uint32_t version)
{
    uint32_t rem = version << 12;
    for (int bit = 17; bit >= 12; --bit)
        if (rem & (1u << bit))
            rem ^= 0x1F25u << (bit - 12);
    return (version << 12) | rem;
}

namespace detail {

constexpr std::array<uint16_t, 32> make_format_codes()
{
    std::array<uint16_t, 32> codes{};
    for (uint32_t i = 0; i < 32; ++i)
        codes[i] = uint16_t(bch_format_word(i) ^ 0x5412u); // masked with the pattern 101010000010010
    return codes;
}

constexpr std::array<uint32_t, 40> make_version_codes()
{
    std::array<uint32_t, 40> codes{};
    for (uint32_t v = 7; v <= 40; ++v)
        codes[v - 1] = bch_version_word(v);
    return codes;
}

} // namespace detail

// The 32 masked format information sequences (ISO/IEC 18004 Table C.1), index level bits x 8 + mask.
inline constexpr std::array<uint16_t, 32> kFormatCodes = detail::make_format_codes();
static_assert(kFormatCodes[0] == 0x5412 && kFormatCodes[1] == 0x5125 && kFormatCodes[8] == 0x77C4 &&
              kFormatCodes[31] == 0x2BED);

// Version information code words (ISO/IEC 18004 Table D.1), entry v - 1 for version v; versions 1 to 6
// carry no version information and hold 0.
inline constexpr std::array<uint32_t, 40> kVersionCodes = detail::make_version_codes();
static_assert(kVersionCodes[6] == 0x07C94 && kVersionCodes[39] == 0x28C69 && kVersionCodes[5] == 0);

// One group of equal Reed-Solomon blocks: count blocks of n codewords with k data codewords each.
struct BlockGroup {
    int32_t count = 0;
    int32_t n = 0;
    int32_t k = 0;
};

// Error correction of one version at one level (a column of ISO/IEC 18004 Table 9).
struct LevelBlocks {
    int32_t ec_codewords = 0; // over all blocks
    int32_t p = 0;            // misdecode protection codewords
    BlockGroup group1, group2; // group2.count is 0 where all blocks are equal
};

// Total codewords of a version (ISO/IEC 18004 Table 1); 0 outside 1..40.
int total_codewords(int version);
// Data modules left over after the last full codeword (remainder bits, ISO/IEC 18004 Table 1).
int remainder_bits(int version);

// The block structure of version 1..40 at level index 0..3 (M, L, H, Q); nullptr outside those ranges.
const LevelBlocks *level_blocks(int version, int level);

// Alignment pattern row/column coordinates (ISO/IEC 18004 Annex E, Table E.1): 7 entries, the used ones
// first and zeros after; all zero for version 1 and outside 1..40.
const int32_t *alignment_coords(int version);
// Number of non-zero coordinates of the version (0 for version 1, 2 to 7 from version 2).
int alignment_count(int version);

// Data mask condition (ISO/IEC 18004 Table 10) at row i, column j: true where the module is inverted.
constexpr bool mask_condition(int mask, int i, int j)
{
    switch (mask) {
    case 0: return (i + j) % 2 == 0;
    case 1: return i % 2 == 0;
    case 2: return j % 3 == 0;
    case 3: return (i + j) % 3 == 0;
    case 4: return (i / 2 + j / 3) % 2 == 0;
    case 5: return (i * j) % 2 + (i * j) % 3 == 0;
    case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    case 7: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    default: return false;
    }
}

} // namespace hbx::qr
