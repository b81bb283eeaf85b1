// Widths out of the ring in symbol order, and the zero-bit count.
#include <gtest/gtest.h>

#include "profile_utils.h"

using namespace hbx::linear;

TEST(ProfileUtils, WidthsInSymbolOrder)
{
    ElementRing ring;
    for (int i = 0; i < 6; ++i)
        ring.at(4093 + i).width = uint16_t(100 + i); // positions 4093..4095, 0..2
    ScanRecord s;
    s.widths.assign(16, 0);
    s.first = 4093;
    s.last = 2;
    s.element_count = 5;
    copy_scan_widths(s, ring);
    EXPECT_EQ(std::vector<uint16_t>(s.widths.begin(), s.widths.begin() + 6),
              (std::vector<uint16_t>{100, 101, 102, 103, 104, 105}));

    // Read in reverse: the first element is the one after the symbol in ring order.
    s.widths.assign(16, 0);
    s.first = 2;
    s.last = 4093;
    s.direction = 0x2;
    copy_scan_widths(s, ring);
    EXPECT_EQ(std::vector<uint16_t>(s.widths.begin(), s.widths.begin() + 6),
              (std::vector<uint16_t>{105, 104, 103, 102, 101, 100}));

    // Nothing without elements.
    s.widths.assign(16, 7);
    s.element_count = 0;
    copy_scan_widths(s, ring);
    EXPECT_EQ(s.widths[0], 7);
}

TEST(ProfileUtils, CountZeroBits)
{
    EXPECT_EQ(count_zero_bits(0b1011, 4), 1.0f);
    EXPECT_EQ(count_zero_bits(0, 0), 0.0f);
    EXPECT_EQ(count_zero_bits(0xFFFFFFFFu, 32), 0.0f);
    EXPECT_EQ(count_zero_bits(0, 17), 17.0f);
}
