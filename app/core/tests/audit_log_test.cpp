// The audit log: byte-exact records, a new log's rights, the operator's prompt (Abort ends the
// program with 4, Retry tries again), records written from a worker and the main thread, and a log
// that loses nothing: removed or renamed meanwhile, cut short by a full disk, made append-only.
#include "hbx/app/conf_files.h"
#include "hbx/app/ini_file.h"
#include "hbx/app/ui_hooks.h"
#include "hbx/platform/account.h"

#include "test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

using namespace hbx::app;
using test::readFile;
using test::writeFile;

namespace {

QByteArray jsonText(const std::string& s)
{
    QByteArray out;
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

// Everything of a record line but its time.
QByteArray withoutTime(const QByteArray& line)
{
    const qsizetype a = line.indexOf("\"time\" : "), b = line.indexOf(',');
    return a < 0 || b < 0 ? line : line.left(a) + line.mid(b + 2);
}

QList<QByteArray> lines(const QString& path)
{
    QList<QByteArray> out = readFile(path).split('\n');
    if (!out.isEmpty() && out.back().isEmpty())
        out.pop_back();
    return out;
}

UiHooks askingWith(std::function<FailureAnswer(const QString&, const QString&)> f)
{
    UiHooks h;
    h.abortRetry = std::move(f);
    return h;
}

// Logging on in the settings file, as the settings dialog leaves it.
void enableInSettings(const test::Station& s, const QString& log)
{
    writeFile(s.perUser(QStringLiteral("jexgui.ini")),
              "[TApplication.FrmSettings]\nCBAuditLogEnable_Checked=1\nFNEAuditLogFile_FileName=" + log.toUtf8() + "\n");
}

class HookGuard {
public:
    explicit HookGuard(UiHooks h) { installUiHooks(std::move(h)); }
    ~HookGuard() { installUiHooks({}); }
};

} // namespace

// Each message reaches the file as one line of exactly the documented form.
TEST(AuditLog, RecordsAreByteExact)
{
    test::Station s;
    ConfFiles cf = s.open();
    const QString log = s.dir.path(QStringLiteral("audit.log"));
    ASSERT_TRUE(cf.OpenAuditLog(log));

    struct Case {
        const char* name;
        QString message;
        QByteArray escaped;
    };
    const Case cases[] = {
        {"quote", QStringLiteral("say \"hi\""), "say \\\"hi\\\""},
        {"backslash", QStringLiteral("WORKGROUP\\operator"), "WORKGROUP\\\\operator"},
        {"line break and return", QStringLiteral("a\r\nb"), "a\\r\\nb"},
        {"tab, backspace, form feed", QStringLiteral("a\tb\bc\fd"), "a\\tb\\bc\\fd"},
        {"other control byte", QString(QChar(1)) + QStringLiteral("x") + QChar(0x1F), "\\u0001x\\u001F"},
        {"slash unchanged", QStringLiteral("/var/log/a"), "/var/log/a"},
        {"utf-8 unchanged", QString::fromUtf8("Größe “x” ✓"), "Gr\xC3\xB6\xC3\x9F" "e \xE2\x80\x9Cx\xE2\x80\x9D \xE2\x9C\x93"},
    };
    const auto before = std::chrono::system_clock::now();
    for (const Case& c : cases)
        cf.Audit(asSettings, c.message);
    cf.Audit(static_cast<AuditSection>(17), QStringLiteral("odd section")); // any other value: General
    const auto after = std::chrono::system_clock::now();

    const QList<QByteArray> got = readFile(log).split('\n');
    ASSERT_EQ(got.size(), qsizetype(std::size(cases)) + 2); // each line ends CR LF; nothing after the last
    const QByteArray head = "{ \"user\" : \"" + jsonText(hbx::platform::currentUserName()) + "\", \"computer\" : \"" +
                            jsonText(hbx::platform::computerName()) + "\", \"section\" : ";
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QByteArray& line = got[qsizetype(i)];
        EXPECT_EQ(withoutTime(line), head + "\"Settings\", \"message\" : \"" + cases[i].escaped + "\" }\r");
        const qint64 t = line.mid(11, line.indexOf(',') - 11).toLongLong();
        EXPECT_GE(t, std::chrono::floor<std::chrono::seconds>(before.time_since_epoch()).count());
        EXPECT_LE(t, std::chrono::ceil<std::chrono::seconds>(after.time_since_epoch()).count());
        EXPECT_TRUE(line.startsWith("{ \"time\" : "));
        // What the file holds is JSON its readers parse back to the message.
        EXPECT_EQ(QJsonDocument::fromJson(line).object().value(QStringLiteral("message")).toString(), cases[i].message);
    }
    EXPECT_EQ(withoutTime(got[qsizetype(std::size(cases))]), head + "\"General\", \"message\" : \"odd section\" }\r");
}

