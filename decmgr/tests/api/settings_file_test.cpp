// decode.ini as the station reads it: a value that is not wholly a number of its key's type keeps the
// key's default, so that a slip in the file blinds no plug-in.
#include "scan_fixture.h"
#include "script_fixture.h"

#include <hbx/captured_stderr.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace decmgr_test;
namespace fs = std::filesystem;

const fs::path kScenes = fs::path(HBX_SOURCE_DIR) / "samples";

// The messages of every code the scene gives on a handle with this decode.ini, and what it wrote on
// standard error.
std::string messages_with(const std::string &ini_text, const std::string &scene, std::string *log)
{
    const TempDir dir("hbx_decmgr_settings_scene");
    write_file(dir / "decode.ini", ini_text);
    std::string out;
    *log = hbx::test::captured_stderr([&] {
        Handle h((dir / "decode.ini").c_str());
        EXPECT_EQ(h.status(), 0);
        const std::string file = (kScenes / (scene + ".png")).string();
        EXPECT_EQ(hbx_dec_mgr_load(h, file.c_str(), 0), 0) << file;
        const int n = hbx_dec_mgr_decode(h, 0);
        for (int i = 0; i < n; ++i)
            out += message_of(h, i) + "\n";
    });
    return out;
}

// A value that is no number of its key's type keeps the default and is said: read as far as a number
// goes, an empty decimal hid the Data Matrix and QR samples, "yes" for the Laetus switch (a number)
// turned pharmacodes off and "nan" scans read no PDF417.
TEST(SettingsFile, ValuesThatAreNoNumbersKeepTheirDefaults)
{
    const struct {
        const char *section, *key, *value, *scene;
    } cases[] = {
        {"dmx", "Edge2D::edgeFollowDistanceMultiplier", "", "datamatrix"},
        {"qr", "finder_bar_gain_tol", "", "qr"},
        {"laetus", "enabled", "yes", "pharmacode"},
        {"linear", "scan.pdf417_scans", "nan", "pdf417"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.key);
        std::string log;
        const std::string got =
            messages_with(std::string("[") + c.section + "]\n" + c.key + "=" + c.value + "\n", c.scene, &log);
        EXPECT_EQ(got, read_file(kScenes / (std::string(c.scene) + ".txt")));
        EXPECT_NE(log.find(std::string("[") + c.section + "] " + c.key + "=" + c.value + " is not"), std::string::npos)
            << log;
    }
}

} // namespace
