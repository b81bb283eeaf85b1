// The main window: the camera image on the left with the plug-in results under it, the grade, the
// application validation and the result pages on the right, the tool bar, the menus and the status
// line. It owns the verifier engine. Every control carries the objectName that the settings file
// knows it by ([TApplication.FrmMain] "<control>_<property>"), and the window's geometry is kept per
// desktop size ([FrmMain.Geometry.<width>x<height>]).
//
// Every operator command is one of the window's actions; a swapping tool button shows one action
// at a time (TBStartStopScan, TBDecodeCancel, TBToggleDPM). DPM mode is the state of TBToggleDPM and
// nothing else. Used on the main thread only.
#pragma once

#include "hbx/app/command_line.h"
#include "hbx/app/decmgr_api.h"
#include "hbx/app/decode_info.h"
#include "hbx/app/geometry_storage.h"
#include "hbx/app/ini_prop_storage.h"
#include "hbx/app/print.h"
#include "hbx/app/scan_buffer.h"
#include "hbx/app/user_datum.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QColor;
class QPoint;
class QLabel;
class QMenu;
class QMenuBar;
class QMouseEvent;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QUrl;

namespace hbx::app {
class ConfFiles;
class HbxVerifier;
struct TPluginInfo;
} // namespace hbx::app

namespace hbx::ui {

class CameraView;
class Dialogs;
class ParamTree;
class FrameDetailedParams;
class FrameGeneralInfo;
class FrameISOParams;
class FramePlugins;
class FrameReaderInfo;
class FrameScanInfo;
class FrmAperture;
class FrmChoosePlugin;
class FrmProfile;
class FrmSettings;
class FrmReaderInfo;
class FrmUserData;
class FrmCalibrate;
class FrmSessionLock;
struct IconLists;
struct ImageList;
class SplitterBar;
class ClientArea;
class RightPanel;
class SettingsReports;
struct TReportData;

// The steps of the window's life that set which actions can be used.
enum class MainEvent {
    WindowCreated,
    ReaderSelected,
    NoReaderLeft,
    ScanningStarted,
    FrameShownWhileScanning,
    ScanningEnded,
    DecodingStarted,
    DecodingFinished,
    ScanFileLoaded,
    CodeResultsShown,
    ResultsCleared,
    SettingsApplied,
    SettingsDialogOpened,
    SettingsDialogClosed,
    // A code's grading runs on a worker: only Stop (and the trigger, which presses it) may be used,
    // and the steps that come meanwhile take effect when it has finished.
    VerifyingStarted,
    VerifyingFinished,
};

// What the enabling of a step depends on besides the step itself.
struct EnablingFacts {
    bool readerActive = false;     // a reader is active (CurrentReader is set)
    bool haveFullFrame = false;    // the engine holds a full frame after a scan
    bool fileHasCodes = false;     // the loaded scan file holds codes
    bool dpmButtonsEnabled = true; // the settings' "DPM" tool button option
    bool haveUserData = false;     // at least one user-data entry is defined
};

// Which handlers the image's click and mouse moves have.
enum class ImageHandlers { None, Decoding, Results };

// The code hint's text: the symbology and the displayed message ("Data Matrix: AB«SP»12").
QString CodeHintText(const app::TDecodeInfo& code);

// The grade panel's text of a code: "grade/aperture/wavelength (letter)" ("?" for a wavelength the
// scan does not know), "DPM " before it for a direct part mark, or the status of a code not graded.
QString GradeText(const app::TDecodeInfo& code);

// Text on one line of the report mode's output: its control characters named as the message display
// names them («LF», «CR», «GS», «0x7F»), and the other characters that a reader of the output may
// take for a line break or that reorder the line (the C1 controls, the line and paragraph separators,
// the bidirectional marks, embeddings, overrides and isolates) by their code point («U+0085»), so
// that a symbol's data (or a file's name) cannot start a line of its own or disguise one.
QString OneLineText(const QString& text);

// What the report mode prints of a code: its symbology, message (OneLineText) and grade panel text,
// and for a verified code without a grade (a pharmacode) the parameters it failed on, one indented
// line each.
QString ReportModeText(const app::TDecodeInfo& code);

// True when the reader library reaches readers through its simulated backend (HBX_READER "sim" or
// "sim:<image folder>", read as the library reads it).
bool SimulatedReaderBackend();

class FrmMain : public QMainWindow {
public:
    struct Options {
        // From the program folder alone, as most callers give it.
        Options(QString folder = {}) : programFolder(std::move(folder)) {} // NOLINT(google-explicit-constructor)

