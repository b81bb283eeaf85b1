// The process-wide language: MO files as a translator's tools write them, fallback from xx_YY to xx,
// a damaged file refused (the reader's own checks are tested in support/catalogue).
#include "catalogue.h"

#include <hbx/decmgr.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// An MO file as msgfmt lays it out: header, the two descriptor tables, then the strings.
std::string mo_file(std::vector<std::pair<std::string, std::string>> entries, bool big_endian = false)
{
    std::sort(entries.begin(), entries.end());
    const uint32_t n = uint32_t(entries.size());
    std::string out;
    auto put = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            out.push_back(char(big_endian ? (v >> (24 - 8 * k)) & 0xFF : (v >> (8 * k)) & 0xFF));
    };
    const uint32_t originals = 28, translations = originals + 8 * n, strings = translations + 8 * n;
    put(0x950412de);
    put(0);
    put(n);
    put(originals);
    put(translations);
    put(0);
    put(strings);
    uint32_t at = strings;
    std::string blob;
    std::vector<std::pair<uint32_t, uint32_t>> o, t;
    for (const auto &[src, dst] : entries) {
        o.emplace_back(uint32_t(src.size()), at + uint32_t(blob.size()));
        blob += src;
        blob.push_back('\0');
    }
    for (const auto &[src, dst] : entries) {
        t.emplace_back(uint32_t(dst.size()), at + uint32_t(blob.size()));
        blob += dst;
        blob.push_back('\0');
    }
    for (const auto &[len, off] : o)
        put(len), put(off);
    for (const auto &[len, off] : t)
        put(len), put(off);
    return out + blob;
}

class LanguageFiles : public testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("hbx_decmgr_locale_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
    }
    void TearDown() override
    {
        hbx::decmgr::configure_catalogue("", "");
        std::filesystem::remove_all(dir);
    }
    void write(const std::string &lang, const std::string &bytes)
    {
        const auto d = dir / lang / "LC_MESSAGES";
        std::filesystem::create_directories(d);
        std::ofstream(d / "jexgui.mo", std::ios::binary) << bytes;
    }
    std::filesystem::path dir;
};

// pt_BR with only a pt catalogue uses pt; with neither, texts pass unchanged; a damaged catalogue is
// an error and leaves no catalogue in use.
TEST_F(LanguageFiles, FallsBackToTheLanguageWithoutRegion)
{
    write("pt", mo_file({{"Overall", "Geral"}}));
    write("de_AT", mo_file({{"Overall", "Gesamt (AT)"}}));
    write("fr", "not an MO file");
    hbx::decmgr::configure_catalogue("jexgui", dir.string());

    EXPECT_EQ(hbx::decmgr::select_language("pt_BR"), 0);
    EXPECT_EQ(hbx::decmgr::translate("Overall"), "Geral");
    EXPECT_EQ(hbx::decmgr::select_language("de_AT"), 0);
    EXPECT_EQ(hbx::decmgr::translate("Overall"), "Gesamt (AT)");
    EXPECT_EQ(hbx::decmgr::select_language("nl"), 0);
    EXPECT_EQ(hbx::decmgr::translate("Overall"), "Overall");
    EXPECT_EQ(hbx::decmgr::select_language("fr_CA"), HBX_DEC_MGR_EFILE);
    EXPECT_EQ(hbx::decmgr::translate("Overall"), "Overall");
    // A language is a name, never a path out of the locale folder.
    EXPECT_EQ(hbx::decmgr::select_language("../pt"), 0);
    EXPECT_EQ(hbx::decmgr::translate("Overall"), "Overall");
}

} // namespace
