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

#include "hbx/app/geometry_storage.h"
#include "hbx/app/ini_prop_storage.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QUrl;

namespace hbx::app {
class ConfFiles;
class HbxVerifier;
} // namespace hbx::app

namespace hbx::ui {

class CameraView;
class Dialogs;
class FrmReaderInfo;
class FrmSettings;
struct IconLists;
struct ImageList;
class SplitterBar;
class ClientArea;
class RightPanel;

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

class FrmMain : public QMainWindow {
public:
    struct Options {
        // The program folder of the decode manager's plug-ins and scripts; empty: the running program's.
        QString programFolder;
    };

    // Creates the engine on the configuration files; raises the engine's HBXException when it fails.
    FrmMain(app::ConfFiles& conf, Dialogs& dialogs, Options options);
    ~FrmMain() override;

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

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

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

    app::ConfFiles& conf_;
    Dialogs& dialogs_;
    std::unique_ptr<app::HbxVerifier> Verifier;
    std::unique_ptr<app::JEXIniPropStorage> PropStorage;
    app::GeometryStorage GeometryStorage;
    ClientArea* client_ = nullptr;
    QLabel* statusText_ = nullptr;
    ImageHandlers imageHandlers_ = ImageHandlers::None;
    bool firstShown_ = false;
    QString programFolder_;
    std::unique_ptr<IconLists> icons_;
};

} // namespace hbx::ui
