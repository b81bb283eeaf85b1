// The settings applied to the main window (engine options, tool bar, icons, DPM button) and its
// help and web-site commands, on the offscreen platform.
#include "hbx/ui/frm_main.h"
#include "hbx/ui/frm_settings.h"
#include "hbx/ui/windows.h"

#include "harness/station.h"
#include "hbx/app/hbx_verifier.h"
#include "../src/icons.h"
#include "../src/settings_widgets.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QFileInfo>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using hbx::ui::FrmMain;
using hbx::ui::FrmSettings;
using hbx::ui::ImageList;
using hbx::ui::Windows;
using hbx::ui::test::Station;

namespace {

// A red square drawn over the whole of its box.
constexpr const char* kRedSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><rect width="10" height="10" fill="#ff0000"/></svg>)";

class MainSettingsTest : public ::testing::Test {
protected:
    // A program folder of its own (the build's files linked into it), so that icons can be added.
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        hbx::ui::test::linkProgramFolder(folder_.path());
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("icons")));
    }

    void addIcon(const QString& name, const QByteArray& svg) const
    {
        station.seed(folder_.filePath(QStringLiteral("icons/") + name + QStringLiteral(".svg")), svg);
    }

    Windows& windows()
    {
        if (!windows_)
            windows_ = hbx::ui::CreateWindows(station.open(), station.dialogs, FrmMain::Options{folder_.path()});
        return *windows_;
    }
    FrmMain& main() { return *windows().mainWindow; }
    FrmSettings& settings() { return *windows().settings; }

    QStringList messages() const { return station.dialogs.texts(); }

    Station station;
    QTemporaryDir folder_;
    std::unique_ptr<Windows> windows_;
};

QRgb pixel(const ImageList& list, int index, int x, int y)
{
    return list.Images.at(size_t(index)).toImage().pixel(x, y);
}

int imageIndex(const QAction* a)
{
    return a->property("ImageIndex").toInt();
}

} // namespace

// At start-up every icon is loaded into both lists in the same order: the tool bar's at the
// settings' size, the menu's at 20 pixels; an action's image is the same index in both.
TEST_F(MainSettingsTest, StartupLoadsEveryIconIntoBothLists)
{
    FrmMain& w = main();
    EXPECT_EQ(w.ImageListToolBar().Width, settings().TBToolBarIconSize->value());
    EXPECT_EQ(w.ImageListMenu().Width, 20);
    ASSERT_EQ(w.ImageListToolBar().Images.size(), 24u);
    ASSERT_EQ(w.ImageListMenu().Images.size(), 24u);
    for (size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(w.ImageListToolBar().Images[i].width(), 24) << i;
        EXPECT_EQ(w.ImageListMenu().Images[i].width(), 20) << i;
    }
    // Table order: Decode third, the edit images (design-time list only) fifth to seventh.
    EXPECT_EQ(imageIndex(w.ActDecode), 2);
    EXPECT_EQ(imageIndex(w.ActEditCut), 5);
    EXPECT_EQ(imageIndex(w.ActDisableDPM), 23);
    EXPECT_EQ(w.IconShowUserData, 13);
    EXPECT_EQ(w.IconHighlightUserData, 14);
    EXPECT_EQ(w.IconCheckForUpdates, 16);
    EXPECT_EQ(w.IconUpdateAvailable, 17);
    EXPECT_EQ(imageIndex(w.ActCheckforUpdates), w.IconCheckForUpdates);
    EXPECT_EQ(imageIndex(w.ActShowUserData), w.IconShowUserData);
    EXPECT_FALSE(w.ActDecode->icon().isNull());
    EXPECT_FALSE(w.ActEditPaste->icon().isNull());
    // The 2-pixel margin stays clear.
    EXPECT_EQ(qAlpha(pixel(w.ImageListToolBar(), 3, 0, 0)), 0);
    EXPECT_EQ(qAlpha(pixel(w.ImageListToolBar(), 3, 1, 12)), 0);
    EXPECT_TRUE(station.dialogs.asked.empty());
}

