// Codeword placement and the module matrix, checked against symbols made by libzint.
#include "decode/placement.h"
#include "zint_matrix.h"

#include "core/dmx_status.h"
#include "stage_result.h"

#include <hbx/test_status.h>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace hbx::dmx {
namespace {

using hbx::test::statusOf;
using test::encodeWithZint;
using test::ZintRequest;

// zint's option_2 for a size: squares 1..24, rectangles 25..30, DMRE 31..48.
int zintSizeOption(const SymbolSize& s)
{
    static constexpr int rect[][2] = {{8, 18}, {8, 32}, {12, 26}, {12, 36}, {16, 36}, {16, 48}};
    static constexpr int dmre[][2] = {{8, 48},  {8, 64},  {8, 80},  {8, 96},  {8, 120}, {8, 144},
                                      {12, 64}, {12, 88}, {16, 64}, {20, 36}, {20, 44}, {20, 64},
                                      {22, 48}, {24, 48}, {24, 64}, {26, 40}, {26, 48}, {26, 64}};
    int n = 0;
    for (const SymbolSize& q : symbolSizes()) {
        if (q.symbolRows != q.symbolCols)
            break;
        ++n;
        if (&q == &s)
            return n;
    }
    for (int i = 0; i < 6; ++i)
        if (rect[i][0] == s.symbolRows && rect[i][1] == s.symbolCols)
            return 25 + i;
    for (int i = 0; i < 18; ++i)
        if (dmre[i][0] == s.symbolRows && dmre[i][1] == s.symbolCols)
            return 31 + i;
    return -1;
}

std::string sizeName(const SymbolSize& s)
{
    return std::to_string(s.symbolRows) + "x" + std::to_string(s.symbolCols);
}

TEST(Placement, EveryModuleBelongsToOneCodewordBitExceptTheFixedCorner)
{
    for (const SymbolSize& s : symbolSizes()) {
        SCOPED_TRACE(sizeName(s));
        const auto layout = placeCodewords(s.mappingRows, s.mappingCols);
        std::set<std::pair<int, int>> seen;
        for (const auto& cw : layout)
            for (const PlacementModule& m : cw) {
                ASSERT_TRUE(m.row >= 0 && m.row < s.mappingRows && m.col >= 0 && m.col < s.mappingCols);
                EXPECT_TRUE(seen.insert({m.row, m.col}).second) << "module used twice: " << m.row << "," << m.col;
            }
        const int modules = s.mappingRows * s.mappingCols;
        EXPECT_EQ(layout.size(), static_cast<size_t>(modules / 8));
        if (modules % 8 == 4) {
            // The 2x2 lower-right corner is the fixed pattern, never part of a codeword.
            for (int r = s.mappingRows - 2; r < s.mappingRows; ++r)
                for (int c = s.mappingCols - 2; c < s.mappingCols; ++c)
                    EXPECT_FALSE(seen.count({r, c}));
        }
    }
}

TEST(Placement, FirstCodewordsOfTheSmallestSymbolFollowTheUtahShape)
{
    // ISO/IEC 16022 Figure F.1 (8x8 mapping): codeword 1 has its bit 8 at row 4, column 0 and
    // wraps bits 1, 2, 3, 6 and 7 to the right edge.
    const auto layout = placeCodewords(8, 8);
    const CodewordModules expected{{{2, 6}, {2, 7}, {3, 6}, {3, 7}, {3, 0}, {4, 6}, {4, 7}, {4, 0}}};
    ASSERT_FALSE(layout.empty());
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(layout[0][i].row, expected[i].row) << "bit " << i + 1;
        EXPECT_EQ(layout[0][i].col, expected[i].col) << "bit " << i + 1;
    }
}

// The two DMRE sizes whose left-edge wrap passes the bottom row (24x36 and 24x44 mappings) are
// covered by the same check above; this names them so a regression points here.
TEST(Placement, DmreSizesWhoseWrapPassesTheBottomRowArePlaced)
{
    for (auto [r, c] : {std::pair{24, 36}, {24, 44}}) {
        std::vector<CodewordModules> layout;
        ASSERT_NO_THROW(layout = placeCodewords(r, c)) << r << "x" << c;
        EXPECT_EQ(layout.size(), static_cast<size_t>(r * c / 8));
    }
}

TEST(Placement, SizesThatAreNoSymbolNeverLeaveTheMatrix)
{
    for (int r = 1; r <= 30; ++r)
        for (int c = 1; c <= 30; ++c) {
            try {
                for (const auto& cw : placeCodewords(r, c))
                    for (const PlacementModule& m : cw)
                        ASSERT_TRUE(m.row >= 0 && m.row < r && m.col >= 0 && m.col < c) << r << "x" << c;
            } catch (const std::out_of_range&) {
            }
        }
}

