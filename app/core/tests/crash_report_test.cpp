// The crash report, through a small program on the core: an exception escaping a worker and a
// memory fault each end the program with status 255 and leave a report naming where it happened.
// And the per-user temporary folder the report goes to.
#include "hbx/platform/crash.h"
#include "hbx/platform/temp_folder.h"

#include "test_util.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <fcntl.h>

#include <gtest/gtest.h>

using namespace hbx::app;

namespace {

struct ProbeRun {
    int status = -1;
    QByteArray out;
    QStringList reports; // report files left in the temporary folder
};

ProbeRun runProbe(const char* mode, const test::ScratchDir& tmp, const QString& asanExtra = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    if (!asanExtra.isEmpty())
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + u':' + asanExtra);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(HBX_APPCORE_PROBE), {QString::fromUtf8(mode)});
    ProbeRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput() + p.readAllStandardError();
    const QDir folder(tmp.path(QStringLiteral("jex-%1").arg(::geteuid())));
    for (const QString& f : folder.entryList({QStringLiteral("jex-crash-report-*.txt")}, QDir::Files))
        r.reports << folder.filePath(f);
    return r;
}

// addr2line's function name for the third field of an address line.
QByteArray functionAt(const QByteArray& addressLine)
{
    const QList<QByteArray> f = addressLine.trimmed().split(',');
    if (f.size() < 4)
        return "<no module>";
    QProcess p;
    p.start(QStringLiteral("addr2line"), {QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-e"),
                                           QStringLiteral(HBX_APPCORE_PROBE), QString::fromLatin1(f[3])});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().split('\n').value(0);
}

void expectReportHead(const QList<QByteArray>& lines, const QByteArray& exceptionLine)
{
    ASSERT_GE(lines.size(), 6);
    // The release, and the commit apart from it: never read as a third number of the release.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Brelix Codascope \\d+\\.\\d+ \\([0-9a-f]+\\)\\r$"))
                    .match(QString::fromLatin1(lines[0]))
                    .hasMatch())
        << lines[0].constData();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Time: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\r$"))
                    .match(QString::fromLatin1(lines[1])).hasMatch())
        << lines[1].constData();
    EXPECT_EQ(lines[2], exceptionLine + "\r");
    EXPECT_EQ(lines[3], "Address,Module,Offset,ImageBase+Offset\r");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^0x[0-9A-F]{16},hbx_appcore_probe,0x[0-9A-F]+,0x[0-9A-F]+\\r$"))
                    .match(QString::fromLatin1(lines[4])).hasMatch())
        << lines[4].constData();
}

} // namespace

TEST(CrashReport, WorkerExceptionWritesReportAtOnceAndMainThreadShowsIt)
{
    test::ScratchDir tmp;
    const ProbeRun r = runProbe("worker-throw", tmp);
    EXPECT_EQ(r.status, 255) << r.out.constData();
    EXPECT_TRUE(r.out.contains("worker ended, report saved: 1")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("crash message on the main thread\nThere has been a problem and Brelix Codascope has to close."))
        << r.out.constData();
    ASSERT_EQ(r.reports.size(), 1);
    EXPECT_TRUE(r.out.contains(("Crash report saved to: " + r.reports[0]).toUtf8()));
    const QList<QByteArray> lines = test::readFile(r.reports[0]).split('\n');
    expectReportHead(lines, "Exception (std::runtime_error): disk on fire");
    // The first address is the throw site, then its callers.
    EXPECT_TRUE(functionAt(lines[4]).startsWith("throwingFunction")) << functionAt(lines[4]).constData();
    EXPECT_EQ(test::modeOf(r.reports[0]), 0600u);
}

// An exception on the main thread: what nobody catches reaches std::terminate, which reports it the
// same way; what escapes an event handler the event dispatch hands to the report at once, so that
// the code that ran the event loop never sees it (the probe's would catch it and go on).
TEST(CrashReport, MainThreadExceptionsAreReported)
{
    for (const char* mode : {"uncaught", "event-throw"}) {
        SCOPED_TRACE(mode);
        test::ScratchDir tmp;
        const ProbeRun r = runProbe(mode, tmp);
        EXPECT_EQ(r.status, 255) << r.out.constData();
        EXPECT_FALSE(r.out.contains("caught by the code")) << r.out.constData();
        EXPECT_TRUE(r.out.contains("crash message on the main thread")) << r.out.constData();
        ASSERT_EQ(r.reports.size(), 1);
        const QList<QByteArray> lines = test::readFile(r.reports[0]).split('\n');
        expectReportHead(lines, "Exception (std::runtime_error): disk on fire");
        EXPECT_TRUE(functionAt(lines[4]).startsWith("throwingFunction")) << functionAt(lines[4]).constData();
    }
}

