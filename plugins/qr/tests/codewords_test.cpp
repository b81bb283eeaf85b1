// Format information, codeword placement, block split and correction, on symbols made by zint.
#include <gtest/gtest.h>

#include <hbx/rs.h>

#include <random>
#include <string>

#include "codewords.h"
#include "format_info.h"
#include "matrix_decode.h"
#include "qr_tables.h"
#include "zint_qr_matrix.h"

using namespace hbx::qr;
using namespace qrdata;

namespace {

// zint's option_1 (1 L, 2 M, 3 Q, 4 H) for our level index (0 M, 1 L, 2 H, 3 Q).
constexpr int kZintLevel[4] = {2, 1, 4, 3};

// Data that fills the symbol's data codewords (byte mode has a header of at most 20 bits) and mixes
// digit runs, upper-case runs and arbitrary bytes, so that zint picks several modes.
std::string filling_data(int version, int level, uint32_t seed)
{
    const LevelBlocks *lb = level_blocks(version, level);
    const int k = lb->group1.count * lb->group1.k + lb->group2.count * lb->group2.k;
    std::mt19937 rng(seed);
    std::string s;
    const int length = k - 3;
    while (int(s.size()) < length) {
        const int kind = int(rng() % 3);
        const int run = 1 + int(rng() % 12);
        for (int i = 0; i < run && int(s.size()) < length; ++i)
            s += kind == 0 ? char('0' + rng() % 10) : kind == 1 ? char('A' + rng() % 26) : char(rng() % 256);
    }
    return s;
}

TEST(QrCodewords, EveryVersionLevelAndMaskDecodes)
{
    for (int version = 1; version <= 40; ++version)
        for (int level = 0; level < 4; ++level)
            for (int mask = 0; mask < 8; ++mask) {
                const std::string data = filling_data(version, level, uint32_t(version * 32 + level * 8 + mask));
                const ModuleMatrix m =
                    zint_matrix(data, {.level = kZintLevel[level], .version = version, .mask = mask});
                ASSERT_EQ(m.size, grid_size_of(version));
                const MatrixDecode d = decode_matrix(m);
                SCOPED_TRACE("version " + std::to_string(version) + " level " + level_name(level) + " mask " +
                             std::to_string(mask));
                ASSERT_EQ(d.status, HBXQR_SUCCESS);
                EXPECT_EQ(d.version, version);
                EXPECT_EQ(d.mirrored, 0);
                EXPECT_EQ(d.codewords.ec_level, level);
                EXPECT_EQ(d.codewords.mask, mask);
                EXPECT_EQ(d.codewords.codewords.size(), size_t(total_codewords(version)));
                // Backslashes come out doubled; nothing else changes bytes without FNC1.
                std::string expected;
                for (char c : data)
                    expected += c == '\\' ? std::string("\\\\") : std::string(1, c);
                ASSERT_EQ(d.data.message, expected);
                if (version >= 7) {
                    EXPECT_EQ(d.version_ur.version, version);
                    EXPECT_EQ(d.version_dl.version, version);
                }
            }
}

TEST(QrCodewords, TransposedMatrixDecodesMirrored)
{
    for (int version : {1, 2, 7, 23, 40}) {
        SCOPED_TRACE(version);
        const std::string data = "MIRROR " + std::to_string(version);
        const ModuleMatrix m = transposed(zint_matrix(data, {.level = 2, .version = version}));
        const MatrixDecode d = decode_matrix(m);
        ASSERT_EQ(d.status, HBXQR_SUCCESS);
        EXPECT_EQ(d.mirrored, 1);
        EXPECT_EQ(d.data.message, data);
        // Codeword positions are given before the swap: they name modules of the transposed reading.
        CodewordRead plain;
        read_format_codewords(transposed(m), version, false, plain);
        ASSERT_EQ(plain.codewords.size(), d.codewords.codewords.size());
        EXPECT_EQ(plain.codewords[5].bit[3].column, d.codewords.codewords[5].bit[3].column);
        EXPECT_EQ(plain.codewords[5].bit[3].row, d.codewords.codewords[5].bit[3].row);
    }
}

TEST(QrFormatInfo, MatchWithinThreeBits)
{
    struct Case {
        uint16_t raw;
        int valid, level, mask;
        std::vector<int32_t> wrong;
    };
    const uint16_t code = kFormatCodes[8 + 5]; // L, mask 5
    const Case cases[] = {
        {code, 1, LevelL, 5, {}},
        {uint16_t(code ^ 0x0001), 1, LevelL, 5, {0}},
        {uint16_t(code ^ 0x4201), 1, LevelL, 5, {0, 9, 14}},
        {uint16_t(code ^ 0x1111), 0, 0, 0, {}}, // four bits, and no other code within three
        {kFormatCodes[0], 1, LevelM, 0, {}},
        {kFormatCodes[31], 1, LevelQ, 7, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        FormatInfo f;
        f.raw = c.raw;
        match_format(f);
        EXPECT_EQ(f.valid, c.valid);
        if (c.valid) {
            EXPECT_EQ(f.ec_level, c.level);
            EXPECT_EQ(f.mask, c.mask);
            EXPECT_EQ(f.wrong_bits, c.wrong);
        }
    }
}

TEST(QrFormatInfo, BothCopiesReadInStandardOrder)
{
    const ModuleMatrix m = zint_matrix("FORMAT", {.level = 4, .version = 3, .mask = 6});
    for (const FormatInfo &f : {read_format_ul(m, false), read_format_urlb(m, false)}) {
        EXPECT_EQ(f.valid, 1);
        EXPECT_EQ(f.raw, kFormatCodes[LevelH * 8 + 6]);
        EXPECT_TRUE(f.wrong_bits.empty());
        EXPECT_EQ(f.modules.size(), 15u);
    }
}

// The upper-left copy names another mask: its codewords fail, the split copy is tried and used, and
// the wrong bits of the upper-left copy are counted against the code used.
TEST(QrFormatInfo, SplitCopyUsedWhenUpperLeftCodewordsFail)
{
    ModuleMatrix m = zint_matrix("FALLBACK TO THE SECOND COPY", {.level = 2, .version = 2, .mask = 3});
    const FormatInfo ul = read_format_ul(m, false);
    const uint16_t other = kFormatCodes[LevelM * 8 + 4];
    for (size_t i = 0; i < 15; ++i)
        if (((ul.raw ^ other) >> i) & 1)
            flip_module(m, int(ul.modules[i].column), int(ul.modules[i].row));
    CodewordRead r;
    EXPECT_EQ(read_format_codewords(m, 2, false, r), HBXQR_SUCCESS);
    EXPECT_EQ(r.mask, 3);
    EXPECT_EQ(r.format_ul.mask, 4);
    EXPECT_EQ(r.format_ul.wrong_bits.size(), size_t(std::popcount(unsigned(other ^ kFormatCodes[LevelM * 8 + 3]))));
    EXPECT_TRUE(r.format_urlb.wrong_bits.empty());
    EXPECT_EQ(decode_matrix(m).data.message, "FALLBACK TO THE SECOND COPY");
}

// The upper-left copy is used: the split copy's wrong bits count against that code even where the split
// copy alone matches nothing.
TEST(QrFormatInfo, SplitCopyCountedAgainstCodeUsed)
{
    ModuleMatrix m = zint_matrix("COUNT THE SECOND COPY", {.level = 3, .version = 4, .mask = 7});
    const FormatInfo urlb = read_format_urlb(m, false);
    for (int i : {0, 4, 8, 11, 14})
        flip_module(m, int(urlb.modules[size_t(i)].column), int(urlb.modules[size_t(i)].row));
    CodewordRead r;
    ASSERT_EQ(read_format_codewords(m, 4, false, r), HBXQR_SUCCESS);
    EXPECT_EQ(r.format_urlb.valid, 0);
    EXPECT_EQ(r.format_urlb.wrong_bits, (std::vector<int32_t>{0, 4, 8, 11, 14}));
    EXPECT_EQ(r.ec_level, LevelQ);
    EXPECT_EQ(r.mask, 7);
}

TEST(QrFormatInfo, NeitherCopyGivesFormatError)
{
    ModuleMatrix m = zint_matrix("NO FORMAT", {.level = 1, .version = 1});
    for (const FormatInfo &f : {read_format_ul(m, false), read_format_urlb(m, false)})
        for (int i = 0; i < 15; i += 3) // five wrong bits in each copy
            flip_module(m, int(f.modules[size_t(i)].column), int(f.modules[size_t(i)].row));
    CodewordRead r;
    EXPECT_EQ(read_format_codewords(m, 1, false, r), HBXQR_FORMAT_INFORMATION_ERROR);
    EXPECT_TRUE(r.codewords.empty());
}

// Interleaving of 5-Q (two blocks of 15 and two of 16 data codewords): the 16th pass fills only the
// longer blocks.
TEST(QrCodewords, BlocksTakeCodewordsInTurn)
{
    std::vector<Block> blocks;
    ASSERT_EQ(split_blocks(5, LevelQ, 134, blocks), HBXQR_SUCCESS);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].data[1], 4);
    EXPECT_EQ(blocks[1].data[14], 57);
    EXPECT_EQ(blocks[2].data[15], 60);
    EXPECT_EQ(blocks[3].data[15], 61);
    EXPECT_EQ(blocks[0].ec[0], 62);
    EXPECT_EQ(blocks[3].ec[17], 133);
    EXPECT_EQ(blocks[0].t, 9);
    EXPECT_EQ(split_blocks(5, LevelQ, 133, blocks), HBXQR_CODEWORD_ERROR);
    EXPECT_EQ(split_blocks(41, LevelQ, 134, blocks), HBXQR_CODEWORD_ERROR);
}

