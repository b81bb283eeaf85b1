// Program start-up with real processes: the start-up probe runs the program's start-up with a
// headless user interface and prints each step it is asked for. Every test has its own instance
// name, lock folders and configuration, so tests run side by side.
#include "hbx/platform/account.h"
#include "hbx/platform/fp_mode.h"
#include "hbx/platform/instance_channel.h"
#include "hbx/platform/only_instance.h"
#include "hbx/platform/process.h"

#include "test_util.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cfenv>
#include <csignal>
#include <iostream>
#include <cmath>
#include <cstring>
#include <grp.h>
#include <memory>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

using namespace hbx;
using namespace hbx::app;

namespace {

const QString kAsked =
    QStringLiteral("confirm Another instance is already running, would you like to terminate it or abort the current instance?");

QList<QByteArray> linesOf(const QByteArray& out)
{
    return out.split('\n');
}

bool hasLine(const QByteArray& out, const QString& line)
{
    return linesOf(out).contains(line.toUtf8());
}

qsizetype countLines(const QByteArray& out, const QString& line)
{
    return linesOf(out).count(line.toUtf8());
}

// One station: instance name, machine lock folder, configuration with the audit log switched on.
struct Station {
    test::ScratchDir dir;
    QString id = QStringLiteral("HbxStartupTest-%1").arg(::getpid());
    QString locks = folder(QStringLiteral("locks"));
    QString config = folder(QStringLiteral("config"));
    QString common = folder(QStringLiteral("common"));
    QString audit = dir.path(QStringLiteral("audit.log"));
    // Login records: only this account may write there, as only root may on a station.
    QString proofs = dir.path(QStringLiteral("proofs"));

    Station()
    {
        QDir().mkpath(proofs);
        ::chmod(proofs.toLocal8Bit().constData(), 0755);
        EXPECT_TRUE(test::writeFile(settingsFile(), "[TApplication.FrmSettings]\nCBAuditLogEnable_Checked=1\n"
                                                    "FNEAuditLogFile_FileName=" + audit.toUtf8() + "\n"));
    }
    // A folder every account may write in.
    QString folder(const QString& name) const
    {
        const QString path = dir.path(name);
        QDir().mkpath(path);
        ::chmod(path.toLocal8Bit().constData(), 0777);
        return path;
    }
    QString settingsFile() const { return config + QStringLiteral("/Brelix/Codascope/jexgui.ini"); }
    QString globalFile(const QString& name) const { return common + QStringLiteral("/Brelix/Codascope/") + name; }

    QStringList args(const QString& session, const QStringList& extra = {}) const
    {
        return QStringList{QStringLiteral("--id"), id, QStringLiteral("--locks"), locks, QStringLiteral("--session"),
                           folder(session), QStringLiteral("--config"), config, QStringLiteral("--common"), common,
                           QStringLiteral("--proofs"), proofs} +
               extra;
    }
    // A start that runs to its end; its event loop ends at once (no input). Output of processes it
    // starts is collected too, until they end.
    platform::ProcessResult run(const QStringList& args) const
    {
        std::vector<std::string> argv{HBX_STARTUP_PROBE};
        for (const QString& a : args)
            argv.push_back(a.toStdString());
        return platform::runProcess(argv);
    }
    QStringList auditMessages() const
    {
        QStringList out;
        for (const QByteArray& line : linesOf(test::readFile(audit)))
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object().value(QStringLiteral("message")).toString();
        return out;
    }
};

// A start that keeps running until its input is closed.
class Running {
public:
    explicit Running(const QStringList& args, const std::function<void()>& childSetup = {})
    {
        p_.setProcessChannelMode(QProcess::MergedChannels);
        if (childSetup)
            p_.setChildProcessModifier(childSetup);
        p_.start(QStringLiteral(HBX_STARTUP_PROBE), args);
        if (p_.waitForStarted())
            pid_ = p_.processId();
    }
    ~Running()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished();
        }
    }
    bool waitFor(const QString& line, int ms = 30000)
    {
        const QDeadlineTimer deadline(ms);
        for (;;) {
            out_ += p_.readAllStandardOutput();
            if (hasLine(out_, line))
                return true;
            if (deadline.hasExpired() || !p_.waitForReadyRead(int(deadline.remainingTime())))
                return hasLine(out_ += p_.readAllStandardOutput(), line);
        }
    }
    // Closes its input and waits for its end: the exit code, or -2.
    int finish()
    {
        p_.closeWriteChannel();
        const bool ended = p_.waitForFinished(30000);
        out_ += p_.readAllStandardOutput();
        return ended && p_.exitStatus() == QProcess::NormalExit ? p_.exitCode() : -2;
    }
    const QByteArray& output() const { return out_; }
    qint64 pid() const { return pid_; }

private:
    QProcess p_;
    QByteArray out_;
    qint64 pid_ = 0;
};

