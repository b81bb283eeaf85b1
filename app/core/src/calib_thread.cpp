/*
 * Runs the user calibration on a worker thread with the reader's power saving off, and reports the
 * result from that thread once the lock is released.
 */
#include "calib_thread.h"

#include "hbx/app/reader_lock.h"

#include <hbx/reader.h>

namespace hbx::app {

CalibThread::CalibThread(double rMin, double rMax, const IQuad& quad, CalibrationDoneEvent onDone)
    : OnDone(onDone), RMin(rMin), RMax(rMax), Quad(quad)
{
}

CalibThread::~CalibThread()
{
    // The base destructor waits too late: OnDone and Quad, which DoExecute uses, would be gone by
    // then.
    wait();
}

void CalibThread::DoExecute()
{
    int r = 0;
    {
        ReaderLock reader;
        hbxr_set_powersave(0);
        r = hbxr_start_user_calib(RMax, RMin, &Quad); // the driver takes the maximum first
        hbxr_set_powersave(1);
    }
    OnDone(r);
}

} // namespace hbx::app
