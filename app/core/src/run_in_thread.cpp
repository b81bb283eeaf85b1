#include "hbx/app/run_in_thread.h"

#include "hbx/app/checked_thread.h"
#include "installed_hooks.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace hbx::app {

namespace {

InstalledHooks<BusyFormHooks>& busyFormHooks()
{
    static InstalledHooks<BusyFormHooks> hooks;
    return hooks;
}

// Runs the procedure, then says so through the done event.
class NestedProcThread : public CheckedThread {
public:
    explicit NestedProcThread(const std::function<void()>& proc) : proc_(proc) {}
    ~NestedProcThread() override { wait(); }

    bool WaitDone(int timeoutMs)
    {
        std::unique_lock lock(mutex_);
        return doneEvent_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return Done; });
    }
    bool IsDone()
    {
        std::lock_guard lock(mutex_);
        return Done;
    }
    // Quits loop (on its thread) once the procedure is done; at once when it already is.
    void QuitWhenDone(QEventLoop* loop)
    {
        std::lock_guard lock(mutex_);
        loop_ = loop;
        if (Done && loop_ != nullptr)
            QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
    }

protected:
    void DoExecute() override
    {
        proc_();
        std::lock_guard lock(mutex_);
        Done = true;
        doneEvent_.notify_all();
        if (loop_ != nullptr)
            QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
    }

private:
    const std::function<void()>& proc_;
    std::mutex mutex_;
    std::condition_variable doneEvent_;
    bool Done = false;
    QEventLoop* loop_ = nullptr;
};

// Serves the main thread's events until the thread's procedure is done or the loops are told to end.
void ServeUntilDone(NestedProcThread& thread, QEventLoop::ProcessEventsFlags flags)
{
    QEventLoop loop;
    thread.QuitWhenDone(&loop);
    if (!thread.IsDone())
        loop.exec(flags);
    thread.QuitWhenDone(nullptr);
}

} // namespace

void installBusyFormHooks(BusyFormHooks hooks)
{
    busyFormHooks().set(std::move(hooks));
}

void RunInThread(const std::function<void()>& proc, const QString& caption, QObject* owner, int delayMs)
{
    const BusyFormHooks hooks = busyFormHooks().get();
    NestedProcThread thread(proc);
    thread.start();
    const bool disabled = owner != nullptr && hooks.disableOwnerForm && hooks.disableOwnerForm(owner);
    if (!thread.WaitDone(delayMs)) {
        std::unique_ptr<QObject> busy;
        if (hooks.createBusyForm)
            busy = hooks.createBusyForm(caption, owner);
        // The main thread keeps serving its events (queued calls of other threads included) until
        // the procedure is done.
        ServeUntilDone(thread, QEventLoop::AllEvents);
        busy.reset();
    }
    thread.wait();
    if (disabled && hooks.enableOwnerForm)
        hooks.enableOwnerForm(owner);
}

void RunServingEvents(const std::function<void()>& proc, QEventLoop::ProcessEventsFlags flags,
                      const std::function<void()>& stop)
{
    NestedProcThread thread(proc);
    thread.start();
    ServeUntilDone(thread, flags);
    if (!thread.IsDone() && stop)
        stop();
    thread.wait();
}

} // namespace hbx::app