TEST(CrashReport, FatalSignalWritesReportAndEndsWith255)
{
    test::ScratchDir tmp;
    // The sanitizer's own handler would take the fault first.
    const ProbeRun r = runProbe("segv", tmp, QStringLiteral("handle_segv=0"));
    EXPECT_EQ(r.status, 255) << r.out.constData();
    EXPECT_FALSE(r.out.contains("crash message")); // a signal shows nothing
    ASSERT_EQ(r.reports.size(), 1);
    const QList<QByteArray> lines = test::readFile(r.reports[0]).split('\n');
    expectReportHead(lines, "Exception (SIGSEGV): Segmentation fault");
    EXPECT_TRUE(functionAt(lines[4]).startsWith("faultingFunction")) << functionAt(lines[4]).constData();
}

TEST(CrashReport, ReportTextIsLaidOutExactly)
{
    hbx::platform::crash::Trace t;
    t.frames[0] = 0x1234;
    t.count = 1;
    // 2026-12-13T10:13:05Z
    const hbx::platform::crash::ReportInput in{"1.2.3", "EAccessViolation", "Access violation", &t, 1797156785};
    char buf[1024];
    const size_t n = hbx::platform::crash::formatReport(buf, sizeof buf, in);
    EXPECT_EQ(std::string(buf, n), "Brelix Codascope 1.2.3\r\nTime: 2026-12-13T10:13:05Z\r\n"
                                   "Exception (EAccessViolation): Access violation\r\n"
                                   "Address,Module,Offset,ImageBase+Offset\r\n0x0000000000001234\r\n");
    // A short buffer cuts the text instead of overrunning.
    char small[20];
    EXPECT_EQ(hbx::platform::crash::formatReport(small, sizeof small, in), sizeof small - 1);
}

// The fixed folder is used only when it is this user's and closed to everyone else; otherwise the
// run gets a folder of its own.
TEST(TempFolder, UsesOnlyAPrivateFolderOfThisUser)
{
    test::ScratchDir base;
    const QString fixed = base.path(QStringLiteral("jex-%1").arg(::geteuid()));
    const std::string b = base.path().toStdString();

    const std::string first = hbx::platform::makeUserTempFolder(b);
    EXPECT_EQ(QString::fromStdString(first), fixed + u'/');
    EXPECT_EQ(test::modeOf(fixed), 0700u);
    EXPECT_EQ(hbx::platform::makeUserTempFolder(b), first);

    const auto ownRun = [&] {
        const std::string f = hbx::platform::makeUserTempFolder(b);
        return QString::fromStdString(f);
    };
    // Opened to the group: not trusted.
    ASSERT_EQ(::chmod(fixed.toLocal8Bit().constData(), 0770), 0);
    QString other = ownRun();
    EXPECT_TRUE(other.startsWith(fixed + u'-')) << other.toStdString();
    EXPECT_EQ(test::modeOf(other.chopped(1)), 0700u);
    // A link in its place: not followed.
    ASSERT_TRUE(QDir().rmdir(fixed));
    ASSERT_EQ(::symlink("/tmp", fixed.toLocal8Bit().constData()), 0);
    other = ownRun();
    EXPECT_TRUE(other.startsWith(fixed + u'-')) << other.toStdString();
    ASSERT_TRUE(QFile::remove(fixed));
    if (::geteuid() == 0) {
        // Another user's folder of that name.
        ASSERT_TRUE(QDir().mkdir(fixed));
        ASSERT_EQ(::chmod(fixed.toLocal8Bit().constData(), 0700), 0);
        ASSERT_EQ(::chown(fixed.toLocal8Bit().constData(), test::unprivileged().uid, test::unprivileged().gid), 0);
        other = ownRun();
        EXPECT_TRUE(other.startsWith(fixed + u'-')) << other.toStdString();
    }
    // A link planted under a fixed name is not followed when a file is opened there.
    const QString target = base.path(QStringLiteral("target"));
    ASSERT_TRUE(test::writeFile(target, "keep"));
    ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), (QString::fromStdString(first) + QStringLiteral("jex-audit-export.html")).toLocal8Bit().constData()), 0);
    EXPECT_LT(hbx::platform::openInFolder(first, "jex-audit-export.html", O_WRONLY | O_TRUNC, 0600), 0);
    EXPECT_EQ(test::readFile(target), QByteArray("keep"));
}
