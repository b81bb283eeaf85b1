// hbx_linear_init through the shared library: defaults, a file that cannot be read, another format.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <hbx/linear.h>

TEST(LinearInit, DefaultsAndBadFiles)
{
    EXPECT_EQ(hbx_linear_init(nullptr), 0);
    EXPECT_EQ(hbx_linear_init("/nonexistent/linear.ini"), -2);
    EXPECT_EQ(hbx_linear_init(std::filesystem::temp_directory_path().c_str()), -2); // a folder

    const auto path = std::filesystem::temp_directory_path() / "hbx_linear_api_format5.ini";
    std::ofstream(path, std::ios::binary) << "[Version]\nfileformat=5\n";
    EXPECT_EQ(hbx_linear_init(path.c_str()), -2);
    std::filesystem::remove(path);

    // The library goes on working with its defaults.
    hbx_polyscan *ps = hbx_linear_new_polyscan(10);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(hbx_linear_get_numscans(ps), 0);
    hbx_linear_free(ps);
    EXPECT_EQ(hbx_linear_init(nullptr), 0);
}
