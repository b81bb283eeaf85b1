// The trigger poll: asks the reader every Interval ms whether its trigger was pressed, and ends by
// itself when the reader answers with an error (no reader, or it was pulled out).
#pragma once

#include "hbx/app/checked_thread.h"
#include "hbx/app/engine_event.h"

#include <condition_variable>
#include <mutex>

namespace hbx::app {

class TriggerThread : public CheckedThread {
public:
    TriggerThread(NotifyEvent onTrigger, int intervalMs);
    ~TriggerThread() override;

    // Pausing stops the polls until resumed (the scan thread polls the trigger meanwhile).
    void SetPaused(bool paused);
    bool Paused() const;

protected:
    void DoExecute() override;
    void WakeUp() override;

private:
    const NotifyEvent OnTrigger;
    const int Interval;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool paused_ = false;
};

} // namespace hbx::app
