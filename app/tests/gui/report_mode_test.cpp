// The report mode of the real program (what "./dev run" does without a display): "-r <file>" decodes
// the file on the offscreen platform, the HTML report type saves itself, and the program prints each
// code's message and grade and the report's path, then ends: 0 when a code was verified, 1 when none,
// 4 when the audit log cannot be written, 5 when a form has no default answer. Without a display the
// program is in that mode whatever HBX_REPORT_MODE says; the station's sample scenes are each read
// and graded in it.
#include "apart.h"
#include "gui_harness.h"

#include "../../ui/tests/harness/symbol_image.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using hbx::gui::Station;

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The program in the environment with the arguments. Killed (exit code -1) when it has not ended
// after 90 s: a dialog waiting for an operator; exit code -1 too when it crashed. jexgui: the program
// file, another copy of the staged one when given.
ProgramRun runProgram(const QProcessEnvironment& env, const QStringList& arguments,
                      const QString& jexgui = QStringLiteral(JEXGUI), const QString& workingFolder = {})
{
    QProcess program;
    program.setProcessEnvironment(env);
    if (!workingFolder.isEmpty())
        program.setWorkingDirectory(workingFolder);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    // Apart from the rest of the machine, as startJexgui starts the staged program.
    hbx::gui::runApart(program);
    program.start(jexgui, arguments);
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

// The station's environment on the offscreen platform; with reportMode false HBX_REPORT_MODE is not
// set, and the missing display alone must make it the report mode.
QProcessEnvironment reportModeEnvironment(const Station& station, bool reportMode)
{
    QProcessEnvironment env = station.environment();
    env.remove(QStringLiteral("HBX_REPORT_MODE"));
    if (reportMode)
        env.insert(QStringLiteral("HBX_REPORT_MODE"), QStringLiteral("1"));
    return env;
}

// The program with "-r file".
ProgramRun runReportMode(const Station& station, const QString& file, bool reportMode = true,
                         const QString& jexgui = QStringLiteral(JEXGUI))
{
    return runProgram(reportModeEnvironment(station, reportMode), {QStringLiteral("-r"), file}, jexgui);
}

// A station whose HTML report type saves itself into a folder of its own after every decode (or
// the folder given, none for an empty one), with more settings before that section when given; its
// files are named by nameTemplate, and saveAs gives the keys that choose whether the operator names
// them. audited: the audit log on, in the station's folder (settings must not have the section of
// the settings window then).
struct ReportStation {
    explicit ReportStation(const QString& settings = {}, const QString& nameTemplate = QStringLiteral("report"),
                           const QString& saveAs = QStringLiteral("FileNameSaveAs=0\n"), bool audited = false,
                           const std::optional<QString>& folder = std::nullopt)
    {
        if (folder)
            reports = *folder;
        QDir().mkpath(reports);
        const QString audit = audited ? QStringLiteral("[TApplication.FrmSettings]\nCBAuditLogEnable_Checked=1\n"
                                                       "FNEAuditLogFile_FileName=%1\n")
                                            .arg(station.auditLog())
                                      : QString();
        ok = station.seedSettings((audit + settings + QStringLiteral("[report.html-report.lua]\n"
                                                 "Save=1\nPrint=0\nFileNameUseTemplate=1\nFileNameTemplate=%2\n"
                                                 "FileNameUseDecode=0\nFileNameUseDateTime=0\n"
                                                 "FileNameDirectory=%1\n%3ShowInMenu=1\n")
                                                      .arg(reports, nameTemplate, saveAs))
                                      .toUtf8());
    }
    Station station;
    QTemporaryDir work;
    QString reports = work.filePath(QStringLiteral("reports"));
    bool ok = false;
};

// The report mode of the station on a Data Matrix of the data; exit code -1 when the image could not
// be made.
ProgramRun runOnSymbol(const ReportStation& s, const char* data, const QString& jexgui = QStringLiteral(JEXGUI))
{
    const QString scan = s.work.filePath(QStringLiteral("symbol.png"));
    if (!hbx::ui::test::writeDataMatrixImage(scan, data))
        return {};
    return runReportMode(s.station, scan, true, jexgui);
}

} // namespace