// Decode.svg beside the program replaces the built-in Decode icon in both lists, drawn inside the
// 2-pixel margin; the other icons stay built-in.
TEST_F(MainSettingsTest, CustomIconReplacesTheBuiltInOneInBothLists)
{
    addIcon(QStringLiteral("Decode"), kRedSquare);
    FrmMain& w = main();
    const int decode = imageIndex(w.ActDecode);
    for (const ImageList* list : {&w.ImageListToolBar(), &w.ImageListMenu()}) {
        const int last = list->Width - 1;
        EXPECT_EQ(pixel(*list, decode, 2, 2), qRgb(255, 0, 0)) << list->Width;
        EXPECT_EQ(pixel(*list, decode, last - 2, last - 2), qRgb(255, 0, 0)) << list->Width;
        EXPECT_EQ(qAlpha(pixel(*list, decode, 1, 1)), 0) << list->Width;
        EXPECT_EQ(qAlpha(pixel(*list, decode, last - 1, last - 1)), 0) << list->Width;
        // Quit is still the program's own.
        EXPECT_NE(pixel(*list, imageIndex(w.ActQuit), list->Width / 2, list->Width / 2), qRgb(255, 0, 0));
    }
    EXPECT_TRUE(station.dialogs.asked.empty());
}

// A custom icon that cannot be drawn is reported with the icon and the path, and the design-time
// image takes its place (the built-in SVG is not tried); one without a design-time image has none.
TEST_F(MainSettingsTest, BrokenCustomIconFallsBackToTheDesignTimeImage)
{
    addIcon(QStringLiteral("Decode"), "<svg this is not");
    addIcon(QStringLiteral("ReaderInfo"), "");
    FrmMain& w = main();
    const QString path = folder_.filePath(QStringLiteral("icons/Decode.svg"));
    // Once for each broken file, not once for each list.
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages().first().startsWith(QStringLiteral("Exception "))) << messages().first().toStdString();
    EXPECT_TRUE(messages().first().endsWith(QStringLiteral(" loading custom icon Decode from ") + path));
    EXPECT_EQ(imageIndex(w.ActDecode), 2);
    EXPECT_FALSE(w.ImageListToolBar().Images[2].isNull());
    EXPECT_EQ(imageIndex(w.ActReaderInfo), -1);
    EXPECT_TRUE(w.ActReaderInfo->icon().isNull());
    // The lists keep the same order: the rest follow at their places.
    EXPECT_EQ(imageIndex(w.ActShowDPMImage), 20);
    EXPECT_EQ(w.ImageListMenu().Images.size(), 23u);
}

