// The main window's user data with the program's windows on the offscreen platform: the user-data
// command and its icon, the entries handed to the engine (and the engine's refusals said), the
// user-data window at the start of a scan, the settings' import from the scan the engine holds, and a
// verified GS1 Data Matrix looked up in the imported table.
#include "hbx/ui/frm_main.h"

#include "../src/frm_user_data.h"
#include "../src/settings_user_data.h"
#include "../src/settings_widgets.h"
#include "harness/station.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/ui/camera_view.h"
#include "hbx/ui/windows.h"

#include <hbx/reader_sim.h>
#include <hbx/symbol_render.h>
#include <zint.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using hbx::ui::FrmMain;
using hbx::ui::FrmUserData;
using hbx::ui::test::Station;
namespace app = hbx::app;
namespace ht = hbx::test;

namespace {

using hbx::ui::test::waitFor;

// Two definitions: "Batch" must be filled and keeps its value from scan to scan; "Shift" is chosen
// from its list and goes back to "Early" for each scan.
const QByteArray kDefinitions = "[UserData]\nCount=2\nID1=Batch\nID2=Shift\n"
                                "[UserData.Batch]\nID=Batch\nTitle=Batch\nDefaultOnNew=0\nAllowBlank=0\n"
                                "[UserData.Shift]\nID=Shift\nTitle=Shift\nDefault=Early\nDefaultOnNew=1\nAllowEdit=0\n"
                                "PresetValues=2\nPresetValues.0=Early\nPresetValues.1=Late\n";

// The program's windows on a fresh station, shown; a reader is attached on request.
class UserDataStation {
public:
    FrmMain& start(const QByteArray& settings)
    {
        station.seedSettings(settings);
        app::ConfFiles& conf = station.open();
        // The reader's user calibration is a day old: no reminder stops the scan.
        station.seed(conf.Reader.FileName,
                     hbx::ui::test::readFile(conf.Reader.FileName) +
                         QStringLiteral("\n[12345]\ntime=%1\ncalmin=1000\ncalmax=60000\n")
                             .arg(QDateTime::currentSecsSinceEpoch() - 86400)
                             .toUtf8());
        hbxr_sim_reset();
        windows = hbx::ui::CreateWindows(conf, station.dialogs, options);
        w().resize(1280, 900);
        w().show();
        EXPECT_TRUE(waitFor([&] { return w().statusText().startsWith(QStringLiteral("Found readers")); }));
        return w();
    }
    int attachReader()
    {
        const int id = hbxr_sim_attach(HBXR_SIM_FACTORY, 0x12345);
        EXPECT_TRUE(waitFor([&] { return w().CurrentReader == QStringLiteral("12345"); }));
        return id;
    }
    FrmMain& w() { return *windows->mainWindow; }
    FrmUserData& form() { return *windows->userData; }
    hbx::ui::FrmSettings& settings() { return *windows->settings; }
    app::HbxVerifier& engine() { return w().verifier(); }

    // The user-data command run with the window answered by answer (which closes it).
    void showUserData(const std::function<void(FrmUserData&)>& answer)
    {
        QTimer::singleShot(0, &form(), [this, answer] {
            EXPECT_TRUE(form().isVisible());
            answer(form());
        });
        w().ActShowUserData->trigger();
        EXPECT_FALSE(form().isVisible());
    }
    int actionImage() const { return windows->mainWindow->ActShowUserData->property("ImageIndex").toInt(); }
    // The engine's user data as "Id=Value" in order.
    QStringList engineData()
    {
        QStringList out;
        for (const app::UserDatumTemplate& t : w().ScanUserData())
            out << t.Id + QLatin1Char('=') + t.Value;
        return out;
    }

    Station station;
    FrmMain::Options options = hbx::ui::test::stageOptions();
    std::unique_ptr<hbx::ui::Windows> windows;
};

QPushButton* okButton(FrmUserData& f)
{
    return f.ButtonPanel1->button(QDialogButtonBox::Ok);
}

} // namespace

// The command is there while the window has entries; its icon is highlighted once the engine holds
// the scan's user data. OK hands every entry to the engine, Cancel nothing.
TEST(FrmMainUserData, CommandHandsTheEntriesToTheEngine)
{
    UserDataStation s;
    FrmMain& w = s.start(kDefinitions);
    EXPECT_TRUE(w.ActShowUserData->isEnabled());
    EXPECT_EQ(s.actionImage(), w.IconShowUserData);

    s.showUserData([](FrmUserData& f) {
        f.FindEntry(QStringLiteral("Batch"))->EBValue->setText(QStringLiteral("B41"));
        f.reject();
    });
    EXPECT_TRUE(s.engineData().isEmpty());
    EXPECT_EQ(s.actionImage(), w.IconShowUserData);

    // What was cancelled is gone.
    s.showUserData([](FrmUserData& f) {
        // "Batch" may not stay blank, and takes the typing at once.
        EXPECT_FALSE(okButton(f)->isEnabled());
        EXPECT_EQ(f.focusWidget(), f.FindEntry(QStringLiteral("Batch"))->EBValue);
        f.FindEntry(QStringLiteral("Batch"))->EBValue->setText(QStringLiteral("B42"));
        f.FindEntry(QStringLiteral("Shift"))->CBValue->setCurrentText(QStringLiteral("Late"));
        EXPECT_TRUE(okButton(f)->isEnabled());
        okButton(f)->click();
    });
    EXPECT_EQ(s.engineData(), QStringList({"Batch=B42", "Shift=Late"}));
    EXPECT_EQ(s.actionImage(), w.IconHighlightUserData);
    EXPECT_TRUE(s.station.dialogs.texts().isEmpty());
}

