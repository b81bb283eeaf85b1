// Narrow and wide widths of two-width characters: per-character and scan figures from a Code 39
// element row whose bars are printed 10 timer units too wide.
#include <gtest/gtest.h>

#include <vector>

#include "records.h"
#include "two_width.h"

using namespace hbx::linear;

namespace {

// Code 39 patterns, one bit per element, wide = 1, first element in the highest of nine bits.
constexpr uint32_t kStar = 0b010010100;
constexpr uint32_t kA = 0b100001001;
constexpr int X = 64, kGrowth = 10;

void push_char(std::vector<uint16_t> &w, uint32_t pattern)
{
    for (int j = 0; j < 9; ++j) {
        const bool bar = j % 2 == 0;
        const bool wide = (pattern >> (8 - j)) & 1u;
        w.push_back(uint16_t((wide ? 3 * X : X) + (bar ? kGrowth : -kGrowth)));
    }
}

void set_record(CharGeometryRecord &r, uint32_t pattern)
{
    r.advance = 10; // nine elements and the intercharacter gap
    r.elements = 9;
    r.pattern = pattern;
}

} // namespace

TEST(TwoWidth, GainRatioAndNarrowWidth)
{
    std::vector<uint16_t> w{640};       // leading quiet zone
    push_char(w, kStar);
    w.push_back(X - kGrowth);          // gap
    push_char(w, kA);
    w.push_back(X - kGrowth);
    for (int j = 0; j < 9; ++j)
        w.push_back(500);              // a character without a pattern: left out of the totals
    w.push_back(640);                  // trailing quiet zone, element 30
    const int element_count = 30;
    ASSERT_EQ(w.size(), 31u);

    ScanGeometry g;
    g.count = 4;
    set_record(g.chars[0], kStar);
    set_record(g.chars[1], kA);
    set_record(g.chars[2], 0);
    set_record(g.chars[3], kStar);     // runs past the element count
    g.chars[3].gain = 9;
    SizeRecord size{};
    measure_two_width_chars(g, size, element_count, w);

    // Narrow 74 / 54, wide 202 / 182: X 64, ratio 384 / 128, gain (20 + 20) / (4 X).
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(g.chars[std::size_t(i)].module_width, 64.0f);
        EXPECT_FLOAT_EQ(g.chars[std::size_t(i)].ratio, 3.0f);
        EXPECT_FLOAT_EQ(g.chars[std::size_t(i)].gain, 0.15625f);
    }
    EXPECT_EQ(g.chars[0].first_element, 1);
    EXPECT_EQ(g.chars[1].first_element, 11);
    EXPECT_EQ(g.chars[2].first_element, 21);
    EXPECT_FLOAT_EQ(g.chars[2].module_width, 500.0f);
    EXPECT_EQ(g.chars[3].first_element, 31);
    EXPECT_EQ(g.chars[3].gain, 0.0f);
    EXPECT_EQ(g.chars[3].module_width, 0.0f);

    EXPECT_FLOAT_EQ(size.module_width, 64.0f);
    EXPECT_FLOAT_EQ(size.ratio, 3.0f);
    EXPECT_FLOAT_EQ(size.print_gain, 0.15625f);
}

// Missing kinds: no wide bars doubles the wide space mean; no narrow spaces leaves X at the narrow
// bar mean; with only one bar-space pair the gain is that difference over 2 X.
TEST(TwoWidth, MissingKinds)
{
    TwoWidthMeans m;
    m.add(true, false, 70);
    m.add(true, false, 70);
    m.add(false, true, 180);
    EXPECT_FLOAT_EQ(m.x(), 70.0f);
    EXPECT_FLOAT_EQ(m.ratio(), 360.0f / 140.0f);
    EXPECT_EQ(m.gain(), 0.0f); // neither pair complete

    m.add(false, false, 50);
    EXPECT_FLOAT_EQ(m.x(), 60.0f);
    EXPECT_FLOAT_EQ(m.gain(), 20.0f / 120.0f);

    const TwoWidthMeans empty;
    EXPECT_EQ(empty.x(), 0.0f);
    EXPECT_EQ(empty.ratio(), 0.0f);
    EXPECT_EQ(empty.gain(), 0.0f);
}