TEST(AuditLog, NewLogInMissingFolderIsMadeAppendOnlyForOthers)
{
    test::Station s;
    ConfFiles cf = s.open();
    const QString log = s.dir.path(QStringLiteral("logs/station/audit.log"));
    ASSERT_TRUE(cf.OpenAuditLog(log));
    EXPECT_EQ(test::modeOf(log), 0664u); // owner rw, group rw (append), others r
    cf.Audit(asGeneral, QStringLiteral("Application start"));
    EXPECT_EQ(lines(log).size(), 1);
    // Logging off: nothing is written.
    cf.DisableAuditLog();
    cf.Audit(asGeneral, QStringLiteral("not written"));
    EXPECT_EQ(lines(log).size(), 1);
}

// The settings switch the log on as an administrator writes it: "true", "yes", "on" or "1", any
// letter case. (Before, only a number counted: "true" read as false and the log stayed off.)
TEST(AuditLog, TheSwitchTakesTheUsualTruthValues)
{
    for (const char* value : {"true", "Yes", "ON", "1"}) {
        SCOPED_TRACE(value);
        test::Station s;
        const QString log = s.dir.path(QStringLiteral("audit.log"));
        ASSERT_TRUE(writeFile(s.perUser(QStringLiteral("jexgui.ini")), "[TApplication.FrmSettings]\nCBAuditLogEnable_Checked=" +
                                                                         QByteArray(value) + "\nFNEAuditLogFile_FileName=" +
                                                                         log.toUtf8() + "\n"));
        ConfFiles cf = s.open();
        EXPECT_TRUE(cf.auditEnabled());
        cf.Audit(asGeneral, QStringLiteral("Application start"));
        EXPECT_EQ(lines(log).size(), 1);
    }
}

// A settings file that cannot say what it means is told: an empty or unreadable switch keeps the log
// off and is said; a relative path is taken beside the settings file, not under whatever folder the
// program was started in, and said. (Before, both went without a word, and a relative log was written
// wherever the program happened to start.)
TEST(AuditLog, AnEmptySwitchAndARelativePathAreSaid)
{
    QStringList said;
    UiHooks hooks;
    hooks.showError = [&said](const QString& t) { said << t; };
    const HookGuard guard(std::move(hooks));
    {
        test::Station s;
        ASSERT_TRUE(writeFile(s.perUser(QStringLiteral("jexgui.ini")),
                              "[TApplication.FrmSettings]\nCBAuditLogEnable_Checked=\nFNEAuditLogFile_FileName=/x\n"));
        const ConfFiles cf = s.open();
        EXPECT_FALSE(cf.auditEnabled());
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].contains(QStringLiteral("[TApplication.FrmSettings] CBAuditLogEnable_Checked= is neither")))
            << said[0].toStdString();
    }
    said.clear();
    test::Station s;
    const QString settings = s.perUser(QStringLiteral("jexgui.ini"));
    ASSERT_TRUE(writeFile(settings, "[TApplication.FrmSettings]\nCBAuditLogEnable_Checked=1\n"
                                    "FNEAuditLogFile_FileName=logs/../audit.log\n"));
    const test::ScratchDir elsewhere;
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path(QString())));
    ConfFiles cf = s.open();
    cf.Audit(asGeneral, QStringLiteral("Application start"));
    QDir::setCurrent(started);
    const QString beside = s.perUser(QStringLiteral("audit.log"));
    EXPECT_EQ(lines(beside).size(), 1);
    EXPECT_TRUE(QDir(elsewhere.path(QString())).isEmpty());
    EXPECT_EQ(said, QStringList{QStringLiteral("The audit log\u2019s path \u201Clogs/../audit.log\u201D in %1 is not "
                                               "absolute: the log is \u201C%2\u201D, beside the settings file.")
                                    .arg(settings, beside)});
}