        // The program folder of the decode manager's plug-ins and scripts; empty: the running program's.
        QString programFolder;
        // The engine's decode manager; the real library's unless a test wraps it.
        app::DecMgrApi decMgr;
    };

    // Creates the engine on the configuration files; raises the engine's HBXException when it fails.
    FrmMain(app::ConfFiles& conf, Dialogs& dialogs, Options options);
    ~FrmMain() override;
    // Ends the engine's threads for good (a running decode cancelled and waited for) while the window
    // and the windows its events reach are still there; the windows' owner calls it before any of
    // them goes, the destructor before its members go. The window hands nothing on afterwards.
    void ShutdownEngine();

    // Restores the stored properties when the settings file can be read (read-only when it cannot
    // be written); without it nothing of the window is stored or restored. Called once before the
    // event loop.
    void InitSettingsStorage();
    // Moves stored splitter positions that lie beyond the window to its edge, in the stored values.
    void LimitSplitterPositions();

    void Enter(MainEvent event, const EnablingFacts& facts = {});
    ImageHandlers imageHandlers() const { return imageHandlers_; }

    bool DPMEnabled() const;
    void SetStatusText(const QString& text);
    QString statusText() const;

    app::HbxVerifier& verifier() { return *Verifier; }
    Dialogs& dialogs() { return dialogs_; }
    // Null when the settings file cannot be read.
    app::JEXIniPropStorage* propStorage() { return PropStorage.get(); }

    // Actions.
    QAction* ActQuit = nullptr;
    QAction* ActLoadScan = nullptr;
    QAction* ActSaveScan = nullptr;
    QAction* ActSaveLastReport = nullptr;
    QAction* ActPrintLastReport = nullptr;
    QAction* ActSaveLinearScanFile = nullptr;
    QAction* ActOpenInScanlab = nullptr;
    QAction* ActReaderInfo = nullptr;
    QAction* ActStartScanning = nullptr;
    QAction* ActStopScanning = nullptr;
    QAction* ActDecode = nullptr;
    QAction* ActCancelDecode = nullptr;
    QAction* ActCalibrate = nullptr;
    QAction* ActTriggerPress = nullptr;
    QAction* ActEditCut = nullptr;
    QAction* ActEditCopy = nullptr;
    QAction* ActEditPaste = nullptr;
    QAction* ActHelpAbout = nullptr;
    QAction* ActHelpContents = nullptr;
    QAction* ActBrelixWebSite = nullptr;
    QAction* ActCheckforUpdates = nullptr;
    QAction* ActSettings = nullptr;
    QAction* ActShowUserData = nullptr;
    QAction* ActShowProfile = nullptr;
    QAction* ActShowDPMImage = nullptr;
    QAction* ActEnableDPM = nullptr;
    QAction* ActDisableDPM = nullptr;