// Every ECC 200 size: zint's symbol is read back into codewords that the Reed-Solomon check
// accepts untouched and that give zint's data.
TEST(ModuleMatrix, EverySizeReadsBackZintsCodewordsAndMessage)
{
    for (const SymbolSize& s : symbolSizes()) {
        SCOPED_TRACE(sizeName(s));
        // Digits fit the smallest size (digit pairs); larger sizes also carry letters.
        std::string data = std::to_string(s.symbolRows * 1000 + s.symbolCols);
        if (s.dataPerBlock > 5)
            data = "HBX" + data;
        ZintRequest req{data, zintSizeOption(s)};
        if (s.dmre)
            req.shape = DM_DMRE;
        std::string why;
        auto z = encodeWithZint(req, &why);
        ASSERT_TRUE(z) << why;
        ASSERT_EQ(z->size, &s);
        Matrix& m = z->matrix;
        ASSERT_EQ(decodeMappingMatrix(m, nullptr, true), StatusOk);
        EXPECT_EQ(m.rawCodewordCount(), static_cast<unsigned>(s.mappingRows * s.mappingCols / 8));
        EXPECT_EQ(m.blockCount(), static_cast<unsigned>(s.blocks));
        EXPECT_EQ(m.totalCorrectedCodewords(), 0);
        EXPECT_EQ(std::string(m.message().begin(), m.message().end()), data);
        EXPECT_EQ(m.subSymbology(), s.dmre ? 7 : 1);
        EXPECT_EQ(m.isDmre(), s.dmre);
        EXPECT_EQ(valueOf(m.unusedErrorCorrection({})).first, 1.0);
        const bool reserve = (s.symbolRows == 10 && s.symbolCols == 10) || (s.symbolRows == 12 && s.symbolCols == 12) ||
                             (s.symbolRows == 8 && (s.symbolCols == 18 || s.symbolCols == 32));
        EXPECT_EQ(m.detectionReserve(), reserve ? 1u : 0u);
    }
}

// 144x144: 1558 data codewords end the round robin two blocks short, so the check codewords
// continue it from block 9; a split that restarts at block 1 leaves every block uncorrectable.
TEST(ModuleMatrix, Symbol144ReadsAllCodewordsWithTwoShortBlocks)
{
    std::string data;
    for (int i = 0; data.size() < 1500; ++i)
        data += "Block interleaving " + std::to_string(i) + ";";
    auto z = encodeWithZint({data, 24});
    ASSERT_TRUE(z);
    Matrix& m = z->matrix;
    ASSERT_EQ(decodeMappingMatrix(m, nullptr, false), StatusOk);
    EXPECT_EQ(m.rawCodewordCount(), 2178u);
    EXPECT_EQ(m.dataCodewordCount(), 1558u);
    EXPECT_TRUE(m.is144());
    ASSERT_EQ(m.blocks().size(), 10u);
    for (size_t b = 0; b < 10; ++b) {
        EXPECT_EQ(m.blocks()[b].size(), b < 8 ? 218u : 217u) << "block " << b;
        EXPECT_EQ(m.blocks()[b].ecCodewords(), 62u);
    }
    EXPECT_EQ(std::string(m.message().begin(), m.message().end()), data);
}

TEST(ModuleMatrix, BlockCountFollowsTheMappingSize)
{
    struct Case {
        int side, blocks;
    };
    for (Case c : {Case{8, 1}, {28, 1}, {44, 1}, {48, 2}, {56, 2}, {64, 4}, {88, 4}, {96, 6}, {108, 6}, {120, 8},
                   {132, 10}, {50, 1}}) {
        Matrix m;
        expectOk(m.resize(c.side, c.side));
        EXPECT_EQ(m.countBlocks(), StatusNotAvailable); // the grid is not sampled yet
        m.setGridSampled(true);
        expectOk(m.countBlocks());
        EXPECT_EQ(m.blockCount(), static_cast<unsigned>(c.blocks)) << c.side;
    }
}

TEST(ModuleMatrix, SizesOutsideTheTablesFailAsNotAvailable)
{
    for (auto [w, h] : {std::pair{9, 9}, {16, 8}, {30, 6}, {1, 1}, {143, 143}}) {
        Matrix m;
        expectOk(m.resize(w, h));
        m.setGridSampled(true);
        expectOk(m.countBlocks());
        EXPECT_EQ(m.readCodewords(false), StatusNotAvailable) << w << "x" << h << " was accepted";
    }
    // A multi-block size read without its block count does not add up.
    Matrix m;
    expectOk(m.resize(48, 48));
    EXPECT_EQ(m.readCodewords(false), StatusNotAvailable);
}

