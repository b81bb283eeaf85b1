// What the decode manager keeps of a scan besides its codes: version, scan time and platform, and the
// operator's user data.
#include "scan_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace decmgr_test;

// The order of calls matters here: the loaded version and the scan time are read while the handle
// is still new, before the metadata update gives the scan a time.
TEST(ScanData, VersionTimeAndPlatform)
{
    Handle h;
    TDecMgrVersion v{};
    ASSERT_EQ(hbx_dec_mgr_get_version(h, &v), 0);
    EXPECT_GE(v.Major, 0);
    // The null check has to come first, because EXPECT_STRNE counts a null pointer as different
    // from "" and would pass on it.
    ASSERT_NE(v.Build, nullptr);
    EXPECT_STRNE(v.Build, "");
    EXPECT_GT(v.BuildTime, 1600000000);
    TDecMgrVersion loaded{};
    ASSERT_EQ(hbx_dec_mgr_get_loaded_version(h, &loaded), 0);
    EXPECT_LT(loaded.Major, 0); // a scan made here

    // A scan time of 0 means none has been set yet; a null handle gives an error code instead.
    EXPECT_EQ(hbx_dec_mgr_get_scan_time(h), 0);
    // Clock readings before and after enclose the stored time. Both bounds allow equality, since
    // an update within the same second gives the same number.
    const int64_t before = int64_t(std::time(nullptr));
    ASSERT_EQ(hbx_dec_mgr_update_scan_metadata(h), 0);
    EXPECT_GE(hbx_dec_mgr_get_scan_time(h), before);
    EXPECT_LE(hbx_dec_mgr_get_scan_time(h), int64_t(std::time(nullptr)));
    TDecMgrPlatformInfo p{};
    ASSERT_EQ(hbx_dec_mgr_get_platforminfo(h, &p), 0);
    ASSERT_TRUE(p.UserName && p.ComputerName && p.OSVersion);
    EXPECT_STRNE(p.UserName, "");
    EXPECT_STRNE(p.ComputerName, "");
    EXPECT_STRNE(p.OSVersion, "");

    EXPECT_EQ(hbx_dec_mgr_set_metric(h, 1), 0);
    EXPECT_EQ(hbx_dec_mgr_set_lua_common_dir(h, "/opt/hbx/scripts/common"), 0);
    EXPECT_EQ(hbx_dec_mgr_set_lua_common_dir(h, nullptr), HBX_DEC_MGR_EINVAL);
    EXPECT_EQ(hbx_dec_mgr_get_version(nullptr, &v), HBX_DEC_MGR_EINVAL);
    EXPECT_EQ(hbx_dec_mgr_get_scan_time(nullptr), HBX_DEC_MGR_EINVAL);
}

// A settings file that exists but cannot be read as one is refused; a missing one gives defaults.
TEST(ScanData, SettingsFile)
{
    const std::string bad = testing::TempDir() + "hbx_decmgr_bad.ini";
    // The unnamed stream closes at the end of this statement, so the whole text is on disk before
    // init reads it. The section header lacks its closing bracket.
    std::ofstream(bad) << "[general\nbase_aperture=1\n";
    // Starts as a non-null value so that the null check below proves that a failed init cleared
    // the pointer.
    void *h = reinterpret_cast<void *>(1);
    EXPECT_EQ(hbx_dec_mgr_init(&h, bad.c_str()), HBX_DEC_MGR_EFILE);
    EXPECT_EQ(h, nullptr);
    std::remove(bad.c_str());
    Handle missing("/nonexistent/decode.ini");
    EXPECT_EQ(missing.status(), 0);
    EXPECT_EQ(hbx_dec_mgr_init(nullptr, nullptr), HBX_DEC_MGR_EINVAL);
}

// Copies the ids into strings before the list goes back to the library, so the result outlives it.
// An empty list must still be a non-null array holding just the terminator; the loop also tests
// the pointer because EXPECT_NE does not stop the function.
std::vector<std::string> ids(void *h)
{
    std::vector<std::string> out;
    char **list = hbx_dec_mgr_get_user_data_id_list(h);
    EXPECT_NE(list, nullptr);
    for (char **p = list; p && *p; ++p)
        out.emplace_back(*p);
    hbx_dec_mgr_free_user_data_id_list(h, list);
    return out;
}