    // Controls other windows and later steps reach.
    QToolBar* ToolBarMain = nullptr;
    QToolButton* TBStartStopScan = nullptr;
    QToolButton* TBDecodeCancel = nullptr;
    QToolButton* TBToggleDPM = nullptr;
    QToolButton* TBCheckForUpdates = nullptr;
    QWidget* PnlCamera = nullptr;
    CameraView* PBImage = nullptr; // the camera image with its outlines
    QWidget* PnlPlugins = nullptr;
    RightPanel* PnlRight = nullptr;
    QLabel* PnlISOGrade = nullptr;
    QLabel* PnlAppRequirements = nullptr;
    QTabWidget* PCRightTop = nullptr;
    QTabWidget* PCRightBottom = nullptr;
    QScrollArea* SBGeneral = nullptr;
    QScrollArea* SBReader = nullptr;
    QScrollArea* SBScan = nullptr;
    QWidget* TSISOParams = nullptr;
    QWidget* TSDetailedParams = nullptr;
    SplitterBar* SplitterMainHoriz = nullptr;
    SplitterBar* SplitterMainVert = nullptr;
    SplitterBar* SplitterRightHoriz = nullptr;
    QStatusBar* StatusBarMain = nullptr;
    QMenu* MIReaderChoose = nullptr;
    QMenu* MISaveReport = nullptr;
    QMenu* MIAppendReport = nullptr;
    QMenu* MIPrintReport = nullptr;
    QAction* MIOpenReport = nullptr;

    QString CurrentReader;
    QString LastSavedReport;
    QString LastPrintedReport;

    // ---- Readers, trigger and crop rectangle (frm_main_readers.cpp) ----
    // The settings window, set when the windows are made; without it no reminder and no scan with
    // an expired calibration.
    FrmSettings* Settings = nullptr;
    app::SerialNumberArray ReaderSerials;
    app::Rect CropRect;      // the active reader's; empty: the whole frame
    app::Rect SavedCropRect; // as the settings file holds it
    // The calibration dialog runs a calibration: the trigger presses its Start button, and the crop
    // rectangle is neither stored nor drawn.
    bool Calibrating = false;

    // Starts watching for readers and the trigger; queued when the window is first shown.
    void StartReaders();
    void UpdateReaderList();
    void SelectReader(int index);
    // True when the reader may be used without a warning; shows the warning otherwise.
    bool CheckCalibration();
    void ActTriggerPressExecute();
    void StopScanning(bool wait);
    void LoadCropRect();
    void SaveCropRect();

    // ---- Scanning and decoding (frm_main_scan.cpp) ----
    bool DecodeAfterStop = false;
    bool DecodeOnNextImage = false;
    // A live frame of this scan is on show: until then the view holds the last scan's image, whose
    // pixels are not the live frames' and give no crop rectangle.
    bool LiveFrameShown = false;
    bool UserDataAsked = false;
    bool Zoomed = false;
    ipoint ClickPoint{-1, -1}; // the outline clicked during a decode; (-1, -1) none
    // A Stop after the decode's end, while the automatic actions verify its codes: the codes not
    // verified by then stay so, the one being graded included. Cleared as each decode ends.
    bool StopVerifying = false;