// Waits until some process opens a file of a folder (the folder's own later opens count as well).
class OpenWatch {
public:
    explicit OpenWatch(const QString& folder) : fd_(::inotify_init1(IN_CLOEXEC))
    {
        ::inotify_add_watch(fd_, folder.toLocal8Bit().constData(), IN_OPEN);
    }
    ~OpenWatch() { ::close(fd_); }
    bool waitForOpen(const QString& name, int ms = 30000)
    {
        const QDeadlineTimer deadline(ms);
        alignas(inotify_event) char buf[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                return false;
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->len > 0 && QString::fromLocal8Bit(e->name) == name)
                    return true;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    }

private:
    int fd_;
};

} // namespace

// Same account, same session: the running instance comes to the front once, the new one ends
// without a window and writes no audit record. A client that is not the program is refused, and
// the running instance records who it was. (Before, a refusal left no trace.)
TEST(Startup, SecondStartInTheSameSessionBringsTheFirstToTheFront)
{
    Station st;
    Running a(st.args(QStringLiteral("s1")));
    ASSERT_TRUE(a.waitFor(QStringLiteral("A: loop"))) << a.output().constData();
    EXPECT_FALSE(platform::sendInstanceMessage(st.id.toStdString(), "bringtofront")); // refused: not the program

    const platform::ProcessResult b = st.run(st.args(QStringLiteral("s1"), {QStringLiteral("--tag"), QStringLiteral("B")}));
    const QByteArray bOut = QByteArray::fromStdString(b.output);
    EXPECT_EQ(b.exitStatus, 0) << bOut.constData();
    EXPECT_FALSE(hasLine(bOut, QStringLiteral("B: windows"))) << bOut.constData();
    EXPECT_FALSE(bOut.contains("B: confirm")) << bOut.constData();

    ASSERT_TRUE(a.waitFor(QStringLiteral("A: front"))) << a.output().constData();
    EXPECT_EQ(a.finish(), 0);
    EXPECT_EQ(countLines(a.output(), QStringLiteral("A: front")), 1) << a.output().constData();
    const std::optional<platform::AccountInfo> me = platform::accountById(::getuid());
    const QString refused = QStringLiteral("Instance message \u201Cbringtofront\u201D from user \u201C%1\u201D (process %2) refused")
                                .arg(me ? QString::fromStdString(me->name) : QString::number(::getuid()))
                                .arg(::getpid());
    EXPECT_EQ(st.auditMessages(), (QStringList{QStringLiteral("Application start"), refused, QStringLiteral("Application end")}));
}

// Another session (another runtime folder): the operator is asked. Abort ends the new instance;
// Yes makes the first record who asked and "Application end", end with 0, and the new one runs.
TEST(Startup, AnotherSessionStopsTheFirstOnlyWhenTheOperatorAgrees)
{
    Station st;
    Running a(st.args(QStringLiteral("s1")));
    ASSERT_TRUE(a.waitFor(QStringLiteral("A: loop"))) << a.output().constData();

    const platform::ProcessResult b = st.run(st.args(QStringLiteral("s2"), {QStringLiteral("--tag"), QStringLiteral("B")}));
    const QByteArray bOut = QByteArray::fromStdString(b.output);
    EXPECT_EQ(b.exitStatus, 0) << bOut.constData();
    EXPECT_TRUE(hasLine(bOut, QStringLiteral("B: ") + kAsked)) << bOut.constData();
    EXPECT_FALSE(hasLine(bOut, QStringLiteral("B: windows"))) << bOut.constData();

    const platform::ProcessResult c = st.run(st.args(
        QStringLiteral("s2"), {QStringLiteral("--tag"), QStringLiteral("C"), QStringLiteral("--confirm"), QStringLiteral("yes")}));
    const QByteArray cOut = QByteArray::fromStdString(c.output);
    EXPECT_EQ(c.exitStatus, 0) << cOut.constData();
    EXPECT_TRUE(hasLine(cOut, QStringLiteral("C: windows"))) << cOut.constData();

    EXPECT_EQ(a.finish(), 0);
    EXPECT_TRUE(hasLine(a.output(), QStringLiteral("A: quit"))) << a.output().constData();
    const QStringList audit = st.auditMessages();
    ASSERT_EQ(audit.size(), 5) << audit.join(u'\n').toStdString();
    EXPECT_EQ(audit[0], QStringLiteral("Application start"));
    EXPECT_TRUE(audit[1].startsWith(QStringLiteral("Stop requested from another instance by user \u201C%1\u201D (process ")
                                        .arg(QString::fromStdString(platform::currentUserName()))))
        << audit[1].toStdString();
    EXPECT_EQ(audit.mid(2), (QStringList{QStringLiteral("Application end"), QStringLiteral("Application start"),
                                         QStringLiteral("Application end")}));
}

