// One handle through the station's sample scenes: a handle keeps its linear finder's result slots
// from one decode to the next, and what a slot held for an earlier scene (a pharmacode's Laetus
// record above all) must never come back as a later scene's code. Every scene decoded on a handle
// that has seen others gives what a fresh handle gives.
#include "scan_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace decmgr_test;
namespace fs = std::filesystem;

const fs::path kScenes = fs::path(HBX_SOURCE_DIR) / "samples";
constexpr const char *kPharmacode = "pharmacode";

// What the operator sees of each code: its kind, family, sub-type, message and outline count.
std::vector<std::string> decoded(void *h, const std::string &scene)
{
    const std::string file = (kScenes / (scene + ".png")).string();
    EXPECT_EQ(hbx_dec_mgr_load(h, file.c_str(), 0), 0) << file;
    const int n = hbx_dec_mgr_decode(h, 0);
    std::vector<std::string> codes;
    for (int code = 0; code < n; ++code) {
        TDecMgrDecodeInfo d{};
        EXPECT_EQ(hbx_dec_mgr_get_decode_info(h, &d, code), 0);
        codes.push_back(std::to_string(d.Kind) + "/" + std::to_string(d.Family) + "/" + std::to_string(d.SubType) +
                        "/" + std::to_string(d.QuadCount) + " " + message_of(h, code));
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

std::vector<std::string> scene_names()
{
    std::vector<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(kScenes))
        if (e.path().extension() == ".png")
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(SceneSequence, EachSceneAfterOthersAsOnAFreshHandle)
{
    const std::vector<std::string> names = scene_names();
    ASSERT_NE(std::find(names.begin(), names.end(), kPharmacode), names.end());
    std::map<std::string, std::vector<std::string>> fresh;
    for (const std::string &name : names) {
        Handle h;
        ASSERT_EQ(h.status(), 0);
        fresh[name] = decoded(h, name);
        EXPECT_FALSE(fresh[name].empty()) << name; // every sample scene holds a code
    }

    std::vector<std::string> others;
    for (const std::string &name : names)
        if (name != kPharmacode)
            others.push_back(name);
    std::vector<std::string> backwards(others.rbegin(), others.rend());
    // The pharmacode first, then the others in both orders; and the pharmacode before each of them.
    std::vector<std::string> forwards{kPharmacode}, reversed{kPharmacode}, alternating;
    forwards.insert(forwards.end(), others.begin(), others.end());
    reversed.insert(reversed.end(), backwards.begin(), backwards.end());
    for (const std::string &name : others) {
        alternating.push_back(kPharmacode);
        alternating.push_back(name);
    }
    for (const auto &order : {forwards, reversed, alternating}) {
        Handle h;
        ASSERT_EQ(h.status(), 0);
        std::string before = "(fresh)";
        for (const std::string &name : order) {
            SCOPED_TRACE(name + " after " + before);
            EXPECT_EQ(decoded(h, name), fresh[name]);
            before = name;
        }
    }
}