    void ActStartScanningExecute();
    void ActDecodeExecute();
    void ActCancelDecodeExecute();
    // For the calibration dialog: a decode of the next frame.
    void DecodeNextImage();
    void DrawCodeOutlines(int selected);
    void ClearLocatedQuads();
    // The outlines located by the running decode (copies, in image pixels).
    std::vector<app::IQuad> LocatedQuadsSnapshot();
    // ---- Settings applied, icons and the help commands (frm_main_settings.cpp) ----
    // The settings to the engine, the tool bar and the actions; at start-up the icons are loaded
    // whatever their size and the DPM button takes its default state.
    void ApplySettings(const FrmSettings& settings, bool startup);
    // size: the tool bar's icon size at 96 dpi, 0 for no tool-bar icons; menus always get 20 pixels.
    void LoadIcons(int size, bool force);
    void UpdateDPMActions(const FrmSettings& settings, bool setDefault);
    // The user-data image: highlighted while the engine holds user data for the scan.
    void UpdateUserDataAction();
    void UpdateCheckForUpdatesIcon();
    void ActHelpContentsExecute();
    void ActBrelixWebSiteExecute();
    void ActReaderInfoExecute();
    const ImageList& ImageListToolBar() const;
    const ImageList& ImageListMenu() const;
    // Opens a document or web address; unset: the core's opener (tests put their own in its place).
    std::function<bool(const QUrl&)> OpenDocument;
    // Re-arms the idle session lock; set by the session lock when it exists.
    std::function<void()> ArmSessionLock;
    // The reader-information window (owned with the other windows); null until it is made.
    FrmReaderInfo* ReaderInfoWindow = nullptr;
    int IconHighlightUserData = -1;
    int IconShowUserData = -1;
    int IconCheckForUpdates = -1;
    int IconUpdateAvailable = -1;
    // ---- Plug-in information, the Plugins tab and the profile window (frm_main_plugins.cpp) ----
    // The engine's information on a plug-in script (its full path), for the settings' Plugins tab.
    void GetPluginInfo(app::TPluginInfo& info, const QString& name);
    // Joins the profile window (ProfileWindow) to its command and to the result frames' parameter
    // trees; called once when the windows and the frames are made.
    void ConnectProfileWindow();
    // The profile window at the scan its selector holds, not modal.
    void ActShowProfileExecute();
    // The profile window at scan n (1-based), brought up.
    void ShowProfileScan(int scan);
    // A double click on a scan's profile row of the tree opens the profile window at that scan.
    void ConnectProfileRequests(ParamTree& tree);
    // ---- Verification and result display (frm_main_verify.cpp) ----
    // The code whose results are on show; -1 none.
    int CurrentCode = -1;
    // The result frames, made by CreateResultFrames; null until then.
    FrameGeneralInfo* FrameGeneral = nullptr;
    FrameReaderInfo* FrameReader = nullptr;
    FrameScanInfo* FrameScan = nullptr;
    FrameISOParams* FrameISO = nullptr;
    FrameDetailedParams* FrameDetails = nullptr;
    ui::FramePlugins* FramePlugins = nullptr;
    // The choices before a verification (owned with the other windows); null: none is asked.
    FrmAperture* ApertureWindow = nullptr;
    FrmChoosePlugin* ChoosePluginWindow = nullptr;
    // The reflectance profile window when it exists; it follows the shown code.
    FrmProfile* ProfileWindow = nullptr;
    // The settings' enabled plug-ins (the Plugins tab's list); null: no plug-in runs.
    app::TEnabledPluginArray* EnabledPlugins = nullptr;
    // The small window naming the code under the mouse; a click on it is a click on the image.
    QLabel* CodeHint = nullptr;