// The new instance waits for the stopped one's locks, behind the busy window, for as long as the
// limit allows: an instance that ignores "stop" keeps it out.
TEST(Startup, AFirstInstanceThatIgnoresStopKeepsTheNewOneOut)
{
    Station st;
    Running a(st.args(QStringLiteral("s1"), {QStringLiteral("--ignore-stop")}));
    ASSERT_TRUE(a.waitFor(QStringLiteral("A: loop"))) << a.output().constData();

    const platform::ProcessResult b =
        st.run(st.args(QStringLiteral("s2"), {QStringLiteral("--tag"), QStringLiteral("B"), QStringLiteral("--confirm"),
                                              QStringLiteral("yes"), QStringLiteral("--stop-wait"), QStringLiteral("1500")}));
    const QByteArray bOut = QByteArray::fromStdString(b.output);
    EXPECT_EQ(b.exitStatus, 1) << bOut.constData();
    EXPECT_TRUE(hasLine(bOut, QStringLiteral("B: busy Waiting for the other instance to end"))) << bOut.constData();
    EXPECT_TRUE(hasLine(bOut, QStringLiteral("B: fatal Failed to stop other instance"))) << bOut.constData();
    EXPECT_FALSE(hasLine(bOut, QStringLiteral("B: windows"))) << bOut.constData();
    EXPECT_TRUE(a.waitFor(QStringLiteral("A: quit ignored"))) << a.output().constData();
    // Asked once: a "stop" that was taken is not sent again.
    EXPECT_EQ(countLines(a.output(), QStringLiteral("A: quit ignored")), 1) << a.output().constData();
    EXPECT_EQ(a.finish(), 0);
}

// A stopped instance frees the locks only once its engine's threads have ended, which may take
// longer than a second: the new one waits for them and starts, so that one instance runs on.
TEST(Startup, TheNewInstanceStartsWhenTheStoppedOneIsSlowToEnd)
{
    Station st;
    Running a(st.args(QStringLiteral("s1"), {QStringLiteral("--slow-end"), QStringLiteral("3000")}));
    ASSERT_TRUE(a.waitFor(QStringLiteral("A: loop"))) << a.output().constData();

    const platform::ProcessResult b = st.run(st.args(
        QStringLiteral("s2"), {QStringLiteral("--tag"), QStringLiteral("B"), QStringLiteral("--confirm"), QStringLiteral("yes")}));
    const QByteArray bOut = QByteArray::fromStdString(b.output);
    EXPECT_EQ(b.exitStatus, 0) << bOut.constData();
    EXPECT_FALSE(bOut.contains("B: fatal")) << bOut.constData();
    for (const char* line : {"B: busy Waiting for the other instance to end", "B: busy done", "B: windows"})
        EXPECT_TRUE(hasLine(bOut, QString::fromUtf8(line))) << line << "\n" << bOut.constData();
    EXPECT_EQ(a.finish(), 0);
    EXPECT_TRUE(hasLine(a.output(), QStringLiteral("A: ending"))) << a.output().constData();
}

// Without an operator (the report mode) a running instance is left alone, in this session or
// another: no "bringtofront", no question, no "stop"; the run says so on the standard error and
// ends with code 2 before it reads the configuration or writes an audit record.
TEST(Startup, AnUnattendedRunLeavesARunningInstanceAlone)
{
    Station st;
    Running a(st.args(QStringLiteral("s1")));
    ASSERT_TRUE(a.waitFor(QStringLiteral("A: loop"))) << a.output().constData();
    for (const char* session : {"s1", "s2"}) {
        SCOPED_TRACE(session);
        const platform::ProcessResult b = st.run(
            st.args(QString::fromUtf8(session), {QStringLiteral("--tag"), QStringLiteral("B"), QStringLiteral("--unattended"),
                                                 QStringLiteral("--confirm"), QStringLiteral("yes")}));
        const QByteArray bOut = QByteArray::fromStdString(b.output);
        EXPECT_EQ(b.exitStatus, 2) << bOut.constData();
        EXPECT_TRUE(hasLine(bOut, QStringLiteral("Another instance is already running; this run leaves it alone and ends")))
            << bOut.constData();
        for (const char* step : {"B: confirm", "B: language", "B: title", "B: windows"})
            EXPECT_FALSE(bOut.contains(step)) << step << "\n" << bOut.constData();
    }
    // Alone, an unattended run starts as any other.
    EXPECT_EQ(a.finish(), 0);
    EXPECT_FALSE(a.output().contains("A: quit")) << a.output().constData();
    EXPECT_FALSE(a.output().contains("A: front")) << a.output().constData();
    const platform::ProcessResult c = st.run(st.args(QStringLiteral("s2"), {QStringLiteral("--tag"), QStringLiteral("C"),
                                                                           QStringLiteral("--unattended")}));
    EXPECT_EQ(c.exitStatus, 0) << c.output;
    EXPECT_TRUE(hasLine(QByteArray::fromStdString(c.output), QStringLiteral("C: windows"))) << c.output;
    EXPECT_EQ(st.auditMessages(), (QStringList{QStringLiteral("Application start"), QStringLiteral("Application end"),
                                               QStringLiteral("Application start"), QStringLiteral("Application end")}));
}

