// The report mode of the real program (what "./dev run" does without a display): "-r <file>" decodes
// the file on the offscreen platform, the HTML report type saves itself, and the program prints each
// code's message and grade and the report's path, then ends: 0 when a code was verified, 1 when none,
// 4 when the audit log cannot be written. Without a display the program is in that mode whatever
// HBX_REPORT_MODE says; the station's sample scenes are each read and graded in it.
#include "gui_harness.h"

#include "../../ui/tests/harness/symbol_image.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using hbx::gui::Station;

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The program on the offscreen platform with "-r file"; with reportMode false HBX_REPORT_MODE is not
// set, and the missing display alone must make it the report mode. Killed (exit code -1) when it has
// not ended after 90 s: a dialog waiting for an operator.
ProgramRun runReportMode(const Station& station, const QString& file, bool reportMode = true)
{
    QProcess program;
    QProcessEnvironment env = station.environment();
    env.remove(QStringLiteral("HBX_REPORT_MODE"));
    if (reportMode)
        env.insert(QStringLiteral("HBX_REPORT_MODE"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    hbx::gui::startJexgui(program, {QStringLiteral("-r"), file});
    ProgramRun run;
    if (!program.waitForFinished(90000)) {
        program.kill();
        program.waitForFinished(5000);
        return run;
    }
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    run.err = QString::fromUtf8(program.readAllStandardError());
    if (program.exitStatus() == QProcess::NormalExit)
        run.exitCode = program.exitCode();
    return run;
}

// A station whose HTML report type saves itself into a folder of its own after every decode, with
// more settings before that section when given.
struct ReportStation {
    explicit ReportStation(const QString& settings = {})
    {
        QDir().mkpath(reports);
        ok = station.seedSettings((settings + QStringLiteral("[report.html-report.lua]\n"
                                                 "Save=1\nPrint=0\nFileNameUseTemplate=1\nFileNameTemplate=report\n"
                                                 "FileNameUseDecode=0\nFileNameUseDateTime=0\n"
                                                 "FileNameDirectory=%1\nFileNameSaveAs=0\nShowInMenu=1\n")
                                                      .arg(reports))
                                      .toUtf8());
    }
    Station station;
    QTemporaryDir work;
    QString reports = work.filePath(QStringLiteral("reports"));
    bool ok = false;
};

} // namespace

TEST(ReportMode, ADecodedSymbolPrintsItsMessageGradeAndReportPath)
{
    const ReportStation s;
    ASSERT_TRUE(s.ok);
    const QString scan = s.work.filePath(QStringLiteral("symbol.png"));
    ASSERT_TRUE(hbx::ui::test::writeDataMatrixImage(scan, "REPORT MODE 56"));

    const ProgramRun run = runReportMode(s.station, scan);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Message: REPORT MODE 56\n"))) << run.out.toStdString();
    // The grade panel's text: grade/aperture/wavelength (letter).
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Grade: \\d\\.\\d/[^ ]+/-?\\d+ \\([A-F]\\)\n")).match(run.out).hasMatch())
        << run.out.toStdString();
    const QString report = s.reports + QStringLiteral("/report.html");
    EXPECT_TRUE(run.out.contains(QStringLiteral("Report: ") + QFileInfo(report).absoluteFilePath() + u'\n'))
        << run.out.toStdString();
    EXPECT_GT(QFileInfo(report).size(), 0);
}

// With no automatic action set up, a scene of several codes (which in the window wait for the
// operator to pick one) still has every code verified and graded: the report mode has no operator.
TEST(ReportMode, EveryCodeOfSeveralIsGradedWithoutAutomaticActions)
{
    const Station station;
    const QString scene = QStringLiteral(HBX_SAMPLES_DIR "/several-symbols.png");
    const ProgramRun run = runReportMode(station, scene, false);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    const QRegularExpression graded(QStringLiteral("^Grade: \\d\\.\\d/[^ ]+/660 \\([A-F]\\)$"),
                                    QRegularExpression::MultilineOption);
    int grades = 0;
    for (auto it = graded.globalMatch(run.out); it.hasNext(); it.next())
        ++grades;
    EXPECT_EQ(grades, 3) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("not verified"))) << run.out.toStdString();
}

TEST(ReportMode, ABlankImageEndsWithCodeOneAndNoReport)
{
    const ReportStation s;
    ASSERT_TRUE(s.ok);
    const QString scan = s.work.filePath(QStringLiteral("blank.png"));
    QImage blank(640, 480, QImage::Format_Grayscale16);
    blank.fill(QColor(230, 230, 230));
    ASSERT_TRUE(blank.save(scan));

    const ProgramRun run = runReportMode(s.station, scan);
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("No code verified"))) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("Report: "))) << run.out.toStdString();
    EXPECT_TRUE(QDir(s.reports).isEmpty());
}

