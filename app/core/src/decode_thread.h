// The decode thread: one decode of the scan the decode manager holds, reporting each located code as
// it comes and honouring a cancel between codes.
#pragma once

#include "hbx/app/checked_thread.h"
#include "hbx/app/decmgr_api.h"
#include "hbx/app/engine_event.h"
#include "hbx/app/scan_buffer.h"

#include <atomic>

namespace hbx::app {

class DecodeThread : public CheckedThread {
public:
    DecodeThread(const DecMgrApi& api, void* decMgr, int32_t param, bool dpm, LocateEvent onLocate);
    ~DecodeThread() override;

    // Set by the main thread, read through the continue callback.
    std::atomic<bool> Cancel{false};
    // The decode manager's result; read once the thread has ended.
    int32_t Result = 0;

protected:
    void DoExecute() override;

private:
    static void LocateCallback(void* user, int32_t index, const iquad* quad);
    static int32_t ContinueCallback(void* user);

    const DecMgrApi& api_;
    const bool DPM;
    const LocateEvent OnLocate;
    void* const DecMgr;
    const int32_t Param;
};

} // namespace hbx::app
