// Scanning: the scan thread's start, stop and end.
#include "hbx/app/hbx_verifier.h"

#include "hbx/app/reader_lock.h"
#include "scan_thread.h"
#include "trigger_thread.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <hbx/reader_sim.h>

#include <algorithm>

namespace hbx::app {

void HbxVerifier::StartScanning()
{
    if (ScanThread_)
        return;
    if (TriggerThread_)
        TriggerThread_->SetPaused(true);
    options_.decMgr.clear_codes(DecMgr);
    // The codes' parameter lists were the decode manager's, which has just freed them.
    Codes.clear();
    options_.decMgr.clear_user_data_list(DecMgr);
    ScanLoaded_ = false;
    LoadNotice_.clear();
    {
        ReaderLock reader;
        hbxr_set_powersave(0);
    }
    ScanThread_ = std::make_unique<ScanThread>(ScanBuffers_, ReaderInfo_, OnImage, OnTrigger);
    QObject::connect(ScanThread_.get(), &QThread::finished, &mainThread_, [this] { ScanThreadTerminated(); },
                     Qt::QueuedConnection);
    ScanThread_->StartTimeCritical();
}

void HbxVerifier::NextSimulatedScene()
{
    if (!ReaderInfo_.simulated || !SceneScanned_ || ScanThread_)
        return;
    SceneScanned_ = false;
    ReaderLock reader;
    hbxr_sim_next_scene(ReaderInfo_.serial);
}

void HbxVerifier::StopScanning(bool wait)
{
    if (!ScanThread_)
        return;
    ScanThread_->Terminate();
    if (!wait)
        return;
    if (QCoreApplication::instance() == nullptr) {
        // Nothing would deliver the end handler's call.
        ScanThread_->wait();
        ScanThreadTerminated();
        return;
    }
    while (ScanThread_)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void HbxVerifier::SetScanROI(const Rect& roi)
{
    if (ScanThread_)
        ScanThread_->SetROI(roi);
}

void HbxVerifier::ScanThreadTerminated()
{
    if (!ScanThread_)
        return;
    ScanThread& t = *ScanThread_;
    t.wait();
    ScanFailed_ = t.Failed;
    HaveScan_ = t.FullFrame;
    SceneScanned_ = SceneScanned_ || HaveScan_;
    ReaderInfo_ = t.Info; // the thread worked on the reader record; it is the engine's again
    {
        ReaderLock reader;
        hbxr_set_powersave(1);
    }
    if (HaveScan_) {
        DecMgrReaderInfo_ = ReaderInfo_;
        // A reader record the decode manager refuses (no pixel size, a base aperture beyond any
        // aperture) leaves it the last scan: nothing goes over, and the scan failed.
        const bool taken = options_.decMgr.set_reader(DecMgr, &DecMgrReaderInfo_) == 0;
        if (taken)
            options_.decMgr.update_scan_metadata(DecMgr);
        CurrentBuffer_ = t.LastBuffer;
        const ScanBuffer& scan = ScanBuffers_[CurrentBuffer_];
        uint32_t count = 0;
        uint16_t* pixels = options_.decMgr.get_image(DecMgr, &count);
        const size_t expected = size_t(DecMgrReaderInfo_.width) * DecMgrReaderInfo_.height;
        // Only an image of the reader record's size goes over; anything else is a failed scan.
        if (taken && pixels != nullptr && count == expected && scan.Length() == expected &&
            scan.Width == DecMgrReaderInfo_.width && scan.Height == DecMgrReaderInfo_.height) {
            std::copy_n(scan.Pixels().data(), expected, pixels);
        } else {
            ScanFailed_ = true;
            HaveScan_ = false;
        }
    }
    ScanThread_.reset();
    OnScanDone(this);
    if (TriggerThread_ && !ScanThread_)
        TriggerThread_->SetPaused(false);
}

} // namespace hbx::app
