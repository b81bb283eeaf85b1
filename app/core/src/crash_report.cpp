/*
 * Turns an uncaught exception into a saved report and a message, then ends the process. The
 * terminate handler finds the installed CrashReport through an atomic pointer and calls
 * HandleException, which writes the file and then shows the text, by a queued call to the main
 * thread when a worker failed. The report, its file name and the saved flag are shared between
 * threads under state_.
 */
#include "hbx/app/crash_report.h"

#include "hbx/app/ui_hooks.h"
#include "hbx/app/version_text.h"
#include "hbx/platform/crash.h"
#include "hbx/platform/temp_folder.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cxxabi.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace hbx::app {

namespace {

std::atomic<CrashReport*> installedReport{nullptr};
std::terminate_handler previousTerminate = nullptr;

std::string demangle(const char* name)
{
    int status = 0;
    // __cxa_demangle allocates with malloc, hence free as the deleter. A name it cannot read is
    // used as it is.
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && d ? d.get() : name;
}

struct ExceptionText {
    std::string cls, message;
};

ExceptionText describe(std::exception_ptr e)
{
    // There is no exception when terminate was called directly or, for instance, a joinable
    // std::thread was destroyed.
    if (!e)
        return {"std::terminate", "terminate called without an active exception"};
    try {
        std::rethrow_exception(e); // does not pass the throw hook: the stack of the throw stays
    } catch (const std::exception& ex) {
        return {demangle(typeid(ex).name()), ex.what()};
    } catch (...) {
        // For types outside std::exception only the type is known: throw 42 gives the class int
        // and no message.
        const std::type_info* t = abi::__cxa_current_exception_type();
        return {t != nullptr ? demangle(t->name()) : "unknown", ""};
    }
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to post to, so every thread counts as
    // the main one and shows the report itself.
    return app == nullptr || QThread::currentThread() == app->thread();
}

[[noreturn]] void onTerminate()
{
    CrashReport* r = CrashReport::current();
    if (r == nullptr)
        ::_exit(-1);
    const bool main = onMainThread();
    r->HandleException(main ? CrashReport::Sender::MainThread : CrashReport::Sender::WorkerThread,
                       std::current_exception());
    // A worker cannot go on; the main thread shows the message and ends the process. Should it
    // never get to it, the process still ends.
    std::this_thread::sleep_for(std::chrono::seconds(60));
    ::_exit(-1);
}

} // namespace

CrashReport::CrashReport(QString version) : version_(version.isEmpty() ? ProgramVersionText() : std::move(version)) {}

CrashReport::~CrashReport()
{
    // Only the installed report takes the hooks down; destroying another one changes nothing. The
    // local copy is needed because a failed exchange overwrites its first argument.
    CrashReport* self = this;
    if (installedReport.compare_exchange_strong(self, nullptr)) {
        platform::crash::removeSignalHandlers();
        std::set_terminate(previousTerminate);
    }
}

void CrashReport::install()
{
    // Refers to a static that lasts as long as the process, so the pointer handed to the signal
    // handlers does not dangle.
    const std::string& folder = platform::userTempFolder();
    // Only the first install saves the old handler. A second one would save onTerminate itself,
    // and the destructor would then put that back instead of the original.
    if (installedReport.exchange(this) == nullptr)
        previousTerminate = std::set_terminate(onTerminate);
    platform::crash::installSignalHandlers(version_.toUtf8().constData(), folder.c_str());
}

CrashReport* CrashReport::current()
{
    return installedReport.load();
}

QString CrashReport::BuildReport(std::exception_ptr e) const
{
    const ExceptionText ex = describe(e);
    const QByteArray version = version_.toUtf8();
    const platform::crash::ReportInput in{version.constData(), ex.cls.c_str(), ex.message.c_str(),
                                          &platform::crash::lastThrowTrace(), ::time(nullptr)};
    // The report is cut to this size; the returned length then trims the unused rest, which would
    // otherwise show as null characters.
    std::string buf(32768, '\0');
    buf.resize(platform::crash::formatReport(buf.data(), buf.size(), in));
    return QString::fromUtf8(buf.data(), qsizetype(buf.size()));
}

void CrashReport::HandleException(Sender sender, std::exception_ptr e)
{
    platform::crash::Lock crashLock;
    platform::crash::snapshotModules(); // libraries loaded since start-up are named too
    const time_t now = ::time(nullptr);
    const QString report = BuildReport(e);
    const QByteArray bytes = report.toUtf8();
    char path[1024];
    // Written before anything is shown, so the file is there even if the message never appears.
    const bool saved = platform::crash::writeReportFile(platform::userTempFolder().c_str(), now, bytes.constData(),
                                                       size_t(bytes.size()), path, sizeof path);
    {
        // The scope ends before ShowReport, which takes state_ itself.
        std::lock_guard lock(state_);
        Report = report;
        FileName = QString::fromUtf8(path);
        Saved = saved;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (sender == Sender::WorkerThread && app != nullptr && !onMainThread()) {
        // Runs when the main thread's event loop next gets to it; until then the worker goes back
        // to its caller, and onTerminate keeps it waiting for up to 60 seconds.
        QMetaObject::invokeMethod(app, [this] { ShowReport(); }, Qt::QueuedConnection);
        return;
    }
    ShowReport();
}

void CrashReport::ShowReport()
{
    QString text = QCoreApplication::translate("CrashReport", "There has been a problem and Brelix Codascope has to close.");
    {
        std::lock_guard lock(state_);
        if (Saved)
            text += QStringLiteral("\r\n\r\nCrash report saved to: ") + FileName;
        if (!Report.isEmpty())
            text += QStringLiteral("\r\n\r\n") + Report;
    }
    // state_ is free again here, so the getters below do not block while the message is up.
    showCrash(text);
    // _exit runs no destructors or exit handlers and flushes no stdio buffers, so that is done by
    // hand first.
    std::fflush(nullptr);
    ::_exit(-1);
}

QString CrashReport::report() const
{
    std::lock_guard lock(state_);
    return Report;
}

QString CrashReport::fileName() const
{
    std::lock_guard lock(state_);
    return FileName;
}

bool CrashReport::saved() const
{
    std::lock_guard lock(state_);
    return Saved;
}

} // namespace hbx::app
