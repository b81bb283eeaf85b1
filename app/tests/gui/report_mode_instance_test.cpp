// The report mode started while the program's window is open, in this session or another: it
// never brings that instance to the front, asks to end it or stops it. It says so on the standard
// error and ends with code 2 before it touches the reader or any file of the station.
#include "gui_harness.h"

#include "../../ui/tests/harness/symbol_image.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using hbx::gui::Station;

namespace {

struct ReportRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ReportRun runReportMode(const Station& station, const QString& file)
{
    QProcess report;
    QProcessEnvironment env = station.environment();
    env.insert(QStringLiteral("HBX_REPORT_MODE"), QStringLiteral("1"));
    report.setProcessEnvironment(env);
    report.start(QStringLiteral(JEXGUI), {QStringLiteral("-r"), file});
    ReportRun run;
    if (!report.waitForFinished(90000)) {
        report.kill();
        report.waitForFinished(5000);
        return run;
    }
    run.out = QString::fromUtf8(report.readAllStandardOutput());
    run.err = QString::fromUtf8(report.readAllStandardError());
    if (report.exitStatus() == QProcess::NormalExit)
        run.exitCode = report.exitCode();
    return run;
}

} // namespace

class ReportModeBesideTheWindow : public hbx::gui::ScreenTest {};

TEST_F(ReportModeBesideTheWindow, LeavesTheRunningProgramAloneAndEndsWithCodeTwo)
{
    ASSERT_TRUE(station.seedSettings(QStringLiteral("[TApplication.FrmSettings]\nCBAuditLogEnable_Checked=1\n"
                                                    "FNEAuditLogFile_FileName=%1\n")
                                         .arg(station.auditLog())
                                         .toUtf8()));
    QProcess program;
    const QString window = hbx::gui::startProgram(program, display, station);
    ASSERT_FALSE(window.isEmpty()) << "the main window did not appear";
    QTemporaryDir work;
    const QString scan = work.filePath(QStringLiteral("symbol.png"));
    ASSERT_TRUE(hbx::ui::test::writeDataMatrixImage(scan, "LEFT ALONE"));
    const QByteArray auditBefore = hbx::gui::readFile(station.auditLog());

    const Station otherSession; // its own runtime folder: another session of the station
    struct Case {
        const char* name;
        const Station* station;
    };
    const Case cases[] = {{"this session", &station}, {"another session", &otherSession}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportRun run = runReportMode(*c.station, scan);
        EXPECT_EQ(run.exitCode, 2) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("Another instance is already running; this run leaves it alone and ends")))
            << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("would you like to terminate it"))) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("Message:"))) << run.out.toStdString();
        EXPECT_EQ(program.state(), QProcess::Running);
    }
    // Nothing was written to the running station's audit log meanwhile (a stop would be there).
    EXPECT_FALSE(auditBefore.isEmpty());
    EXPECT_EQ(hbx::gui::readFile(station.auditLog()).toStdString(), auditBefore.toStdString());
    EXPECT_EQ(hbx::gui::quitProgram(display, program, window), 0);
}