// User data in the order added; a datum added again under its id replaces the old one in place; the
// record carries every field (DefaultOnNew at byte 40) and the presets; both clears empty the list.
TEST(ScanData, UserData)
{
    Handle h;
    EXPECT_TRUE(ids(h).empty());
    const char *presets[] = {"A-1", "B-2", nullptr};
    ASSERT_EQ(hbx_dec_mgr_add_user_datum(h, "batch", "Batch", "A-1", psPass, "A-0", 1, "A-1", presets), 0);
    ASSERT_EQ(hbx_dec_mgr_add_user_datum(h, "operator", "Operator", "Kim", psNA, "", 0, nullptr, nullptr), 0);
    // Passes no presets over a datum that had two: the new record replaces the old one whole, and
    // nothing is merged.
    ASSERT_EQ(hbx_dec_mgr_add_user_datum(h, "batch", "Batch no.", "B-2", psFail, "A-0", 0, "A-1", nullptr), 0);
    EXPECT_EQ(ids(h), (std::vector<std::string>{"batch", "operator"}));

    TDecMgrUserDatum d{};
    ASSERT_EQ(hbx_dec_mgr_get_user_datum(h, &d, "batch"), 0);
    EXPECT_STREQ(d.Id, "batch");
    EXPECT_STREQ(d.Title, "Batch no.");
    EXPECT_STREQ(d.Value, "B-2");
    EXPECT_EQ(d.Status, psFail);
    EXPECT_STREQ(d.Default, "A-0");
    EXPECT_EQ(d.DefaultOnNew, 0);
    EXPECT_STREQ(d.PassValue, "A-1");
    // Null presets read back as an empty, terminated list, whereas a null pass value stays null,
    // as "operator" shows below.
    ASSERT_NE(d.PresetValues, nullptr);
    EXPECT_EQ(d.PresetValues[0], nullptr);
    ASSERT_EQ(hbx_dec_mgr_get_user_datum(h, &d, "operator"), 0);
    EXPECT_EQ(d.PassValue, nullptr);
    int32_t on_new = -1;
    ASSERT_EQ(hbx_dec_mgr_add_user_datum(h, "lot", "Lot", "", psNA, "L", 1, nullptr, presets), 0);
    ASSERT_EQ(hbx_dec_mgr_get_user_datum(h, &d, "lot"), 0);
    // Reads by byte offset instead of by field name, so a change in the record's layout fails
    // here.
    std::memcpy(&on_new, reinterpret_cast<const char *>(&d) + 40, sizeof on_new);
    EXPECT_EQ(on_new, 1);
    ASSERT_NE(d.PresetValues, nullptr);
    EXPECT_STREQ(d.PresetValues[0], "A-1");
    EXPECT_STREQ(d.PresetValues[1], "B-2");
    EXPECT_EQ(d.PresetValues[2], nullptr);

    EXPECT_EQ(hbx_dec_mgr_get_user_datum(h, &d, "nothing"), HBX_DEC_MGR_EINVAL);
    EXPECT_EQ(hbx_dec_mgr_add_user_datum(h, "", "Empty", "", psNA, "", 0, nullptr, nullptr), HBX_DEC_MGR_EINVAL);
    EXPECT_EQ(hbx_dec_mgr_add_user_datum(h, nullptr, "None", "", psNA, "", 0, nullptr, nullptr), HBX_DEC_MGR_EINVAL);

    ASSERT_EQ(hbx_dec_mgr_clear_user_data_list(h), 0);
    EXPECT_TRUE(ids(h).empty());
    // Adds a datum again so that the reset, like the clear before it, starts from a list that is
    // not empty.
    ASSERT_EQ(hbx_dec_mgr_add_user_datum(h, "batch", "Batch", "A-1", psPass, "A-0", 1, "A-1", presets), 0);
    ASSERT_EQ(hbx_dec_mgr_reset_user_data_list(h), 0);
    EXPECT_TRUE(ids(h).empty());
    EXPECT_EQ(hbx_dec_mgr_get_user_data_id_list(nullptr), nullptr);
}

} // namespace
