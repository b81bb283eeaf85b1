// The main window on the offscreen platform: its actions' enabling, the DPM button, and the stored
// splitters, check mark and geometry with a writable, a read-only and a missing settings file.
#include "hbx/ui/frm_main.h"
#include "hbx/ui/camera_view.h"

#include "harness/station.h"
#include "hbx/app/ini_file.h"
#include "../src/main_layout.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QToolBar>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <sys/stat.h>

using hbx::ui::EnablingFacts;
using hbx::ui::FrmMain;
using hbx::ui::ImageHandlers;
using hbx::ui::MainEvent;
using hbx::ui::SplitterBar;
using hbx::ui::test::Station;

namespace {

// Every action and menu item whose enabling the window sets, by name (the hidden help action is
// never enabled: Qt disables what it hides).
std::map<QString, QAction*> switches(FrmMain& w)
{
    // Names are the keys, so two actions with the same object name would share one entry and the
    // later one found would win. The search goes through all descendants of the window, not just
    // its direct children.
    std::map<QString, QAction*> out;
    for (QAction* a : w.findChildren<QAction*>()) {
        const QString n = a->objectName();
        if (a == w.ActHelpContents)
            continue;
        // The prefix takes in the actions. The four menu items are listed by name because other
        // items, such as MIOpenReport, must stay out: a caller that flips everything in this map
        // would otherwise change them too.
        if (n.startsWith(QStringLiteral("Act")) || n == QStringLiteral("MISaveReport") ||
            n == QStringLiteral("MIPrintReport") || n == QStringLiteral("MIAppendReport") ||
            n == QStringLiteral("MIReaderChoose"))
            out[n] = a;
    }
    return out;
}

// The settings file's value as the program's own INI reader reads it.
QString iniValue(const QString& file, const QString& section, const QString& key)
{
    // A new reader is built from the path on each call, so the value comes from the file on disk
    // and not from the storage object of a window that is still open.
    return hbx::app::IniFile(file).readString(section, key);
}

void processEvents()
{
    // Handling one round of events can post others, such as a layout request after a show or
    // resize. The repeated passes let those settle before a test reads positions and sizes.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

// The enabling table: each step enables and disables what it names, whatever the state before,
// and leaves everything else as it was; the swapping buttons and the image handlers follow.
TEST(FrmMain, EnablingTable)
{
    Station station;
    auto w = station.mainWindow();
    // The default facts: no reader, no frame, no codes, no user data. The DPM buttons count as
    // allowed by default, which is why noDpm has to clear that fact while dpmAndUserData sets only
    // haveUserData and still expects both DPM actions enabled.
    const EnablingFacts none;
    EnablingFacts reader;
    reader.readerActive = true;
    EnablingFacts readerAndFrame = reader;
    readerAndFrame.haveFullFrame = true;
    EnablingFacts fileWithCodes;
    fileWithCodes.fileHasCodes = true;
    EnablingFacts noDpm;
    noDpm.dpmButtonsEnabled = false;
    EnablingFacts dpmAndUserData;
    dpmAndUserData.haveUserData = true;

    struct Row {
        // The trailing defaults let a row state only what it checks. A null button skips the check
        // of the swapped action, and an empty handlers value skips the check of the image
        // handlers.
        Row(const char* n, MainEvent e, EnablingFacts f, std::vector<const char*> on, std::vector<const char*> off,
            bool reports = false, const char* b = nullptr, const char* ba = nullptr,
            std::optional<ImageHandlers> h = std::nullopt)
            : name(n), event(e), facts(f), enabled(std::move(on)), disabled(std::move(off)), lastReports(reports),
              button(b), buttonAction(ba), handlers(h)
        {
        }
        const char* name;
        MainEvent event;
        EnablingFacts facts;
        // An action in neither list is checked too: it must keep the state it had before the
        // event.
        std::vector<const char*> enabled, disabled;
        bool lastReports; // a report type was saved and printed before
        // Object name of the tool button whose default action must be the one named by
        // buttonAction after the event. The two are given together or both left null.
        const char* button;
        const char* buttonAction;
        // Empty is not the same as ImageHandlers::None: empty means the row makes no statement,
        // None means the window must report that no handlers are set.
        std::optional<ImageHandlers> handlers;
    };
    // One window serves all rows. The enabled states are reset before each event, but the swapped
    // buttons and the image handlers carry over, so the order matters: "file without codes"
    // follows a row that left Results, and its None shows that the event really changes them.
    const std::vector<Row> rows = {
        {"window created", MainEvent::WindowCreated, none, {},
         {"ActStartScanning", "ActStopScanning", "ActDecode", "ActCancelDecode", "ActShowDPMImage", "ActSaveScan",
          "ActCalibrate", "ActSaveLastReport", "ActPrintLastReport", "MISaveReport", "MIPrintReport", "MIAppendReport"},
         false, nullptr, nullptr, ImageHandlers::None},
        {"reader selected", MainEvent::ReaderSelected, none, {"ActStartScanning", "ActCalibrate"}, {"ActStopScanning"}},
        {"no reader left", MainEvent::NoReaderLeft, none, {},
         {"ActStartScanning", "ActStopScanning", "ActCalibrate", "MIReaderChoose"}},
        {"scanning started", MainEvent::ScanningStarted, none, {"ActStopScanning"},
         {"ActStartScanning", "ActShowDPMImage", "ActSaveScan", "ActCalibrate"}, false, "TBStartStopScan",
         "ActStopScanning"},
        {"frame shown", MainEvent::FrameShownWhileScanning, none, {"ActDecode"}, {}},
        {"scanning ended with reader and frame", MainEvent::ScanningEnded, readerAndFrame,
         {"ActStartScanning", "ActCalibrate", "ActDecode", "ActSaveScan"}, {"ActStopScanning"}, false,
         "TBStartStopScan", "ActStartScanning"},
        {"scanning ended without either", MainEvent::ScanningEnded, none, {}, {"ActStopScanning", "ActDecode"}, false,
         "TBStartStopScan", "ActStartScanning"},
        {"decoding started", MainEvent::DecodingStarted, none, {"ActCancelDecode"},
         {"ActDecode", "ActShowDPMImage", "ActSaveScan", "ActStartScanning", "ActStopScanning", "ActCalibrate"}, false,
         "TBDecodeCancel", "ActCancelDecode", ImageHandlers::Decoding},
        {"decoding finished with reader", MainEvent::DecodingFinished, reader,
         {"ActDecode", "ActShowDPMImage", "ActSaveScan", "ActStartScanning", "ActCalibrate"},
         {"ActCancelDecode", "ActStopScanning"}, false, "TBDecodeCancel", "ActDecode", ImageHandlers::Results},
        {"decoding finished without reader", MainEvent::DecodingFinished, none,
         {"ActDecode", "ActShowDPMImage", "ActSaveScan"}, {"ActCancelDecode", "ActStopScanning"}, false,
         "TBDecodeCancel", "ActDecode", ImageHandlers::Results},
        {"file with codes loaded", MainEvent::ScanFileLoaded, fileWithCodes, {"ActDecode", "ActShowDPMImage"},
         {"ActSaveScan"}, false, nullptr, nullptr, ImageHandlers::Results},
        {"file without codes loaded", MainEvent::ScanFileLoaded, none, {"ActDecode", "ActShowDPMImage"},
         {"ActSaveScan"}, false, nullptr, nullptr, ImageHandlers::None},
        {"results shown", MainEvent::CodeResultsShown, none, {"MISaveReport", "MIPrintReport", "MIAppendReport"}, {}},
        {"results shown after reports", MainEvent::CodeResultsShown, none,
         {"MISaveReport", "MIPrintReport", "MIAppendReport", "ActSaveLastReport", "ActPrintLastReport"}, {}, true},
        {"results cleared", MainEvent::ResultsCleared, none, {},
         {"ActSaveLastReport", "ActPrintLastReport", "MISaveReport", "MIPrintReport", "MIAppendReport"}},
        {"settings without DPM buttons", MainEvent::SettingsApplied, noDpm, {}, {"ActEnableDPM", "ActDisableDPM"}},
        {"settings with DPM and user data", MainEvent::SettingsApplied, dpmAndUserData,
         {"ActEnableDPM", "ActDisableDPM", "ActShowUserData"}, {}},
        {"settings dialog open", MainEvent::SettingsDialogOpened, none, {}, {"ActSettings"}},
        {"settings dialog closed", MainEvent::SettingsDialogClosed, none, {"ActSettings"}, {}},
    };

    auto all = switches(*w);
    // The exact count makes the test stop when an action is added or removed, so that the table is
    // looked at again for it.
    ASSERT_EQ(all.size(), 30u); // 26 actions and 4 menu items
    for (const Row& row : rows) {
        // A misspelt name would otherwise go unnoticed: it would land in the expected map under a
        // key that the comparison loop never visits, and the row would pass without checking the
        // intended action.
        for (const char* n : row.enabled)
            ASSERT_TRUE(all.count(QString::fromLatin1(n))) << n;
        for (const char* n : row.disabled)
            ASSERT_TRUE(all.count(QString::fromLatin1(n))) << n;
        // Both starting states are needed. If ActDecode were enabled beforehand, an event that
        // forgot to enable it would still pass; starting from disabled shows the omission, and
        // starting from enabled does the same for a forgotten disable.
        for (const bool before : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (before ? ", all enabled before" : ", all disabled before"));
            for (auto& [n, a] : all)
                a->setEnabled(before);
            // Set for each pass, since the window is shared and a value from an earlier row would
            // remain. With both texts empty, "results shown" must leave ActSaveLastReport and
            // ActPrintLastReport alone; with text in both, the same event must enable them.
            w->LastSavedReport = row.lastReports ? QStringLiteral("text") : QString();
            w->LastPrintedReport = w->LastSavedReport;
            w->Enter(row.event, row.facts);
            std::map<QString, bool> expected;
            for (const char* n : row.enabled)
                expected[QString::fromLatin1(n)] = true;
            for (const char* n : row.disabled)
                expected[QString::fromLatin1(n)] = false;
            for (auto& [n, a] : all) {
                // For "reader selected" with all enabled before, ActStartScanning is wanted true,
                // ActStopScanning false, and ActQuit, which the row does not name, true; in the
                // second pass ActQuit is wanted false. The count comes first because indexing a
                // missing name would insert it as false.
                const bool want = expected.count(n) ? expected[n] : before;
                EXPECT_EQ(a->isEnabled(), want) << n.toStdString();
            }
            if (row.button != nullptr) {
                EXPECT_EQ(w->findChild<QToolButton*>(QString::fromLatin1(row.button))->defaultAction()->objectName(),
                          QString::fromLatin1(row.buttonAction));
            }
            if (row.handlers) {
                EXPECT_EQ(w->imageHandlers(), *row.handlers);
            }
        }
    }
}

// DPM mode is the state of its tool button: "Enable DPM" while off, "Disable DPM" while on.
TEST(FrmMain, DpmButtonSwapsItsAction)
{
    Station station;
    auto w = station.mainWindow();
    w->show();
    processEvents();
    QToolButton* b = w->TBToggleDPM;
    EXPECT_EQ(b->text(), QStringLiteral("Enable DPM"));
    // The text names what the next click will do and the tool tip tells the present state, so the
    // two carry opposite words at any moment.
    EXPECT_EQ(b->toolTip(), QStringLiteral("DPM is disabled"));
    EXPECT_FALSE(w->DPMEnabled());
    b->click();
    EXPECT_EQ(b->text(), QStringLiteral("Disable DPM"));
    EXPECT_EQ(b->toolTip(), QStringLiteral("DPM is enabled"));
    EXPECT_TRUE(w->DPMEnabled());
    // The second click goes through the other action, which shows that the button was really given
    // a new one and can return to where it began.
    b->click();
    EXPECT_EQ(b->text(), QStringLiteral("Enable DPM"));
    EXPECT_FALSE(w->DPMEnabled());
}

// The window's layout as the Part names it, with the help action and its button hidden.
TEST(FrmMain, ControlsCarryTheirStoredNames)
{
    Station station;
    auto w = station.mainWindow();
    w->show();
    processEvents();
    // The search is for plain QObject because the list mixes widgets, menus and a menu item.
    // EXPECT rather than ASSERT lets one run report each missing name.
    for (const char* n : {"ToolBarMain", "PnlCamera", "PBImage", "SplitterMainHoriz", "PnlPlugins", "SplitterMainVert",
                          "PnlRight", "PnlISOGrade", "PnlAppRequirements", "PCRightTop", "TSGeneral", "TSReader",
                          "TSScan", "SBGeneral", "SBReader", "SBScan", "SplitterRightHoriz", "PCRightBottom",
                          "TSISOParams", "TSDetailedParams", "StatusBarMain", "MainMenu", "TBQuit", "TBLoad", "TBSave",
                          "TBPrintLastReport", "TBStartStopScan", "TBDecodeCancel", "TBSettings", "TBCalibrate",
                          "TBToggleDPM", "TBUserData", "TBHelp", "TBSeparator", "TBCheckForUpdates", "MIOpenReport",
                          "FileMenuItem", "ViewMenuItem", "ReaderMenuItem", "HelpMenuItem", "EditMenuItem"})
        EXPECT_NE(w->findChild<QObject*>(QString::fromLatin1(n)), nullptr) << n;
    // Visibility means something only after show(): in a window not yet shown, every child reports
    // false, and the two checks for hidden buttons would pass for nothing.
    EXPECT_FALSE(w->findChild<QToolButton*>(QStringLiteral("TBHelp"))->isVisible());
    EXPECT_FALSE(w->findChild<QToolButton*>(QStringLiteral("TBStartScanning"))->isVisible());
    EXPECT_TRUE(w->findChild<QToolButton*>(QStringLiteral("TBCheckForUpdates"))->isVisible());
    // The update button sits at the right end of the tool bar.
    const QWidget* update = w->TBCheckForUpdates;
    // The slack is one button width plus 12 pixels. With a tool bar 1000 wide and a button 40
    // wide, the button's right edge must be at 948 or beyond.
    EXPECT_GE(update->geometry().right(), w->ToolBarMain->width() - update->width() - 12);
    EXPECT_EQ(w->ActQuit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(w->ActCancelDecode->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(w->PCRightTop->tabText(0), QStringLiteral("General"));

    // The camera view fills its panel and shows a frame there.
    ASSERT_EQ(w->PBImage, w->findChild<QWidget*>(QStringLiteral("PBImage")));
    EXPECT_EQ(w->PBImage->size(), w->PnlCamera->size());
    // 1200 samples of 16 bits, each with the high byte 0x80, which is 128. The low byte is as
    // large as it can be, so a conversion that rounded it up into the high byte would give 129 and
    // fail the colour check.
    const std::vector<uint16_t> grey(40 * 30, 0x80FF);
    w->PBImage->SetImageData(grey, 40, 30);
    const QImage shot = w->grab().toImage();
    const QPoint centre = w->PnlCamera->mapTo(w.get(), w->PnlCamera->rect().center());
    // mapTo gives logical coordinates while the grabbed image is in device pixels. At a ratio of
    // 2, the point (200, 150) is found at (400, 300) in the image.
    EXPECT_EQ(shot.pixelColor(centre * shot.devicePixelRatio()), QColor(128, 128, 128));
    EXPECT_EQ(w->PCRightBottom->tabText(1), QStringLiteral("Details"));
}

// A stored splitter beyond the window is limited to the window before the restore, then moved to 60 %
// of the client area at first show.
TEST(FrmMain, SplitterBeyondTheWindowIsClampedThenSetToSixtyPercent)
{
    Station station;
    station.seedSettings("[TApplication.FrmMain]\nSplitterMainVert_Left=5000\nSplitterMainHoriz_Top=-20\n"
                         "SplitterRightHoriz_Top=4000\n");
    auto w = station.mainWindow();
    w->InitSettingsStorage();
    auto* storage = w->propStorage();
    ASSERT_NE(storage, nullptr);
    const QString section = QStringLiteral("TApplication.FrmMain");
    // Read from the storage before the window is shown, while the limited values are still there
    // to see. The default of -1 cannot be mistaken for a limited value, since the lowest limit is
    // 0.
    EXPECT_EQ(storage->DoReadInteger(section, QStringLiteral("SplitterMainVert_Left"), -1), w->width());
    EXPECT_EQ(storage->DoReadInteger(section, QStringLiteral("SplitterMainHoriz_Top"), -1), 0);
    EXPECT_EQ(storage->DoReadInteger(section, QStringLiteral("SplitterRightHoriz_Top"), -1), w->PnlRight->height());

    w->show();
    processEvents();
    const QWidget* client = w->centralWidget();
    // The thickness is taken off so that the far edge of the bar meets the 60 % mark: with a
    // client 1000 wide, Left() plus kThickness is 600.
    EXPECT_EQ(w->SplitterMainVert->Left(), std::lround(client->width() * 0.6) - SplitterBar::kThickness);
    EXPECT_EQ(w->SplitterMainHoriz->Top(), std::lround(client->height() * 0.6) - SplitterBar::kThickness);
    const int header = w->PnlISOGrade->height() + w->PnlAppRequirements->height();
    // The middle of the stretch between the header panels and the bottom of PnlRight. With a
    // header of 100 and a height of 500 the mark is 300, and the thickness is taken off that.
    EXPECT_EQ(w->SplitterRightHoriz->Top(), (header + w->PnlRight->height()) / 2 - SplitterBar::kThickness);
    // The bars are where their positions say.
    EXPECT_EQ(w->SplitterMainVert->x(), w->SplitterMainVert->Left());
    EXPECT_EQ(w->PnlCamera->width(), w->SplitterMainVert->Left());
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the first row
    // below the panel.
    EXPECT_EQ(w->PnlCamera->geometry().bottom() + 1, w->SplitterMainHoriz->Top());
}

// Splitters, the "Open Report" check mark and the window's place come back at the next start.
TEST(FrmMain, LayoutIsStoredAndRestored)
{
    Station station;
    // A place inside the offscreen desktop.
    const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
    // Room for both places used below: the second reaches 20 + 720 = 740 across and 30 + 480 = 510
    // down. On a smaller desktop the stored place might not be usable as it stands, so the test
    // stops here.
    ASSERT_GE(desktop.width(), 760);
    ASSERT_GE(desktop.height(), 560);
    // The section name contains the desktop size, for example FrmMain.Geometry.800x600, so the
    // test must build it from the actual screen for the window to find the seeded place.
    const QString geometry = QStringLiteral("FrmMain.Geometry.%1x%2").arg(desktop.width()).arg(desktop.height());
    station.seedSettings(QStringLiteral("[TApplication.FrmMain]\nSplitterMainVert_Left=400\nSplitterMainHoriz_Top=300\n"
                                        "SplitterRightHoriz_Top=250\n\n[%1]\nLeft=10\nTop=10\nWidth=700\nHeight=500\n")
                             .arg(geometry)
                             .toUtf8());
    {
        // The inner block destroys this window before the file is read and before the second
        // window is made, so nothing checked later comes from the memory of the first.
        auto w = station.mainWindow();
        w->InitSettingsStorage();
        w->show();
        processEvents();
        // 400 and 300 lie inside a window of 700 by 500, so they are taken as stored and not
        // replaced by the 60 % positions.
        EXPECT_EQ(w->SplitterMainVert->Left(), 400);
        EXPECT_EQ(w->SplitterMainHoriz->Top(), 300);
        EXPECT_EQ(w->SplitterRightHoriz->Top(), 250);
        EXPECT_EQ(w->PnlCamera->width(), 400);
        EXPECT_EQ(w->pos(), QPoint(10, 10));
        EXPECT_EQ(w->size(), QSize(700, 500));
        // The operator moves and sizes the window, drags the bars and clears the check mark.
        w->move(20, 30);
        w->resize(720, 480);
        // The resize is carried out before the bars are set, so that its layout pass cannot come
        // after the new positions.
        processEvents();
        w->SplitterMainVert->SetLeft(380);
        w->SplitterRightHoriz->SetTop(220);
        w->MIOpenReport->setChecked(false);
        w->close();
    }
    // This is the path of the file, not its contents; iniValue opens it for each key.
    const QString text = station.settingsFile();
    const QString section = QStringLiteral("TApplication.FrmMain");
    EXPECT_EQ(iniValue(text, section, QStringLiteral("SplitterMainVert_Left")), QStringLiteral("380"));
    // This bar was not dragged, so its seeded position must survive the change of height from 500
    // to 480.
    EXPECT_EQ(iniValue(text, section, QStringLiteral("SplitterMainHoriz_Top")), QStringLiteral("300"));
    EXPECT_EQ(iniValue(text, section, QStringLiteral("SplitterRightHoriz_Top")), QStringLiteral("220"));
    EXPECT_EQ(iniValue(text, section, QStringLiteral("MIOpenReport_Checked")), QStringLiteral("0"));
    EXPECT_EQ(iniValue(text, geometry, QStringLiteral("Left")), QStringLiteral("20"));
    EXPECT_EQ(iniValue(text, geometry, QStringLiteral("Top")), QStringLiteral("30"));
    EXPECT_EQ(iniValue(text, geometry, QStringLiteral("Width")), QStringLiteral("720"));
    EXPECT_EQ(iniValue(text, geometry, QStringLiteral("Height")), QStringLiteral("480"));
    // The seed had no WindowState, so finding it shows that the window wrote this section itself.
    EXPECT_EQ(iniValue(text, geometry, QStringLiteral("WindowState")), QStringLiteral("wsNormal"));

    // The same station means the same settings file. The values expected below differ from the
    // first seed, so they can only come from what the first window stored.
    auto again = station.mainWindow();
    again->InitSettingsStorage();
    again->show();
    processEvents();
    EXPECT_EQ(again->pos(), QPoint(20, 30));
    EXPECT_EQ(again->size(), QSize(720, 480));
    EXPECT_EQ(again->SplitterMainVert->Left(), 380);
    EXPECT_EQ(again->SplitterRightHoriz->Top(), 220);
    EXPECT_FALSE(again->MIOpenReport->isChecked());
}

// A read-only settings file is read but never written; a missing one (a folder in its place) is
// neither: the window works all the same and stores nothing.
TEST(FrmMain, ReadOnlyOrMissingSettingsFileStoresNothing)
{
    {
        Station station;
        station.seedSettings("[TApplication.FrmMain]\nSplitterMainVert_Left=400\nMIOpenReport_Checked=0\n");
        // Done before the window is made, so that the settings are already read-only when they are
        // opened.
        ASSERT_EQ(::chmod(station.settingsFile().toLocal8Bit().constData(), 0444), 0);
        // Taken before the window exists and compared byte for byte, so even a rewrite with equal
        // values but a different layout would be noticed.
        const QByteArray before = station.settingsText();
        auto w = station.mainWindow();
        ASSERT_FALSE(station.conf().Settings.Writable);
        w->InitSettingsStorage();
        w->show();
        processEvents();
        EXPECT_EQ(w->SplitterMainVert->Left(), 400);
        EXPECT_FALSE(w->MIOpenReport->isChecked());
        // Each change differs from the seed, 350 against 400 and checked against 0, so a write of
        // either would show in the file.
        w->SplitterMainVert->SetLeft(350);
        w->MIOpenReport->setChecked(true);
        w->TBToggleDPM->click();
        EXPECT_TRUE(w->DPMEnabled());
        w->close();
        // The window is destroyed before the comparison, so anything written during its
        // destruction counts as well.
        w.reset();
        EXPECT_EQ(station.settingsText(), before);
    }
    {
        Station station;
        // A folder at the file's own path cannot be opened as a file.
        ASSERT_TRUE(QDir().mkpath(station.settingsFile()));
        station.open();
        ASSERT_FALSE(station.conf().Settings.Readable);
        // Listed after the settings are opened but before the window is made, so files created by
        // the opening itself are not blamed on the window.
        const QStringList files = QDir(station.perUser()).entryList(QDir::Files);
        auto w = station.mainWindow();
        w->InitSettingsStorage();
        // Without a readable file no storage object is made, so code that uses propStorage() must
        // be ready for null.
        EXPECT_EQ(w->propStorage(), nullptr);
        w->show();
        processEvents();
        w->TBToggleDPM->click();
        EXPECT_TRUE(w->DPMEnabled());
        w->close();
        w.reset();
        EXPECT_TRUE(QFileInfo(station.settingsFile()).isDir());
        // Only the names of files directly in the folder are compared; a changed content would not
        // show here.
        EXPECT_EQ(QDir(station.perUser()).entryList(QDir::Files), files);
    }
}
