// The worker thread base and RunInThread: an exception escaping a worker ends the program through
// the crash report; a procedure run in a thread shows the busy window only when it is slow.
#include "engine_fixture.h"

#include "hbx/app/checked_thread.h"
#include "hbx/app/run_in_thread.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <condition_variable>
#include <unistd.h>

using namespace hbx::app;
using namespace hbx::app::test;

TEST(WorkerThreads, ExceptionEndsTheProgramThroughTheCrashReport)
{
    QTemporaryDir tmp;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(HBX_ENGINE_PROBE), {});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 255) << out.constData();
    EXPECT_TRUE(out.contains("reader on fire")) << out.constData();
    const QDir folder(QDir(tmp.path()).filePath(QStringLiteral("jex-%1").arg(::geteuid())));
    const QStringList reports = folder.entryList({QStringLiteral("jex-crash-report-*.txt")}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    QFile report(folder.filePath(reports[0]));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(report.readAll().contains("reader on fire"));
}

namespace {

class StackProbe : public CheckedThread {
public:
    uint stack = 0;

protected:
    void DoExecute() override { stack = stackSize(); }
};

// Hooks that count what RunInThread asks of the user interface.
struct BusyCounts {
    std::mutex mutex;
    std::condition_variable changed;
    int shown = 0, disabled = 0, enabled = 0;
    QString caption;
};

void countBusy(BusyCounts& c)
{
    BusyFormHooks hooks;
    hooks.createBusyForm = [&c](const QString& caption, QObject*) {
        std::lock_guard lock(c.mutex);
        ++c.shown;
        c.caption = caption;
        c.changed.notify_all();
        return std::make_unique<QObject>();
    };
    hooks.disableOwnerForm = [&c](QObject*) {
        ++c.disabled;
        return true;
    };
    hooks.enableOwnerForm = [&c](QObject*) { ++c.enabled; };
    installBusyFormHooks(std::move(hooks));
}

} // namespace

TEST(WorkerThreads, FourMebibyteStack)
{
    StackProbe t;
    t.start();
    t.wait();
    EXPECT_EQ(t.stack, 0x400000u);
}

TEST(WorkerThreads, RunInThreadShowsTheBusyWindowOnlyForASlowProcedure)
{
    BusyCounts counts;
    countBusy(counts);
    QObject owner;

    // Fast: done well within the delay (a generous one, so that a loaded machine starts the thread in time).
    bool ran = false;
    RunInThread([&] { ran = true; }, QStringLiteral("Saving..."), &owner, 5000);
    EXPECT_TRUE(ran);
    EXPECT_EQ(counts.shown, 0);
    EXPECT_EQ(counts.disabled, 1);
    EXPECT_EQ(counts.enabled, 1);

    // Slow: it ends only once the busy window is up and a queued call has reached the main thread.
    bool served = false;
    RunInThread(
        [&] {
            std::unique_lock lock(counts.mutex);
            counts.changed.wait_for(lock, std::chrono::seconds(20), [&] { return counts.shown == 1; });
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&] {
                std::lock_guard l(counts.mutex);
                served = true;
                counts.changed.notify_all();
            }, Qt::QueuedConnection);
            counts.changed.wait_for(lock, std::chrono::seconds(20), [&] { return served; });
        },
        QStringLiteral("Saving scan..."), &owner, 100);
    EXPECT_TRUE(served);
    EXPECT_EQ(counts.shown, 1);
    EXPECT_EQ(counts.caption, QStringLiteral("Saving scan..."));
    EXPECT_EQ(counts.enabled, 2);
    installBusyFormHooks({});
}
