// Element width measures: module classes of edge-to-similar-edge distances (a distance on a
// threshold takes the upper class), two-width classification, the class figures and the margin
// ratio.
#include <gtest/gtest.h>

#include <vector>

#include "width_measures.h"

using namespace hbx::linear;

namespace {

std::vector<BarRecord> records_of(std::vector<float> widths)
{
    std::vector<BarRecord> r(widths.size());
    for (std::size_t i = 0; i < widths.size(); ++i)
        r[i].width = widths[i];
    return r;
}

} // namespace

// A Code 128 character of 11 modules of 10 samples: distances of 2.4, 2.6 and 12 modules and one
// exactly on the 2.5-module threshold.
TEST(WidthMeasures, EdgeDistanceClasses)
{
    struct Case {
        float first_pair; // modules
        uint16_t cls;
    } cases[] = {{2.4f, 2}, {2.6f, 3}, {12.0f, 7}, {2.5f, 3}, {1.4f, 1}};
    for (const Case &c : cases) {
        // Elements a, b with a + b = the distance, then filling to 11 modules in all.
        const float a = c.first_pair * 5, b = c.first_pair * 5;
        const std::vector<BarRecord> r = records_of({a, b, 10, 10, 10, 110 - a - b - 30});
        DecodabilityRecord rec;
        EdgeLists lists;
        std::vector<uint16_t> seen;
        edge_distance_char(rec, r, 4, 7, 11, false, lists, [&](std::span<const uint16_t> cls, float) {
            seen.assign(cls.begin(), cls.end());
            return 0;
        });
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[0], c.cls) << c.first_pair;
        EXPECT_FLOAT_EQ(rec.total_width, 110);
        EXPECT_FLOAT_EQ(lists.thresholds[0], 15);
    }
    // A zero total width reads nothing.
    const std::vector<BarRecord> zero = records_of({0, 0, 0, 0, 0, 0});
    DecodabilityRecord rec;
    EdgeLists lists;
    edge_distance_char(rec, zero, 4, 7, 11, false, lists, [](std::span<const uint16_t>, float) { return 5; });
    EXPECT_EQ(rec.value, -1);
    EXPECT_EQ(min_distance({}, {}), 0.0f);
    EXPECT_FLOAT_EQ(min_distance(std::vector<float>{20, 31}, std::vector<float>{15, 25, 35}), 4.0f);
}

TEST(WidthMeasures, TwoWidthClassesAndFigures)
{
    // An all-narrow character: pattern 0, no wide width seen.
    WidthClasses c{};
    float smallest_wide = 0, largest_narrow = 0;
    const std::vector<BarRecord> narrow = records_of({10, 11, 9, 10, 12});
    EXPECT_EQ(classify_widths(1, 0, 5, 20, smallest_wide, largest_narrow, c, narrow), 0u);
    EXPECT_EQ(smallest_wide, kNoWideWidth);
    EXPECT_EQ(largest_narrow, 12);
    EXPECT_EQ(c.narrow_bars, 3);
    EXPECT_EQ(c.narrow_spaces, 2);

    // Bars and spaces classified apart with step 2: their patterns add up to the element pattern.
    WidthClasses d{};
    const std::vector<BarRecord> r = records_of({30, 10, 10, 30, 10, 10, 30});
    const uint32_t bars = classify_widths(2, 0, 7, 20, smallest_wide, largest_narrow, d, r);
    const uint32_t spaces = classify_widths(2, 1, 7, 20, smallest_wide, largest_narrow, d, r);
    EXPECT_EQ(bars | spaces, 0b1001001u);

    // No wide spaces: the ratio doubles the wide bar mean, the gain uses the narrow pair alone.
    WidthClasses m{};
    add_width(m.narrow_bar, m.narrow_bars, 12);
    add_width(m.narrow_space, m.narrow_spaces, 8);
    add_width(m.wide_bar, m.wide_bars, 30);
    width_class_means(m);
    EXPECT_FLOAT_EQ(mean_narrow_width(m), 10);
    EXPECT_FLOAT_EQ(wide_narrow_ratio(m), 60.0f / 20.0f);
    EXPECT_FLOAT_EQ(bar_width_gain(m, 10), (12.0f - 8.0f) / 20.0f);
    EXPECT_EQ(bar_width_gain(m, 0), 0.0f);
    const WidthClasses empty{};
    EXPECT_EQ(wide_narrow_ratio(empty), 0.0f);
}

TEST(WidthMeasures, DecodabilityRatio)
{
    EXPECT_EQ(decodability_ratio(5, 3, 5), 0.0f);
    EXPECT_FLOAT_EQ(decodability_ratio(18.75f, 13, 10), 5.75f / 8.75f);
    EXPECT_FLOAT_EQ(decodability_ratio(18, 2, 10), 1.0f);        // limited to 1
    EXPECT_FLOAT_EQ(decodability_ratio(18, 20, 10), -0.25f);     // a narrow element beyond the threshold
    DecodabilityRecord r;
    r.value = -1;
    two_width_decodability(r, 10, 3);
    EXPECT_EQ(r.decodability, 0.0f);
}

TEST(WidthMeasures, SumsAndLookups)
{
    const std::vector<BarRecord> r = records_of({4, 1, 6, 2, 3});
    EXPECT_FLOAT_EQ(sum_widths(r, 5), 16);
    EXPECT_FLOAT_EQ(sum_bar_widths(r, 5), 13);
    EXPECT_FLOAT_EQ(max_bar_width(r, 5), 6);
    EXPECT_FLOAT_EQ(min_bar_width(r, 5), 3);
    EXPECT_EQ(max_bar_width(r, 0), 0.0f);
    EXPECT_EQ(min_bar_width(r, 0), kNoWideWidth);
    std::vector<BarRecord> reversed(5);
    copy_records_reversed(reversed, r, 5);
    EXPECT_EQ(reversed[0].width, 3);
    EXPECT_EQ(reversed[4].width, 4);
    const std::vector<std::pair<int32_t, int32_t>> pairs{{3, 30}, {7, 70}, {9, 90}};
    ASSERT_NE(find_pair(7, pairs), nullptr);
    EXPECT_EQ(find_pair(7, pairs)->second, 70);
    EXPECT_EQ(find_pair(8, pairs), nullptr);
    EXPECT_EQ(find_pair(1, {}), nullptr);
}