// Blocks dealt for more codewords than there are fail instead of reading past the codewords.
TEST(QrCodewords, BlocksBeyondCodewordsFail)
{
    std::vector<Block> blocks;
    ASSERT_EQ(split_blocks(1, LevelL, 26, blocks), HBXQR_SUCCESS);
    std::vector<hbxqr_codeword> codewords(20);
    EXPECT_EQ(correct_blocks(codewords, blocks), HBXQR_ECC_ERROR);
    EXPECT_EQ(blocks[0].failed, 1);
}

// A 1-L symbol keeps 3 of its 7 error correction codewords for misdecode protection: two damaged
// codewords are corrected, three are refused although the code itself could correct them.
TEST(QrCodewords, MisdecodeProtectionLimitsCorrection)
{
    const ModuleMatrix clean = zint_matrix("PROTECT", {.level = 1, .version = 1, .mask = 2});
    const std::vector<hbxqr_codeword> placed = placed_codewords(clean);
    ASSERT_EQ(placed.size(), 26u);

    ModuleMatrix two = clean;
    damage_codeword(two, placed, 3, 0x81);
    damage_codeword(two, placed, 20, 0x10);
    CodewordRead r;
    ASSERT_EQ(read_format_codewords(two, 1, false, r), HBXQR_SUCCESS);
    ASSERT_EQ(r.blocks.size(), 1u);
    EXPECT_EQ(r.blocks[0].t, 2);
    EXPECT_EQ(r.blocks[0].error_positions, (std::vector<int32_t>{3, 20}));
    EXPECT_EQ(r.codewords[3].corrected, 1);
    EXPECT_EQ(r.codewords[3].value ^ r.codewords[3].corrected_value, 0x81); // value kept as read
    EXPECT_EQ(r.codewords[3].corrected_value, placed[3].value);
    EXPECT_EQ(r.codewords[20].corrected_value, placed[20].value);
    EXPECT_EQ(r.codewords[4].corrected, 0);
    EXPECT_EQ(corrected_modules(r.codewords).size(), 3u);
    const MatrixDecode d2 = decode_matrix(two);
    EXPECT_EQ(d2.status, HBXQR_SUCCESS);
    EXPECT_EQ(d2.data.message, "PROTECT");

    ModuleMatrix three = two;
    damage_codeword(three, placed, 11, 0x02);
    ASSERT_EQ(read_format_codewords(three, 1, false, r), HBXQR_ECC_ERROR);
    EXPECT_EQ(r.blocks[0].failed, 1);
    EXPECT_TRUE(r.blocks[0].error_positions.empty());
    for (const hbxqr_codeword &cw : r.codewords)
        EXPECT_EQ(cw.corrected, 0);
    // A plain decoder of the (26, 19) code would have corrected the word.
    rs_codec *codec = nullptr;
    ASSERT_EQ(rs_init_qr(&codec, 26, 19), RS_OK);
    std::vector<uint8_t> word;
    for (const hbxqr_codeword &cw : r.codewords)
        word.push_back(cw.value);
    EXPECT_EQ(rs_decode_u8(codec, word.data()), 3);
    rs_free(codec);
    const MatrixDecode d3 = decode_matrix(three);
    EXPECT_EQ(d3.status, HBXQR_ECC_ERROR);
    EXPECT_TRUE(d3.data.message.empty());
}