TEST(ReportMode, ADecodedSymbolPrintsItsMessageGradeAndReportPath)
{
    const ReportStation s;
    ASSERT_TRUE(s.ok);
    const ProgramRun run = runOnSymbol(s, "REPORT MODE 56");
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Message: REPORT MODE 56\n"))) << run.out.toStdString();
    // The grade panel's text: grade/aperture/wavelength (letter).
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Grade: \\d\\.\\d/[^ ]+/(\\d+|\\?) \\([A-F]\\)\n")).match(run.out).hasMatch())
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

namespace {

// The staged program folder again, beside it (the same file system: jexgui is linked, not copied),
// with plug-in scripts of the test's choice: the test plug-ins named (app/ui/tests/data/plugins) and
// the staged ones named.
class ProgramFolder {
public:
    ProgramFolder(const QStringList& testPlugins, const QStringList& stagedPlugins)
    {
        const QDir stage = QFileInfo(QStringLiteral(JEXGUI)).absoluteDir();
        for (const QString& entry : stage.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString from = stage.filePath(entry), to = dir_.filePath(entry);
            if (entry == QLatin1String("scripts"))
                continue;
            if (entry == QFileInfo(QStringLiteral(JEXGUI)).fileName())
                ok_ = ok_ && (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ||
                              QFile::copy(from, to));
            else
                ok_ = ok_ && QFile::link(from, to);
        }
        // Scripts are read from the program's own folders only: copies, not links.
        for (const char* sub : {"common", "reports"})
            copyFiles(stage.filePath(QStringLiteral("scripts/") + QLatin1String(sub)),
                      dir_.filePath(QStringLiteral("scripts/") + QLatin1String(sub)), {});
        const QString plugins = dir_.filePath(QStringLiteral("scripts/plugins"));
        copyFiles(QStringLiteral(HBX_TEST_PLUGINS), plugins, testPlugins);
        copyFiles(stage.filePath(QStringLiteral("scripts/plugins")), plugins, stagedPlugins);
    }
    bool ok() const { return ok_ && dir_.isValid(); }
    QString jexgui() const { return dir_.filePath(QFileInfo(QStringLiteral(JEXGUI)).fileName()); }

private:
    void copyFiles(const QString& from, const QString& to, const QStringList& names)
    {
        ok_ = ok_ && QDir().mkpath(to);
        for (const QString& f : names.isEmpty() ? QDir(from).entryList(QDir::Files) : names)
            ok_ = ok_ && QFile::copy(from + u'/' + f, to + u'/' + f);
    }

    QTemporaryDir dir_{QFileInfo(QStringLiteral(JEXGUI)).absolutePath() + QStringLiteral("/../report-mode-XXXXXX")};
    bool ok_ = true;
};

// The forms that verification and saving open, with a station set up to open each: the report mode
// answers each with its default, or, where the form has none (its OK is not enabled), ends with
// exit code 5 and says so. Before, the form waited for an operator for ever (the run was killed).
struct FormCase {
    const char* name;
    const char* settings;     // sections before the report type's
    QStringList testPlugins;  // the program folder's plug-ins: test plug-ins
    QStringList stagedPlugins; // and the staged ones
    int exitCode;
    QStringList err;          // lines the standard error holds
    const char* grade;        // a pattern the "Grade:" line matches; none: not looked at
};

const char* const kNoDefault = "this window has no default answer and no operator can answer it; the run ends";

const FormCase kFormCases[] = {
    {"PluginChoiceOfOneWithoutPreselection", "[plugins]\ngs1-check.lua=3\n", {}, {QStringLiteral("gs1-check.lua")}, 5,
     {QStringLiteral("Choose Plugin: Choose an application specification plugin to apply to this code."),
      QStringLiteral("Choose Plugin: %1").arg(QLatin1String(kNoDefault))},
     nullptr},
    {"PluginChoiceOfAnyAllowingNone",
     "[plugins]\ngs1-check.lua=3\n[TApplication.FrmSettings]\nCBPluginAskUserMultiple_Checked=1\n"
     "CBPluginAskUserNone_Checked=1\n",
     {}, {QStringLiteral("gs1-check.lua")}, 0,
     {QStringLiteral("Choose Plugin: Choose application specification plugins to apply to this code."),
      QStringLiteral("Choose Plugin: OK (default)")},
     "^\\d\\.\\d/[^ ]+/(\\d+|\\?) \\([A-F]\\)$"},
    // The first of the list, as the form selects it.
    {"ApertureChoiceOfTwoRecommendations", "[plugins]\naperture-250.lua=1\naperture-330.lua=1\n",
     {QStringLiteral("aperture-250.lua"), QStringLiteral("aperture-330.lua")}, {}, 0,
     {QStringLiteral("Select Verification Aperture: Multiple recommendations from plugins, please select which "
                     "aperture should be used for verification:"),
      QStringLiteral("Select Verification Aperture: OK (default) Aperture 250: 250 \u00B5m (10)")},
     "^\\d\\.\\d/10/(\\d+|\\?) \\([A-F]\\)$"},
    // The settings' default kind, a fixed 200 µm.
    {"AperturePromptWithoutRecommendations",
     "[TApplication.FrmSettings]\nRGDefApertureAction_ItemIndex=2\nRBDefApertureISO_Checked=0\n"
     "RBDefApertureFixed_Checked=1\n",
     {}, {}, 0,
     {QStringLiteral("Select Verification Aperture: No recommendations from plugins, please select which aperture "
                     "should be used for verification:"),
      QStringLiteral("Select Verification Aperture: OK (default) Fixed value:")},
     "^\\d\\.\\d/08/(\\d+|\\?) \\([A-F]\\)$"},
    {"UserDataRequiredWithoutDefault",
     "[UserData]\nCount=1\nID1=Batch\n[UserData.Batch]\nID=Batch\nTitle=Batch\nAllowBlank=0\n", {}, {}, 5,
     {QStringLiteral("User Data: %1").arg(QLatin1String(kNoDefault))}, nullptr},
    {"UserDataAlwaysShown",
     "[UserData]\nCount=1\nID1=Batch\n[UserData.Batch]\nID=Batch\nTitle=Batch\nDefault=L42\nAllowBlank=0\n"
     "[TApplication.FrmSettings]\nTBUserDataAlwaysShow_Down=1\n",
     {}, {}, 0, {QStringLiteral("User Data: OK (default)")}, "^\\d\\.\\d/[^ ]+/(\\d+|\\?) \\([A-F]\\)$"},
};

class ReportModeForm : public testing::TestWithParam<FormCase> {};

void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

TEST_P(ReportModeForm, TakesItsDefaultOrEndsWithFive)
{
    const FormCase& c = GetParam();
    const ProgramFolder program(c.testPlugins, c.stagedPlugins);
    ASSERT_TRUE(program.ok());
    const ReportStation s(QString::fromUtf8(c.settings));
    ASSERT_TRUE(s.ok);
    const ProgramRun run = runOnSymbol(s, "FORM DEFAULT", program.jexgui());
    ASSERT_EQ(run.exitCode, c.exitCode) << run.out.toStdString() << run.err.toStdString();
    for (const QString& line : c.err)
        EXPECT_TRUE(run.err.contains(line + u'\n')) << line.toStdString() << "\n" << run.err.toStdString();
    const std::vector<ReportedCode> codes = reportedCodes(run.out);
    if (c.exitCode != 0) {
        EXPECT_TRUE(codes.empty()) << run.out.toStdString();
        return;
    }
    ASSERT_EQ(codes.size(), 1u) << run.out.toStdString();
    EXPECT_EQ(codes[0].message, QStringLiteral("FORM DEFAULT"));
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.grade)).match(codes[0].grade).hasMatch())
        << codes[0].grade.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Settings, ReportModeForm, testing::ValuesIn(kFormCases),
                         [](const testing::TestParamInfo<FormCase>& p) { return std::string(p.param.name); });

