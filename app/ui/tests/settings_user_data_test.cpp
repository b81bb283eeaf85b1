// The User Data tab: identifiers kept unique and stable, pending edits written to the settings file and
// handed to the user-data window only on OK, Clear and Import, definitions of a loaded scan made safe
// for the settings file, and Cancel.
#include "../src/settings_user_data.h"

#include "../src/frm_edit_user_datum.h"
#include "../src/frm_user_data.h"
#include "harness/station.h"
#include "hbx/app/ini_file.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>

using namespace hbx;
using namespace hbx::ui;
using hbx::ui::test::Station;

namespace {

app::UserDatumTemplate scanDatum(const QString& id, const QString& title, const QString& def = {})
{
    app::UserDatumTemplate t;
    t.Id = id;
    t.Title = title;
    t.Default = def;
    t.AllowBlank = true;
    t.AllowEdit = true;
    t.FromScan = true;
    return t;
}

class UserDataTabTest : public ::testing::Test {
protected:
    // Opens the dialog on the station's settings file (seeded first when text is given), with the
    // user-data window behind it and the scan's definitions as the test sets them.
    void open(const QByteArray& seed = {})
    {
        if (!seed.isEmpty())
            station.seedSettings(seed);
        station.open();
        settings = std::make_unique<FrmSettings>(station.conf(), station.dialogs);
        tab = &AddUserDataTab(*settings, station.dialogs, std::make_unique<FrmUserDataWindow>(window),
                              [this] { return scan; });
        tab->runEditor = [this](FrmEditUserDatum& editor) {
            if (titles.empty())
                return false;
            editor.ETitle->setText(titles.front());
            titles.pop_front();
            return true;
        };
        settings->FormShow();
    }
    bool ok()
    {
        settings->setResult(QDialog::Rejected);
        settings->accept();
        return settings->result() == QDialog::Accepted;
    }
    void add(const QString& title)
    {
        titles.push_back(title);
        tab->TBAddUserDatumClick();
    }
    void select(int row) { tab->LBUserData->setCurrentRow(row); }
    QStringList ids() const
    {
        QStringList out;
        for (const auto& t : tab->Definitions())
            out << t.Id;
        return out;
    }
    QStringList windowIds() const
    {
        QStringList out;
        for (int i = 0; i < window.Count(); ++i)
            out << window.GetDatum(i)->Id;
        return out;
    }
    app::IniFile file() const { return app::IniFile(station.settingsFile()); }
    // The sections of the file that hold user data, in file order.
    QStringList userDataSections() const
    {
        return file().sections().filter(QRegularExpression(QStringLiteral("^UserData")));
    }

    Station station;
    FrmUserData window;
    std::vector<app::UserDatumTemplate> scan;
    std::deque<QString> titles;
    std::unique_ptr<FrmSettings> settings;
    SettingsUserData* tab = nullptr;
};

const QByteArray kTwoDefinitions = "[UserData]\nCount=2\nID1=Batch\nID2=Operator\n"
                                   "[UserData.Batch]\nID=Batch\nTitle=Batch\nAllowBlank=0\n"
                                   "PresetValues=2\nPresetValues.0=B1\nPresetValues.1=B2\n"
                                   "[UserData.Operator]\nID=Operator\nTitle=Operator\n";

} // namespace

// Titles give identifiers through the editor; the tab keeps them unique (also against letter case,
// since section names ignore it) and an edit never moves a definition to another section.
TEST_F(UserDataTabTest, IdentifiersAreUniqueAndSurviveEdits)
{
    open();
    add(QStringLiteral("Batch"));
    add(QStringLiteral("Batch"));
    add(QStringLiteral("BATCH"));
    add(QStringLiteral("123"));
    add(QStringLiteral("..."));
    EXPECT_EQ(ids(), (QStringList{"Batch", "Batch_1", "BATCH_2", "_123", "_1"}));
    // Row 1 becomes "Lot number" but stays in [UserData.Batch_1].
    select(1);
    titles.push_back(QStringLiteral("Lot number"));
    tab->TBEditUserDatumClick();
    EXPECT_EQ(tab->LBUserData->item(1)->text(), QStringLiteral("Lot number"));
    ASSERT_TRUE(ok());
    EXPECT_EQ(file().readString(QStringLiteral("UserData"), QStringLiteral("ID2")), QStringLiteral("Batch_1"));
    EXPECT_EQ(file().readString(QStringLiteral("UserData.Batch_1"), QStringLiteral("Title")), QStringLiteral("Lot number"));
    EXPECT_FALSE(file().hasSection(QStringLiteral("UserData.LotNumber")));
    EXPECT_EQ(windowIds(), (QStringList{"Batch", "Batch_1", "BATCH_2", "_123", "_1"}));
    EXPECT_EQ(window.GetDatum(1)->Title, QStringLiteral("Lot number"));
    EXPECT_EQ(settings->UserDataDefinitionCount, 5);
}

