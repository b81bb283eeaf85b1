/*
 * Pushes nine doubles into a zero-initialised array and then reserves by hand, checking that
 * capacity grows only by doubling and that stored elements survive the growth.
 */
#include <hbx/common.h>

#include <gtest/gtest.h>

#include <vector>

TEST(DynArray, CapacityDoublesFromOne)
{
    dyn_array a{};
    std::vector<size_t> capacities;
    for (int i = 0; i < 9; ++i) {
        HBX_DYN_PUSH(&a, double, i * 0.5);
        capacities.push_back(a.capacity);
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    ASSERT_EQ(a.count, 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(HBX_DYN_AT(&a, double, i), i * 0.5);

    hbx_dyn_reserve(&a, 3, sizeof(double)); // arrays never shrink
    EXPECT_EQ(a.capacity, 16u);
    // One more than the 16 slots held costs a full doubling to 32.
    hbx_dyn_reserve(&a, 17, sizeof(double));
    EXPECT_EQ(a.capacity, 32u);
    hbx_dyn_reserve(&a, 100, sizeof(double)); // doubled until it holds the need
    EXPECT_EQ(a.capacity, 128u);
    EXPECT_EQ(HBX_DYN_AT(&a, double, 8), 4.0);
    free(a.items);
}
