#include "tracks/symbol_sizes.h"

#include <hbx/symbol_render.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <string>

using namespace hbx::dmx;
using hbx::test::make_symbol;

namespace {

// Total data codewords of a square size: the interleaved blocks fill the mapping matrix, whose
// spare corner bits (area mod 8) carry no codeword. 144 x 144 has two blocks one short.
int square_total_data(const SquareSize &s, int *blocks)
{
    const int codewords = s.mapping * s.mapping / 8;
    const int short_by = s.mapping == 132 ? 2 : 0;
    *blocks = (codewords + short_by) / (s.data + s.ec);
    return *blocks * s.data - short_by;
}

} // namespace

// zint, an independent encoder, agrees on every size: symbol dimensions and data capacity (2
// digits per codeword fill a size exactly; 2 more digits do not fit).
TEST(SymbolSizes, AgreeWithIndependentEncoder)
{
    for (int option = 1; option <= 48; ++option) {
        SCOPED_TRACE(option);
        const auto probe = make_symbol(BARCODE_DATAMATRIX, "1", {.option_2 = option});
        int data = -1;
        bool found = false;
        for (const SquareSize &s : square_sizes)
            if (square_symbol_size(s.mapping) == probe.rows && probe.rows == probe.cols) {
                int blocks = 0;
                data = square_total_data(s, &blocks);
                EXPECT_EQ((s.mapping * s.mapping / 8 + (s.mapping == 132 ? 2 : 0)) % (s.data + s.ec), 0);
                found = true;
            }
        for (const RectangularSize &r : rectangular_sizes)
            if (r.rows == probe.rows && r.cols == probe.cols) {
                EXPECT_EQ(r.map_rows * r.map_cols / 8, r.data + r.ec);
                // One finder/clock pair per data region along each side.
                EXPECT_EQ(r.rows, r.map_rows + 2 * (r.map_rows / r.region_rows));
                EXPECT_EQ(r.cols, r.map_cols + 2 * (r.map_cols / r.region_cols));
                EXPECT_EQ(r.dmre, option > 30);
                data = r.data;
                found = true;
            }
        ASSERT_TRUE(found) << probe.rows << " x " << probe.cols;
        EXPECT_NO_THROW(make_symbol(BARCODE_DATAMATRIX, std::string(size_t(2 * data), '7'), {.option_2 = option}));
        EXPECT_THROW(make_symbol(BARCODE_DATAMATRIX, std::string(size_t(2 * data + 2), '7'), {.option_2 = option}),
                     std::runtime_error);
    }
}

TEST(SymbolSizes, LookUps)
{
    for (int r : {8, 10, 12, 14, 16, 18, 20, 22, 24})
        EXPECT_TRUE(isSquareRegionSize(r)) << r;
    EXPECT_FALSE(isSquareRegionSize(9));
    EXPECT_FALSE(isSquareRegionSize(26));
    EXPECT_EQ(squareRegionSize(144), 22);
    EXPECT_EQ(squareRegionSize(10), 8);
    EXPECT_EQ(squareRegionSize(11), 0);
    const SymbolSize *block = sizeForMapping(132, 132);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::make_pair(block->dataPerBlock, block->ecPerBlock), std::make_pair(156, 62));
    ASSERT_NE(sizeForMapping(6, 16), nullptr);
    EXPECT_EQ(sizeForMapping(6, 16)->symbolCols, 18);
    ASSERT_NE(sizeForMapping(22, 56), nullptr);
    EXPECT_TRUE(sizeForMapping(22, 56)->dmre);
    EXPECT_EQ(rectangularRegionColumns(14, 64), 14);
    // The 8 x 18 entry with one missing leg-end module and an aperture of 2 pixels (U = 2.5).
    const LegMinimum m = legMinimum(rectangular_sizes[0], 1, 1.25 * 2.0);
    EXPECT_EQ(std::make_pair(m.rows, m.cols), std::make_pair(7, 17));
    EXPECT_DOUBLE_EQ(m.length1, 17.5);
    EXPECT_DOUBLE_EQ(m.length2, 42.5);
    // Another aperture and no missing module: only the lengths change.
    EXPECT_DOUBLE_EQ(legMinimum(rectangular_sizes[0], 0, 1.25 * 4.0).length2, 90.0);
    EXPECT_EQ(square_sizes.size(), 24u);
    EXPECT_EQ(rectangular_sizes.size(), 24u);
}
