// The scan thread: frames into the engine's two alternating buffers, one at a time to the OnImage
// handler, and when asked to end, one full-resolution image of the region of interest.
#pragma once

#include "hbx/app/checked_thread.h"
#include "hbx/app/engine_event.h"
#include "hbx/app/scan_buffer.h"

#include <hbx/reader.h>

#include <mutex>

namespace hbx::app {

class ScanThread : public CheckedThread {
public:
    // buffers: the engine's, which the thread alone touches while it runs. info: the reader record
    // the thread works on; the engine takes it back when the thread has ended.
    ScanThread(ScanBuffers& buffers, const hbxr_info& info, ImageEvent onImage, NotifyEvent onTrigger);
    ~ScanThread() override;

    // Written by the main thread while the thread runs, read by the thread once asked to end.
    void SetROI(const Rect& roi);
    void SetGrabFinal(bool grabFinal);

    // Results; read once the thread has ended.
    bool FullFrame = false;
    int LastBuffer = 0;
    bool Failed = false;
    hbxr_info Info{};

    // Dst gets Dst.Height rows of Dst.Width pixels of Src from (Info.offset_x, Info.offset_y);
    // false when they do not lie inside Src or Dst is smaller than Info's window.
    bool CropBuffer(const ScanBuffer& src, ScanBuffer& dst) const;

protected:
    void DoExecute() override;

private:
    bool SetWindow(const Rect& r);
    bool EnterPreview();
    bool LeavePreview();
    bool UpdateInfo();
    bool Grab(ScanBuffer& buf);
    void PollTrigger();

    ScanBuffers& Buffers;
    const ImageEvent OnImage;
    const NotifyEvent OnTrigger;
    mutable std::mutex shared_;
    Rect ROI;
    bool GrabFinal = true;
};

} // namespace hbx::app