// Logging on with an empty file name: the open-failure prompt names “”, again after every Retry,
// until Abort ends the process with exit code 4 and nothing more is written.
TEST(AuditLog, EmptyNamePromptsUntilAbortWhichEndsWithFour)
{
    test::Station s;
    ASSERT_TRUE(writeFile(s.perUser(QStringLiteral("jexgui.ini")), "[TApplication.FrmSettings]\nCBAuditLogEnable_Checked=1\n"));
    const QString prompts = s.dir.path(QStringLiteral("prompts.txt"));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ConfFiles cf = s.open();
        int asked = 0;
        installUiHooks(askingWith([&](const QString& caption, const QString& text) {
            writeFile(prompts, readFile(prompts).replace("<unreadable>", "") + (caption + u'|' + text + u'\n').toUtf8());
            return ++asked < 3 ? FailureAnswer::Retry : FailureAnswer::Abort;
        }));
        cf.Audit(asGeneral, QStringLiteral("Application start"));
        ::_exit(0); // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    const QByteArray line = "Audit Log|Failed to open \xE2\x80\x9C\xE2\x80\x9D, check permissions\n";
    EXPECT_EQ(readFile(prompts), line + line + line);
}

// A log that cannot be opened: Abort ends the process with 4 and writes nothing more; Retry after
// the path became usable writes the record once.
TEST(AuditLog, AbortWritesNothingMoreAndRetryWritesOnce)
{
    test::Station s;
    const QString folder = s.dir.path(QStringLiteral("logs"));
    const QString log = folder + QStringLiteral("/audit.log");
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ConfFiles cf = s.open();
            cf.OpenAuditLog(log);
            cf.Audit(asGeneral, QStringLiteral("written"));
            // The folder goes and a plain file takes its place: the log cannot be opened.
            cf.CloseAuditStream();
            QDir().rename(folder, folder + QStringLiteral(".moved"));
            writeFile(folder, "blocker");
            cf.Audit(asGeneral, QStringLiteral("never written")); // no hook: Abort
            QFile::remove(folder);
            QDir().rename(folder + QStringLiteral(".moved"), folder);
            cf.Audit(asGeneral, QStringLiteral("after abort"));
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 4);
        const QList<QByteArray> got = lines(folder + QStringLiteral(".moved/audit.log"));
        ASSERT_EQ(got.size(), 1);
        EXPECT_TRUE(got[0].contains("\"written\""));
    }
    {
        enableInSettings(s, log);
        ASSERT_TRUE(writeFile(folder, "blocker"));
        ConfFiles cf = s.open();
        EXPECT_TRUE(cf.auditEnabled());
        int asked = 0;
        HookGuard hooks(askingWith([&](const QString&, const QString& text) {
            ++asked;
            EXPECT_EQ(text, QString::fromUtf8("Failed to open \u201C%1\u201D, check permissions").arg(log));
            QFile::remove(folder); // the operator mends the path
            return FailureAnswer::Retry;
        }));
        cf.Audit(asScan, QStringLiteral("Report save: x"));
        EXPECT_EQ(asked, 1);
        const QList<QByteArray> got = lines(log);
        ASSERT_EQ(got.size(), 1);
        EXPECT_TRUE(got[0].contains("\"Report save: x\""));
    }
}

