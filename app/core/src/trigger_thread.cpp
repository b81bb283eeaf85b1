/*
 * Polls the reader's trigger on its own thread and calls the handler for each poll that finds it
 * pressed. Pausing and ending share one mutex and condition with the loop.
 */
#include "trigger_thread.h"

#include "hbx/app/reader_lock.h"

#include <hbx/reader.h>

#include <chrono>

namespace hbx::app {

TriggerThread::TriggerThread(NotifyEvent onTrigger, int intervalMs) : OnTrigger(onTrigger), Interval(intervalMs) {}

TriggerThread::~TriggerThread()
{
    Terminate();
    wait();
}

void TriggerThread::SetPaused(bool paused)
{
    std::lock_guard lock(mutex_);
    if (paused_ == paused)
        return;
    paused_ = paused;
    if (!paused)
        wake_.notify_all();
}

bool TriggerThread::Paused() const
{
    std::lock_guard lock(mutex_);
    return paused_;
}

void TriggerThread::WakeUp()
{
    // Taking the lock orders the wake-up after the waiter's look at Terminated().
    std::lock_guard lock(mutex_);
    wake_.notify_all();
}

void TriggerThread::DoExecute()
{
    while (!Terminated()) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !paused_ || Terminated(); });
        }
        if (Terminated())
            break;
        int pressed = 0;
        {
            // Released before the handler runs, so the handler can take the reader lock itself
            // without deadlock.
            ReaderLock reader;
            pressed = hbxr_trigger_pressed();
        }
        // A negative result ends the thread for good; resuming does not restart it.
        if (pressed < 0)
            return;
        if (pressed > 0 && OnTrigger)
            OnTrigger(this);
        std::unique_lock lock(mutex_);
        // Only termination cuts the interval short; a resume notification finds the predicate
        // false and the wait continues.
        wake_.wait_for(lock, std::chrono::milliseconds(Interval), [this] { return Terminated(); });
    }
}

} // namespace hbx::app
