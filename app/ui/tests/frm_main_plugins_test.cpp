// The main window's plug-in information in the settings' Plugins tab, and its reflectance profile
// command, with the windows as the program makes them.
#include "hbx/ui/frm_main.h"
#include "hbx/ui/frm_settings.h"
#include "hbx/ui/windows.h"

#include "../src/frm_profile.h"
#include "../src/plugins_tab.h"
#include "../src/result_frames.h"
#include "harness/profile_params.h"
#include "harness/station.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using hbx::ui::FrmMain;
using hbx::ui::PluginsTab;
using hbx::ui::Windows;
using hbx::ui::test::Station;

namespace {

// Plug-in scripts as the decode manager reads them.
constexpr const char* kAlpha = R"(return { title = "Alpha", description = "First line\nsecond line",
  default_on = true, run = function() return nil end })";
constexpr const char* kBeta = R"(return { title = "Beta", default_on = false, run = function() return nil end })";
constexpr const char* kGamma = R"(return { title = "Gamma", run = function() return nil end })";
constexpr const char* kBroken = "return { title = ";

// The windows on a program folder of their own whose plug-in folder holds the given scripts.
class MainPluginsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        hbx::ui::test::linkProgramFolder(folder_.path(), {QStringLiteral("scripts")});
        const QDir scripts(QStringLiteral(HBX_STAGE_DIR "/scripts"));
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("scripts/plugins")));
        for (const QString& sub : {QStringLiteral("common"), QStringLiteral("reports")})
            ASSERT_TRUE(QFile::link(scripts.filePath(sub), folder_.filePath(QStringLiteral("scripts/") + sub)));
    }

    void plugin(const QString& name, const char* text) const
    {
        station.seed(pluginFolder() + name, text);
    }
    QString pluginFolder() const { return folder_.filePath(QStringLiteral("scripts/plugins/")); }

    Windows& windows()
    {
        if (!windows_)
            windows_ = hbx::ui::CreateWindows(station.open(), station.dialogs, FrmMain::Options{folder_.path()});
        return *windows_;
    }
    FrmMain& main() { return *windows().mainWindow; }

    static QStringList column(const PluginsTab& tab, int c)
    {
        QStringList out;
        for (int r = 0; r < tab.SGPlugins->rowCount(); ++r)
            out << tab.SGPlugins->item(r, c)->text();
        return out;
    }
    // The main window's enabled plug-ins: file name, "A" Always Show, "U" Ask User.
    QStringList enabled()
    {
        QStringList out;
        for (const hbx::app::TEnabledPlugin& p : *main().EnabledPlugins)
            out << QStringLiteral("%1 %2%3").arg(QFileInfo(p.Name).fileName(), p.AlwaysShow ? "A" : "-",
                                                 p.AskUser ? "U" : "-");
        return out;
    }
    // The settings dialog through its command; act runs while it is shown and closes it.
    void showSettings(const std::function<void(hbx::ui::FrmSettings&)>& act)
    {
        hbx::ui::FrmSettings& d = *windows().settings;
        QTimer::singleShot(0, &d, [&] { act(d); });
        main().ActSettings->trigger();
    }

    Station station;
    QTemporaryDir folder_;
    std::unique_ptr<Windows> windows_;
};

} // namespace