// The relaunch after a login: a start while another process still holds the locks waits for them
// (about a second) instead of bringing the other to the front.
TEST(Startup, AStartWhileTheLocksAreHeldGetsThemWhenTheyAreFreed)
{
    Station st;
    const QString session = st.folder(QStringLiteral("s1"));
    auto holder = std::make_unique<platform::OnlyInstance>(st.id.toStdString(),
                                                           platform::InstanceLockFolders{st.locks.toStdString(), session.toStdString()});
    ASSERT_TRUE(holder->Acquire());
    OpenWatch watch(st.locks);
    Running b(st.args(QStringLiteral("s1"), {QStringLiteral("--tag"), QStringLiteral("B")}));
    // Its first try has failed once it opened the lock file.
    ASSERT_TRUE(watch.waitForOpen(st.id + QStringLiteral(".lock")));
    holder.reset();
    EXPECT_EQ(b.finish(), 0);
    EXPECT_TRUE(hasLine(b.output(), QStringLiteral("B: windows"))) << b.output().constData();
}

// With a login required, a start without "-n" logs in, starts the program again with "-n" and ends
// without a window; the new one, started the way the launcher starts it, creates its windows. Both
// write their start and end.
TEST(Startup, RequiredLoginRelaunchesWithNAndEndsWithoutWindows)
{
    Station st;
    ASSERT_TRUE(test::writeFile(st.globalFile(QStringLiteral("users.ini")), "[global]\nlogin=1\n"));
    const platform::ProcessResult r = st.run(st.args(QStringLiteral("s1"), {QStringLiteral("--relaunch")}));
    const QByteArray out = QByteArray::fromStdString(r.output);
    EXPECT_EQ(r.exitStatus, 0) << out.constData();
    for (const char* line : {"A: prompt ", "A: relaunch", "A: exit 0", "B: start -n", "B: windows", "B: exit 0"})
        EXPECT_TRUE(hasLine(out, QString::fromUtf8(line))) << line << "\n" << out.constData();
    EXPECT_FALSE(hasLine(out, QStringLiteral("A: windows"))) << out.constData();
    EXPECT_FALSE(hasLine(out, QStringLiteral("B: prompt "))) << out.constData();
    EXPECT_EQ(st.auditMessages(),
              (QStringList{QStringLiteral("Application start"), QStringLiteral("Authentication succeeded for user \u201Coperator\u201D"),
                           QStringLiteral("Application end"), QStringLiteral("Application start"), QStringLiteral("Application end")}));
    // The record was used up.
    EXPECT_TRUE(QDir(st.proofs + u'/' + QString::number(::getuid())).isEmpty());
}

// "-n" typed by hand skips nothing: without the launcher's record the login runs (here it fails,
// as no launcher is beside the probe, and is then cancelled) and the refused skip is audited.
TEST(Startup, MinusNWithoutTheLaunchersRecordStillLogsIn)
{
    Station st;
    ASSERT_TRUE(test::writeFile(st.globalFile(QStringLiteral("users.ini")), "[global]\nlogin=1\n"));
    const QString me = QString::fromStdString(platform::currentUserName());
    const QString refused = QStringLiteral("Start with \u201C-n\u201D refused for user \u201C%1\u201D: not started by a login").arg(me);
    const platform::ProcessResult r = st.run(st.args(QStringLiteral("s1"), {QStringLiteral("--"), QStringLiteral("-n")}));
    const QByteArray out = QByteArray::fromStdString(r.output);
    EXPECT_EQ(r.exitStatus, 0) << out.constData();
    EXPECT_TRUE(hasLine(out, QStringLiteral("A: prompt "))) << out.constData();
    EXPECT_FALSE(hasLine(out, QStringLiteral("A: windows"))) << out.constData();
    EXPECT_EQ(st.auditMessages(),
              (QStringList{QStringLiteral("Application start"), refused,
                           QStringLiteral("Authentication failed for user \u201Coperator\u201D"), QStringLiteral("Application end")}));

    // Without a login required, "-n" changes nothing.
    QFile::remove(st.audit);
    QFile::remove(st.globalFile(QStringLiteral("users.ini")));
    const platform::ProcessResult free = st.run(st.args(QStringLiteral("s1"), {QStringLiteral("--"), QStringLiteral("-n")}));
    EXPECT_TRUE(hasLine(QByteArray::fromStdString(free.output), QStringLiteral("A: windows"))) << free.output;
    EXPECT_EQ(st.auditMessages(), (QStringList{QStringLiteral("Application start"), QStringLiteral("Application end")}));
}