// Loading reads every listed definition with the table's defaults, a section's own ID wins over the
// listed one, and creation hands the definitions to the user-data window.
TEST_F(UserDataTabTest, LoadsListedDefinitions)
{
    open("[UserData]\nCount=2\nID1=Batch\nID2=Listed\nID3=Beyond\n"
         "[UserData.Batch]\nTitle=Batch\nAllowBlank=0\nPresetValues=2\nPresetValues.0=B1\nPresetValues.1=B2\n"
         "[UserData.Listed]\nID=Own\nTitle=Own title\n[UserData.Beyond]\nTitle=Beyond\n");
    EXPECT_EQ(ids(), (QStringList{"Batch", "Own"}));
    const auto defs = tab->Definitions();
    EXPECT_FALSE(defs[0].AllowBlank);
    EXPECT_TRUE(defs[0].AllowEdit);
    EXPECT_TRUE(defs[0].DefaultOnNew);
    EXPECT_FALSE(defs[0].CheckValue);
    EXPECT_EQ(defs[0].PresetValues, (QStringList{"B1", "B2"}));
    EXPECT_EQ(tab->LBUserData->item(1)->text(), QStringLiteral("Own title"));
    EXPECT_EQ(windowIds(), (QStringList{"Batch", "Own"}));
    EXPECT_EQ(settings->UserDataDefinitionCount, 2);
    // Edit and Remove wait for a selected row; Import for a scan with user data.
    EXPECT_FALSE(tab->TBEditUserDatum->isEnabled());
    EXPECT_FALSE(tab->TBRemoveUserDatum->isEnabled());
    EXPECT_FALSE(tab->TBImportUserData->isEnabled());
    select(0);
    EXPECT_TRUE(tab->TBEditUserDatum->isEnabled());
    EXPECT_TRUE(tab->TBRemoveUserDatum->isEnabled());
}

// Remove, Clear and Add: what OK leaves in the file and in the user-data window; nothing happens to
// either before OK.
TEST_F(UserDataTabTest, RemoveAndClearTakeEffectOnOk)
{
    {
        SCOPED_TRACE("remove");
        open(kTwoDefinitions);
        select(0);
        tab->TBRemoveUserDatumClick();
        EXPECT_EQ(windowIds(), (QStringList{"Batch", "Operator"}));
        ASSERT_TRUE(ok());
        EXPECT_EQ(userDataSections(), (QStringList{"UserData", "UserData.Operator"}));
        EXPECT_EQ(file().readInteger(QStringLiteral("UserData"), QStringLiteral("Count"), -1), 1);
        EXPECT_EQ(file().readString(QStringLiteral("UserData"), QStringLiteral("ID1")), QStringLiteral("Operator"));
        EXPECT_EQ(windowIds(), QStringList{"Operator"});
    }
    {
        SCOPED_TRACE("clear, then add; the scan's row stays");
        settings.reset();
        station.seedSettings(kTwoDefinitions);
        window.RemoveSettingsEntries();
        window.UpdateDatum(scanDatum(QStringLiteral("Batch"), QStringLiteral("Batch")), false);
        open();
        tab->TBClearUserDataClick();
        add(QStringLiteral("Shift"));
        EXPECT_EQ(ids(), QStringList{"Shift"});
        ASSERT_TRUE(ok());
        EXPECT_EQ(userDataSections(), (QStringList{"UserData", "UserData.Shift"}));
        EXPECT_EQ(file().keys(QStringLiteral("UserData")), (QStringList{"ID1", "Count"}));
        EXPECT_EQ(windowIds(), (QStringList{"Batch", "Shift"}));
        EXPECT_FALSE(window.GetDatum(0)->FromSettings);
    }
}