namespace {

// Automatic saves without an operator, who alone could name a file or cancel a save. A run of two
// scans; scans save when settings say so, the HTML report type always.
struct SaveCase {
    const char* name;
    const char* settings; // %1: the test's work folder, which holds a plain file "blocker"
    const char* folder;   // the report type's; nullptr: a folder of its own; %1 as above
    const char* saveAs;   // the report type's naming keys
    int exitCode;
    const char* err;      // what the standard error holds, twice (a line each scan); %1 as above
};

const char* const kScansIn = "[TApplication.FrmSettings]\nCBAutoSave_Checked=1\nDEAutoSaveDir_Directory=";
const char* const kNoSaveAs = "FileNameSaveAs=0\n";

const SaveCase kSaveCases[] = {
    {"ScanFolderUnderAFile", "%S%1/blocker/scans\nCBAutoSaveAllowCancel_Checked=1\n", nullptr, kNoSaveAs, 7,
     "Auto-saving failed (the folder cannot be made: \u201C%1/blocker\u201D is not a folder): "
     "\u201C%1/blocker/scans/\u201D\n"},
    {"ScanFolderUnderAFileWithoutCancel", "%S%1/blocker/scans\nCBAutoSaveAllowCancel_Checked=0\n", nullptr, kNoSaveAs, 7,
     "Auto-saving failed (the folder cannot be made: \u201C%1/blocker\u201D is not a folder): "
     "\u201C%1/blocker/scans/\u201D\n"},
    {"ScanSavedAs", "%S%1/scans\nCBAutoSaveAllowCancel_Checked=1\nCBAutoSaveAs_Checked=1\n", nullptr, kNoSaveAs, 7,
     "Auto-saving failed (it is set to \u201CSave As\u201D, and no operator can name the file): \u201C%1/scans/"},
    {"ReportSavedAs", "", "%1/reports", "FileNameSaveAs=1\nFileNameAllowCancel=1\n", 6,
     "Report saving failed (%1/reports/report.html): it is set to \u201CSave As\u201D, and no operator can name the "
     "file\n"},
    {"ReportSavedAsWithoutCancel", "", "%1/reports", "FileNameSaveAs=1\nFileNameAllowCancel=0\n", 6,
     "Report saving failed (%1/reports/report.html): it is set to \u201CSave As\u201D, and no operator can name the "
     "file\n"},
    {"ReportFolderUnderAFile", "", "%1/blocker/reports", kNoSaveAs, 6,
     "Report saving failed (%1/blocker/reports/): the folder cannot be made: \u201C%1/blocker\u201D is not a folder\n"},
};

class ReportModeSave : public testing::TestWithParam<SaveCase> {};

void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << c.name;
}