// "-h", "-?" and an unknown option print the usage text and end with code 3 before any window,
// with the start and end audited; a login required is not even asked for. The other options and
// the files reach the window's command line, "-n" only as the restart mark.
TEST(Startup, UsageOptionsEndWithCodeThreeBeforeTheWindows)
{
    Station st;
    ASSERT_TRUE(test::writeFile(st.globalFile(QStringLiteral("users.ini")), "[global]\nlogin=1\n"));
    const QString program = QFileInfo(QStringLiteral(HBX_STARTUP_PROBE)).absolutePath() + QStringLiteral("/jexgui");
    const QStringList usage{QStringLiteral("Usage:"), program + QStringLiteral(" [options] [filename.png]"),
                            QStringLiteral("Options:"), QStringLiteral("    '-p' - reopen most recently opened .png"),
                            QStringLiteral("    '-r' - redecode")};
    struct Case {
        QStringList args;
        QString unrecognised; // the first line, for an unknown option
    };
    const Case cases[] = {
        {{QStringLiteral("-x")}, QStringLiteral("Unrecognised option: -x")},
        {{QStringLiteral("a.png"), QStringLiteral("-Xyz"), QStringLiteral("-h")}, QStringLiteral("Unrecognised option: -Xyz")},
        {{QStringLiteral("-h")}, {}},
        {{QStringLiteral("--help")}, {}},
        {{QStringLiteral("-r"), QStringLiteral("-?")}, {}},
    };
    for (const Case& c : cases) {
        QFile::remove(st.audit);
        const platform::ProcessResult r = st.run(st.args(QStringLiteral("s1"), QStringList{QStringLiteral("--")} + c.args));
        const QByteArray out = QByteArray::fromStdString(r.output);
        SCOPED_TRACE(c.args.join(u' ').toStdString() + "\n" + r.output);
        EXPECT_EQ(r.exitStatus, 3);
        QStringList lines;
        for (const QByteArray& line : linesOf(out))
            if (!line.startsWith("A: ") && !line.isEmpty())
                lines << QString::fromUtf8(line);
        EXPECT_EQ(lines, (c.unrecognised.isEmpty() ? QStringList() : QStringList{c.unrecognised}) + usage);
        EXPECT_FALSE(hasLine(out, QStringLiteral("A: windows")));
        EXPECT_FALSE(hasLine(out, QStringLiteral("A: prompt ")));
        EXPECT_EQ(st.auditMessages(), (QStringList{QStringLiteral("Application start"), QStringLiteral("Application end")}));
    }

    QFile::remove(st.globalFile(QStringLiteral("users.ini")));
    const platform::ProcessResult r =
        st.run(st.args(QStringLiteral("s1"), {QStringLiteral("--"), QStringLiteral("-"), QStringLiteral("-N"),
                                              QStringLiteral("a.png"), QStringLiteral("-p"), QStringLiteral("b.png")}));
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_TRUE(hasLine(QByteArray::fromStdString(r.output), QStringLiteral("A: command line a.png b.png"))) << r.output;
}

// The users file, the settings file and the reader file are checked in that order; the first one
// that cannot be read ends the start with its name, before any audit record. A folder in a file's
// place is unreadable for every account, root included.
TEST(Startup, AnUnreadableConfigurationFileIsFatalInOrder)
{
    Station st;
    ASSERT_EQ(st.run(st.args(QStringLiteral("s1"))).exitStatus, 0); // makes the files
    ASSERT_EQ(st.auditMessages().size(), 2);
    QFile::remove(st.audit);
    const QString users = st.globalFile(QStringLiteral("users.ini"));
    const QString reader = st.globalFile(QStringLiteral("reader.ini"));
    const QString settings = st.settingsFile();
    const QByteArray settingsText = test::readFile(settings);

    struct Case {
        QStringList unreadable;
        QString named;
    };
    const Case cases[] = {
        {{users, settings, reader}, users},
        {{settings, reader}, settings},
        {{reader}, reader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.toStdString());
        for (const QString& f : {users, settings, reader}) {
            QDir(f).removeRecursively();
            QFile::remove(f);
            if (c.unreadable.contains(f))
                ASSERT_TRUE(QDir().mkpath(f));
            else
                ASSERT_TRUE(test::writeFile(f, f == settings ? settingsText : QByteArray()));
        }
        const platform::ProcessResult r = st.run(st.args(QStringLiteral("s1")));
        const QByteArray out = QByteArray::fromStdString(r.output);
        EXPECT_EQ(r.exitStatus, 1) << out.constData();
        EXPECT_TRUE(hasLine(out, QStringLiteral("A: fatal Failed to open \u201C%1\u201D, check permissions").arg(c.named)))
            << out.constData();
        EXPECT_EQ(out.count("A: fatal"), 1) << out.constData();
        EXPECT_FALSE(hasLine(out, QStringLiteral("A: windows")));
    }
    // The settings file was readable in the last case: still no record.
    EXPECT_TRUE(st.auditMessages().isEmpty());
}

namespace {

// Ids without entries in the password database: the kernel needs none.
constexpr gid_t kStationGroup = 64123;
constexpr uid_t kOperatorA = 64101;
constexpr uid_t kOperatorB = 64102;

struct AcrossAccounts {
    const char* name;
    bool firstAsRoot;
    bool hardenedProc; // the first instance sees /proc mounted with hidepid=invisible
    bool otherInStationGroup;
};

// Runs in the child before the program starts: a /proc of its own that shows it no other
// account's processes, as a hardened station mounts it.
bool mountHardenedProc()
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=invisible") == 0;
}

