// The settings dialog's list of plug-in scripts and the enabled plug-ins it builds.
#include "../src/plugins_tab.h"

#include "harness/station.h"
#include "hbx/ui/frm_settings.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using hbx::ui::PluginsTab;

namespace {

// Runs the plug-in tab inside a real settings dialog. A test first puts down the scripts, their
// infos and the stored settings and then calls open(), because the list is built from what is
// there at that moment.
class PluginsTabTest : public ::testing::Test {
protected:
    // Script files (their contents do not matter: the information comes from infos).
    void scripts(const QStringList& names)
    {
        QDir().mkpath(folder());
        for (const QString& n : names)
            station.seed(folder() + n, "-- plug-in\n");
    }
    // Ends in a slash because file names are appended to it directly.
    QString folder() const { return station.perUser() + QStringLiteral("scripts/plugins/"); }

    // Builds the dialog and adds the tab to it. The dialog owns the tab, so the returned reference
    // is good for as long as settings lives.
    PluginsTab& open()
    {
        station.open();
        settings = std::make_unique<hbx::ui::FrmSettings>(station.conf(), station.dialogs);
        // Stands in for reading the script: the information is looked up by the bare file name. A
        // file without an entry gets an empty TPluginInfo, which has no title and no errors.
        auto tab = std::make_unique<PluginsTab>(*settings, station.dialogs, folder(), [this](const QString& file) {
            const auto it = infos.find(QFileInfo(file).fileName());
            return it != infos.end() ? it->second : hbx::app::TPluginInfo{};
        });
        // The reference must be taken before the move on the next line, which leaves tab null. The
        // object itself stays where it is.
        PluginsTab& t = *tab;
        settings->AddExtension(std::move(tab));
        return t;
    }

    // The texts of one grid column from top to bottom: column 0 is the title and column 1 the
    // state.
    static QStringList column(const PluginsTab& tab, int c)
    {
        QStringList out;
        for (int r = 0; r < tab.SGPlugins->rowCount(); ++r)
            out << tab.SGPlugins->item(r, c)->text();
        return out;
    }
    // Writes each enabled plug-in as its file name and two flags, A for AlwaysShow and U for
    // AskUser, with a dash for a flag that is off. "d.lua A-" is shown always and does not ask.
    static QStringList enabled(const PluginsTab& tab)
    {
        QStringList out;
        for (const hbx::app::TEnabledPlugin& p : tab.EnabledPlugins)
            out << QStringLiteral("%1 %2%3").arg(QFileInfo(p.Name).fileName(), p.AlwaysShow ? "A" : "-",
                                                 p.AskUser ? "U" : "-");
        return out;
    }

    hbx::ui::test::Station station;
    std::map<QString, hbx::app::TPluginInfo> infos;
    // Declared last and so destroyed first, while infos, which the tab's reader looks into, still
    // exists.
    std::unique_ptr<hbx::ui::FrmSettings> settings;
};

// The first two members stay empty. A test that needs a failing script sets ErrorText and LuaError
// by name afterwards.
hbx::app::TPluginInfo info(const char* title, int defaultOn, const char* description = "")
{
    return {{}, {}, QString::fromUtf8(title), QString::fromUtf8(description), defaultOn};
}

} // namespace

TEST_F(PluginsTabTest, StoredStatesAndDefaultsGiveTheEnabledPlugins)
{
    // Listed by name, whatever order the folder gives.
    scripts({QStringLiteral("e.lua"), QStringLiteral("a.lua"), QStringLiteral("c.lua"), QStringLiteral("b.lua"),
             QStringLiteral("d.lua"), QStringLiteral("notes.txt")});
    // notes.txt gets no entry and is expected to be missing from the list, as it is not a .lua
    // file.
    infos = {{QStringLiteral("a.lua"), info("Alpha", 1, "first\nsecond")},
             {QStringLiteral("b.lua"), info("Beta", 0)},
             {QStringLiteral("c.lua"), info("Gamma", 1)},
             {QStringLiteral("d.lua"), info("Delta", 0)},
             {QStringLiteral("e.lua"), info("Epsilon", 0)}};
    // Keys are file names. Here -1 is off, 2 is always show and 3 is ask user, while a.lua and
    // b.lua have no key and fall back to what the script itself asks for.
    station.seedSettings("[plugins]\nc.lua=-1\nd.lua=2\ne.lua=3\n");
    PluginsTab& tab = open();

    // The order is that of the file names, a to e, not of the titles, which is why "Gamma" comes
    // before "Delta".
    EXPECT_EQ(column(tab, 0), (QStringList{"Alpha", "Beta", "Gamma", "Delta", "Epsilon"}));
    EXPECT_EQ(column(tab, 1), (QStringList{"Default (On)", "Default (Off)", "Off", "Always Show", "Ask User"}));
    // A default-off plug-in without a key stays out; "Always Show" and "Ask User" carry their flags.
    EXPECT_EQ(enabled(tab), (QStringList{"a.lua --", "d.lua A-", "e.lua -U"}));
    EXPECT_EQ(tab.EnabledPlugins[0].Title, QStringLiteral("Alpha"));
    // Name holds the full path, while the settings key is the bare file name.
    EXPECT_EQ(tab.EnabledPlugins[0].Name, folder() + QStringLiteral("a.lua"));

    // Making a row current is what fills the description box.
    tab.SGPlugins->setCurrentCell(0, 0);
    EXPECT_EQ(tab.MemoPluginDesc->toPlainText(), QStringLiteral("first\nsecond"));

    // The settings audit sees each row by the tab and the plug-in's title.
    settings->FormShow();
    // The key joins the tab's caption and the title with "->", and the value is the state as the
    // grid words it.
    const QHash<QString, QString> snapshot = settings->TakeSettingsSnapshot();
    EXPECT_EQ(snapshot.value(QStringLiteral("Plugins->Alpha")), QStringLiteral("Default (On)"));
    EXPECT_EQ(snapshot.value(QStringLiteral("Plugins->Delta")), QStringLiteral("Always Show"));
}

