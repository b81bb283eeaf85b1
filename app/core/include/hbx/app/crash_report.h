// The crash report: an exception nobody handles, or a fatal signal, ends the program in one
// controlled way. A text report (version, time, exception, the stack where it was thrown) is saved
// in the per-user temporary folder, the operator is shown it, and the process ends with exit
// code -1 (status 255).
//
// Process-wide: start-up makes one object first of all and installs it; it catches what
// std::terminate sees, what the user interface's event dispatch and the worker thread base hand
// it, and fatal signals (which write the file only, with async-signal-safe calls, and show
// nothing).
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <exception>
#include <mutex>

namespace hbx::app {

class CrashReport {
public:
    // version: the text after "Brelix Codascope" in line 1 (the build's version by default).
    explicit CrashReport(QString version = {});
    ~CrashReport();
    CrashReport(const CrashReport&) = delete;
    CrashReport& operator=(const CrashReport&) = delete;

    // Makes this the process's handler: std::terminate and fatal signals. Makes the per-user
    // temporary folder first.
    void install();
    // The installed report, or none.
    static CrashReport* current();

    enum class Sender { MainThread, WorkerThread };
    // Saves the report of e at once. From a worker thread the message is queued to the main thread
    // and this returns; on the main thread the message is shown and the process ends.
    void HandleException(Sender sender, std::exception_ptr e);
    QString BuildReport(std::exception_ptr e) const;
    // Shows the message (through the crash hook) and ends the process with exit code -1.
    [[noreturn]] void ShowReport();

    QString report() const;
    QString fileName() const;
    bool saved() const;

private:
    QString version_;
    mutable std::mutex state_;
    QString Report;
    QString FileName;
    bool Saved = false;
};

// Runs body and hands anything escaping it to the installed crash report (rethrows when none is
// installed): what the worker thread base and the user interface's event dispatch wrap their
// work in.
template <typename Body>
void RunChecked(CrashReport::Sender sender, Body&& body)
{
    try {
        body();
    } catch (...) {
        CrashReport* r = CrashReport::current();
        if (r == nullptr)
            throw;
        r->HandleException(sender, std::current_exception());
    }
}

// The program's application object (QCoreApplication, QApplication): its event dispatch runs every
// event handler in RunChecked, so that an exception escaping one is reported where it was thrown,
// before it unwinds through Qt or reaches a catch of the code that happened to run the event loop.
template <typename Application>
class CheckedApplication : public Application {
public:
    using Application::Application;

    bool notify(QObject* receiver, QEvent* event) override
    {
        bool result = false;
        const bool main = QThread::currentThread() == QCoreApplication::instance()->thread();
        RunChecked(main ? CrashReport::Sender::MainThread : CrashReport::Sender::WorkerThread,
                   [&] { result = Application::notify(receiver, event); });
        return result;
    }
};

} // namespace hbx::app