    // Makes the six result frames in their panels; the settings window outlives them.
    void CreateResultFrames(const FrmSettings& settings, FrmAperture* aperture, FrmChoosePlugin* choosePlugin);
    // Verifies the code, or only shows it when it is verified already. The grading runs on a worker
    // while the window serves its events; a Stop meanwhile leaves the code not verified and says so.
    void VerifyCode(int index);
    // A code is being graded (VerifyCode waits for its worker).
    bool Verifying() const { return verifyHold_.has_value(); }
    // The aperture for the code in micrometres; -1 cancelled.
    int32_t ChooseAperture(int index);
    // The code's own recommendation, else 150 µm (linear) or 200 µm, asked first when ask (Cancel: -1).
    int32_t DefaultApertureForCode(const app::TDecodeInfo& code, bool ask = true);
    void LookupCode(int index);
    void ShowCodeResults(int index);
    void ShowApplicationValidation(int32_t status);
    // 0 none, 1 pass, 2 warning, 3 fail: the worse of the grade's and the plug-ins' statuses.
    int GetCodeStatus(const app::TDecodeInfo& code) const;
    void ClearResults();
    void RedrawCodeOutlines();
    // style 0: a fill only (none at alpha 0), 1: dashed outline, 2: solid outline.
    void AddCodeOutline(const app::IQuad& quad, const QColor& colour, int style, int alpha);
    // The image's handlers once a decode has finished or a scan was loaded.
    void PBImageClick(QPoint viewPoint);
    void PBImageMouseMove(QPoint viewPoint);
    void PBImageMouseLeave();
    void ShowCodeHint(int index);
    // The current code's first outline while zoomed.
    std::optional<app::IQuad> GetZoomQuad() const;
    void ActShowDPMImageExecute();
    // After a decode: the code clicked while it ran, else the only valid code, unless verified codes
    // are on show already.
    void VerifyClickedOrOnlyCode();
    // The code hint and the zoom; made with the window.
    void CreateResultDisplay();
    // The image's events while its handlers are the results'.
    void PBImageResultsEvent(QEvent* event);
    // ---- Automatic actions, reports and printing (frm_main_reports.cpp) ----
    // The Reports tab's report types and menu lists; set when the windows are made, without it no
    // report is saved or printed.
    SettingsReports* Reports = nullptr;
    // The temporary files reports are printed from.
    app::PrintFiles PrintFiles;
    // The file chosen in the last report file dialog and the folder it opens on.
    QString SaveReportFileName;
    QString SaveReportInitialDir;
    // Connects the report menus and actions; once, when the windows are made.
    void ConnectReports(SettingsReports& reports);
    // After every decode (and the calibration's): the scan saved and the report types saved or
    // printed as the settings ask; with verifyAll every code is verified first when an action is due.
    void RunAutoActions(bool verifyAll);
    void AutoSaveScan();
    void AutoSaveReport(const TReportData& report);
    // The reports the automatic actions saved since the start, in order (the report mode prints them).
    const QStringList& autoSavedReports() const { return AutoSavedReports; }
    // The automatic saves that failed since the start (the report mode's exit code says so).
    struct AutoSaveFailures {
        int reports = 0;
        int scans = 0;
    };
    const AutoSaveFailures& autoSaveFailures() const { return AutoSaveFailed; }
    void AutoPrintReport(const TReportData& report);
    // The user data confirmed (the dialog when due) and handed to the engine; false when cancelled.
    bool CheckUserData(bool force);
    bool AskReportFileName(QString& fileName, const TReportData& report, bool append, bool allowCancel);
    bool SaveReport(const TReportData& report, bool append, const QString& fileName, int32_t codeIndex, bool forPrint);
    bool SaveReportWithDialog(const TReportData& report, bool append, bool allowCancel);
    bool PrintReport(const TReportData& report, int32_t codeIndex, bool allowCancel, bool force);
    bool PrintReportFile(const QString& fileName);
    void UpdateReportMenus();
    void MISaveReportItemClick(int position);
    void MIAppendReportItemClick(int position);
    void MIPrintReportItemClick(int position);
    void ActSaveLastReportExecute();
    void ActPrintLastReportExecute();
    // The engine's saves on a worker thread behind the busy window; a failure is raised again here
    // as HBXException. TrySaveReportInThread is false when the file exists; TrySaveScanInThread
    // gives the engine's code (-10: the file exists). audit: as the engine's SaveReport.
    void SaveReportInThread(const QString& caption, const QString& script, const QString& fileName,
                            const QString& templ, int32_t codeIndex, bool append, bool flag, bool audit = true);
    bool TrySaveReportInThread(const QString& caption, const QString& script, const QString& fileName,
                               const QString& templ, int32_t codeIndex, bool append, bool flag);
    void SaveScanInThread(const QString& caption, const QString& fileName);
    int32_t TrySaveScanInThread(const QString& caption, const QString& fileName);
    // For the settings dialog: a file-name template evaluated for the code on show.
    bool EvaluateFileNameTemplate(const QString& templ, QString& text, QString& errorText);
    // ---- Calibration and session lock (frm_main_calibrate.cpp) ----
    // The calibration dialog and the session lock, set when the windows are made; null before.
    FrmCalibrate* CalibrationDialog = nullptr;
    FrmSessionLock* SessionLock = nullptr;
    // Takes the dialog, gives it the window's scanning, decoding and verification, and joins the
    // Calibrate command to it.
    void SetCalibrationDialog(FrmCalibrate* dialog);
    void ActCalibrateExecute();
    // The trigger during a calibration: presses the dialog's Start button while it can be pressed.
    void PressCalibrationStart();
    // The idle timeout: cancels a calibration first, stops scanning and decoding, shows the lock.
    void LockSession();