// The program's own plug-in folder through the engine: titles, descriptions and defaults from the
// scripts, a broken script listed by its file name with the decode manager's error texts, stored
// states, and the enabled list the main window reads.
TEST_F(MainPluginsTest, PluginsTabListsTheScriptsWithTheEnginesInformation)
{
    plugin(QStringLiteral("gamma.lua"), kGamma);
    plugin(QStringLiteral("broken.lua"), kBroken);
    plugin(QStringLiteral("beta.lua"), kBeta);
    plugin(QStringLiteral("alpha.lua"), kAlpha);
    plugin(QStringLiteral("readme.txt"), "not a script");
    station.seedSettings("[plugins]\ngamma.lua=2\n");
    PluginsTab& tab = *windows().plugins;
    ASSERT_EQ(main().EnabledPlugins, &tab.EnabledPlugins);

    EXPECT_EQ(column(tab, 0), (QStringList{"Alpha", "Beta", "broken", "Gamma"}));
    EXPECT_EQ(column(tab, 1), (QStringList{"Default (On)", "Default (Off)", "Default (Off)", "Always Show"}));
    EXPECT_EQ(enabled(), (QStringList{"alpha.lua --", "gamma.lua A-"}));
    EXPECT_EQ(tab.EnabledPlugins[0].Title, QStringLiteral("Alpha"));
    tab.SGPlugins->setCurrentCell(0, 0);
    EXPECT_EQ(tab.MemoPluginDesc->toPlainText(), QStringLiteral("First line\nsecond line"));

    // One message at creation, naming the script and the decode manager's texts.
    const QStringList texts = station.dialogs.texts();
    ASSERT_EQ(texts.size(), 1);
    const QStringList lines = texts[0].split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Plugin %1 reports errors:").arg(pluginFolder() + QStringLiteral("broken.lua")));
    EXPECT_EQ(lines[1], QStringLiteral("Lua interpreter error"));
    EXPECT_EQ(lines[2], QStringLiteral("plugins/broken.lua:1: unexpected symbol near <eof>"));

    // Through the dialog's command: "Disable all", then Cancel, leaves nothing enabled until the
    // next show reloads the stored states; OK stores the rows' states.
    showSettings([&](hbx::ui::FrmSettings& d) {
        tab.BtnDisableAll->click();
        d.reject();
    });
    EXPECT_TRUE(enabled().isEmpty());
    EXPECT_EQ(station.dialogs.texts().size(), 2); // the broken script again, at the show
    showSettings([&](hbx::ui::FrmSettings& d) {
        EXPECT_EQ(enabled(), (QStringList{"alpha.lua --", "gamma.lua A-"}));
        tab.SetRowState(1, PluginsTab::AskUser);
        d.accept();
    });
    EXPECT_EQ(enabled(), (QStringList{"alpha.lua --", "beta.lua -U", "gamma.lua A-"}));
    const QString text = QString::fromUtf8(station.settingsText());
    for (const char* line : {"alpha.lua=0", "beta.lua=3", "broken.lua=0", "gamma.lua=2"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
}

TEST_F(MainPluginsTest, NoScriptsGiveAnEmptyGrid)
{
    PluginsTab& tab = *windows().plugins;
    EXPECT_EQ(tab.SGPlugins->rowCount(), 0);
    EXPECT_TRUE(tab.EnabledPlugins.empty());
    EXPECT_EQ(tab.SGPlugins->width(), tab.LAvailablePlugins->sizeHint().width() + 10);
    EXPECT_TRUE(station.dialogs.asked.empty());
}

// The profile window is made with the windows and stays hidden; F9 shows it at the scan its
// selector holds, not modal; a double click on a scan's profile in a parameter tree opens it at
// that scan.
TEST_F(MainPluginsTest, ProfileCommandAndTreeDoubleClickOpenTheWindowAtAScan)
{
    namespace t = hbx::ui::test;
    hbx::app::InitParamDescriptions();
    hbx::ui::FrmProfile& profile = *main().ProfileWindow;
    ASSERT_EQ(&profile, windows().profile.get());
    EXPECT_FALSE(profile.isVisible());
    EXPECT_EQ(main().ActShowProfile->shortcut(), QKeySequence(Qt::Key_F9));

    std::vector<t::Scan> scans(3);
    scans[1].samples = 800;
    scans[2].samples = 600;
    const t::Code code(scans);
    profile.SetParams(code.list, 1.5, 10);
    profile.SEScanNumber->setValue(2);
    main().ActShowProfile->trigger();
    EXPECT_TRUE(profile.isVisible());
    EXPECT_FALSE(profile.isModal());
    EXPECT_EQ(profile.SEScanNumber->value(), 2);
    EXPECT_EQ(profile.LOfScans->text(), QStringLiteral("of 3"));
    profile.hide();

    // The main window's details page, as a shown code fills it.
    hbx::ui::FrameDetailedParams& details = *main().FrameDetails;
    ASSERT_TRUE(details.ShowParams(code.list, 1.5, -1));
    main().PCRightBottom->setCurrentWidget(main().TSDetailedParams);
    main().resize(1280, 900);
    main().show();
    details.VstParams->expandAll();
    QApplication::processEvents();
    // Individual scans > scan 3 > its profile, on the value column.
    const QAbstractItemModel& model = details.Tree().Model();
    const QModelIndex scan3 = model.index(2, 0, model.index(0, 0));
    const QModelIndex chart = model.index(0, 1, scan3);
    ASSERT_TRUE(details.Tree().IsChartRow(chart));
    details.VstParams->scrollTo(chart);
    QApplication::processEvents();
    const QPoint at = details.VstParams->visualRect(chart).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, details.VstParams->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(details.VstParams->viewport(), &event);
    }
    EXPECT_TRUE(profile.isVisible());
    EXPECT_EQ(profile.SEScanNumber->value(), 3);
    EXPECT_EQ(profile.LSProfile->count(), 600);
    details.Clear();
}