// A worker's failed audit asks on the main thread while its event loop runs; the main thread may
// audit meanwhile without a deadlock; records of both threads never interleave.
TEST(AuditLog, WorkerPromptRunsOnMainThreadAndRecordsNeverInterleave)
{
    int argc = 1;
    char name[] = "audit_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    test::Station s;
    const QString folder = s.dir.path(QStringLiteral("logs"));
    const QString log = folder + QStringLiteral("/audit.log");
    ASSERT_TRUE(writeFile(folder, "blocker"));
    enableInSettings(s, log);
    ConfFiles cf = s.open();

    bool onMain = false;
    constexpr int kEach = 300;
    HookGuard hooks(askingWith([&](const QString&, const QString&) {
        onMain = QThread::currentThread() == app.thread();
        QFile::remove(folder);
        cf.Audit(asGeneral, QStringLiteral("main during prompt"));
        // Once the worker goes on, both threads write at the same time.
        QTimer::singleShot(0, &app, [&] {
            for (int i = 0; i < kEach; ++i)
                cf.Audit(asGeneral, QStringLiteral("main %1").arg(i));
        });
        return FailureAnswer::Retry;
    }));
    std::thread worker([&] {
        cf.Audit(asScan, QStringLiteral("worker after prompt"));
        for (int i = 0; i < kEach; ++i)
            cf.Audit(asScan, QStringLiteral("worker %1 with a longer text to widen any window").arg(i));
        QMetaObject::invokeMethod(&app, [&] { app.quit(); }, Qt::QueuedConnection);
    });
    QTimer::singleShot(30000, &app, [&] { app.exit(1); });
    const int rc = app.exec();
    worker.join();
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(onMain);

    const QList<QByteArray> got = lines(log);
    ASSERT_EQ(got.size(), 2 * kEach + 2);
    EXPECT_TRUE(got[0].contains("\"main during prompt\""));
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const QByteArray& l) { return l.contains("\"worker after prompt\""); }), 1);
    for (const QByteArray& l : got) {
        ASSERT_TRUE(l.endsWith(" }\r"));
        ASSERT_TRUE(QJsonDocument::fromJson(l).isObject()) << l.constData();
    }
}

namespace {

qint64 sizeOf(const QString& path)
{
    return QFileInfo(path).size();
}

using Messages = std::vector<std::string>;

// The message of each line; "<damaged>" for a line that is no record.
Messages messages(const QString& path)
{
    Messages out;
    for (const QByteArray& line : lines(path)) {
        const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed());
        out.push_back(doc.isObject() ? doc.object().value(QStringLiteral("message")).toString().toStdString() : "<damaged>");
    }
    return out;
}

Messages numbered(const std::string& text, int count)
{
    Messages out;
    for (int i = 0; i < count; ++i)
        out.push_back(text + std::to_string(i));
    return out;
}