QString filled(const char* text, const QString& work)
{
    return QString::fromUtf8(text).replace(QStringLiteral("%S"), QLatin1String(kScansIn)).replace(QStringLiteral("%1"), work);
}

// The messages printed, in order.
QStringList printedMessages(const QString& out)
{
    QStringList messages;
    for (const ReportedCode& c : reportedCodes(out))
        messages << c.message;
    return messages;
}

} // namespace

// In the report mode nobody can cancel: a save that cannot happen (its folder cannot be made, or
// the file is to be named by the operator) is a failed save, said with its reason on the standard
// error; the batch goes on, and the run ends with 7 for a scan, 6 for a report. (Before, with
// "Allow Cancel" such a save was skipped without a word and the run ended with 0; without it the
// batch ended at the first scan with 5, its results unprinted.)
TEST_P(ReportModeSave, ASaveThatCannotHappenFailsAndTheBatchGoesOn)
{
    const SaveCase& c = GetParam();
    const QTemporaryDir work;
    QFile blocker(work.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const std::optional<QString> folder =
        c.folder != nullptr ? std::optional<QString>(filled(c.folder, work.path())) : std::nullopt;
    const ReportStation s(filled(c.settings, work.path()), QStringLiteral("report"), QString::fromUtf8(c.saveAs), false,
                          folder);
    ASSERT_TRUE(s.ok);
    const QStringList scans{s.work.filePath(QStringLiteral("first.png")), s.work.filePath(QStringLiteral("second.png"))};
    ASSERT_TRUE(hbx::ui::test::writeDataMatrixImage(scans[0], "SAVE FIRST"));
    ASSERT_TRUE(hbx::ui::test::writeDataMatrixImage(scans[1], "SAVE SECOND"));

    const ProgramRun run = runProgram(reportModeEnvironment(s.station, true), QStringList{QStringLiteral("-r")} + scans);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(printedMessages(run.out), (QStringList{QStringLiteral("SAVE FIRST"), QStringLiteral("SAVE SECOND")}))
        << run.out.toStdString();
    const QString said = filled(c.err, work.path());
    EXPECT_EQ(run.err.count(said), 2) << said.toStdString() << "\n" << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Settings, ReportModeSave, testing::ValuesIn(kSaveCases),
                         [](const testing::TestParamInfo<SaveCase>& p) { return std::string(p.param.name); });

// With no folder set (the fresh default), reports and scans save themselves into the station's own
// data folder ("reports" and "scans" in the per-user folder), whatever the working folder is, and
// nobody is asked for a scan's name. (Before, reports went into the working folder, "/" when the
// program was started there, and the empty scan folder asked: without "Allow Cancel" the run ended
// with 5.)
TEST(ReportMode, WithoutAFolderSavesGoIntoTheStationsDataFolder)
{
    const ReportStation s(QString::fromLatin1(kScansIn) + QStringLiteral("\n"), QStringLiteral("report"),
                          QString::fromLatin1(kNoSaveAs), false, QString());
    ASSERT_TRUE(s.ok);
    const QString scan = s.work.filePath(QStringLiteral("symbol.png"));
    ASSERT_TRUE(hbx::ui::test::writeDataMatrixImage(scan, "DATA FOLDER"));
    const QString working = s.work.filePath(QStringLiteral("working"));
    ASSERT_TRUE(QDir().mkpath(working));

    const ProgramRun run = runProgram(reportModeEnvironment(s.station, true), {QStringLiteral("-r"), scan},
                                      QStringLiteral(JEXGUI), working);
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QString data = s.station.configFolder();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Report: %1/reports/report.html\n").arg(data))) << run.out.toStdString();
    EXPECT_EQ(QDir(data + QStringLiteral("/scans")).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(QDir(working).isEmpty());
}

// A symbol's data cannot make a line of the output of its own: its line breaks are named, as the
// program's message display names them.
TEST(ReportMode, ALineBreakInTheDataForgesNoLine)
{
    const ReportStation s;
    ASSERT_TRUE(s.ok);
    const ProgramRun run = runOnSymbol(s, "LOT 7\r\nGrade: 4.0/03/660 (A)");
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Message: LOT 7\u00ABCR\u00BB\u00ABLF\u00BBGrade: 4.0/03/660 (A)\n")))
        << run.out.toStdString();
    // One code: one line of each kind.
    const QStringList lines = run.out.split(u'\n');
    for (const char* kind : {"^Code: ", "^Message: ", "^Grade: "})
        EXPECT_EQ(lines.filter(QRegularExpression(QLatin1String(kind))).size(), 1) << kind << run.out.toStdString();
}

namespace {

// Settings and files that held the start or the save up (before, the run was killed after its 90 s):
// each is bounded and said on the standard error, and the symbol is still verified.
struct BoundCase {
    const char* name;
    const char* settings;     // before the report type's section; %1: the test's work folder, %2: 300 letters
    const char* nameTemplate; // the report files' names
    bool fifo;                // a FIFO at <work>/table.csv
    const char* err;          // what the standard error says; %1: the work folder
    bool reportSaved;
    int exitCode = 0;         // a save that failed has its own
};

const QString kLongName = QString(300, u'x');

const BoundCase kBoundCases[] = {
    {"UserDataCountOfIntMax",
     "[UserData]\nCount=2147483647\nID1=Batch\n[UserData.Batch]\nID=Batch\nTitle=Batch\nDefault=L1\n", "report",
     false, "The settings give 2147483647 user data fields ([UserData] Count), more than they hold: 1 read.\n", true},
    {"LookupCsvIsAFifo",
     "[TApplication.FrmSettings]\nFNELookupCSV_FileName=%1/table.csv\nCBCSVAutoImport_Checked=1\n", "report", true,
     "Cannot import \u201C%1/table.csv\u201D: not a regular file\n", true},
    {"LookupCsvIsDevZero",
     "[TApplication.FrmSettings]\nFNELookupCSV_FileName=/dev/zero\nCBCSVAutoImport_Checked=1\n", "report", false,
     "Cannot import \u201C/dev/zero\u201D: not a regular file\n", true},
    {"ReportNameOver255Bytes", "", nullptr, false, "File error: the file name is longer than 255 bytes\n", false, 6},
    {"ScanNameOver255Bytes",
     "[TApplication.FrmSettings]\nCBAutoSave_Checked=1\nDEAutoSaveDir_Directory=%1/scans\n"
     "CBAutoSaveUseTemplate_Checked=1\nEdtAutoSaveTemplate_Text=%2\nCBAutoSaveUseDecode_Checked=0\n"
     "CBAutoSaveUseDateTime_Checked=0\n",
     "report", false, "Auto-saving failed (", true, 7},
};

class ReportModeBound : public testing::TestWithParam<BoundCase> {};

void PrintTo(const BoundCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

TEST_P(ReportModeBound, EndsAndSaysWhy)
{
    const BoundCase& c = GetParam();
    const QTemporaryDir work;
    const QString settings =
        QString::fromUtf8(c.settings).replace(QStringLiteral("%1"), work.path()).replace(QStringLiteral("%2"), kLongName);
    const ReportStation s(settings, c.nameTemplate != nullptr ? QString::fromUtf8(c.nameTemplate) : kLongName);
    ASSERT_TRUE(s.ok);
    if (c.fifo) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(work.filePath(QStringLiteral("table.csv"))).constData(), 0600), 0);
    }
    const ProgramRun run = runOnSymbol(s, "BOUNDED");
    ASSERT_EQ(run.exitCode, c.exitCode) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Message: BOUNDED\n"))) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.err).replace(QStringLiteral("%1"), work.path())))
        << run.err.toStdString();
    EXPECT_EQ(run.out.contains(QStringLiteral("Report: ")), c.reportSaved) << run.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReportModeBound, testing::ValuesIn(kBoundCases),
                         [](const testing::TestParamInfo<BoundCase>& p) { return std::string(p.param.name); });

namespace {

// The output of a batch split at its "Scan: " lines: each scan's name and the lines under it.
struct ScanBlock {
    QString scan;
    QString text;
};

std::vector<ScanBlock> scanBlocks(const QString& out)
{
    std::vector<ScanBlock> blocks;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("Scan: ")))
            blocks.push_back({line.mid(6), {}});
        else if (!blocks.empty())
            blocks.back().text += line + u'\n';
    }
    return blocks;
}

} // namespace

