// Running out of memory ends the process with status 1 after naming the failed call.
//
// Under AddressSanitizer this test binary caps single allocations (hbx/alloc_cap.h), so an array larger
// than the cap fails for real. Without the sanitizer the tests are skipped.
#include <hbx/alloc_cap.h>

#include <hbx/param_tree.h>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] constexpr int cap_bytes = int(hbx::testing::alloc_cap_bytes);

TEST(ParamAllocFailureDeathTest, ValueArrayReportsCalloc)
{
#ifndef HBX_ALLOC_CAP
    GTEST_SKIP() << "needs AddressSanitizer's allocation cap";
#else
    hbx_param n;
    EXPECT_EXIT(hbx_param_init_double_array(&n, hbx_param_srp, cap_bytes / 8 + 1, nullptr, 2, 0, 100, 0),
                testing::ExitedWithCode(1), "calloc");
    EXPECT_EXIT(hbx_param_init_array(&n, hbx_param_module_list, cap_bytes / 192 + 1, 1),
                testing::ExitedWithCode(1), "calloc");
#endif
}

TEST(ParamAllocFailureDeathTest, GrowingChildArrayReportsRealloc)
{
#ifndef HBX_ALLOC_CAP
    GTEST_SKIP() << "needs AddressSanitizer's allocation cap";
#else
    // The largest child array under the cap, then one more child.
    hbx_param root;
    hbx_param_init_array(&root, hbx_param_module_list, cap_bytes / 192, 1);
    hbx_param extra;
    hbx_param_init_array(&extra, hbx_param_module_info, 0, 1);
    EXPECT_EXIT(hbx_param_append(&root, &extra), testing::ExitedWithCode(1), "realloc");
    hbx_param_free(&root);
#endif
}

} // namespace
