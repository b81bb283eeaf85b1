// The shipped GS1 check on zint GS1 DataMatrix renders: pass with one detail per element, the wrong
// check digit as an error in the checker's language, nothing for a plain QR code; and plug-in results
// the application adds (the lookup result) kept as deep copies.
#include "script_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace decmgr_test;

const std::string kGs1Check = (staged_scripts() / "plugins" / "gs1-check.lua").string();

std::vector<std::string> texts(const char *const *list)
{
    std::vector<std::string> out;
    for (const char *const *p = list; p && *p; ++p)
        out.emplace_back(*p);
    return out;
}

// The language is process-wide: put back English whatever a test does.
class Gs1Check : public testing::Test {
protected:
    void TearDown() override { hbx_dec_mgr_gettext_set_lang("en"); }
    Gs1Scene scene;
};

TEST_F(Gs1Check, GoodElementStringPasses)
{
    ASSERT_GE(scene.good, 0);
    TDecMgrPluginResult r{};
    ASSERT_EQ(hbx_dec_mgr_plugin_result(scene.h, &r, scene.good, kGs1Check.c_str(), 0), 0) << lua_error(scene.h);
    EXPECT_EQ(r.Status, psPass);
    EXPECT_STREQ(r.Name, kGs1Check.c_str());
    EXPECT_STREQ(r.Title, "GS1 Check");
    EXPECT_STREQ(r.Message, "(01)09506000134352(17)491231(10)ABC123");
    EXPECT_EQ(r.Grade, -1);
    ASSERT_EQ(r.DetailCount, 3);
    const char *ids[] = {"01", "17", "10"}, *values[] = {"09506000134352", "491231", "ABC123"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TDecMgrPluginDetailsField &d = r.Details[i];
        EXPECT_STREQ(d.Id, ids[i]);
        EXPECT_STREQ(d.Value, values[i]);
        EXPECT_EQ(d.Status, psPass);
        EXPECT_STRNE(d.Element, ""); // the AI's title
        EXPECT_TRUE(texts(d.Errors).empty());
        EXPECT_TRUE(texts(d.Warnings).empty());
    }
    EXPECT_NE(std::string(r.Details[0].Element).find("GTIN"), std::string::npos) << r.Details[0].Element;
    // Kept with the code.
    const TDecMgrPluginResult *kept = nullptr;
    ASSERT_EQ(hbx_dec_mgr_get_plugin_results(scene.h, &kept, scene.good), 1);
    EXPECT_EQ(kept->Status, psPass);
    EXPECT_EQ(kept->DetailCount, 3);
    EXPECT_EQ(hbx_dec_mgr_get_plugin_results(scene.h, &kept, scene.qr), 0);
    EXPECT_EQ(kept, nullptr);
}

TEST_F(Gs1Check, WrongCheckDigitFailsInTheChosenLanguage)
{
    ASSERT_GE(scene.bad, 0);
    TDecMgrPluginResult r{};
    ASSERT_EQ(hbx_dec_mgr_plugin_result(scene.h, &r, scene.bad, kGs1Check.c_str(), 0), 0) << lua_error(scene.h);
    EXPECT_EQ(r.Status, psFail);
    ASSERT_EQ(r.DetailCount, 3);
    EXPECT_STREQ(r.Details[0].Id, "01");
    EXPECT_EQ(r.Details[0].Status, psFail);
    EXPECT_EQ(texts(r.Details[0].Errors), std::vector<std::string>{"Wrong check digit: 2"});
    EXPECT_EQ(r.Details[1].Status, psPass);

    ASSERT_EQ(hbx_dec_mgr_gettext_set_lang("fr"), 0);
    ASSERT_EQ(hbx_dec_mgr_plugin_result(scene.h, &r, scene.bad, kGs1Check.c_str(), 0), 0) << lua_error(scene.h);
    EXPECT_EQ(r.Status, psFail);
    EXPECT_EQ(texts(r.Details[0].Errors), std::vector<std::string>{"Clé de contrôle incorrecte: 2"});
    // The result of the same plug-in replaces the first one.
    const TDecMgrPluginResult *kept = nullptr;
    EXPECT_EQ(hbx_dec_mgr_get_plugin_results(scene.h, &kept, scene.bad), 1);
}

