/*
 * Answers lookups by version and error correction level from tables the compiler has already built
 * and checked. The typed-in codeword totals are compared with a count of modules worked out from
 * the symbol's layout, then combined with the error correction entries into finished block
 * structures. A wrong total or a misplaced alignment coordinate caught by these checks stops the
 * build. The lookup functions at the end test their arguments before indexing, since rows are
 * stored at version - 1. All data is constant, so the lookups need no setup and may be called in
 * any order.
 */
#include "qr_tables.h"

namespace hbx::qr {

namespace {

// Total codewords per version (ISO/IEC 18004 Table 1).
constexpr std::array<int32_t, 40> kTotalCodewords{
    26,   44,   70,   100,  134,  172,  196,  242,  292,  346,  404,  466,  532,  581,
    655,  733,  815,  901,  991,  1085, 1156, 1258, 1364, 1474, 1588, 1706, 1828, 1921,
    2051, 2185, 2323, 2465, 2611, 2761, 2876, 3034, 3196, 3362, 3532, 3706};

// Modules left for data and error correction: the grid minus finders with separators, timing patterns,
// alignment patterns, format information with the dark module and, from version 7, version information.
constexpr int data_modules(int v)
{
    // Each finder with its separators takes 8 x 8 modules, and the two timing patterns fill the
    // size - 16 modules between them. The 31 is two 15-bit copies of the format information plus
    // the dark module. Version 1: 441 - (192 + 10 + 31) = 208 modules, exactly 26 codewords.
    const int size = 4 * v + 17;
    int function = 3 * 64 + 2 * (size - 16) + 31;
    if (v >= 2) {
        // The coordinates pair up to n x n centres, less the three that would fall on finders. The
        // patterns centred on row 6 or column 6 each share five modules with the timing pattern,
        // which are already counted. Version 7 has n = 3: 6 * 25 - 10 = 140.
        const int n = v / 7 + 2;                  // alignment coordinates
        function += (n * n - 3) * 25 - 2 * (n - 2) * 5; // patterns, less their overlap with the timing
    }
    // Two copies of the 18-bit version information.
    if (v >= 7)
        function += 36;
    return size * size - function;
}

// The integer division drops the remainder bits, so only full codewords are compared.
constexpr bool totals_match_layout()
{
    for (int v = 1; v <= 40; ++v)
        if (data_modules(v) / 8 != kTotalCodewords[v - 1])
            return false;
    return true;
}
static_assert(totals_match_layout());

// Error correction per version, ISO/IEC 18004 Table 9: for the levels L, M, Q, H the error correction
// codewords per block and the number of blocks. Where the codewords do not divide evenly, the standard's
// second group has blocks one data codeword longer; they follow the shorter ones.
struct EcEntry {
    int16_t ec_per_block;
    // Counts the blocks of both groups together; make_levels splits them.
    int16_t blocks;
};
constexpr std::array<std::array<EcEntry, 4>, 40> kTable9{{
    //   L          M          Q          H
    {{{7, 1}, {10, 1}, {13, 1}, {17, 1}}},     // 1
    {{{10, 1}, {16, 1}, {22, 1}, {28, 1}}},    // 2
    {{{15, 1}, {26, 1}, {18, 2}, {22, 2}}},    // 3
    {{{20, 1}, {18, 2}, {26, 2}, {16, 4}}},    // 4
    {{{26, 1}, {24, 2}, {18, 4}, {22, 4}}},    // 5
    {{{18, 2}, {16, 4}, {24, 4}, {28, 4}}},    // 6
    {{{20, 2}, {18, 4}, {18, 6}, {26, 5}}},    // 7
    {{{24, 2}, {22, 4}, {22, 6}, {26, 6}}},    // 8
    {{{30, 2}, {22, 5}, {20, 8}, {24, 8}}},    // 9
    {{{18, 4}, {26, 5}, {24, 8}, {28, 8}}},    // 10
    {{{20, 4}, {30, 5}, {28, 8}, {24, 11}}},   // 11
    {{{24, 4}, {22, 8}, {26, 10}, {28, 11}}},  // 12
    {{{26, 4}, {22, 9}, {24, 12}, {22, 16}}},  // 13
    {{{30, 4}, {24, 9}, {20, 16}, {24, 16}}},  // 14
    {{{22, 6}, {24, 10}, {30, 12}, {24, 18}}}, // 15
    {{{24, 6}, {28, 10}, {24, 17}, {30, 16}}}, // 16
    {{{28, 6}, {28, 11}, {28, 16}, {28, 19}}}, // 17
    {{{30, 6}, {26, 13}, {28, 18}, {28, 21}}}, // 18
    {{{28, 7}, {26, 14}, {26, 21}, {26, 25}}}, // 19
    {{{28, 8}, {26, 16}, {30, 20}, {28, 25}}}, // 20
    {{{28, 8}, {26, 17}, {28, 23}, {30, 25}}}, // 21
    {{{28, 9}, {28, 17}, {30, 23}, {24, 34}}}, // 22
    {{{30, 9}, {28, 18}, {30, 25}, {30, 30}}}, // 23
    {{{30, 10}, {28, 20}, {30, 27}, {30, 32}}}, // 24
    {{{26, 12}, {28, 21}, {30, 29}, {30, 35}}}, // 25
    {{{28, 12}, {28, 23}, {28, 34}, {30, 37}}}, // 26
    {{{30, 12}, {28, 25}, {30, 34}, {30, 40}}}, // 27
    {{{30, 13}, {28, 26}, {30, 35}, {30, 42}}}, // 28
    {{{30, 14}, {28, 28}, {30, 38}, {30, 45}}}, // 29
    {{{30, 15}, {28, 29}, {30, 40}, {30, 48}}}, // 30
    {{{30, 16}, {28, 31}, {30, 43}, {30, 51}}}, // 31
    {{{30, 17}, {28, 33}, {30, 45}, {30, 54}}}, // 32
    {{{30, 18}, {28, 35}, {30, 48}, {30, 57}}}, // 33
    {{{30, 19}, {28, 37}, {30, 51}, {30, 60}}}, // 34
    {{{30, 19}, {28, 38}, {30, 53}, {30, 63}}}, // 35
    {{{30, 20}, {28, 40}, {30, 56}, {30, 66}}}, // 36
    {{{30, 21}, {28, 43}, {30, 59}, {30, 70}}}, // 37
    {{{30, 22}, {28, 45}, {30, 62}, {30, 74}}}, // 38
    {{{30, 24}, {28, 47}, {30, 65}, {30, 77}}}, // 39
    {{{30, 25}, {28, 49}, {30, 68}, {30, 81}}}, // 40
}};

// Column of Table 9 (L, M, Q, H) for a level index (M, L, H, Q).
constexpr std::array<int, 4> kTableColumn{1, 0, 3, 2};

// Misdecode protection codewords p of the small symbols (ISO/IEC 18004 Table 9 footnotes).
constexpr int protection(int v, int level)
{
    // Q and H both fall through to 1 here.
    if (v == 1)
        return level == LevelL ? 3 : level == LevelM ? 2 : 1;
    if (v == 2 && level == LevelL)
        return 2;
    if (v == 3 && level == LevelL)
        return 1;
    return 0;
}

// Derives both block groups from the total alone, so the table needs no second group. Version 5 at
// Q: 134 codewords in 4 blocks give 33 each with 2 left over, hence two blocks of 33 with 15 data
// codewords and two of 34 with 16.
constexpr std::array<std::array<LevelBlocks, 4>, 40> make_levels()
{
    // Value initialisation leaves group2 at count 0 wherever the codewords divide evenly.
    std::array<std::array<LevelBlocks, 4>, 40> out{};
    for (int v = 1; v <= 40; ++v)
        for (int level = 0; level < 4; ++level) {
            // The result is indexed by EcLevel while the source row runs L, M, Q, H, so the column
            // must be translated.
            const EcEntry e = kTable9[v - 1][kTableColumn[level]];
            const int total = kTotalCodewords[v - 1];
            const int n_short = total / e.blocks;
            const int longer = total % e.blocks;
            LevelBlocks &lb = out[v - 1][level];
            lb.ec_codewords = e.ec_per_block * e.blocks;
            lb.p = protection(v, level);
            lb.group1 = {e.blocks - longer, n_short, n_short - e.ec_per_block};
            // The extra codeword is a data codeword: n and k both grow by one and the error
            // correction per block stays equal.
            if (longer > 0)
                lb.group2 = {longer, n_short + 1, n_short + 1 - e.ec_per_block};
        }
    return out;
}

constexpr auto kLevels = make_levels();

// Spot checks against rows of Table 9 as the standard prints them.
static_assert(kLevels[0][LevelL].group1.n == 26 && kLevels[0][LevelL].group1.k == 19);
static_assert(kLevels[4][LevelQ].group1.count == 2 && kLevels[4][LevelQ].group1.k == 15 &&
              kLevels[4][LevelQ].group2.count == 2 && kLevels[4][LevelQ].group2.k == 16);
// 3706 codewords in 81 blocks: 45 each, 61 left over.
static_assert(kLevels[39][LevelH].group1.count == 20 && kLevels[39][LevelH].group1.n == 45 &&
              kLevels[39][LevelH].group2.count == 61 && kLevels[39][LevelH].group2.k == 16);
static_assert(kLevels[13][LevelM].group1.count == 4 && kLevels[13][LevelM].group1.n == 64 &&
              kLevels[13][LevelM].group2.count == 5 && kLevels[13][LevelM].group2.k == 41);

// Row/column coordinates of the alignment pattern centres (ISO/IEC 18004 Table E.1).
constexpr std::array<std::array<int32_t, 7>, 40> kAlignment{{
    {{0}},
    {{6, 18}},
    {{6, 22}},
    {{6, 26}},
    {{6, 30}},
    {{6, 34}},
    {{6, 22, 38}},
    {{6, 24, 42}},
    {{6, 26, 46}},
    {{6, 28, 50}},
    {{6, 30, 54}},
    {{6, 32, 58}},
    {{6, 34, 62}},
    {{6, 26, 46, 66}},
    {{6, 26, 48, 70}},
    {{6, 26, 50, 74}},
    {{6, 30, 54, 78}},
    {{6, 30, 56, 82}},
    {{6, 30, 58, 86}},
    {{6, 34, 62, 90}},
    {{6, 28, 50, 72, 94}},
    {{6, 26, 50, 74, 98}},
    {{6, 30, 54, 78, 102}},
    {{6, 28, 54, 80, 106}},
    {{6, 32, 58, 84, 110}},
    {{6, 30, 58, 86, 114}},
    {{6, 34, 62, 90, 118}},
    {{6, 26, 50, 74, 98, 122}},
    {{6, 30, 54, 78, 102, 126}},
    {{6, 26, 52, 78, 104, 130}},
    {{6, 30, 56, 82, 108, 134}},
    {{6, 34, 60, 86, 112, 138}},
    {{6, 30, 58, 86, 114, 142}},
    {{6, 34, 62, 90, 118, 146}},
    {{6, 30, 54, 78, 102, 126, 150}},
    {{6, 24, 50, 76, 102, 128, 154}},
    {{6, 28, 54, 80, 106, 132, 158}},
    {{6, 32, 58, 84, 110, 136, 162}},
    {{6, 26, 54, 82, 110, 138, 166}},
    {{6, 30, 58, 86, 114, 142, 170}},
}};

// Stands in for a row when the version is out of range, so callers can still read seven entries.
constexpr std::array<int32_t, 7> kNoAlignment{};

// Starts at version 2 because version 1 has no alignment patterns and its row is all zeros.
constexpr bool alignment_rows_sound()
{
    for (int v = 2; v <= 40; ++v) {
        const auto &row = kAlignment[v - 1];
        const int n = v / 7 + 2;
        // The last centre lies seven modules short of the grid size, 4 * v + 17 - 7. Testing n < 7
        // first keeps row[n] inside the array for versions 35 to 40, whose rows are full.
        if (row[n - 1] != 4 * v + 10 || (n < 7 && row[n] != 0))
            return false;
        for (int i = 1; i < n; ++i)
            if (row[i] <= row[i - 1])
                return false;
    }
    return true;
}
static_assert(alignment_rows_sound());

} // namespace

const char *level_name(int level)
{
    // Must follow the order of EcLevel, not the L, M, Q, H order of the table.
    static constexpr const char *kNames[4] = {"M", "L", "H", "Q"};
    return level >= 0 && level < 4 ? kNames[level] : "?";
}

int total_codewords(int version)
{
    return version >= kMinVersion && version <= kMaxVersion ? kTotalCodewords[version - 1] : 0;
}

int remainder_bits(int version)
{
    // Version 2 has 359 data modules: 44 codewords and 7 bits over.
    return version >= kMinVersion && version <= kMaxVersion ? data_modules(version) % 8 : 0;
}

const LevelBlocks *level_blocks(int version, int level)
{
    if (version < kMinVersion || version > kMaxVersion || level < 0 || level > 3)
        return nullptr;
    // Points into static storage, so the result stays valid and must not be freed.
    return &kLevels[version - 1][level];
}

const int32_t *alignment_coords(int version)
{
    // Never returns null, unlike level_blocks.
    if (version < kMinVersion || version > kMaxVersion)
        return kNoAlignment.data();
    return kAlignment[version - 1].data();
}

int alignment_count(int version)
{
    // The lower limit is 2 rather than kMinVersion, because the formula would give 2 for version
    // 1. It must agree with the count used in data_modules and alignment_rows_sound: 3 from
    // version 7, 7 from version 35.
    return version >= 2 && version <= kMaxVersion ? version / 7 + 2 : 0;
}

} // namespace hbx::qr