// Import: a known identifier replaces that definition in its row, a new one is added; a scan's
// identifier that would name a section of its own choosing ("a]b=c") is remade from the title, line
// breaks become blanks, and the file reads back with exactly what was written.
TEST_F(UserDataTabTest, ImportReplacesInPlaceAndStoresScanDataSafely)
{
    scan = {scanDatum(QStringLiteral("Batch"), QStringLiteral("Batch from scan"), QStringLiteral("B9")),
            scanDatum(QStringLiteral("a]b=c"), QStringLiteral("line\r\nsplit"), QStringLiteral("x\nAllowBlank=0\n")),
            scanDatum(QStringLiteral("batch"), QStringLiteral("lower"))};
    scan[1].PresetValues = {QStringLiteral("p1\n[UserData.Evil]"), QStringLiteral("p2")};
    open(kTwoDefinitions);
    ASSERT_TRUE(tab->TBImportUserData->isEnabled());
    tab->TBImportUserDataClick();
    EXPECT_EQ(ids(), (QStringList{"Batch", "Operator", "LineSplit", "batch_1"}));
    EXPECT_EQ(tab->LBUserData->item(0)->text(), QStringLiteral("Batch from scan"));
    ASSERT_TRUE(ok());

    const app::IniFile f = file();
    EXPECT_EQ(userDataSections(), (QStringList{"UserData", "UserData.Batch", "UserData.Operator", "UserData.LineSplit",
                                               "UserData.batch_1"}));
    const QString s = QStringLiteral("UserData.LineSplit");
    EXPECT_EQ(f.keys(s), (QStringList{"ID", "Title", "Default", "DefaultOnNew", "AllowBlank", "AllowEdit", "CheckValue",
                                      "PassValue", "PresetValues", "PresetValues.0", "PresetValues.1"}));
    EXPECT_EQ(f.readString(s, QStringLiteral("Title")), QStringLiteral("line split"));
    EXPECT_EQ(f.readString(s, QStringLiteral("Default")), QStringLiteral("x AllowBlank=0"));
    EXPECT_EQ(f.readString(s, QStringLiteral("AllowBlank")), QStringLiteral("1"));
    EXPECT_EQ(f.readString(s, QStringLiteral("PresetValues.0")), QStringLiteral("p1 [UserData.Evil]"));
    EXPECT_EQ(f.readString(QStringLiteral("UserData.Batch"), QStringLiteral("Default")), QStringLiteral("B9"));

    // What was written is what the next start reads.
    settings.reset();
    window.RemoveSettingsEntries();
    open();
    const auto defs = tab->Definitions();
    ASSERT_EQ(defs.size(), 4u);
    EXPECT_EQ(defs[2].Id, QStringLiteral("LineSplit"));
    EXPECT_EQ(defs[2].Default, QStringLiteral("x AllowBlank=0"));
    EXPECT_EQ(defs[2].PresetValues, (QStringList{"p1 [UserData.Evil]", "p2"}));
    EXPECT_TRUE(defs[2].AllowBlank);
}

// Cancel forgets every pending edit: the file and the window are untouched, the list is the file's.
TEST_F(UserDataTabTest, CancelForgetsPendingEdits)
{
    open(kTwoDefinitions);
    const QByteArray before = station.settingsText();
    tab->TBClearUserDataClick();
    add(QStringLiteral("Shift"));
    settings->reject();
    EXPECT_EQ(ids(), (QStringList{"Batch", "Operator"}));
    EXPECT_TRUE(tab->UserDataChanges.empty());
    EXPECT_FALSE(tab->UserDataCleared);
    EXPECT_EQ(station.settingsText(), before);
    EXPECT_EQ(windowIds(), (QStringList{"Batch", "Operator"}));
    // The next OK writes the file's definitions back as they were.
    settings->FormShow();
    ASSERT_TRUE(ok());
    EXPECT_EQ(userDataSections(), (QStringList{"UserData", "UserData.Batch", "UserData.Operator"}));
}

// The change audit gets the definitions' entries under the tab's caption.
TEST_F(UserDataTabTest, SnapshotHoldsDefinitions)
{
    open(kTwoDefinitions);
    const auto snapshot = settings->TakeSettingsSnapshot();
    EXPECT_EQ(snapshot.value(QStringLiteral("User Data->Batch->Item Title")), QStringLiteral("Batch"));
    EXPECT_EQ(snapshot.value(QStringLiteral("User Data->Batch->Preset Values")), QStringLiteral("B1;B2"));
}