TEST_F(Gs1Check, PlainCodesAreNotApplicable)
{
    ASSERT_GE(scene.qr, 0);
    TDecMgrPluginResult r{};
    EXPECT_EQ(hbx_dec_mgr_plugin_result(scene.h, &r, scene.qr, kGs1Check.c_str(), 0), HBX_DEC_MGR_EPLUGIN);
    const TDecMgrPluginResult *kept = nullptr;
    EXPECT_EQ(hbx_dec_mgr_get_plugin_results(scene.h, &kept, scene.qr), 0);
    // Asked to show itself always, the plug-in says why it has nothing to check.
    ASSERT_EQ(hbx_dec_mgr_plugin_result(scene.h, &r, scene.qr, kGs1Check.c_str(), 1), 0);
    EXPECT_EQ(r.Status, psNA);
    EXPECT_STREQ(r.Message, "Not a GS1 symbol.");
    EXPECT_EQ(r.DetailCount, 0);
    // It recommends no aperture; other calls are refused.
    int32_t aperture = -5;
    EXPECT_EQ(hbx_dec_mgr_plugin_recommend(scene.h, &aperture, scene.good, kGs1Check.c_str()), HBX_DEC_MGR_EPLUGIN);
    EXPECT_EQ(aperture, -5);
    EXPECT_EQ(hbx_dec_mgr_plugin_result(scene.h, &r, 99, kGs1Check.c_str(), 0), HBX_DEC_MGR_EINVAL);
    EXPECT_EQ(hbx_dec_mgr_plugin_result(scene.h, nullptr, scene.good, kGs1Check.c_str(), 0), HBX_DEC_MGR_EINVAL);
    TDecMgrPluginInfo *info = nullptr;
    ASSERT_EQ(hbx_dec_mgr_plugin_info(scene.h, &info, kGs1Check.c_str()), 0);
    EXPECT_STREQ(info->Title, "GS1 Check");
    EXPECT_EQ(info->DefaultOn, 1);
    hbx_dec_mgr_free_plugin_info(scene.h, info);
}

// A plug-in script's result and aperture, as the script gives them.
TEST_F(Gs1Check, ScriptResultsAndApertures)
{
    const ScriptFolder scripts;
    scripts.use_in(scene.h);
    const std::string path = scripts.write("plugins/sizes.lua", R"(
return {
  title = "Sizes",
  recommend = function(code) if code.family == 1 then return 2.4 * code.module_size end end,
  run = function(code, scan, always)
    return { status = code.verification.graded and "warn" or 1, grade = code.verification.grade,
             message = string.format("%d codes, %s, %dx%d, %s %s", #scan.codes, tostring(always), scan.image.width,
                                     scan.image.height, scan.image.pixel(3, 2), tostring(scan.image.pixel(-1, 0))),
             details = { { id = "x", value = code.index, status = 0, errors = { "e1", "e2" } } } }
  end,
})");
    int32_t aperture = 0;
    ASSERT_EQ(hbx_dec_mgr_plugin_recommend(scene.h, &aperture, scene.good, path.c_str()), 0) << lua_error(scene.h);
    TDecMgrDecodeInfo d{};
    ASSERT_EQ(hbx_dec_mgr_get_decode_info(scene.h, &d, scene.good), 0);
    EXPECT_EQ(aperture, int32_t(std::lround(2.4 * d.ModuleSize)));
    EXPECT_EQ(hbx_dec_mgr_plugin_recommend(scene.h, &aperture, scene.qr, path.c_str()), HBX_DEC_MGR_EPLUGIN);
    TDecMgrPluginResult r{};
    ASSERT_EQ(hbx_dec_mgr_plugin_result(scene.h, &r, scene.good, path.c_str(), 1), 0) << lua_error(scene.h);
    TDecMgrVerificationInfo v{};
    ASSERT_EQ(hbx_dec_mgr_get_verification_info(scene.h, &v, scene.good), 0);
    EXPECT_EQ(r.Status, psWarn);
    EXPECT_EQ(r.Grade, v.Grade);
    EXPECT_STREQ(r.Title, "Sizes");
    uint32_t n = 0;
    const uint16_t *px = hbx_dec_mgr_get_image(scene.h, &n);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(r.Message, "3 codes, true, 720x400, " + std::to_string(px[2 * 720 + 3]) + " nil");
    ASSERT_EQ(r.DetailCount, 1);
    EXPECT_STREQ(r.Details[0].Value, std::to_string(scene.good).c_str());
    EXPECT_EQ(texts(r.Details[0].Errors), (std::vector<std::string>{"e1", "e2"}));
    EXPECT_TRUE(texts(r.Details[0].Warnings).empty());
    // A result of the wrong shape is the script's error.
    const std::string bad = scripts.write("plugins/bad.lua", "return { run = function() return { status = 'maybe' } end }");
    EXPECT_EQ(hbx_dec_mgr_plugin_result(scene.h, &r, scene.good, bad.c_str(), 0), HBX_DEC_MGR_ELUA);
    EXPECT_NE(lua_error(scene.h).find("plugins/bad.lua: field 'status'"), std::string::npos) << lua_error(scene.h);
    // So is a grade outside 0 to 4 (the scan would save and not load again).
    int odd_count = 0;
    for (const char *grade : {"999999", "1/0", "-0.5"}) {
        const std::string name = "plugins/odd" + std::to_string(++odd_count) + ".lua";
        const std::string odd = scripts.write(
            name, std::string("return { run = function() return { status = 'pass', grade = ") + grade + " } end }");
        EXPECT_EQ(hbx_dec_mgr_plugin_result(scene.h, &r, scene.good, odd.c_str(), 0), HBX_DEC_MGR_ELUA) << grade;
        EXPECT_NE(lua_error(scene.h).find(name + ": field 'grade'"), std::string::npos) << lua_error(scene.h);
    }
}

