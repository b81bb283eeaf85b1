// The MO reader on catalogues made by msgfmt in both byte orders, and on damaged copies of them.
#include "hbx/mo_catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using hbx::MoCatalogue;

std::string testFile(const std::string& order)
{
    return std::string(HBX_TEST_MO) + "/" + order + ".mo";
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<MoCatalogue> parse(const std::string& b)
{
    return MoCatalogue::parse(std::as_bytes(std::span<const char>(b)));
}

} // namespace

TEST(MoCatalogue, BothByteOrdersTranslate)
{
    for (const char* order : {"little", "big"}) {
        SCOPED_TRACE(order);
        const auto cat = MoCatalogue::load(testFile(order));
        ASSERT_TRUE(cat);
        EXPECT_EQ(cat->lookup("Overall grade"), "Grau geral");
        EXPECT_EQ(cat->lookup("Contrast"), "Contraste");
        // Plural entries give their first form, under the singular source text.
        EXPECT_EQ(cat->lookup("Modulation"), "Modulação");
        EXPECT_FALSE(cat->lookup("Modulations"));
        // An empty translation, an unknown text and the header entry's empty source never translate.
        EXPECT_FALSE(cat->lookup("Untranslated"));
        EXPECT_FALSE(cat->lookup("Decode"));
        EXPECT_FALSE(cat->lookup(""));
        EXPECT_EQ(cat->size(), 3u);
    }
    EXPECT_FALSE(MoCatalogue::load(testFile("missing")));
}

// Each damage of a real catalogue is refused as a whole, never read past the end.
TEST(MoCatalogue, DamagedFilesAreRefused)
{
    const std::string good = readBytes(testFile("little"));
    ASSERT_GT(good.size(), 28u);
    ASSERT_TRUE(parse(good));
    const auto patched = [&](size_t at, uint32_t v) {
        std::string b = good;
        for (size_t i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF); // the file is little-endian
        return b;
    };
    const uint32_t originals = uint32_t(uint8_t(good[12])) | uint32_t(uint8_t(good[13])) << 8;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", std::string()},
        {"header only", good.substr(0, 20)},
        {"truncated in the strings", good.substr(0, good.size() - 3)},
        {"wrong magic", patched(0, 0x12345678)},
        {"unknown major revision", patched(4, 0x00020000)},
        {"count past the tables", patched(8, 0x10000000)},
        {"originals table past the end", patched(12, uint32_t(good.size()) - 4)},
        {"translations table past the end", patched(16, 0xFFFFFFF0)},
        {"string length past the end", patched(originals + 8, 0xFFFFFF00)},
        {"string offset past the end", patched(originals + 12, uint32_t(good.size()))},
        {"string offset wrapping round", patched(originals + 12, 0xFFFFFFF0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parse(c.bytes));
    }
    // The big-endian file's descriptors are checked the same way.
    const std::string big = readBytes(testFile("big"));
    ASSERT_TRUE(parse(big));
    EXPECT_FALSE(parse(big.substr(0, big.size() - 3)));
}