// Empty when a child can mount such a /proc; else why not.
QString hardenedProcFailure()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(mountHardenedProc() ? 0 : errno);
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return QStringLiteral("the child did not end");
    return WEXITSTATUS(status) == 0 ? QString() : QString::fromLocal8Bit(std::strerror(WEXITSTATUS(status)));
}

// A runs the station (as operator A or root); B, another account's start in another session, asks
// it to stop.
void stopAcrossAccounts(const AcrossAccounts& c)
{
    Station st;
    const QString shared = st.common + QStringLiteral("/Brelix/Codascope");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chown(shared.toLocal8Bit().constData(), 0, kStationGroup), 0);
    ASSERT_EQ(::chmod(shared.toLocal8Bit().constData(), 03775), 0);
    // Each account's credentials as a login gives them; a group list without the station's
    // group still holds one.
    const auto becomes = [](uid_t uid, bool ofStation, bool hardenedProc) {
        return [uid, ofStation, hardenedProc] {
            if (hardenedProc && !mountHardenedProc())
                ::_exit(202);
            const gid_t groups[] = {ofStation ? kStationGroup : gid_t(uid)};
            if (::setgroups(1, groups) != 0 || ::setgid(gid_t(uid)) != 0 || ::setuid(uid) != 0)
                ::_exit(201);
        };
    };
    Running a(st.args(QStringLiteral("s1")),
              c.firstAsRoot ? std::function<void()>() : becomes(kOperatorA, true, c.hardenedProc));
    ASSERT_TRUE(a.waitFor(QStringLiteral("A: loop"))) << a.output().constData();

    Station other; // the other account's own configuration; the same station otherwise
    QStringList args = other.args(QStringLiteral("s2"), {QStringLiteral("--tag"), QStringLiteral("B"), QStringLiteral("--confirm"),
                                                         QStringLiteral("yes"), QStringLiteral("--stop-wait"),
                                                         QStringLiteral("1500")});
    args[1] = st.id;
    args[3] = st.locks;
    args[9] = st.common;
    Running b(args, becomes(kOperatorB, c.otherInStationGroup, false));
    const int bExit = b.finish();
    const QByteArray& bOut = b.output();
    const std::optional<platform::AccountInfo> account = platform::accountById(kOperatorB);
    const QString bName = account ? QString::fromStdString(account->name) : QString::number(kOperatorB);
    if (c.otherInStationGroup) {
        EXPECT_EQ(bExit, 0) << bOut.constData();
        EXPECT_TRUE(hasLine(bOut, QStringLiteral("B: windows"))) << bOut.constData();
        EXPECT_EQ(a.finish(), 0);
        EXPECT_TRUE(hasLine(a.output(), QStringLiteral("A: quit"))) << a.output().constData();
        const QStringList audit = st.auditMessages();
        ASSERT_EQ(audit.size(), 3) << audit.join(u'\n').toStdString();
        EXPECT_TRUE(audit[1].startsWith(
            QStringLiteral("Stop requested from another instance by user \u201C%1\u201D (process ").arg(bName)))
            << audit[1].toStdString();
    } else {
        // Not one of the station's accounts: told at once, with nothing offered to stop.
        EXPECT_EQ(bExit, 1) << bOut.constData();
        EXPECT_TRUE(hasLine(bOut, QStringLiteral("B: fatal This account may not start the program: only the station's "
                                                 "accounts, the members of the group \u201C%1\u201D of \u201C%2/\u201D, may")
                                      .arg(kStationGroup)
                                      .arg(shared)))
            << bOut.constData();
        EXPECT_FALSE(bOut.contains("B: confirm")) << bOut.constData();
        EXPECT_FALSE(hasLine(bOut, QStringLiteral("B: windows"))) << bOut.constData();
        // Stops that account sends itself are refused, and the running instance records who sent
        // the first; the ones within the minute after it are counted, the count recorded at the end.
        std::vector<qint64> senders;
        for (int i = 0; i < 3; ++i) {
            Running send({QStringLiteral("--send"), st.id, QStringLiteral("stop")}, becomes(kOperatorB, false, false));
            EXPECT_EQ(send.finish(), 0) << send.output().constData();
            senders.push_back(send.pid());
        }
        EXPECT_EQ(a.finish(), 0);
        EXPECT_FALSE(a.output().contains("A: quit")) << a.output().constData();
        EXPECT_EQ(st.auditMessages(),
                  (QStringList{QStringLiteral("Application start"),
                               QStringLiteral("Instance message \u201Cstop\u201D from user \u201C%1\u201D (process %2) refused")
                                   .arg(bName)
                                   .arg(senders[0]),
                               QStringLiteral("Instance messages from user \u201C%1\u201D refused since the last record "
                                              "of them: 2 (2 \u201Cstop\u201D; the last from process %2)")
                                   .arg(bName)
                                   .arg(senders[2]),
                               QStringLiteral("Application end")}));
    }
}

} // namespace

