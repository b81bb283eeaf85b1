// Runs a slow procedure (saving a scan or a report, exporting the audit log) on a worker thread while
// the main thread goes on processing its events, behind a busy window that appears only when the
// procedure takes longer than a short delay. The owner form is disabled meanwhile.
//
// The user interface provides the windows through process-wide hooks (installed once at start-up);
// without them nothing is shown or disabled.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace hbx::app {

struct BusyFormHooks {
    // Builds and shows the busy window for caption over owner (CreateBusyForm); destroying the
    // object closes and frees it.
    std::function<std::unique_ptr<QObject>(const QString& caption, QObject* owner)> createBusyForm;
    // Disables owner when it is a form and answers whether it did; only then is it enabled again.
    std::function<bool(QObject* owner)> disableOwnerForm;
    std::function<void(QObject* owner)> enableOwnerForm;
};

void installBusyFormHooks(BusyFormHooks hooks);

// Runs proc on a worker thread and returns when it has finished; call it on the main thread. An
// exception escaping proc goes to the crash report, as on every worker thread: a caller that
// wants to report a failure catches it inside proc.
void RunInThread(const std::function<void()>& proc, const QString& caption, QObject* owner, int delayMs);

// Runs proc on a worker thread while the main thread serves the events flags let through, with no
// busy window and nothing disabled: the caller has kept from the operator what must not run
// meanwhile. When the main thread's loops are told to end before proc has finished (the program
// quits), stop is called and proc waited for. Exceptions as RunInThread.
void RunServingEvents(const std::function<void()>& proc, QEventLoop::ProcessEventsFlags flags,
                      const std::function<void()>& stop);

} // namespace hbx::app