TEST(FrmMainUserData, NoEntriesNoCommand)
{
    UserDataStation s;
    FrmMain& w = s.start("[TApplication.FrmSettings]\nCBQR1ModQZ_Checked=0\n");
    EXPECT_FALSE(w.ActShowUserData->isEnabled());
    // A loaded scan's entry makes it usable; the next scan's start takes it away again.
    app::UserDatumTemplate t;
    t.Id = t.Title = QStringLiteral("Lot");
    s.form().UpdateDatum(t, false);
    w.UpdateUserDataAction();
    EXPECT_TRUE(w.ActShowUserData->isEnabled());
    w.ResetUserDataForNewScan();
    EXPECT_FALSE(w.ActShowUserData->isEnabled());
}

// An entry the engine refuses is said with its title and ID; the others are handed over all the same.
TEST(FrmMainUserData, RefusedEntryIsSaidAndTheOthersAreKept)
{
    UserDataStation s;
    s.options.decMgr.add_user_datum = [real = s.options.decMgr.add_user_datum](
                                          void* h, const char* id, const char* title, const char* value, int32_t status,
                                          const char* def, int32_t onNew, const char* pass, const char* const* presets) {
        return QByteArray(id) == "Batch" ? -1 : real(h, id, title, value, status, def, onNew, pass, presets);
    };
    s.start(kDefinitions);
    s.showUserData([](FrmUserData& f) {
        f.FindEntry(QStringLiteral("Batch"))->EBValue->setText(QStringLiteral("B42"));
        okButton(f)->click();
    });
    EXPECT_EQ(s.station.dialogs.texts(), QStringList({"Error adding user datum Batch [Batch]"}));
    EXPECT_EQ(s.engineData(), QStringList({"Shift=Early"}));
}

// Starting a scan drops the last scan's entries, puts the defaults of the entries that reset for each
// scan back, keeps the others' values, and the engine holds no user data any more.
TEST(FrmMainUserData, ScanStartResetsTheWindowAndTheIcon)
{
    UserDataStation s;
    FrmMain& w = s.start(kDefinitions);
    s.attachReader();
    app::UserDatumTemplate lot;
    lot.Id = lot.Title = QStringLiteral("Lot");
    lot.Value = QStringLiteral("L7");
    s.form().UpdateDatum(lot, false);
    app::UserDatumTemplate shift; // the scan also holds "Shift": one row, from both sources
    shift.Id = shift.Title = QStringLiteral("Shift");
    shift.Value = QStringLiteral("Late");
    shift.Default = QStringLiteral("Early");
    shift.PresetValues = QStringList({"Night"});
    s.form().UpdateDatum(shift, false);
    s.form().FindEntry(QStringLiteral("Batch"))->EBValue->setText(QStringLiteral("B42"));
    ASSERT_TRUE(w.HandUserDataToEngine(true));
    w.UpdateUserDataAction();
    ASSERT_EQ(s.actionImage(), w.IconHighlightUserData);
    w.UserDataAsked = true;

    w.ActStartScanning->trigger();
    EXPECT_EQ(s.form().Count(), 2);
    EXPECT_EQ(s.form().FindEntry(QStringLiteral("Lot")), nullptr);
    EXPECT_EQ(s.form().FindEntry(QStringLiteral("Batch"))->GetValue(), QStringLiteral("B42"));
    EXPECT_EQ(s.form().FindEntry(QStringLiteral("Shift"))->GetValue(), QStringLiteral("Early"));
    EXPECT_EQ(s.form().GetDatum(1)->Value, QStringLiteral("Early"));
    EXPECT_FALSE(w.UserDataAsked);
    EXPECT_TRUE(s.engineData().isEmpty());
    EXPECT_EQ(s.actionImage(), w.IconShowUserData);
    w.ActStopScanning->trigger();
    EXPECT_TRUE(waitFor([&] { return w.ActStartScanning->isEnabled(); }));
}

