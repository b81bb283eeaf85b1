// The windows' side of the program's start-up: the core's questions as the operator sees them, and a
// main window that cannot make its engine ending the program.
#include "hbx/ui/windows.h"

#include "harness/station.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

using hbx::ui::WidgetsStartupUi;
using hbx::ui::test::ScriptedDialogs;
using hbx::ui::test::Station;

TEST(WidgetsStartupUi, StartupQuestionsUseTheDialogService)
{
    ScriptedDialogs dialogs;
    WidgetsStartupUi ui(dialogs);
    ui.fatalError(QStringLiteral("Failed to stop other instance"));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.asked[0].buttons, QMessageBox::Abort); // the only button
    EXPECT_EQ(dialogs.asked[0].text, QStringLiteral("Failed to stop other instance"));

    dialogs.buttons = {QMessageBox::Yes, QMessageBox::Abort};
    EXPECT_TRUE(ui.confirmKill(QStringLiteral("terminate?")));
    EXPECT_FALSE(ui.confirmKill(QStringLiteral("terminate?")));
    EXPECT_EQ(dialogs.asked.back().buttons, QMessageBox::Yes | QMessageBox::Abort);
}

// The windows come up on the configuration files; the settings storage only with the command line.
TEST(WidgetsStartupUi, CreatesTheMainWindowThenItsStorage)
{
    Station station;
    WidgetsStartupUi ui(station.dialogs, hbx::ui::test::stageOptions());
    ui.createWindows(station.open());
    ASSERT_NE(ui.windows(), nullptr);
    hbx::ui::FrmMain& w = *ui.windows()->mainWindow;
    EXPECT_EQ(w.objectName(), QStringLiteral("FrmMain"));
    EXPECT_EQ(w.propStorage(), nullptr);
    ui.processCommandLine({});
    EXPECT_NE(w.propStorage(), nullptr);
}

// A dialog service that also says what it shows, so that a process that ends can be heard.
class SayingDialogs : public ScriptedDialogs {
public:
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons choices,
                                        QMessageBox::StandardButton def) override
    {
        std::fprintf(stderr, "box: %s\n", text.toUtf8().constData());
        return ScriptedDialogs::message(parent, icon, title, text, choices, def);
    }
};

TEST(WidgetsStartupUiDeathTest, EngineThatCannotStartEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    Station station;
    station.seedAuditLog();
    station.seed(station.perUser() + QStringLiteral("decode.ini"), "[general\nnot an ini");
    SayingDialogs dialogs;
    EXPECT_EXIT(
        {
            WidgetsStartupUi ui(dialogs, hbx::ui::test::stageOptions());
            ui.createWindows(station.open());
        },
        ::testing::ExitedWithCode(1), "box: Decode manager initialisation failed: File error");
    QFile log(station.auditLog());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("\"Application end\""));
}

// A dialog service that asks the run to end (as a signal or a "stop" from another instance does)
// at its first message: the first scan's.
class EndingDialogs : public ScriptedDialogs {
public:
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons choices,
                                        QMessageBox::StandardButton def) override
    {
        if (ui != nullptr && asked.empty())
            ui->quit(128 + 15);
        return ScriptedDialogs::message(parent, icon, title, text, choices, def);
    }
    WidgetsStartupUi* ui = nullptr;
};

// The report mode's batch ends at an end asked during a scan or before the batch: no further scan is
// loaded. Before, each scan after it was loaded and decoded all the same.
TEST(WidgetsStartupUi, AnEndStopsTheReportBatchBeforeItsNextScan)
{
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "asked before the batch" : "asked during the first scan");
        Station station;
        EndingDialogs dialogs;
        WidgetsStartupUi ui(dialogs, hbx::ui::test::stageOptions());
        ui.setReportMode(true);
        ui.createWindows(station.open());
        ASSERT_NE(ui.windows(), nullptr);
        dialogs.ui = &ui;
        // Scans that do not exist: each one loaded says so in a message.
        hbx::app::CommandLine batch;
        for (const char* name : {"first.png", "second.png", "third.png"})
            batch.files.push_back({station.perUser() + QString::fromLatin1(name), false});
        if (before)
            ui.quit(128 + 1);
        ui.processCommandLine(batch);
        EXPECT_EQ(dialogs.texts().size(), before ? 0 : 1) << dialogs.texts().join(u'\n').toStdString();
    }
}
