// The verifier engine: the program's one object that talks to the reader driver and to the decode
// manager. The main window makes it at start-up and frees it at the end. It owns the reader record,
// the two frame buffers, the worker threads (trigger poll, scan, decode, user calibration) and the
// codes of the last decode, and reports through events.
//
// Threads: every operation is called on the main thread (Verify may run on a worker, see there),
// which must run a Qt event loop (the end of a scan comes back to it as a queued call). Events run
// on the threads named at each setter; a handler on a worker thread must not touch a widget, must
// not wait for the main thread, and hands its work on with a queued call. The reader driver is reached only under the process-wide reader
// lock while an engine thread may run (hbx/app/reader_lock.h).
//
// Failures raise HBXReaderException or HBXDecMgrException (hbx/app/engine_errors.h) where stated.
#pragma once

#include "hbx/app/decmgr_api.h"
#include "hbx/app/decode_info.h"
#include "hbx/app/engine_event.h"
#include "hbx/app/scan_buffer.h"
#include "hbx/app/user_datum.h"

#include <hbx/reader.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace hbx::app {

class CalibThread;
class ConfFiles;
class DecodeThread;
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
        // Where saved reports and scans are audited; none: not audited.
        ConfFiles* audit = nullptr;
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
    // Ends every engine thread for good (a scan without its final image, a decode cancelled and
    // waited for, a calibration waited for, the trigger poll) and lets no event reach anyone any
    // more. The owner calls it while everything its handlers reach is still there; the destructor
    // does it too.
    void Shutdown();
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
    // The simulated reader has no operator to put the next item under it: once a scan of its scene
    // has ended, this shows the next scene of its list (a scene a test set stays). Nothing for a real
    // reader or while a scan runs.
    void NextSimulatedScene();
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

    // ---- Decoding and verification (a code index out of range makes a per-code operation do nothing) ----
    // Clears the codes and starts the decode thread on the scan; nothing while one exists.
    // OnLocate reports each located code, then (-1, null) once when the decode has ended.
    void Decode(int32_t param, bool dpm);
    // Cancels a running decode (the codes found so far stay), waits for it and reads the codes; the
    // only wait on the decode thread. The number of codes. Raises "Decode failed" (no codes left),
    // "Get decode info failed" or "Get transmitted message failed".
    int32_t EndDecode();
    bool Decoding() const { return DecodeThread_ != nullptr; }
    void ClearCodes() { Codes.clear(); }
    // The code at an image point and which of its outlines; (-1, -1) none.
    TCodeRef CodeAtPoint(const ipoint& point);
    // The DPM image of the code when dpm and it has one, else the scan.
    const ScanBuffer& GetImage(bool dpm, int32_t codeIndex);
    // The plug-ins' recommended apertures for the code (none for a code from a file), each as
    // GradedAperture gives it.
    TApertureRecArray RecommendApertures(int32_t codeIndex, const TEnabledPluginArray& plugins);
    // The aperture a grade asked with um is made and labelled with: the decode manager measures
    // nothing below the reader's base aperture (its optics blur that much already) nor above the
    // largest it grades with. What the operator is asked to accept is this one.
    int32_t GradedAperture(int32_t um) const;
    // The least aperture a grade is made with, as the decode manager takes it for the scan held
    // (decode.ini's base_aperture overrides the reader's); the reader's base aperture where it
    // cannot say.
    int32_t LeastGradedAperture() const;
    // Whether a verification of the code makes a grade at all: a linear or PDF417 symbol is graded
    // at its reader's wavelength, and a scan without one (a picture without the station's record)
    // leaves it not graded with that reason.
    bool Gradable(const TDecodeInfo& code) const;
    // Grades the code with the aperture; again only with another aperture, never a code from a file.
    // keepGoing, when given, is asked on the calling thread during the grading, at least every
    // 0.25 s of CPU; once it answers false the grading stops and the code is left not verified,
    // whatever it held before, and Verify answers false (true otherwise). The one operation that
    // may run on a worker thread, while the main thread leaves the codes and the decode manager
    // alone (the reader's operations may go on).
    // Raises "Verification failed", "Get parameter list failed" or "Get verification info failed".
    bool Verify(int32_t codeIndex, int32_t apertureUm, const std::function<bool()>& keepGoing = {});
    // Runs the plug-ins once per code (never for a code from a file); their failures become results.
    void RunPlugins(int32_t codeIndex, const TEnabledPluginArray& plugins);
    QString LookupKey(int32_t codeIndex) const;
    // Adds the lookup table's answer for key as the code's "lookup" result.
    void AddLookupResult(int32_t codeIndex, const QString& key, const QStringList& columns, const QStringList& values,
                         const QString& separator);
    // NaN differs from everything, itself included.
    void SetPassGrade(int32_t codeIndex, double grade);
    void GetPluginInfo(TPluginInfo& info, const QString& name);
    int32_t UserDataCount();
    // Null for an index without a datum.
    std::unique_ptr<UserDatumTemplate> GetUserDatumTemplate(int32_t index);
    bool AddUserDatum(const UserDatumTemplate& datum);
    void ResetUserData();

    TDecodeInfoArray Codes;

    // ---- Reports and scan files (main thread, or RunInThread's thread while the window waits) ----
    // An empty template is passed as none; code -1 asks for a report over all codes.
    void GetReportInfo(TReportInfo& info, const QString& script, const QString& templ);
    // The decode manager's result; raises nothing.
    int32_t CreateReport(const QString& script, const QString& fileName, const QString& templ, int32_t codeIndex,
                         bool append, bool flag);
    // Raises "Report saving failed (<file>): <error>"; audits the saved file, unless audit is false
    // (a temporary file to be printed: its print is audited once it is printed).
    void SaveReport(const QString& script, const QString& fileName, const QString& templ, int32_t codeIndex,
                    bool append, bool flag, bool audit = true);
    // As SaveReport, but false (nothing audited) when the file already exists.
    bool TrySaveReport(const QString& script, const QString& fileName, const QString& templ, int32_t codeIndex,
                       bool append, bool flag);
    // The report as text; raises "Report saving failed (<template>): <error>".
    void ReportString(QString& text, const QString& script, const QString& templ, int32_t codeIndex);
    // The base name of a report file: the name template's text made safe, the message, the scan time.
    void ReportFileName(QString& name, int32_t codeIndex, const QString& script, const QString& templ, bool useDecode,
                        bool useDateTime);
    // Raises "Scan saving failed (<file>): <error>"; audits the saved file.
    void SaveScan(const QString& fileName);
    // The decode manager's result; audits only a saved file.
    int32_t TrySaveScan(const QString& fileName);
    // The text of the last TrySaveScan's failure r, with the failed write's own reason.
    QString TrySaveScanErrorText(int32_t r, const QString& fileName) const;
    // Saves the scan in place of an existing file, which the decode manager never replaces: under a
    // temporary name in the same folder first, then renamed over it, so the old file stays whole
    // until the new one is. Raises "Scan saving failed (<file>): <error>"; audits the file's name.
    void ReplaceScan(const QString& fileName);
    // The scan file's image, reader record and codes (from the file: never verified or checked again).
    // Raises "Scan loading failed (<file>): <error>: <why the file was refused>", "Get parameter list
    // failed" or "Get verification info failed"; a failure after the file was read leaves no codes.
    void LoadScan(const QString& fileName);
    // The codes held are a loaded file's, as it stored them: the scan's user data are its own. From a
    // successful LoadScan until the next Decode or StartScanning.
    bool ScanLoaded() const { return ScanLoaded_; }
    // What the last loaded file stored beyond what a scan keeps and was brought into range (the
    // decode manager's words); empty when it loaded as stored.
    const QString& LoadNotice() const { return LoadNotice_; }

    // ---- Decode manager ----
    // The decode manager's version as a reader sees it ("0.1 (14b305e)", hbx/app/version_text.h), its
    // parts and its build time.
    const QString& DecMgrVersion() const { return DecMgrVersion_; }
    int32_t DecMgrMajor() const { return DecMgrMajor_; }
    int32_t DecMgrMinor() const { return DecMgrMinor_; }
    const QString& DecMgrBuild() const { return DecMgrBuild_; }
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
    // The decode thread, per located code and once more with (-1, null) at its end.
    void SetOnLocate(LocateEvent e) { OnLocate = e; }

    // Local date and time of a Unix time, short date and short time (long time with seconds).
    static QString UnixTimeToText(int64_t time, bool withSeconds);

