/*
 * Runs a subclass's DoExecute inside RunChecked on a thread of fixed stack size. Terminate only
 * sets a flag and wakes the thread; it does not stop it by force.
 */
#include "hbx/app/checked_thread.h"

#include "hbx/app/crash_report.h"
#include "hbx/platform/thread_priority.h"

namespace hbx::app {

CheckedThread::CheckedThread()
{
    setStackSize(kStackSize);
}

CheckedThread::~CheckedThread()
{
    wait();
}

void CheckedThread::Terminate()
{
    terminated_.store(true);
    WakeUp();
}

void CheckedThread::StartTimeCritical()
{
    // Set before start, because run reads it on the new thread.
    timeCritical_.store(true);
    start(QThread::TimeCriticalPriority);
}

void CheckedThread::run()
{
    RunChecked(CrashReport::Sender::WorkerThread, [this] {
        if (timeCritical_.load())
            platform::raiseCurrentThreadPriority();
        DoExecute();
    });
}

} // namespace hbx::app