// A file-size limit, as a full disk would cut a write short; SIGXFSZ is ignored meanwhile, so the
// write comes back short (or with EFBIG) instead of ending the process.
class FileSizeLimit {
public:
    FileSizeLimit()
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        lift();
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool set(qint64 bytes)
    {
        rlimit r = old_;
        r.rlim_cur = rlim_t(bytes);
        return ::setrlimit(RLIMIT_FSIZE, &r) == 0;
    }
    void lift() { ::setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

// The file's append-only attribute (chattr +a) for the life of the object; it needs root (the
// capability to set it) and a file system that has it.
class AppendOnly {
public:
    explicit AppendOnly(const QString& path) : path_(path.toLocal8Bit()) { ok_ = change(true); }
    ~AppendOnly()
    {
        if (ok_)
            change(false);
    }
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

private:
    bool change(bool on)
    {
        const int fd = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (!done)
            why_ = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return done;
    }

    QByteArray path_;
    bool ok_ = false;
    std::string why_;
};

} // namespace

// Records go to the file now at the log's path. After the log was removed, renamed (rotated) or
// replaced, the next record finds that out: it makes the log anew with a new log's rights (or takes
// the administrator's new file as it is), and nothing more goes to the old file.
TEST(AuditLog, RecordsFollowTheFileAtTheLogsPath)
{
    struct Case {
        const char* name;
        std::function<bool(const QString& log, const QString& old)> change;
        mode_t mode; // of the file at the path afterwards
    };
    const Case cases[] = {
        {"removed", [](const QString& log, const QString&) { return QFile::remove(log); }, 0664},
        {"its folder removed", [](const QString& log, const QString&) { return QDir(QFileInfo(log).path()).removeRecursively(); },
         0664},
        {"renamed", [](const QString& log, const QString& old) { return QFile::rename(log, old); }, 0664},
        {"replaced by a new file",
         [](const QString& log, const QString& old) {
             return QFile::rename(log, old) && writeFile(log, "") && ::chmod(log.toLocal8Bit().constData(), 0640) == 0;
         },
         0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Station s;
        ConfFiles cf = s.open();
        const QString log = s.dir.path(QStringLiteral("logs/audit.log"));
        const QString old = s.dir.path(QStringLiteral("audit.log.1"));
        ASSERT_TRUE(cf.OpenAuditLog(log));
        for (int i = 0; i < 10; ++i)
            cf.Audit(asGeneral, QStringLiteral("first %1").arg(i));
        ASSERT_TRUE(c.change(log, old));
        for (int i = 0; i < 40; ++i)
            cf.Audit(asScan, QStringLiteral("second %1").arg(i));

        EXPECT_EQ(messages(log), numbered("second ", 40));
        EXPECT_EQ(test::modeOf(log), c.mode);
        if (QFile::exists(old)) {
            EXPECT_EQ(messages(old), numbered("first ", 10));
        }
    }
}

// Nothing but a regular file is the log: a FIFO at its path, set before the start or put in place of
// the log after its first record, is refused at once and named as such (a reader is there, so the
// open would not even wait), and the record goes to the file the operator puts there on Retry.
// (Before, the open waited for a reader for ever, or the reader got the records.)
TEST(AuditLog, AFifoAtTheLogsPathIsRefusedAndNamed)
{
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "set before the start" : "in place of the log after its first record");
        test::Station s;
        const QString log = s.dir.path(QStringLiteral("audit.log"));
        const QByteArray path = QFile::encodeName(log);
        // The FIFO and a reader of it, which would let a blocking open through.
        const auto putFifo = [&] {
            return ::mkfifo(path.constData(), 0664) == 0 ? ::open(path.constData(), O_RDONLY | O_NONBLOCK) : -1;
        };
        int reader = -1;
        if (atStart) {
            reader = putFifo();
            enableInSettings(s, log);
        }
        ConfFiles cf = s.open();
        if (!atStart) {
            ASSERT_TRUE(cf.OpenAuditLog(log));
            cf.Audit(asGeneral, QStringLiteral("first"));
            ASSERT_TRUE(QFile::rename(log, log + QStringLiteral(".1")));
            reader = putFifo();
        }
        ASSERT_GE(reader, 0);
        EXPECT_TRUE(cf.auditEnabled());
        QStringList asked;
        HookGuard hooks(askingWith([&](const QString&, const QString& text) {
            asked << text;
            ::unlink(path.constData()); // the operator takes the FIFO away
            return FailureAnswer::Retry;
        }));
        cf.Audit(asGeneral, QStringLiteral("second"));
        // Reading the log's path would wait on the FIFO for good.
        ASSERT_EQ(asked, QStringList{QStringLiteral("Failed to open \u201C%1\u201D: not a regular file").arg(log)});
        EXPECT_EQ(messages(log), Messages{"second"});
        char byte = 0;
        EXPECT_LE(::read(reader, &byte, 1), 0) << "a record went into the FIFO";
        ::close(reader);
    }
}