// Text only: the tool bar has no icons (size 0) and shows captions; the menus keep their
// 20-pixel icons. Neither icons nor text hides the tool bar.
TEST_F(MainSettingsTest, ToolBarFollowsIconAndTextSettings)
{
    FrmMain& w = main();
    w.show();
    settings().CBToolBarShowIcons->setChecked(false);
    settings().CBToolBarShowText->setChecked(true);
    w.ApplySettings(settings(), false);
    EXPECT_EQ(w.ImageListToolBar().Width, 0);
    for (const QPixmap& p : w.ImageListToolBar().Images)
        EXPECT_TRUE(p.isNull());
    EXPECT_EQ(w.ImageListMenu().Width, 20);
    EXPECT_FALSE(w.ImageListMenu().Images[size_t(imageIndex(w.ActDecode))].isNull());
    EXPECT_FALSE(w.ActDecode->icon().isNull());
    for (const QMenu* menu : w.menuBar()->findChildren<QMenu*>())
        EXPECT_EQ(menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu), 20) << menu->objectName().toStdString();
    auto* quit = w.ToolBarMain->findChild<QToolButton*>(QStringLiteral("TBQuit"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_TRUE(w.ToolBarMain->isVisible());

    settings().CBToolBarShowIcons->setChecked(true);
    settings().TBToolBarIconSize->setValue(48);
    w.ApplySettings(settings(), false);
    EXPECT_EQ(w.ImageListToolBar().Width, 48);
    EXPECT_EQ(w.ImageListToolBar().Images[2].width(), 48);
    EXPECT_EQ(quit->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(quit->iconSize(), QSize(48, 48));

    settings().CBToolBarShowText->setChecked(false);
    w.ApplySettings(settings(), false);
    EXPECT_EQ(quit->toolButtonStyle(), Qt::ToolButtonIconOnly);

    settings().CBToolBarShowIcons->setChecked(false);
    w.ApplySettings(settings(), false);
    EXPECT_FALSE(w.ToolBarMain->isVisible());
}

// Show Text makes the tool bar taller at once: its buttons get the height their captions need,
// and the camera panel starts below it (the text was clipped until the program started again).
TEST_F(MainSettingsTest, ToolBarTakesTheHeightOfItsCaptionsAtOnce)
{
    FrmMain& w = main();
    w.resize(1024, 768);
    w.show();
    QApplication::processEvents();
    ASSERT_TRUE(settings().CBToolBarShowIcons->isChecked());
    ASSERT_FALSE(settings().CBToolBarShowText->isChecked());
    const int iconsOnly = w.ToolBarMain->height();
    for (const bool text : {true, false}) {
        SCOPED_TRACE(text ? "with text" : "icons only");
        settings().CBToolBarShowText->setChecked(text);
        w.ApplySettings(settings(), false);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(w.ToolBarMain->height(), w.ToolBarMain->sizeHint().height());
        if (text) {
            EXPECT_GT(w.ToolBarMain->height(), iconsOnly);
        } else {
            EXPECT_EQ(w.ToolBarMain->height(), iconsOnly);
        }
        for (const QToolButton* b : w.ToolBarMain->findChildren<QToolButton*>())
            if (b->isVisible()) {
                EXPECT_GE(b->height(), b->sizeHint().height()) << b->objectName().toStdString();
            }
        EXPECT_EQ(w.PnlCamera->geometry().top(), w.ToolBarMain->geometry().bottom() + 1);
    }
}

// The engine takes the measurement system and the QR quiet zone.
TEST_F(MainSettingsTest, EngineOptionsFollowTheSettings)
{
    FrmMain& w = main();
    EXPECT_TRUE(w.verifier().Metric());
    EXPECT_FALSE(w.verifier().ReducedQuietZone());
    settings().CBQR1ModQZ->setChecked(true);
    settings().RGMeasurementSystem->SetItemIndex(1);
    w.ApplySettings(settings(), false);
    EXPECT_FALSE(w.verifier().Metric());
    EXPECT_TRUE(w.verifier().ReducedQuietZone());
}

// The DPM button switched off disables both DPM actions and leaves DPM as it was; only a changed
// "Enable at startup" (or start-up itself) sets the button's state.
TEST_F(MainSettingsTest, DpmButtonSettings)
{
    station.seedSettings("[TApplication.FrmSettings]\nCBDPMEnable_Checked=1\nCBDPMEnableTB_Checked=1\n");
    FrmMain& w = main();
    EXPECT_TRUE(w.DPMEnabled()); // the start-up default
    EXPECT_TRUE(w.ActEnableDPM->isEnabled());
    w.ActDisableDPM->trigger();
    ASSERT_FALSE(w.DPMEnabled());

    settings().CBDPMEnableTB->setChecked(false);
    w.ApplySettings(settings(), false);
    EXPECT_FALSE(w.ActEnableDPM->isEnabled());
    EXPECT_FALSE(w.ActDisableDPM->isEnabled());
    EXPECT_FALSE(w.TBToggleDPM->isEnabled());
    EXPECT_FALSE(w.DPMEnabled());

    settings().CBDPMEnableTB->setChecked(true);
    w.UpdateDPMActions(settings(), true);
    EXPECT_TRUE(w.ActEnableDPM->isEnabled());
    EXPECT_TRUE(w.DPMEnabled());
}

// The Settings command: on OK the settings apply, and a changed "Enable at startup" resets the
// DPM button; an unchanged one leaves the operator's choice.
TEST_F(MainSettingsTest, SettingsCommandAppliesOnOk)
{
    station.seedSettings("[TApplication.FrmSettings]\nCBDPMEnableTB_Checked=1\n");
    FrmMain& w = main();
    ASSERT_FALSE(w.DPMEnabled());
    // The dialog is modal: OK is pressed once it shows.
    const auto pressOk = [this](bool dpmAtStart) {
        QTimer::singleShot(0, &settings(), [this, dpmAtStart] {
            settings().CBDPMEnable->setChecked(dpmAtStart);
            settings().CBQR1ModQZ->setChecked(true);
            settings().accept();
        });
    };
    pressOk(true);
    w.ActSettings->trigger();
    EXPECT_TRUE(w.DPMEnabled());
    EXPECT_TRUE(w.verifier().ReducedQuietZone());
    EXPECT_TRUE(w.ActSettings->isEnabled());

    w.ActDisableDPM->trigger();
    pressOk(true);
    w.ActSettings->trigger();
    EXPECT_FALSE(w.DPMEnabled());
}

// Help and the web site go only through the document opener: the manual beside the program, the
// maker's https address; a refused document is reported.
TEST_F(MainSettingsTest, HelpAndWebSiteUseTheDocumentOpener)
{
    FrmMain& w = main();
    std::vector<QUrl> opened;
    bool accept = true;
    w.OpenDocument = [&](const QUrl& url) {
        opened.push_back(url);
        return accept;
    };
    w.ActHelpContentsExecute();
    w.ActBrelixWebSite->trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(folder_.filePath(QStringLiteral("help/index.html"))));
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("https"));
    EXPECT_TRUE(station.dialogs.asked.empty());

    accept = false;
    w.ActBrelixWebSite->trigger();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith(QStringLiteral("Cannot open the web site")));
}