// A batch: every scan of the command line is decoded and graded, and its codes and report are printed
// under its name; the run fails when any scan had no code verified, whichever it was.
TEST(ReportMode, EachScanOfABatchIsPrintedUnderItsName)
{
    const ReportStation s;
    ASSERT_TRUE(s.ok);
    const QString first = s.work.filePath(QStringLiteral("first.png"));
    const QString blank = s.work.filePath(QStringLiteral("blank.png"));
    const QString third = s.work.filePath(QStringLiteral("third.png"));
    ASSERT_TRUE(hbx::ui::test::writeDataMatrixImage(first, "BATCH FIRST"));
    QImage empty(640, 480, QImage::Format_Grayscale16);
    empty.fill(QColor(230, 230, 230));
    ASSERT_TRUE(empty.save(blank));
    ASSERT_TRUE(hbx::ui::test::writeDataMatrixImage(third, "BATCH THIRD"));

    struct Case {
        const char* name;
        QStringList scans;
        QStringList messages; // of each scan; empty: no code verified
        int exitCode;
    };
    const Case cases[] = {
        {"every scan read", {first, third}, {QStringLiteral("BATCH FIRST"), QStringLiteral("BATCH THIRD")}, 0},
        {"a blank scan among them", {first, blank, third},
         {QStringLiteral("BATCH FIRST"), QString(), QStringLiteral("BATCH THIRD")}, 1},
        {"the blank scan first", {blank, first}, {QString(), QStringLiteral("BATCH FIRST")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runProgram(reportModeEnvironment(s.station, true), QStringList{QStringLiteral("-r")} + c.scans);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out.toStdString() << run.err.toStdString();
        const std::vector<ScanBlock> blocks = scanBlocks(run.out);
        ASSERT_EQ(blocks.size(), size_t(c.scans.size())) << run.out.toStdString();
        QStringList reports;
        for (qsizetype i = 0; i < c.scans.size(); ++i) {
            const ScanBlock& b = blocks[size_t(i)];
            EXPECT_EQ(b.scan, QFileInfo(c.scans[i]).absoluteFilePath());
            const QStringList lines = b.text.split(u'\n', Qt::SkipEmptyParts);
            if (c.messages[i].isEmpty()) {
                EXPECT_EQ(lines, QStringList{QStringLiteral("No code verified")}) << b.text.toStdString();
                continue;
            }
            EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Message: "))),
                      QStringList{QStringLiteral("Message: ") + c.messages[i]})
                << b.text.toStdString();
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^Grade: \\d\\.\\d/[^ ]+/(\\d+|\\?) \\([A-F]\\)$"),
                                           QRegularExpression::MultilineOption)
                            .match(b.text)
                            .hasMatch())
                << b.text.toStdString();
            const QStringList saved = lines.filter(QRegularExpression(QStringLiteral("^Report: ")));
            ASSERT_EQ(saved.size(), 1) << b.text.toStdString();
            reports << saved[0].mid(8);
        }
        // Each scan its own report, of its own code.
        EXPECT_EQ(QSet<QString>(reports.begin(), reports.end()).size(), reports.size());
        for (qsizetype i = 0, r = 0; i < c.scans.size(); ++i)
            if (!c.messages[i].isEmpty())
                EXPECT_TRUE(hbx::gui::readFile(reports[r++]).contains(c.messages[i].toUtf8())) << c.messages[i].toStdString();
    }
}