// Damage beyond what the blocks may correct never yields a message: every case ends with a failure.
TEST(QrCodewords, DamageBeyondCapacityFails)
{
    std::mt19937 rng(7);
    int failures = 0;
    for (int version : {1, 2, 3, 5, 8, 15}) {
        for (int level = 0; level < 4; ++level) {
            const std::string data = filling_data(version, level, uint32_t(version + 100 * level));
            const ModuleMatrix clean = zint_matrix(data, {.level = kZintLevel[level], .version = version});
            const std::vector<hbxqr_codeword> placed = placed_codewords(clean);
            CodewordRead r;
            ASSERT_EQ(read_format_codewords(clean, version, false, r), HBXQR_SUCCESS);
            for (int trial = 0; trial < 8; ++trial) {
                // Damage one block in t + 1 up to n - k codewords.
                const Block &b = r.blocks[rng() % r.blocks.size()];
                const int count = b.t + 1 + int(rng() % unsigned(b.n - b.k - b.t));
                std::vector<int32_t> members = b.data;
                members.insert(members.end(), b.ec.begin(), b.ec.end());
                std::shuffle(members.begin(), members.end(), rng);
                ModuleMatrix m = clean;
                for (int i = 0; i < count; ++i)
                    damage_codeword(m, placed, size_t(members[size_t(i)]), 1 + rng() % 255);
                const MatrixDecode d = decode_matrix(m);
                SCOPED_TRACE("version " + std::to_string(version) + " level " + level_name(level) + " damaged " +
                             std::to_string(count));
                EXPECT_NE(d.status, HBXQR_SUCCESS);
                failures += d.status != HBXQR_SUCCESS;
            }
        }
    }
    EXPECT_EQ(failures, 6 * 4 * 8);
}

