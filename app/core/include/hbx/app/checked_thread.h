// The base of every worker thread of the program: a 4 MiB stack, and an exception escaping the
// thread's work goes to the crash report (which saves it at once and ends the program from the main
// thread), never lost and never unwinding through the thread's start.
#pragma once

#include <QThread>

#include <atomic>

namespace hbx::app {

class CheckedThread : public QThread {
public:
    static constexpr uint kStackSize = 0x400000;

    CheckedThread();
    // Waits for the thread: a thread object is never freed while it runs.
    ~CheckedThread() override;

    // Asks the thread to end; DoExecute sees it through Terminated() and a waiting thread is woken.
    void Terminate();
    bool Terminated() const { return terminated_.load(); }

    // Starts with the highest priority the system gives this process (a normal one when it gives none).
    void StartTimeCritical();

protected:
    virtual void DoExecute() = 0;
    // Wakes DoExecute from a wait of its own, after Terminate.
    virtual void WakeUp() {}

private:
    void run() final;

    std::atomic<bool> terminated_{false};
    std::atomic<bool> timeCritical_{false};
};

} // namespace hbx::app
