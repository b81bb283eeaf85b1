// A program whose worker thread's work throws, for the test that the crash report ends it: the
// report is written at once and the main thread shows it and ends the process (status 255).
#include "hbx/app/checked_thread.h"
#include "hbx/app/crash_report.h"
#include "hbx/app/ui_hooks.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

using namespace hbx::app;

namespace {

class FailingWorker : public CheckedThread {
protected:
    void DoExecute() override { throw std::runtime_error("reader on fire"); }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CrashReport crash;
    crash.install();
    UiHooks hooks;
    hooks.showCrash = [](const QString& text) {
        std::printf("%s\n", text.toUtf8().constData());
        std::fflush(stdout);
    };
    installUiHooks(hooks);
    FailingWorker worker;
    worker.start();
    QTimer::singleShot(20000, &app, [] { std::exit(3); }); // the report never came
    return app.exec();
}