    // ---- Scan files, command line and dropped files (frm_main_files.cpp) ----
    // The scan last loaded or saved by the operator (not by an automatic save); empty: none.
    QString CurrentScanFile;
    void ActLoadScanExecute();
    void ActSaveScanExecute();
    // The save dialog of a scan file, shown again until the name is new or the operator agrees to
    // replace the file (replace is then set); nothing when it is cancelled.
    std::optional<QString> AskScanFileName(const QString& start, bool& replace);
    // Shows the scan file's stored results, or decodes its image again. A running scan is stopped
    // and a running decode cancelled first: both work on the engine's scan.
    void LoadScanFile(const QString& fileName, bool redecode);
    // The user data stored with the loaded scan joins the user-data window as the scan's entries.
    void LoadScanUserData();
    // [RecentDirs] key, else the station's folder of the kind ("scans", "reports") where automatic
    // saves go, else its data folder: never the working folder, which is wherever the program started.
    QString GetRecentDir(const QString& key, QLatin1StringView kind = {}) const;
    void SetRecentDir(const QString& key, const QString& dir);
    // Loads the command line's scans in order, each decode again ending before the next scan loads.
    void ProcessCommandLine(const app::CommandLine& commandLine);
    // The first file only; redecode: the Shift key was held.
    void FormDropFiles(const QStringList& fileNames, bool redecode);
    // Starts the scan tool beside the program on the current scan file, without waiting for it.
    void ActOpenInScanlabExecute();
    // ---- User data (frm_main_user_data.cpp) ----
    // The user-data window (owned with the other windows); null until it is made. JoinUserDataWindow
    // sets it and joins the user-data command to it.
    FrmUserData* UserDataForm = nullptr;
    void JoinUserDataWindow(FrmUserData& form);
    // The user-data window modally; on OK its entries become the engine's user data.
    void ActShowUserDataExecute();
    // Replaces the engine's user data by the user-data window's entries; refusals are skipped, and
    // said when report is set. False when the engine refused one.
    bool HandUserDataToEngine(bool report);
    // A new scan (started or loaded): the last scan's entries leave the user-data window, entries that
    // reset for each scan show their default again, the dialog counts as not yet asked, and the
    // command's state follows.
    void ResetUserDataForNewScan();
    // The user data stored with the scan the engine holds (a loaded scan file's), for the settings'
    // import.
    int ScanUserDatumCount();
    std::unique_ptr<app::UserDatumTemplate> GetScanUserDatum(int index);
    std::vector<app::UserDatumTemplate> ScanUserData();
    // ---- Update check and about box (frm_main_help.cpp) ----
    // The two windows, set when they are made; until then their commands do nothing.
    class FrmSoftwareUpdate* SoftwareUpdateWindow = nullptr;
    class AboutForm* AboutBox = nullptr;
    // "<decode manager's version>.<its build time in Unix seconds>": the running program's version.
    QString GetVersionString() const;
    // The update window knows of a newer version than the running one.
    bool NewVersionKnown() const;
    void ActCheckforUpdatesExecute();
    void ActHelpAboutExecute();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // ---- Scan files, command line and dropped files (frm_main_files.cpp) ----
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createActions();
    void createToolBar();
    void createMenus();
    void createPanels();
    void FormFirstShow();
    void layoutPanels();
    void saveGeometry();
    app::ScreenMetrics screenMetrics() const;
    app::WindowPlacement placement() const;
    void ActEnableDPMExecute();
    void ActDisableDPMExecute();
    bool openDocument(const QUrl& url);
    // Opens the report the last file dialog saved ("Open Report"); says so when nothing can open it.
    void OpenSavedReport();

