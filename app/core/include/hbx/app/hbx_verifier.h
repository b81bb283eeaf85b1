// The verifier engine: the program's one object that talks to the reader driver and to the decode
// manager. The main window makes it at start-up and frees it at the end. It owns the reader record,
// the two frame buffers, the worker threads (trigger poll, scan, decode, user calibration) and the
// codes of the last decode, and reports through events.
//
// Threads: every operation is called on the main thread, which must run a Qt event loop (the end of
// a scan comes back to it as a queued call). Events run on the threads named at each setter; a
// handler on a worker thread must not touch a widget, must not wait for the main thread, and hands
// its work on with a queued call. The reader driver is reached only under the process-wide reader
// lock while an engine thread may run (hbx/app/reader_lock.h).
//
// Failures raise HBXReaderException or HBXDecMgrException (hbx/app/engine_errors.h) where stated.
#pragma once

#include "hbx/app/decmgr_api.h"
#include "hbx/app/engine_event.h"
#include "hbx/app/scan_buffer.h"

#include <hbx/reader.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

namespace hbx::app {

class CalibThread;
class ScanThread;
class TriggerThread;

class HbxVerifier {
public:
    struct Options {
        // The decode manager's functions; the real library's unless a test wraps them.
        DecMgrApi decMgr;
        // The program's folder (its "scripts/common" holds the common scripts); empty: the folder
        // of the running program.
        QString programFolder;
    };

    // Initialises the reader driver (log, INI, hot-plug notification) and the decode manager. Empty
    // names are passed on as none. Raises HBXReaderException "Reader initialisation failed" or
    // "Setting hotplug notification failed", or HBXDecMgrException "Decode manager initialisation
    // failed"; what was set up by then is undone.
    HbxVerifier(const QString& readerIni, const QString& readerLog, const QString& decodeIni, Options options);
    HbxVerifier(const QString& readerIni, const QString& readerLog, const QString& decodeIni);
    // Stops the threads (a scan without its final image), deactivates the reader and frees both
    // libraries' state. A hot-plug event after this reaches nothing.
    ~HbxVerifier();
    HbxVerifier(const HbxVerifier&) = delete;
    HbxVerifier& operator=(const HbxVerifier&) = delete;

    // ---- Readers ----
    // The connected readers, at most 10. Raises "Reader enumeration failed" (list emptied).
    void EnumReaders(SerialNumberArray& serials);
    bool HasDriverProblem();
    // Opens the reader, reads its record, switches its lights on and starts the trigger poll. A reader
    // without factory calibration is deactivated again and refused ("Reader activation failed: No
    // factory configuration found").
    void Activate(uint32_t serial);
    void Deactivate();
    const hbxr_info& ReaderInfo() const { return ReaderInfo_; }

    // ---- Trigger ----
    // A handler with the same code as the current one changes nothing (its context is not compared);
    // another restarts the poll. Runs on the trigger thread, or on the scan thread while scanning.
    void SetOnTrigger(NotifyEvent handler);
    void StartTriggerThread();
    void StopTriggerThread();
    // A trigger poll runs (it ends by itself when the reader goes).
    bool TriggerPolling() const;

    // ---- Decode-manager options ----
    void SetMetric(bool metric);
    bool Metric() const { return Metric_; }
    // QR quiet zone of 1 module (reduced) or 4; a refused option is tried again at the next call.
    void SetReducedQuietZone(bool reduced);
    bool ReducedQuietZone() const { return ReducedQuietZone_; }

    // ---- User calibration (reflectances as fractions) ----
    // Starts the calibration thread: exposure search over quad (window coordinates).
    // OnCalibrationDone gets the driver's result on that thread.
    void StartUserCalibration(double rMin, double rMax, const IQuad& quad);
    // Stores the user levels; then refreshes ReaderInfo. The driver's code (0 success).
    int32_t EndUserCalibration(double rMinRef, double rMaxRef, double rMinMeasured, double rMaxMeasured);
    void RollbackUserCalibration();

    // ---- Scanning ----
    // Drops the decode manager's codes and user data and starts the scan thread; ignored while a
    // scan runs.
    void StartScanning();
    // Asks the scan thread to end; with wait, serves the main thread's events until it has.
    void StopScanning(bool wait);
    // The region of interest of the final image, in pixels of the frames being shown; set just
    // before stopping. Empty: the whole image.
    void SetScanROI(const Rect& roi);
    bool Scanning() const { return ScanThread_ != nullptr; }
    // The last scan thread ended on a driver error.
    bool ScanFailed() const { return ScanFailed_; }
    // The last scan handed a full-resolution image to the decode manager.
    bool HaveScan() const { return HaveScan_; }
    // 1 or 2 after a scan: which buffer holds it; 0 before.
    int CurrentBuffer() const { return CurrentBuffer_; }
    const ScanBuffer& CurrentScan() const { return ScanBuffers_[CurrentBuffer_]; }
    // The reader record the decode manager has with the scan.
    const hbxr_info& DecMgrReaderInfo() const { return DecMgrReaderInfo_; }

    // ---- Decode manager ----
    const QString& DecMgrVersion() const { return DecMgrVersion_; }
    int64_t DecMgrBuildTime() const { return DecMgrBuildTime_; }

    // ---- Events (set them on the main thread while no engine thread runs) ----
    // Main thread, when the scan thread has ended; sender is the engine.
    void SetOnScanDone(NotifyEvent e) { OnScanDone = e; }
    // The driver's hot-plug thread: a reader arrived or left; sender is the engine.
    void SetOnReaderChange(NotifyEvent e);
    // The scan thread, once per frame with the buffer just filled (flag is false); the thread fills
    // the other buffer only after the handler has returned.
    void SetOnImage(ImageEvent e) { OnImage = e; }
    // The calibration thread, with the result of the calibration's start.
    void SetOnCalibrationDone(CalibrationDoneEvent e) { OnCalibrationDone = e; }

    // Local date and time of a Unix time, short date and short time (long time with seconds).
    static QString UnixTimeToText(int64_t time, bool withSeconds);

private:
    void destroy();
    void ScanThreadTerminated();
    void CalibThreadDone(int32_t result);
    static void ReaderNotifyCallback(void* user, int attached);

    Options options_;
    QObject mainThread_; // queued calls of the worker threads land on the main thread through it

    bool Metric_ = false;
    NotifyEvent OnScanDone;
    bool ReducedQuietZone_ = false;
    bool ReaderInitialised = false;
    void* DecMgr = nullptr;
    NotifyEvent OnReaderChange;
    ImageEvent OnImage;
    CalibrationDoneEvent OnCalibrationDone;
    hbxr_info ReaderInfo_{};
    bool ScanFailed_ = false;
    hbxr_info DecMgrReaderInfo_{};
    std::unique_ptr<ScanThread> ScanThread_;
    ScanBuffers ScanBuffers_;
    bool HaveScan_ = false;
    int CurrentBuffer_ = 0;
    QString DecMgrVersion_;
    int64_t DecMgrBuildTime_ = 0;
    std::unique_ptr<TriggerThread> TriggerThread_;
    NotifyEvent OnTrigger;
    std::unique_ptr<CalibThread> CalibThread_;
};

} // namespace hbx::app
