// The state before any analysis. Runs first in its binary (and alone under ctest).
#include <gtest/gtest.h>

#include <hbx/gsrules.h>

// Checks what the getters answer in a process that has not yet called aicw_analyse: numeric
// getters give AICW_ERR_NO_DATA, string getters give nullptr and the overall status is 2. An
// earlier analysis in the same process would break these expectations.
TEST(FreshState, NothingAnalysedYet)
{
    EXPECT_EQ(aicw_get_overall_status(), 2);
    EXPECT_EQ(aicw_get_status(0), AICW_ERR_NO_DATA);
    EXPECT_EQ(aicw_get_err_count(0), AICW_ERR_NO_DATA);
    EXPECT_EQ(aicw_get_warn_count(0), AICW_ERR_NO_DATA);
    EXPECT_EQ(aicw_get_element_length(0), AICW_ERR_NO_DATA);
    EXPECT_EQ(aicw_get_data_length(0), AICW_ERR_NO_DATA);
    EXPECT_EQ(aicw_get_field_count(0), AICW_ERR_NO_DATA);
    EXPECT_EQ(aicw_get_cooked_length(), AICW_ERR_NO_DATA);
    EXPECT_EQ(aicw_get_title(0), nullptr);
    EXPECT_EQ(aicw_get_ai(0), nullptr);
    EXPECT_EQ(aicw_get_cooked(), nullptr);
    EXPECT_EQ(aicw_get_element(0), nullptr);
    EXPECT_EQ(aicw_get_err_str(0, 0), nullptr);
}