// The step on a symbol record: corrected bits flag exactly their modules, through the mirrored rule.
TEST(QrCodewords, SymbolRecordMarksCorrectedModules)
{
    const ModuleMatrix clean = zint_matrix("RECORD", {.level = 3, .version = 2, .mask = 1});
    const std::vector<hbxqr_codeword> placed = placed_codewords(clean);
    ModuleMatrix damaged = clean;
    damage_codeword(damaged, placed, 9, 0x24);
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        const ModuleMatrix grid = mirror ? transposed(damaged) : damaged;
        Symbol s;
        s.version = 2;
        s.mirrored = mirror;
        s.dims.grid_size = grid.size;
        s.grid.resize(grid.flags.size());
        for (size_t i = 0; i < grid.flags.size(); ++i)
            s.grid[i].flags = grid.flags[i];
        read_format_codewords(s);
        ASSERT_EQ(s.status, HBXQR_SUCCESS);
        EXPECT_EQ(s.ec_level, LevelQ);
        EXPECT_EQ(s.mask, 1);
        std::vector<size_t> flagged;
        for (size_t i = 0; i < s.grid.size(); ++i)
            if (s.grid[i].error)
                flagged.push_back(i);
        std::vector<size_t> expected;
        for (int slot : {2, 5}) {
            const size_t c = size_t(placed[9].bit[slot].column), r = size_t(placed[9].bit[slot].row);
            expected.push_back(mirror ? r + c * size_t(grid.size) : c + r * size_t(grid.size));
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(flagged, expected);

        decode_data(s);
        EXPECT_EQ(s.status, HBXQR_SUCCESS);
        EXPECT_EQ(s.message, "RECORD");
    }
}

TEST(QrCodewords, FailedStepLeavesRecordAlone)
{
    Symbol s;
    s.status = HBXQR_MODULE_ERROR;
    s.format_ul.valid = 1;
    read_format_codewords(s);
    EXPECT_EQ(s.status, HBXQR_MODULE_ERROR);
    EXPECT_EQ(s.format_ul.valid, 0);
    decode_data(s);
    EXPECT_EQ(s.status, HBXQR_MODULE_ERROR);
}

} // namespace