// Started while the program's window is open, in this session or another, the report mode never
// brings that instance to the front, asks to end it or stops it: it says so on the standard error
// and ends with code 2 before it touches the reader or any file of the station.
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
        const ProgramRun run = runReportMode(*c.station, scan);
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

// Without an operator a Retry of the audit prompt would wait for ever for someone to mend the log:
// the report mode ends with exit code 4, the failure and the record that could not be written on
// the standard error.
TEST(ReportMode, AnAuditLogThatCannotBeWrittenEndsWithFour)
{
    const Station station;
    const QTemporaryDir work;
    // A plain file where the log's folder should be: nobody, root included, can make the log.
    const QString blocker = work.filePath(QStringLiteral("logs"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString log = blocker + QStringLiteral("/audit.log");
    ASSERT_TRUE(station.seedSettings(QStringLiteral("[TApplication.FrmSettings]\nCBAuditLogEnable_Checked=1\n"
                                                    "FNEAuditLogFile_FileName=%1\n")
                                         .arg(log)
                                         .toUtf8()));
    const QString scan = work.filePath(QStringLiteral("symbol.png"));
    ASSERT_TRUE(hbx::ui::test::writeDataMatrixImage(scan, "AUDIT"));

    const ProgramRun run = runReportMode(station, scan);
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Failed to open \u201C%1\u201D, check permissions").arg(log)))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("\"section\" : \"General\", \"message\" : \"Application start\" }")))
        << run.err.toStdString();
}

namespace {

// One code of the report mode's output: its "Code:", "Message:" and "Grade:" lines.
struct ReportedCode {
    QString symbology, message, grade;
};

std::vector<ReportedCode> reportedCodes(const QString& out)
{
    std::vector<ReportedCode> codes;
    for (const QString& line : out.split(u'\n')) {
        if (line.startsWith(QStringLiteral("Code: ")))
            codes.push_back({line.mid(6), {}, {}});
        else if (!codes.empty() && line.startsWith(QStringLiteral("Message: ")))
            codes.back().message = line.mid(9);
        else if (!codes.empty() && line.startsWith(QStringLiteral("Grade: ")))
            codes.back().grade = line.mid(7);
    }
    return codes;
}

std::vector<std::string> sampleScenes()
{
    std::vector<std::string> names;
    for (const QFileInfo& f : QDir(QStringLiteral(HBX_SAMPLES_DIR)).entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
        names.push_back(f.completeBaseName().toStdString());
    return names;
}

} // namespace

// The station's sample scenes as "./dev run" reads them without a display: the offscreen platform
// alone (no HBX_REPORT_MODE) makes the report mode, each scene in a fresh configuration (dot-peened
// ones with DPM enabled at startup). Every message of the scene's .txt is read, and each such code
// is graded from the reader record the scene carries: a grade letter, and for a pharmacode (which
// has no grade) a pass.
class SampleScene : public testing::TestWithParam<std::string> {};

TEST_P(SampleScene, ReadAndGraded)
{
    const QString name = QString::fromStdString(GetParam());
    const ReportStation s(name.startsWith(QStringLiteral("dpm-"))
                              ? QStringLiteral("[TApplication.FrmSettings]\nCBDPMEnable_Checked=1\n")
                              : QString());
    ASSERT_TRUE(s.ok);
    const QString dir = QStringLiteral(HBX_SAMPLES_DIR);
    const QByteArray expected = hbx::gui::readFile(dir + u'/' + name + QStringLiteral(".txt"));
    const QStringList messages = QString::fromUtf8(expected).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(messages.isEmpty()) << "no expected message for " << name.toStdString();

    const ProgramRun run = runReportMode(s.station, dir + u'/' + name + QStringLiteral(".png"), false);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    const std::vector<ReportedCode> codes = reportedCodes(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Report: ") + QFileInfo(s.reports).absoluteFilePath()))
        << run.out.toStdString();
    const QRegularExpression graded(QStringLiteral("^(DPM )?\\d\\.\\d/[^ ]+/660(/45Q)? \\([A-F]\\)$"));
    for (const QString& message : messages) {
        SCOPED_TRACE(message.toStdString());
        const auto code = std::find_if(codes.begin(), codes.end(), [&](const ReportedCode& c) { return c.message == message; });
        ASSERT_NE(code, codes.end()) << run.out.toStdString();
        if (code->symbology.startsWith(QStringLiteral("Laetus")))
            EXPECT_EQ(code->grade, QStringLiteral("Pass")) << run.out.toStdString();
        else
            EXPECT_TRUE(graded.match(code->grade).hasMatch()) << code->grade.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleScene, testing::ValuesIn(sampleScenes()),
                         [](const testing::TestParamInfo<std::string>& p) {
                             std::string name = p.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
