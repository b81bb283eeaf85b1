#include "scan_thread.h"

#include "hbx/app/reader_lock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hbx::app {

ScanThread::ScanThread(ScanBuffers& buffers, const hbxr_info& info, ImageEvent onImage, NotifyEvent onTrigger)
    : Info(info), Buffers(buffers), OnImage(onImage), OnTrigger(onTrigger)
{
}

ScanThread::~ScanThread()
{
    Terminate();
    wait();
}

void ScanThread::SetROI(const Rect& roi)
{
    std::lock_guard lock(shared_);
    ROI = roi;
}

void ScanThread::SetGrabFinal(bool grabFinal)
{
    std::lock_guard lock(shared_);
    GrabFinal = grabFinal;
}

bool ScanThread::SetWindow(const Rect& r)
{
    // The reader takes 16-bit values; a window it cannot show is refused there.
    const bool offset = hbxr_set_img_offset(uint16_t(r.Left), uint16_t(r.Top)) == 0;
    const bool dim = hbxr_set_img_dim(uint16_t(r.Width()), uint16_t(r.Height())) == 0;
    return offset && dim;
}

bool ScanThread::EnterPreview()
{
    return hbxr_preview_mode(1) == 0;
}

bool ScanThread::LeavePreview()
{
    return hbxr_preview_mode(0) == 0;
}

bool ScanThread::UpdateInfo()
{
    return hbxr_get_info(&Info) == 0;
}

bool ScanThread::Grab(ScanBuffer& buf)
{
    ReaderLock reader;
    const int r = hbxr_getscan(buf.Pixels().data(), uint32_t(buf.Length() * 2));
    Failed = r < 0;
    return !Failed;
}

void ScanThread::PollTrigger()
{
    int pressed = 0;
    {
        ReaderLock reader;
        pressed = hbxr_trigger_pressed();
    }
    if (pressed > 0)
        OnTrigger(this);
}

bool ScanThread::CropBuffer(const ScanBuffer& src, ScanBuffer& dst) const
{
    const size_t x0 = Info.offset_x, y0 = Info.offset_y;
    if (src.Width < x0 + dst.Width || src.Height < y0 + dst.Height ||
        dst.Length() < size_t(Info.width) * Info.height || dst.Length() < size_t(dst.Width) * dst.Height)
        return false;
    const auto from = src.Pixels();
    const auto to = dst.Pixels();
    for (size_t i = 0; i < dst.Height; ++i)
        std::copy_n(from.begin() + ptrdiff_t((y0 + i) * src.Width + x0), dst.Width,
                    to.begin() + ptrdiff_t(i * dst.Width));
    return true;
}

void ScanThread::DoExecute()
{
    FullFrame = false;
    Failed = false;
    LastBuffer = 0;

    bool preview = false;
    {
        ReaderLock reader;
        preview = EnterPreview();
        if (!preview)
            SetWindow(Rect{0, 0, Info.max_width, Info.max_height});
        Failed = !UpdateInfo(); // a window set also ends the reader's preview
    }
    if (Failed)
        return;

    Buffers[1].Init(Info);
    Buffers[2].Init(Info);
    int idx = 1;
    while (!Terminated()) {
        ScanBuffer& buf = Buffers[idx];
        if (!Grab(buf))
            return;
        if (!preview)
            FullFrame = true;
        // The next frame goes into the other buffer only after the handler has returned.
        OnImage(buf, false);
        LastBuffer = idx;
        idx = 3 - idx;
        if (OnTrigger)
            PollTrigger();
    }

    Rect roi;
    bool grabFinal = true;
    {
        std::lock_guard lock(shared_);
        roi = ROI;
        grabFinal = GrabFinal;
    }
    // The region is in the pixels of the frames on show; a region drawn on another image (the last
    // scan's, before the first live frame) may reach past them, and would ask the reader for a window
    // off its sensor and lose the scan. What lies outside is dropped; nothing left is no region.
    {
        const ScanBuffer& shown = Buffers[LastBuffer == 0 ? 1 : LastBuffer];
        roi = Rect{std::max(roi.Left, 0), std::max(roi.Top, 0), std::min(roi.Right, int(shown.Width)),
                   std::min(roi.Bottom, int(shown.Height))};
        if (roi.Empty())
            roi = {};
    }
    if ((!preview && roi.Empty()) || !grabFinal)
        return;

    // The final image: the region at full resolution, windowed by the reader where it can.
    bool hw = false;
    Rect r = roi;
    if (!roi.Empty()) {
        if (preview) {
            const ScanBuffer& shown = Buffers[LastBuffer == 0 ? 1 : LastBuffer];
            const auto scale = [](int full, int part) { return part > 0 ? int(std::lround(double(full) / part)) : 1; };
            const int sx = scale(Info.max_width, shown.Width), sy = scale(Info.max_height, shown.Height);
            r = Rect{r.Left * sx, r.Top * sy, r.Right * sx, r.Bottom * sy};
        }
        ReaderLock reader;
        hw = SetWindow(r);
        Failed = !UpdateInfo();
    }
    if (Failed)
        return;
    if (preview && !hw) {
        ReaderLock reader;
        Failed = !(LeavePreview() && UpdateInfo());
    }
    if (Failed)
        return;
    if (preview || hw) {
        ScanBuffer& buf = Buffers[idx];
        buf.Init(Info);
        if (!Grab(buf))
            return;
        LastBuffer = idx;
        idx = 3 - idx;
    }
    if (!roi.Empty() && !hw) {
        // The reader could not window the image: cut the region out of the last full frame.
        constexpr int kMax = std::numeric_limits<uint16_t>::max();
        if (LastBuffer == 0 || r.Left < 0 || r.Top < 0 || r.Right > kMax || r.Bottom > kMax) {
            Failed = true;
            return;
        }
        Info.offset_x = uint16_t(r.Left);
        Info.offset_y = uint16_t(r.Top);
        Info.width = uint16_t(r.Width());
        Info.height = uint16_t(r.Height());
        ScanBuffer& buf = Buffers[idx];
        buf.Init(Info);
        Failed = !CropBuffer(Buffers[LastBuffer], buf);
        if (Failed)
            return;
        LastBuffer = idx;
    }
    FullFrame = true;
    OnImage(Buffers[LastBuffer], false);
}

} // namespace hbx::app