private:
    void destroy();
    void ScanThreadTerminated();
    void CalibThreadDone(int32_t result);
    static void ReaderNotifyCallback(void* user, int attached);
    bool ValidCode(int32_t codeIndex) const { return codeIndex >= 0 && size_t(codeIndex) < Codes.size(); }
    void FillDecodeInfo();
    void FetchVerificationInfo(int32_t codeIndex);
    void UpdatePluginSummary(int32_t codeIndex);
    QString FailingParamsText(const THBXParamArray& params) const;
    QString LuaErrorText();
    // The code's text, and for a script error the interpreter's.
    void ScriptErrorTexts(int32_t r, QString& errorText, QString& luaError);
    QString ReportErrorText(int32_t r);
    // Raises the failure r of saving a report as fileName, with the reason where it is known.
    [[noreturn]] void ThrowReportFailure(const QString& fileName, int32_t r);
    void AuditScan(const QString& msg);
    void FetchParams(int32_t codeIndex);
    static TPluginResult PluginResultOf(const TDecMgrPluginResult& res);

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
    bool ScanLoaded_ = false;
    QString LoadNotice_;
    bool SceneScanned_ = false; // a full frame of the active reader's scene has been taken
    int CurrentBuffer_ = 0;
    QString DecMgrVersion_;
    int32_t DecMgrMajor_ = 0;
    int lastSaveError_ = 0; // the failed write's errno of the last TrySaveScan
    int32_t DecMgrMinor_ = 0;
    QString DecMgrBuild_;
    int64_t DecMgrBuildTime_ = 0;
    std::unique_ptr<TriggerThread> TriggerThread_;
    NotifyEvent OnTrigger;
    std::unique_ptr<CalibThread> CalibThread_;
    std::unique_ptr<DecodeThread> DecodeThread_;
    LocateEvent OnLocate;
    ScanBuffer DpmImage;
};

} // namespace hbx::app
