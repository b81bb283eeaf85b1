// A small program on the core for the tests that need a process of their own: a crash ends it.
//   crash_probe worker-throw   an exception escapes a worker thread's work
//   crash_probe segv           a fatal memory fault on the main thread
//   crash_probe uncaught       an exception nobody catches reaches std::terminate
//   crash_probe event-throw    an event handler throws while code that catches runs the event loop,
//                              under the program's checked application object
#include "hbx/app/crash_report.h"
#include "hbx/app/ui_hooks.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <sys/mman.h>
#include <thread>

using namespace hbx::app;

[[gnu::noinline]] void throwingFunction(int depth)
{
    if (depth > 0)
        throw std::runtime_error("disk on fire");
    std::puts("not thrown");
}

[[gnu::noinline]] void faultingFunction(volatile int* p)
{
    *p = 42;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const bool checked = std::strcmp(argv[1], "event-throw") == 0;
    const std::unique_ptr<QCoreApplication> application =
        checked ? std::make_unique<CheckedApplication<QCoreApplication>>(argc, argv)
                : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    CrashReport crash;
    crash.install();
    UiHooks hooks;
    hooks.showCrash = [&](const QString& text) {
        std::printf("crash message on the %s thread\n%s\n", QThread::currentThread() == app.thread() ? "main" : "other",
                    text.toUtf8().constData());
        std::fflush(stdout);
    };
    installUiHooks(hooks);

    if (std::strcmp(argv[1], "worker-throw") == 0) {
        std::thread worker([] { RunChecked(CrashReport::Sender::WorkerThread, [] { throwingFunction(1); }); });
        worker.join(); // the report is saved before the worker ends; the message waits for the loop
        std::printf("worker ended, report saved: %d\n", crash.saved() ? 1 : 0);
        std::fflush(stdout);
        QTimer::singleShot(20000, &app, [] { std::puts("message never shown"); std::exit(3); });
        return app.exec();
    }
    if (std::strcmp(argv[1], "uncaught") == 0) {
        QTimer::singleShot(0, &app, [] { throwingFunction(2); });
        return app.exec();
    }
    if (checked) {
        try {
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [] { throwingFunction(3); });
            QTimer::singleShot(20000, &loop, &QEventLoop::quit);
            loop.exec();
        } catch (const std::exception& e) {
            std::printf("caught by the code that ran the loop: %s\n", e.what());
            return 4;
        }
        return 3;
    }
    if (std::strcmp(argv[1], "segv") == 0) {
        // A page without access: the sanitizers let the fault through to the signal handler.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        faultingFunction(static_cast<volatile int*>(page));
        return 5;
    }
    return 2;
}