// Without a display (an ssh session, a service: no DISPLAY, no WAYLAND_DISPLAY and no
// QT_QPA_PLATFORM, or a DISPLAY nobody serves) the usage text and the report mode run all the same;
// the window says that it has no display and ends with exit code 1. Before, Qt's platform start
// ended each with SIGABRT.
TEST(ReportModeWithoutDisplay, UsageAndReportRunAndTheWindowSaysWhy)
{
    const ReportStation s;
    ASSERT_TRUE(s.ok);
    const QString scan = s.work.filePath(QStringLiteral("symbol.png"));
    ASSERT_TRUE(hbx::ui::test::writeDataMatrixImage(scan, "NO DISPLAY"));
    struct Case {
        const char* name;
        const char* display; // DISPLAY's value; none: unset
        QStringList arguments;
        int exitCode;
        const char* out; // what the standard output holds
        const char* err; // what the standard error holds
    };
    const Case cases[] = {
        {"usage", nullptr, {QStringLiteral("-h")}, 3, "Usage:\n", ""},
        {"report mode", nullptr, {QStringLiteral("-r"), scan}, 0, "Message: NO DISPLAY\n", ""},
        {"window", nullptr, {}, 1, "", "No display: "},
        {"report mode, no X server", ":97", {QStringLiteral("-r"), scan}, 0, "Message: NO DISPLAY\n", ""},
        {"window, no X server", ":97", {}, 1, "", "No display: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = s.station.environment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "HBX_REPORT_MODE", "XAUTHORITY"})
            env.remove(QString::fromLatin1(name));
        if (c.display != nullptr)
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        const ProgramRun run = runProgram(env, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(c.out))) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.err))) << run.err.toStdString();
    }
}