TEST_F(PluginsTabTest, ThePickListIndexIsTheStateAndOkStoresIt)
{
    scripts({QStringLiteral("a.lua"), QStringLiteral("b.lua")});
    infos = {{QStringLiteral("a.lua"), info("Alpha", 0)}, {QStringLiteral("b.lua"), info("Beta", 1)}};
    // The stored 1 means on and overrides the script's own default, which is off.
    station.seedSettings("[plugins]\na.lua=1\n");
    PluginsTab& tab = open();
    settings->FormShow();

    tab.SGPlugins->setCurrentCell(0, 1);
    // The combo box does not exist until the cell is being edited, so the search for it has to
    // come after this call.
    tab.SGPlugins->edit(tab.SGPlugins->model()->index(0, 1));
    auto* editor = tab.SGPlugins->findChild<QComboBox*>(QStringLiteral("StateEditor"));
    ASSERT_NE(editor, nullptr);
    QStringList items;
    for (int i = 0; i < editor->count(); ++i)
        items << editor->itemText(i);
    // The index in this list is the state, and the stored number is one less: Off is index 0 and
    // stored as -1, Default is 1 and stored as 0, Ask User is 4 and stored as 3. A new entry
    // anywhere but at the end would change the meaning of stored settings. The second text names
    // this script's own default.
    EXPECT_EQ(items, (QStringList{"Off", "Default (Off)", "On", "Always Show", "Ask User"}));
    EXPECT_EQ(editor->currentIndex(), PluginsTab::On);
    editor->setCurrentIndex(PluginsTab::AskUser);
    // Qt sends activated when the user picks an entry and not when code sets the index, so the
    // test sends it itself.
    emit editor->activated(PluginsTab::AskUser);
    EXPECT_EQ(tab.Rows()[0].State, PluginsTab::AskUser);
    EXPECT_EQ(column(tab, 1).first(), QStringLiteral("Ask User"));
    // Picked, not yet taken: the enabled list changes on OK.
    EXPECT_EQ(enabled(tab), (QStringList{"a.lua --", "b.lua --"}));

    // OK rebuilds the enabled list and writes the states. The row nobody touched is written too,
    // as b.lua=0 for Default.
    settings->accept();
    EXPECT_EQ(enabled(tab), (QStringList{"a.lua -U", "b.lua --"}));
    const QString text = QString::fromUtf8(station.settingsText());
    EXPECT_TRUE(text.contains(QStringLiteral("a.lua=3"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("b.lua=0"))) << text.toStdString();
}

TEST_F(PluginsTabTest, DisableAllThenCancelLastsUntilTheNextShow)
{
    scripts({QStringLiteral("a.lua"), QStringLiteral("b.lua")});
    infos = {{QStringLiteral("a.lua"), info("Alpha", 1)}, {QStringLiteral("b.lua"), info("Beta", 0)}};
    // b.lua is off by default and on by its key, so both plug-ins start enabled.
    station.seedSettings("[plugins]\nb.lua=1\n");
    PluginsTab& tab = open();
    settings->FormShow();
    ASSERT_EQ(enabled(tab).size(), 2);

    // Unlike a pick in the grid, the button changes the enabled list at once, without waiting for
    // OK.
    tab.BtnDisableAll->click();
    EXPECT_TRUE(tab.EnabledPlugins.empty());
    EXPECT_EQ(column(tab, 1), (QStringList{"Off", "Off"}));
    // Cancel neither brings the list back nor writes anything. The seeded settings have no a.lua
    // key, so finding one would mean that the disabled state had been stored.
    settings->reject();
    EXPECT_TRUE(tab.EnabledPlugins.empty());
    EXPECT_FALSE(QString::fromUtf8(station.settingsText()).contains(QStringLiteral("a.lua=")));

    settings->FormShow();
    // Showing the dialog again reads the stored settings afresh: a.lua is on by default and b.lua
    // by its key.
    EXPECT_EQ(enabled(tab), (QStringList{"a.lua --", "b.lua --"}));

    // "Default all" goes back to each plug-in's own choice at once.
    tab.BtnDefaultAll->click();
    // b.lua drops out although its stored key still says on, because the button goes by the
    // script's default.
    EXPECT_EQ(enabled(tab), (QStringList{"a.lua --"}));
    EXPECT_EQ(column(tab, 1), (QStringList{"Default (On)", "Default (Off)"}));
}

TEST_F(PluginsTabTest, NoScriptsGiveAnEmptyGridAsWideAsItsLabel)
{
    // scripts() was not called, so nothing has created the folder. That must give an empty list
    // and no message to the user.
    PluginsTab& tab = open(); // the folder does not even exist
    EXPECT_EQ(tab.SGPlugins->rowCount(), 0);
    EXPECT_TRUE(tab.EnabledPlugins.empty());
    // With no titles to size it, the grid takes the width of its label plus 10 pixels.
    EXPECT_EQ(tab.SGPlugins->width(), tab.LAvailablePlugins->sizeHint().width() + 10);
    EXPECT_TRUE(station.dialogs.asked.empty());

    // Escape on the grid does not close the dialog.
    int rejected = 0;
    QObject::connect(settings.get(), &QDialog::rejected, [&rejected] { ++rejected; });
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The grid has to use up the key. A key press that a widget ignores is passed on to its
    // parents and would reach the dialog, which takes Escape as Cancel.
    QApplication::sendEvent(tab.SGPlugins, &escape);
    EXPECT_EQ(rejected, 0);
    // A button has no use for Escape, so the same key travels up to the dialog and closes it.
    QApplication::sendEvent(settings->BtnOK, &escape); // elsewhere it does
    EXPECT_EQ(rejected, 1);
}

TEST_F(PluginsTabTest, AScriptReportingErrorsIsListedByItsFileName)
{
    scripts({QStringLiteral("broken.plugin.lua"), QStringLiteral("ok.lua")});
    // Title, description and a default of on are filled in to show that none of them is used once
    // the script reports errors.
    hbx::app::TPluginInfo broken = info("Never shown", 1, "nor this");
    broken.ErrorText = QStringLiteral("script failed");
    broken.LuaError = QStringLiteral("line 3: unexpected symbol");
    infos = {{QStringLiteral("broken.plugin.lua"), broken}, {QStringLiteral("ok.lua"), info("Fine", 1)}};
    PluginsTab& tab = open();

    // Just the last extension is cut off: "broken.plugin.lua" becomes "broken.plugin".
    EXPECT_EQ(column(tab, 0), (QStringList{"broken.plugin", "Fine"}));
    // The broken script counts as off by default in spite of its defaultOn of 1, so it does not
    // get into the enabled list.
    EXPECT_EQ(column(tab, 1), (QStringList{"Default (Off)", "Default (On)"}));
    EXPECT_EQ(enabled(tab), (QStringList{"ok.lua --"}));
    // Exactly one message is expected, with the full path and then ErrorText and LuaError on lines
    // of their own.
    EXPECT_EQ(station.dialogs.texts(),
              (QStringList{QStringLiteral("Plugin %1broken.plugin.lua reports errors:\nscript failed\nline 3: "
                                          "unexpected symbol")
                               .arg(folder())}));
    tab.SGPlugins->setCurrentCell(0, 0);
    EXPECT_TRUE(tab.MemoPluginDesc->toPlainText().isEmpty());
}

TEST_F(PluginsTabTest, StoredValuesThePickListLacksReadAsDefault)
{
    scripts({QStringLiteral("a.lua"), QStringLiteral("b.lua")});
    infos = {{QStringLiteral("a.lua"), info("Alpha", 1)}, {QStringLiteral("b.lua"), info("Beta", 0)}};
    // A value the pick list does not have counts as no value.
    station.seedSettings("[plugins]\na.lua=7\nb.lua=-5\n");
    PluginsTab& tab = open();
    EXPECT_EQ(column(tab, 1), (QStringList{"Default (On)", "Default (Off)"}));
    EXPECT_EQ(enabled(tab), (QStringList{"a.lua --"}));
}