    void connectReadersAndScanning();
    void showError(const QString& text);
    void ReaderListChanged(void* sender);   // hot-plug thread
    void ReaderTriggerPressed(void* sender); // trigger thread
    void MIReaderItemClick(QAction* item);
    void PBImageMouseDown(QMouseEvent* event);
    void ScanImageReady(const app::ScanBuffer& frame, bool flag); // scan thread
    void ShowScanImage(app::ScanBuffer frame);
    void ScanStopped(void* sender);
    void ScanStoppedAsync();
    void CodeLocated(int32_t index, const app::IQuad* quad); // decode thread
    void CodeLocatedAsync(std::optional<app::IQuad> quad);
    bool InLocatedQuad(QPoint imagePoint);
    void PBImageMouseMoveDecoding(QPoint viewPoint);
    void PBImageClickDecoding(QPoint viewPoint);
    void EndHandCursor();
    void DecodeFinished();
    // The grading of VerifyCode on a worker thread; false when a Stop cut it short. Raises the
    // engine's HBXException.
    bool GradeOffTheUiThread(int index, int32_t aperture);
    // Runs op on a worker thread while the window serves its events, as in a verification (Stop
    // shown, the rest held); raises op's failure again here as the engine's HBXException.
    void VerifyingOffTheUiThread(const std::function<void()>& op);
    // The status line after a Stop left codes not verified; nothing when none is left.
    void SayVerificationStopped();
    // Queues fn to the main thread; dropped once the window is closing.
    void queue(std::function<void()> fn);

    app::ConfFiles& conf_;
    Dialogs& dialogs_;
    std::unique_ptr<app::HbxVerifier> Verifier;
    QStringList AutoSavedReports;
    AutoSaveFailures AutoSaveFailed;
    std::unique_ptr<app::JEXIniPropStorage> PropStorage;
    app::GeometryStorage GeometryStorage;
    ClientArea* client_ = nullptr;
    QLabel* statusText_ = nullptr;
    ImageHandlers imageHandlers_ = ImageHandlers::None;
    bool firstShown_ = false;
    QString programFolder_;

    // A binary semaphore that can be opened for good: set once a frame is on show, taken by the
    // scan thread before it hands the next one over, opened for good when the window closes so
    // that no scan thread waits on a window that is going.
    class FrameGate {
    public:
        void Set()
        {
            {
                std::lock_guard lock(mutex_);
                set_ = true;
            }
            changed_.notify_all();
        }
        // Waits until set and resets it; false, at once, once opened for good.
        bool Take()
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return set_ || open_; });
            if (open_)
                return false;
            set_ = false;
            return true;
        }
        void OpenForGood()
        {
            {
                std::lock_guard lock(mutex_);
                open_ = true;
            }
            changed_.notify_all();
        }

    private:
        std::mutex mutex_;
        std::condition_variable changed_;
        bool set_ = true;
        bool open_ = false;
    };
    // One frame in flight.
    FrameGate FrameShown;
    // Read by the trigger thread: the window is enabled (no busy procedure has disabled it).
    std::atomic<bool> windowEnabled_{true};
    // Set on close: the worker threads hand nothing more to the window.
    std::atomic<bool> closing_{false};
    std::mutex locatedLock_;
    std::vector<app::IQuad> LocatedQuads; // under locatedLock_
    app::ScanBuffer dpmFrame_;            // the adjusted live frame in DPM mode
    bool handCursor_ = false;             // the hand is the override cursor
    // What VerifyingStarted took from the window, given back by VerifyingFinished, with the steps
    // entered meanwhile; set while a code is graded.
    struct VerifyHold {
        std::vector<std::pair<QAction*, bool>> enabled;
        QAction* decodeCancelShown = nullptr;
        ImageHandlers handlers = ImageHandlers::None;
        bool acceptDrops = false;
        std::vector<std::pair<MainEvent, EnablingFacts>> held;
    };
    std::optional<VerifyHold> verifyHold_;
    // Set by Stop, read by the grading's worker through the engine.
    std::atomic<bool> verifyStop_{false};
    std::unique_ptr<IconLists> icons_;
    // ---- Calibration and session lock (frm_main_calibrate.cpp) ----
    // LockSession again once the calibration dialog has closed; one pending retry at a time.
    QTimer* lockRetry_ = nullptr;

    // ---- Scan files, command line and dropped files (frm_main_files.cpp) ----
    void connectScanFiles();
    void EndScanAndDecode();
    void WaitForDecode();
};

} // namespace hbx::ui
