// The application's message catalogue: MO files made by msgfmt at build time in both byte orders,
// the language fallback, and files that must be refused.
#include "hbx/app/app_catalogue.h"
#include "hbx/app/mo_catalogue.h"

#include "test_util.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace hbx::app;

namespace {

class Catalogue : public ::testing::Test {
protected:
    void TearDown() override { UnloadAppCatalogue(); }
};

QByteArray moBytes(const char* root, const char* lang)
{
    return test::readFile(QStringLiteral("%1/%2/LC_MESSAGES/jexgui.mo").arg(QString::fromUtf8(root), QString::fromUtf8(lang)));
}

std::optional<MoCatalogue> parse(const QByteArray& b)
{
    return MoCatalogue::parse(std::as_bytes(std::span<const char>(b.constData(), size_t(b.size()))));
}

} // namespace

TEST_F(Catalogue, BothByteOrdersTranslate)
{
    for (const char* root : {HBX_TEST_LOCALE, HBX_TEST_LOCALE_BIG}) {
        SCOPED_TRACE(root);
        LoadAppCatalogue(QString::fromUtf8(root), QStringLiteral("pt"), QStringLiteral("jexgui"));
        EXPECT_EQ(TranslateAppString(QStringLiteral("Overall grade")), QStringLiteral("Grau geral"));
        // Plural entries give their first form.
        EXPECT_EQ(TranslateAppString(QStringLiteral("Modulation")), QString::fromUtf8("Modulação"));
        // msgfmt leaves empty translations out; either way the text passes unchanged.
        EXPECT_EQ(TranslateAppString(QStringLiteral("Untranslated")), QStringLiteral("Untranslated"));
        // The header entry never translates the empty text.
        EXPECT_EQ(TranslateAppString(QString()), QString());
    }
}

TEST_F(Catalogue, RegionFallsBackToLanguageThenToNone)
{
    const QString locale = QStringLiteral(HBX_TEST_LOCALE);
    LoadAppCatalogue(locale, QStringLiteral("pt_BR"), QStringLiteral("jexgui"));
    EXPECT_EQ(TranslateAppString(QStringLiteral("Contrast")), QStringLiteral("Contraste"));
    // The big-endian German catalogue sits in the same folder.
    LoadAppCatalogue(locale, QStringLiteral("de_AT"), QStringLiteral("jexgui"));
    EXPECT_EQ(TranslateAppString(QStringLiteral("Contrast")), QStringLiteral("Kontrast"));
    // Neither fr_CA nor fr: no catalogue, the previous one is gone too.
    LoadAppCatalogue(locale, QStringLiteral("fr_CA"), QStringLiteral("jexgui"));
    EXPECT_EQ(TranslateAppString(QStringLiteral("Contrast")), QStringLiteral("Contrast"));
    // Two-letter languages do not fall back further.
    LoadAppCatalogue(locale, QStringLiteral("ptx"), QStringLiteral("other"));
    EXPECT_EQ(TranslateAppString(QStringLiteral("Contrast")), QStringLiteral("Contrast"));
}

// Each damage of a real catalogue is refused as a whole, never read past the end.
TEST_F(Catalogue, DamagedFilesAreRefused)
{
    const QByteArray good = moBytes(HBX_TEST_LOCALE, "pt");
    ASSERT_GT(good.size(), 28);
    ASSERT_TRUE(parse(good));
    const auto patched = [&](int at, uint32_t v) {
        QByteArray b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF); // the file is little-endian
        return b;
    };
    const uint32_t originals = uint32_t(uchar(good[12])) | uint32_t(uchar(good[13])) << 8;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header only", good.left(20)},
        {"truncated in the strings", good.left(good.size() - 10)},
        {"wrong magic", patched(0, 0x12345678)},
        {"unknown major revision", patched(4, 0x00020000)},
        {"count past the tables", patched(8, 0x10000000)},
        {"originals table past the end", patched(12, uint32_t(good.size()) - 4)},
        {"translations table past the end", patched(16, 0xFFFFFFF0)},
        {"string length past the end", patched(int(originals) + 8, 0xFFFFFF00)},
        {"string offset past the end", patched(int(originals) + 12, uint32_t(good.size()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(parse(c.bytes));
    }
}

TEST_F(Catalogue, UnreadableOrMalformedFileCountsAsMissing)
{
    test::ScratchDir dir;
    ASSERT_TRUE(test::writeFile(dir.path(QStringLiteral("pt/LC_MESSAGES/jexgui.mo")), "not a catalogue"));
    LoadAppCatalogue(dir.path(), QStringLiteral("pt_BR"), QStringLiteral("jexgui"));
    EXPECT_EQ(TranslateAppString(QStringLiteral("Contrast")), QStringLiteral("Contrast"));
    EXPECT_FALSE(MoCatalogue::load(dir.path(QStringLiteral("missing.mo")).toStdString()));
}