// The application's own result (the lookup) is copied: the caller's record may go at once.
TEST_F(Gs1Check, AddedResultsAreDeepCopies)
{
    {
        std::string id = "GTIN", value = "09506000134352", name = "lookup", message = "Found: 09506000134352";
        std::string error = "none";
        const char *errors[] = {error.c_str(), nullptr};
        TDecMgrPluginDetailsField f{};
        f.Id = id.c_str();
        f.Element = "Column";
        f.Value = value.c_str();
        f.Status = psNA;
        f.Errors = errors;
        TDecMgrPluginResult r{};
        r.Status = psPass;
        r.Name = name.c_str();
        r.Title = "Lookup";
        r.Message = message.c_str();
        r.DetailCount = 1;
        r.Details = &f;
        r.Grade = -1;
        ASSERT_EQ(hbx_dec_mgr_add_plugin_result(scene.h, scene.good, &r), 0);
        id.assign(20, 'x');
        value.assign(20, 'y');
        error.assign(20, 'z');
        r.Status = 7;
        EXPECT_EQ(hbx_dec_mgr_add_plugin_result(scene.h, scene.good, &r), HBX_DEC_MGR_EINVAL);
        r.Status = psFail;
        r.DetailCount = -1;
        EXPECT_EQ(hbx_dec_mgr_add_plugin_result(scene.h, scene.good, &r), HBX_DEC_MGR_EINVAL);
    }
    TDecMgrPluginResult gs1{};
    ASSERT_EQ(hbx_dec_mgr_plugin_result(scene.h, &gs1, scene.good, kGs1Check.c_str(), 0), 0);
    const TDecMgrPluginResult *kept = nullptr;
    ASSERT_EQ(hbx_dec_mgr_get_plugin_results(scene.h, &kept, scene.good), 2);
    EXPECT_STREQ(kept[0].Name, "lookup");
    EXPECT_STREQ(kept[0].Message, "Found: 09506000134352");
    ASSERT_EQ(kept[0].DetailCount, 1);
    EXPECT_STREQ(kept[0].Details[0].Id, "GTIN");
    EXPECT_STREQ(kept[0].Details[0].Value, "09506000134352");
    EXPECT_EQ(texts(kept[0].Details[0].Errors), std::vector<std::string>{"none"});
    EXPECT_STREQ(kept[1].Name, kGs1Check.c_str());
}

} // namespace
