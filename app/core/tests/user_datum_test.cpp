// User-datum templates: identifiers made from titles, and copies that own their preset lists.
#include "hbx/app/user_datum.h"

#include <gtest/gtest.h>

using hbx::app::UserDatumTemplate;

// Words capitalised and joined; digits only after a letter or "_"; every byte outside ASCII letters,
// digits and "_" a word break; a title that gives nothing falls back to "_" and its digits.
TEST(UserDatum, MakeIdentifier)
{
    const struct {
        const char* title;
        const char* id;
    } cases[] = {
        {"batch number", "BatchNumber"},
        {"lot no. 2", "LotNo2"},
        {"2nd shift", "NdShift"},
        {"123", "_123"},
        {"?!. -", "_"},
        {"", "_"},
        {"a1b", "A1b"},
        {"_x 1", "_x1"},
        {"Gr\u00F6\u00DFe", "GrE"},
        {"caf\u00E9 au lait", "CafAuLait"},
        {"ID-Nummer", "IDNummer"},
    };
    for (const auto& c : cases) {
        UserDatumTemplate t;
        t.Title = QString::fromUtf8(c.title);
        EXPECT_EQ(t.MakeIdentifier(), QString::fromLatin1(c.id)) << c.title;
    }
}

TEST(UserDatum, AssignCopiesEveryFieldAndOwnsItsPresets)
{
    UserDatumTemplate source;
    source.Id = QStringLiteral("Batch");
    source.Title = QStringLiteral("batch");
    source.Value = QStringLiteral("B42");
    source.Default = QStringLiteral("B1");
    source.AllowBlank = true;
    source.AllowEdit = true;
    source.CheckValue = true;
    source.DefaultOnNew = true;
    source.PassValue = QStringLiteral("B42");
    source.Status = 2;
    source.PresetValues = {QStringLiteral("B1"), QStringLiteral("B42")};
    source.FromScan = true;
    source.FromSettings = true;

    UserDatumTemplate copy;
    EXPECT_TRUE(copy.Id.isEmpty() && copy.PresetValues.isEmpty() && copy.Status == 0 && !copy.AllowEdit);
    copy.Assign(source);
    EXPECT_EQ(copy.Id, source.Id);
    EXPECT_EQ(copy.Title, source.Title);
    EXPECT_EQ(copy.Value, source.Value);
    EXPECT_EQ(copy.Default, source.Default);
    EXPECT_EQ(copy.PassValue, source.PassValue);
    EXPECT_EQ(copy.Status, 2);
    EXPECT_TRUE(copy.AllowBlank && copy.AllowEdit && copy.CheckValue && copy.DefaultOnNew && copy.FromScan &&
                copy.FromSettings);
    EXPECT_EQ(copy.PresetValues, source.PresetValues);

    copy.PresetValues[0] = QStringLiteral("changed");
    copy.PresetValues << QStringLiteral("more");
    EXPECT_EQ(source.PresetValues, (QStringList{QStringLiteral("B1"), QStringLiteral("B42")}));
}
