// The application's message catalogue: MO files made by msgfmt at build time in both byte orders,
// the language fallback, and a file that must be refused (the reader's own checks are tested in
// support/catalogue).
#include "hbx/app/app_catalogue.h"

#include "test_util.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace hbx::app;

namespace {

class Catalogue : public ::testing::Test {
protected:
    void TearDown() override { UnloadAppCatalogue(); }
};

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

TEST_F(Catalogue, UnreadableOrMalformedFileCountsAsMissing)
{
    test::ScratchDir dir;
    ASSERT_TRUE(test::writeFile(dir.path(QStringLiteral("pt/LC_MESSAGES/jexgui.mo")), "not a catalogue"));
    LoadAppCatalogue(dir.path(), QStringLiteral("pt_BR"), QStringLiteral("jexgui"));
    EXPECT_EQ(TranslateAppString(QStringLiteral("Contrast")), QStringLiteral("Contrast"));
}
