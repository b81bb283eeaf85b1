// The handle exports on fresh, reset and NULL polyscans.
#include <gtest/gtest.h>

#include <hbx/linear.h>

// The row count and the count of distinct decodes start at -1, not 0, so callers can tell "not
// known yet" from a real count. Resetting a polyscan without scans returns 0 and brings back the
// same state.
TEST(PolyscanHandle, FreshPolyscanAnswers)
{
    hbx_polyscan *ps = hbx_linear_new_polyscan(10);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(hbx_linear_get_numscans(ps), 0);
    EXPECT_EQ(hbx_linear_get_nounique(ps), -1);
    EXPECT_EQ(hbx_linear_get_rowcount(ps), -1);
    EXPECT_EQ(hbx_linear_get_incomplete(ps), 0);
    EXPECT_EQ(hbx_linear_get_linktype(ps), HBX_LINK_NONE);
    EXPECT_EQ(hbx_linear_get_subsymb(ps), 0);
    EXPECT_EQ(hbx_linear_reset_polyscan(ps), 0);
    EXPECT_EQ(hbx_linear_get_numscans(ps), 0);
    EXPECT_EQ(hbx_linear_get_nounique(ps), -1);
    hbx_linear_free(ps);
}

TEST(PolyscanHandle, NullAndOutOfRange)
{
    hbx_linear_free(nullptr);
    EXPECT_EQ(hbx_linear_reset_polyscan(nullptr), -1);
    EXPECT_EQ(hbx_linear_get_linktype(nullptr), -1);
    EXPECT_EQ(hbx_linear_get_numscans(nullptr), -1);
    EXPECT_EQ(hbx_linear_get_nounique(nullptr), -1);
    EXPECT_EQ(hbx_linear_get_rowcount(nullptr), -1);
    EXPECT_EQ(hbx_linear_get_incomplete(nullptr), -1);
    EXPECT_EQ(hbx_linear_get_subsymb(nullptr), -1);
    // These two values lie outside the accepted capacities and yield no handle, while 0 is
    // accepted, as EmptyCapacity shows.
    EXPECT_EQ(hbx_linear_new_polyscan(-1), nullptr);
    EXPECT_EQ(hbx_linear_new_polyscan(65536), nullptr);
}

// A polyscan without slots is valid and released cleanly.
TEST(PolyscanHandle, EmptyCapacity)
{
    hbx_polyscan *ps = hbx_linear_new_polyscan(0);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(hbx_linear_get_numscans(ps), 0);
    EXPECT_EQ(hbx_linear_get_subsymb(ps), 0);
    EXPECT_EQ(hbx_linear_reset_polyscan(ps), 0);
    hbx_linear_free(ps);
}

// C linkage keeps the name unmangled, so a definition compiled as C links with this C++ test.
extern "C" size_t hbx_linear_test_result_size_c(void);

TEST(PolyscanHandle, HeaderIsPlainC)
{
    // Pins the size at 136 bytes; a change that alters it has to change this number as well.
    EXPECT_EQ(hbx_linear_test_result_size_c(), 136u);
}