// A write cut short (a full disk) leaves no half record: it is taken back before the operator is
// asked, as for any failed write, and after Retry the record is there once, whole, between its
// neighbours.
TEST(AuditLog, AShortWriteLeavesNoHalfRecord)
{
    test::Station s;
    ConfFiles cf = s.open();
    const QString log = s.dir.path(QStringLiteral("audit.log"));
    ASSERT_TRUE(cf.OpenAuditLog(log));
    cf.Audit(asGeneral, QStringLiteral("before"));
    const qint64 whole = sizeOf(log);

    FileSizeLimit limit;
    ASSERT_TRUE(limit.set(whole + 40)); // room for the start of the next record only
    Messages asked;
    qint64 sizeWhenAsked = -1;
    HookGuard hooks(askingWith([&](const QString&, const QString& text) {
        asked.push_back(text.toStdString());
        sizeWhenAsked = sizeOf(log);
        limit.lift(); // the operator makes room
        return FailureAnswer::Retry;
    }));
    cf.Audit(asScan, QStringLiteral("Report save: a record longer than the room that is left"));
    cf.Audit(asGeneral, QStringLiteral("after"));

    // Said as a full disk: no permission needs mending.
    EXPECT_EQ(asked, Messages{QString::fromUtf8("Failed to write to \u201C%1\u201D: No space left on device")
                                  .arg(log)
                                  .toStdString()});
    EXPECT_EQ(sizeWhenAsked, whole);
    EXPECT_EQ(messages(log), (Messages{"before", "Report save: a record longer than the room that is left", "after"}));
}

// An administrator may make the log append-only (chattr +a as root). The program only appends and
// makes new files, so it goes on working on such a log; a half record that the file will not let it
// take back ends its own line, and the export skips that line with a note.
TEST(AuditLog, AppendOnlyLogKeepsWorking)
{
    test::Station s;
    const QString log = s.dir.path(QStringLiteral("audit.log"));
    {
        ConfFiles first = s.open();
        ASSERT_TRUE(first.OpenAuditLog(log));
        first.Audit(asGeneral, QStringLiteral("before"));
    }
    const AppendOnly appendOnly(log);
    if (!appendOnly.ok())
        GTEST_SKIP() << "the log cannot be made append-only here (" << appendOnly.why()
                     << "): that needs root and a file system with the attribute, such as ext4";
    const int rewrite = ::open(log.toLocal8Bit().constData(), O_WRONLY | O_CLOEXEC);
    EXPECT_LT(rewrite, 0) << "the file is not append-only";
    if (rewrite >= 0)
        ::close(rewrite);

    enableInSettings(s, log);
    ConfFiles cf = s.open(); // the start-up opens the existing log
    ASSERT_TRUE(cf.auditEnabled());
    cf.Audit(asGeneral, QStringLiteral("Application start"));
    FileSizeLimit limit;
    ASSERT_TRUE(limit.set(sizeOf(log) + 40));
    int asked = 0;
    HookGuard hooks(askingWith([&](const QString&, const QString&) {
        ++asked;
        limit.lift();
        return FailureAnswer::Retry;
    }));
    cf.Audit(asScan, QStringLiteral("cut short"));
    cf.Audit(asGeneral, QStringLiteral("Application end"));

    EXPECT_EQ(asked, 1);
    EXPECT_EQ(messages(log), (Messages{"before", "Application start", "<damaged>", "cut short", "Application end"}));
    const QString csv = s.dir.path(QStringLiteral("export.csv"));
    ASSERT_TRUE(ConfFiles::ExportAuditLog(log, csv, QDateTime(), QDateTime(), u';', u'"'));
    const QList<QByteArray> rows = readFile(csv).split('\n');
    ASSERT_EQ(rows.size(), 7); // header, four records, the note, nothing after the last line end
    EXPECT_EQ(rows[3], ";;;;\"Damaged line 3 of the audit log skipped\"\r");
    EXPECT_TRUE(rows[4].endsWith(";Scan;\"cut short\"\r")) << rows[4].constData();
}
