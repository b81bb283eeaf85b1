/*
 * Runs one decode with the manager's callbacks pointing at this object, and detaches them before
 * the thread's work ends.
 */
#include "decode_thread.h"

namespace hbx::app {

DecodeThread::DecodeThread(const DecMgrApi& api, void* decMgr, int32_t param, bool dpm, LocateEvent onLocate)
    : api_(api), DPM(dpm), OnLocate(onLocate), DecMgr(decMgr), Param(param)
{
}

DecodeThread::~DecodeThread()
{
    // The callbacks use this object's members, so the thread has to end before they are destroyed.
    wait();
}

void DecodeThread::LocateCallback(void* user, int32_t index, const iquad* quad)
{
    static_cast<DecodeThread*>(user)->OnLocate(index, quad);
}

int32_t DecodeThread::ContinueCallback(void* user)
{
    // Zero tells the manager to stop, one to go on.
    return static_cast<DecodeThread*>(user)->Cancel.load() ? 0 : 1;
}

void DecodeThread::DoExecute()
{
    api_.set_locate_callback(DecMgr, &LocateCallback, this);
    api_.set_continue_callback(DecMgr, &ContinueCallback, this);
    Result = DPM ? api_.decode_dpm(DecMgr, Param) : api_.decode(DecMgr, Param);
    // Index -1 without a quad marks the end of the decode; Result is already set by then.
    OnLocate(-1, nullptr);
    Terminate();
    api_.set_locate_callback(DecMgr, nullptr, nullptr);
    api_.set_continue_callback(DecMgr, nullptr, nullptr);
}

} // namespace hbx::app