// Another account's instance stops the running one only when it is one of the station's accounts:
// its process holds the group of the station's shared settings folder. That holds whether the
// running instance sees the other's program (as root) or not (as an operator, which cannot look at
// another account's executable). Any other account may not start the program at all, since only
// the station's accounts may hold its lock: it is told so at once. (Before, it was offered to stop
// the running one, was refused and waited out the stop limit.) A stop it sends itself is refused,
// and the running one records the refusal.
TEST(Startup, AnotherAccountStopsTheFirstOnlyAsOneOfTheStationsAccounts)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start instances as other accounts";
    const AcrossAccounts cases[] = {
        {"operator A, B of the station", false, false, true},
        {"operator A, B not of the station", false, false, false},
        {"root A, B of the station", true, false, true},
        {"root A, B not of the station", true, false, false},
    };
    for (const AcrossAccounts& c : cases) {
        SCOPED_TRACE(c.name);
        stopAcrossAccounts(c);
    }
}

// Where /proc is mounted with hidepid=invisible, another account's process is not even listed:
// its executable is as hidden as where it is listed but closed, and the station's group stays the
// proof. (Before, the missing entry counted as a process that had ended, and every stop from
// another account was refused.)
TEST(Startup, AHardenedProcKeepsTheStationsGroupTheProof)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start instances as other accounts";
    if (const QString failure = hardenedProcFailure(); !failure.isEmpty())
        GTEST_SKIP() << "cannot mount a /proc with hidepid here: " << failure.toStdString();
    const AcrossAccounts cases[] = {
        {"operator A, B of the station", false, true, true},
        {"operator A, B not of the station", false, true, false},
    };
    for (const AcrossAccounts& c : cases) {
        SCOPED_TRACE(c.name);
        stopAcrossAccounts(c);
    }
}

// Any account may make a file in a shared lock folder such as /run/lock before the station's first
// start, and with it keep every start out. Such a file is told from a running instance and named,
// with its owner and group, and nothing is offered to stop: the operator learns that an
// administrator must remove it. (Before, the start offered to stop an instance that did not exist
// and then failed to.) The station's own file, made at boot by root for the station's group as
// the README advises, keeps nobody out.
TEST(Startup, ALockFileNotTheStationsIsToldFromARunningInstance)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files as other accounts";
    constexpr uid_t kOutsider = 64190;
    struct Case {
        const char* name;
        uid_t owner;
        mode_t mode;
        bool shared; // held with a shared lock
        bool keepsOut;
    };
    const Case cases[] = {
        {"made first by an outsider, unreadable", kOutsider, 0600, false, true},
        {"made first by an outsider, held with a shared lock", kOutsider, 0644, true, true},
        {"made at boot by root for the station", 0, 0640, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station st;
        const QString shared = st.common + QStringLiteral("/Brelix/Codascope");
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_EQ(::chown(shared.toLocal8Bit().constData(), 0, kStationGroup), 0);
        ASSERT_EQ(::chmod(shared.toLocal8Bit().constData(), 03775), 0);
        const QString lockFile = st.locks + u'/' + st.id + QStringLiteral(".lock");
        // An outsider makes the file, and holds it with a shared lock when the case says so.
        std::optional<test::HeldAs> foreign;
        if (c.owner != 0) {
            const QByteArray file = lockFile.toLocal8Bit();
            foreign.emplace(c.owner, [&file, &c] {
                const int fd = ::open(file.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, c.mode);
                return fd >= 0 && ::fchmod(fd, c.mode) == 0 && (!c.shared || ::flock(fd, LOCK_SH) == 0) ? 1 : 0;
            });
            ASSERT_EQ(foreign->result(), 1);
        } else {
            ASSERT_TRUE(test::writeFile(lockFile, {}));
            ASSERT_EQ(::chown(lockFile.toLocal8Bit().constData(), 0, kStationGroup), 0);
            ASSERT_EQ(::chmod(lockFile.toLocal8Bit().constData(), c.mode), 0);
        }
        Running a(st.args(QStringLiteral("s1"), {QStringLiteral("--confirm"), QStringLiteral("yes"), QStringLiteral("--stop-wait"),
                                                 QStringLiteral("1500")}),
                  [] {
                      const gid_t groups[] = {kStationGroup};
                      if (::setgroups(1, groups) != 0 || ::setgid(gid_t(kOperatorA)) != 0 || ::setuid(kOperatorA) != 0)
                          ::_exit(201);
                  });
        if (!c.keepsOut) {
            ASSERT_TRUE(a.waitFor(QStringLiteral("A: loop"))) << a.output().constData();
            EXPECT_EQ(a.finish(), 0);
            continue;
        }
        EXPECT_EQ(a.finish(), 1) << a.output().constData();
        EXPECT_TRUE(hasLine(a.output(), QStringLiteral("A: fatal The instance lock \u201C%1\u201D is not the station's: it belongs "
                                                       "to user \u201C%2\u201D and group \u201C%3\u201D, and keeps the program "
                                                       "from starting until an administrator removes it")
                                            .arg(lockFile)
                                            .arg(c.owner)
                                            .arg(c.owner)))
            << a.output().constData();
        EXPECT_FALSE(a.output().contains("A: confirm")) << a.output().constData();
        EXPECT_FALSE(a.output().contains("A: windows")) << a.output().constData();
    }
}