// The User Data tab imports the user data the engine holds with its scan; the shown dialog asks the
// engine again, so data arriving after the start can be imported.
TEST(FrmMainUserData, SettingsImportFromTheEnginesScan)
{
    UserDataStation s;
    s.start("[TApplication.FrmSettings]\nCBQR1ModQZ_Checked=0\n");
    auto* tab = s.settings().findChild<QToolButton*>(QStringLiteral("TBImportUserData"));
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(tab->isEnabled());

    app::UserDatumTemplate scan;
    scan.Id = QStringLiteral("a]b=c");
    scan.Title = QStringLiteral("Lot no");
    scan.Value = QStringLiteral("L7");
    ASSERT_TRUE(s.engine().AddUserDatum(scan));
    // The Settings command: the shown dialog imports, OK applies.
    QTimer::singleShot(0, &s.settings(), [&] {
        EXPECT_TRUE(tab->isEnabled());
        tab->click();
        auto* list = s.settings().findChild<QListWidget*>(QStringLiteral("LBUserData"));
        EXPECT_EQ(list->count(), 1);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("Lot no"));
        s.settings().accept();
    });
    s.w().ActSettings->trigger();
    EXPECT_NE(s.form().FindEntry(QStringLiteral("LotNo")), nullptr);
    EXPECT_TRUE(s.w().ActShowUserData->isEnabled());
}

// A GS1 Data Matrix with the GTIN 05012345678900, decoded from the reader and verified by the window,
// is looked up in the table imported on the Lookup tab by its GTIN-14 and gets the chosen columns.
TEST(FrmMainUserData, VerifiedGs1DataMatrixGetsTheLookupResult)
{
    UserDataStation s;
    FrmMain& w = s.start("[TApplication.FrmSettings]\nCBQR1ModQZ_Checked=0\n");
    const QString csv = s.station.perUser() + QStringLiteral("products.csv");
    s.station.seed(csv, "GTIN,Name,Price\n04000000000017,Bolt,0.10\n05012345678900,\"Widget, large\",9.99\n");
    const int id = s.attachReader();

    // The table and the options as the operator sets them on the Lookup tab.
    hbx::ui::FrmSettings& settings = s.settings();
    settings.FormShow();
    settings.FNELookupCSV->SetFileName(csv);
    settings.findChild<QPushButton*>(QStringLiteral("BtnDBImport"))->click();
    ASSERT_EQ(settings.CmbLookupField->count(), 3);
    settings.CmbLookupField->setCurrentText(QStringLiteral("GTIN"));
    for (int i = 0; i < settings.CLBLookupResultFields->count(); ++i) {
        QListWidgetItem* item = settings.CLBLookupResultFields->item(i);
        item->setCheckState(item->text() == QLatin1String("GTIN") ? Qt::Unchecked : Qt::Checked);
    }
    settings.CBLookupEnable->setChecked(true);
    settings.CBExtractGTIN14->setChecked(true);
    settings.accept();

    ht::SymbolOptions gs1;
    gs1.input_mode = GS1_MODE;
    const ht::Symbol symbol = ht::make_symbol(BARCODE_DATAMATRIX, "[01]05012345678900[10]AB12", gs1);
    ht::Scene scene;
    scene.width = 1280;
    scene.height = 960;
    scene.supersample = 3;
    ht::Placement at;
    at.cx = 640;
    at.cy = 480;
    at.ppm = 17;
    at.dark = 4000;
    at.light = 52000;
    const ht::Rendered r = ht::render(scene, {{&symbol, at}});
    ASSERT_EQ(hbxr_sim_set_scene_image(id, r.image.get()->data, 1280, 960), 0);

    // No plug-in recommends an aperture for it: the default is confirmed when asked.
    s.station.dialogs.buttons = {QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok};
    w.ActStartScanning->trigger();
    ASSERT_TRUE(waitFor([&] { return w.LiveFrameShown; }));
    w.ActDecode->trigger();
    ASSERT_TRUE(waitFor([&] { return w.statusText().startsWith(QStringLiteral("Found codes")); }, 30000));
    // The only code is verified by itself, the lookup last.
    ASSERT_EQ(s.engine().Codes.size(), 1u);
    const app::TDecodeInfo& code = s.engine().Codes[0];
    EXPECT_EQ(code.FamilyName, QStringLiteral("GS1 DataMatrix"));
    EXPECT_TRUE(code.Verified);
    EXPECT_EQ(w.CurrentCode, 0);
    EXPECT_EQ(s.engine().LookupKey(0), QStringLiteral("05012345678900"));
    ASSERT_FALSE(code.PluginResults.empty());
    const app::TPluginResult& lookup = code.PluginResults.back();
    EXPECT_EQ(lookup.Name, QStringLiteral("lookup"));
    EXPECT_EQ(lookup.Status, psPass);
    ASSERT_EQ(lookup.Details.size(), 2u);
    EXPECT_EQ(lookup.Details[0].Element, QStringLiteral("Name"));
    EXPECT_EQ(lookup.Details[0].Value, QStringLiteral("Widget, large"));
    EXPECT_EQ(lookup.Details[1].Element, QStringLiteral("Price"));
    EXPECT_EQ(lookup.Details[1].Value, QStringLiteral("9.99"));
    EXPECT_EQ(lookup.Message,
              QStringLiteral("Name: Widget, large%1 Price: 9.99").arg(settings.EdtCSVSeparator->text()));
}