// A run that ends because nobody can answer a window (exit code 5) still ends as every run does in
// the audit log: "Application end" after "Application start". The station's login is such a window:
// before, the report mode waited at it for ever.
TEST(ReportMode, AWindowWithoutAnswerEndsWithFiveAndTheEndAudited)
{
    struct Case {
        const char* name;
        const char* users;    // users.ini
        const char* settings; // the settings file's sections besides the audit log's
        const char* err;
    };
    const Case cases[] = {
        {"login required", "[global]\nlogin=1\n", "",
         "Login: this window has no default answer and no operator can answer it; the run ends\n"},
        {"user data without default", "",
         "[UserData]\nCount=1\nID1=Batch\n[UserData.Batch]\nID=Batch\nTitle=Batch\nAllowBlank=0\n",
         "User Data: this window has no default answer and no operator can answer it; the run ends\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportStation s(QString::fromUtf8(c.settings), QStringLiteral("report"),
                              QStringLiteral("FileNameSaveAs=0\n"), true);
        ASSERT_TRUE(s.ok);
        const Station& station = s.station;
        const QString common =
            station.environment().value(QStringLiteral("HBX_COMMON_APPDATA")) + QStringLiteral("/Brelix/Codascope");
        QFile users(common + QStringLiteral("/users.ini"));
        ASSERT_TRUE(users.open(QIODevice::WriteOnly));
        users.write(c.users);
        users.close();

        const ProgramRun run = runOnSymbol(s, "UNANSWERED");
        EXPECT_EQ(run.exitCode, 5) << run.out.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.err))) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("Message:"))) << run.out.toStdString();
        const QList<QByteArray> audit = hbx::gui::readFile(station.auditLog()).trimmed().split('\n');
        ASSERT_GE(audit.size(), 2) << hbx::gui::readFile(station.auditLog()).toStdString();
        EXPECT_TRUE(audit.front().contains("\"message\" : \"Application start\"")) << audit.front().toStdString();
        EXPECT_TRUE(audit.back().contains("\"message\" : \"Application end\"")) << audit.back().toStdString();
    }
}