// Any account can take the instance server's abstract name first. That keeps nobody's program
// from starting: an instance that gets the locks but not the name runs and says why later starts
// cannot reach it, in the audit log and to the operator.
TEST(Startup, AProcessHoldingTheInstanceNameKeepsNoInstanceFromStarting)
{
    Station st;
    const platform::InstanceServer squatter(st.id.toStdString(), [](std::string, const platform::InstancePeer&) { return true; });
    Running a(st.args(QStringLiteral("s1")));
    ASSERT_TRUE(a.waitFor(QStringLiteral("A: loop"))) << a.output().constData();
    EXPECT_EQ(a.finish(), 0);
    const QString said = QStringLiteral("Another process holds the instance channel \u201C%1\u201D: later starts of the program "
                                        "can neither bring this one to the front nor stop it")
                             .arg(st.id);
    EXPECT_TRUE(a.output().contains(said.toUtf8())) << a.output().constData();
    EXPECT_FALSE(a.output().contains("A: fatal")) << a.output().constData();
    EXPECT_EQ(st.auditMessages(), (QStringList{QStringLiteral("Application start"), said, QStringLiteral("Application end")}));
}

TEST(Startup, FloatingPointExceptionsAreMasked)
{
    ::feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(_mm_getcsr() & ~_MM_MASK_DENORM);
#endif
    ASSERT_TRUE(platform::maskFloatingPointExceptions());
    EXPECT_EQ(::fegetexcept(), 0);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(_mm_getcsr() & _MM_MASK_MASK, unsigned(_MM_MASK_MASK));
#endif
    // Unmasked, these would end the test with SIGFPE.
    volatile double zero = 0.0;
    volatile double big = 1e308;
    EXPECT_TRUE(std::isinf(1.0 / zero));
    EXPECT_TRUE(std::isnan(zero / zero));
    EXPECT_TRUE(std::isinf(big * 10.0));
}

// SIGTERM and SIGHUP (a shutdown, a logout) end the run as a stop does: the refusals counted since
// their last record and "Application end" are written, and the exit code says which signal it was.
// (Before, no handler existed: the signal ended the process with the record cut short.)
TEST(Startup, AnEndSignalEndsTheRunWithItsRecordWhole)
{
    const bool asRoot = ::geteuid() == 0;
    if (!asRoot)
        std::cout << "(refusals from another account need root: not tried)\n";
    constexpr uid_t kStranger = 64104;
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        Station st;
        Running a(st.args(QStringLiteral("s1")));
        ASSERT_TRUE(a.waitFor(QStringLiteral("A: loop"))) << a.output().constData();
        QStringList expected{QStringLiteral("Application start")};
        QStringList counted; // written at the end, after the signal's record
        if (asRoot) {
            std::vector<qint64> senders;
            for (int i = 0; i < 3; ++i) {
                Running send({QStringLiteral("--send"), st.id, QStringLiteral("stop")}, [] {
                    if (::setgroups(0, nullptr) != 0 || ::setgid(kStranger) != 0 || ::setuid(kStranger) != 0)
                        ::_exit(201);
                });
                EXPECT_EQ(send.finish(), 0) << send.output().constData();
                senders.push_back(send.pid());
            }
            const std::optional<platform::AccountInfo> account = platform::accountById(kStranger);
            const QString user = account ? QString::fromStdString(account->name) : QString::number(kStranger);
            expected << QStringLiteral("Instance message \u201Cstop\u201D from user \u201C%1\u201D (process %2) refused")
                            .arg(user)
                            .arg(senders[0]);
            counted << QStringLiteral("Instance messages from user \u201C%1\u201D refused since the last record of "
                                       "them: 2 (2 \u201Cstop\u201D; the last from process %2)")
                            .arg(user)
                            .arg(senders[2]);
        }
        ASSERT_EQ(::kill(pid_t(a.pid()), signal), 0);
        // Its input stays open until it has quit: the end of the input would end its loop as well.
        EXPECT_TRUE(a.waitFor(QStringLiteral("A: quit"))) << a.output().constData();
        EXPECT_EQ(a.finish(), 128 + signal) << a.output().constData();
        expected << QStringLiteral("Signal %1: the program ends").arg(signal == SIGTERM ? "SIGTERM" : "SIGHUP")
                 << counted << QStringLiteral("Application end");
        EXPECT_EQ(st.auditMessages(), expected);
    }
}