TEST(ModuleMatrix, OutOfRangeAccessAndSizesAreRefused)
{
    Matrix m;
    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {145, 10}, {-3, 10}})
        EXPECT_EQ(m.resize(w, h), StatusInvalid);
    expectOk(m.resize(10, 10));
    // Positions outside the matrix are a fault of the caller, never a read beyond it.
    EXPECT_THROW(m.at(10, 0), std::out_of_range);
    EXPECT_THROW(m.at(0, -1), std::out_of_range);
    EXPECT_FALSE(m.contains(10, 0));
    EXPECT_FALSE(m.contains(0, -1));
    EXPECT_EQ(m.interpret(), StatusNotAvailable);
    EXPECT_EQ(m.correctErrors(nullptr, false), StatusNotAvailable);
    EXPECT_EQ(statusOf([&] { return m.codewordList(12); }), StatusNotAvailable);
    EXPECT_EQ(statusOf([&] { return m.dataPerBlock(); }), StatusNotAvailable);
}

// The codeword list names, for every bit, the area module that carries it.
TEST(ModuleMatrix, CodewordListPointsAtTheModulesOfEachBit)
{
    auto z = encodeWithZint({"Codeword list", 0, DM_DMRE});
    ASSERT_TRUE(z);
    Matrix& m = z->matrix;
    expectOk(decodeMappingMatrix(m, nullptr, false));
    // Area grid value per module index (1 = dark), from the matrix itself.
    std::vector<int> dark(static_cast<size_t>(z->gridWidth * (z->rows + 2)), -1);
    for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x) {
            const MatrixModule mod = m.module(x, y);
            dark[static_cast<size_t>(mod.x + z->gridWidth * mod.y)] = mod.value == 0;
        }
    const auto list = valueOf(m.codewordList(z->gridWidth));
    ASSERT_EQ(list.size(), m.rawCodewordCount());
    for (const CodewordEntry& e : list) {
        EXPECT_EQ(e.raw, e.corrected);
        for (int b = 0; b < 8; ++b) {
            const int idx = e.modules[static_cast<size_t>(b)];
            ASSERT_TRUE(idx >= 0 && idx < static_cast<int>(dark.size()));
            EXPECT_EQ(dark[static_cast<size_t>(idx)], (e.raw >> (7 - b)) & 1);
        }
    }
    // Index = column + row x grid width.
    Matrix one;
    expectOk(one.resize(8, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            one.at(x, y) = {255, 3.0, 2.0};
    one.setGridSampled(true);
    expectOk(one.countBlocks());
    expectOk(one.readCodewords(false));
    EXPECT_EQ(valueOf(one.codewordList(20)).front().modules[0], 43);
}

TEST(ModuleMatrix, CopiesOfMessageAndCodewordsNeedTheExactLength)
{
    auto z = encodeWithZint({"ABC"});
    ASSERT_TRUE(z);
    Matrix& m = z->matrix;
    expectOk(decodeMappingMatrix(m, nullptr, false));
    char buf[8] = {};
    EXPECT_EQ(m.copyMessage(buf, 2), -1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(m.copyMessage(buf, 3), 0);
    EXPECT_EQ(std::string(buf, 3), "ABC");
    std::vector<uint8_t> cw(m.rawCodewordCount());
    EXPECT_EQ(m.copyCodewordValues(false, cw.data(), static_cast<unsigned>(cw.size() - 1)), -1);
    EXPECT_EQ(m.copyCodewordValues(true, cw.data(), static_cast<unsigned>(cw.size())), 0);
    EXPECT_EQ(cw[0], 'A' + 1);
}

TEST(ModuleMatrix, RegionLookupsServeTheCandidateCode)
{
    EXPECT_EQ(squareRegionSize(10), 8);
    EXPECT_EQ(squareRegionSize(144), 22);
    EXPECT_EQ(squareRegionSize(64), 14);
    EXPECT_EQ(squareRegionSize(11), 0);
    EXPECT_EQ(rectangularRegionColumns(6, 18), 16);
    EXPECT_EQ(rectangularRegionColumns(6, 144), 22);
    EXPECT_EQ(rectangularRegionColumns(24, 64), 14);
    EXPECT_EQ(rectangularRegionColumns(6, 20), 0);
}

} // namespace
} // namespace hbx::dmx
