// The program's windows, made in one place in their start-up order, and the user interface's side of
// the program's start-up (StartupUi of hbx/app/startup.h).
#pragma once

#include "hbx/app/startup.h"
#include "hbx/ui/dialogs.h"
#include "hbx/ui/frm_main.h"
#include "hbx/ui/frm_reader_info.h"
#include "hbx/ui/frm_settings.h"

#include <memory>

namespace hbx::ui {

class FrmAuditLogExport;
class SettingsReports;
class FrmUserData;
class FrmAperture;
class FrmChoosePlugin;
class FrmCalibrate;
class FrmSessionLock;
class FrmProfile;
class PluginsTab;

// Every window of the program; they live from start-up to the end of the event loop.
struct Windows {
    Windows();
    ~Windows(); // in reverse order of creation
    std::unique_ptr<FrmMain> mainWindow;
    std::unique_ptr<FrmReaderInfo> readerInfo;
    std::unique_ptr<FrmUserData> userData;
    std::unique_ptr<FrmSettings> settings;
    std::unique_ptr<FrmAuditLogExport> auditLogExport;
    SettingsReports* reports = nullptr; // the Reports tab's unit, owned by the settings dialog
    // ---- Verification and result display (frm_main_verify.cpp) ----
    std::unique_ptr<FrmAperture> aperture;
    std::unique_ptr<FrmChoosePlugin> choosePlugin;
    // ---- Update check and about box (frm_main_help.cpp) ----
    std::unique_ptr<class AboutForm> about;
    std::unique_ptr<class FrmSoftwareUpdate> softwareUpdate;
    // ---- Calibration and session lock (frm_main_calibrate.cpp) ----
    std::unique_ptr<FrmCalibrate> calibrate;
    std::unique_ptr<app::CredentialPrompt> unlockPrompt;
    std::unique_ptr<FrmSessionLock> sessionLock;
    // ---- Plug-in information, the Plugins tab and the profile window (frm_main_plugins.cpp) ----
    PluginsTab* plugins = nullptr; // the Plugins tab's unit, owned by the settings dialog
    std::unique_ptr<FrmProfile> profile;
};

// The main window's Settings action: the dialog modally, and on OK the settings applied to the main
// window.
void ShowSettingsDialog(FrmMain& mainWindow, FrmSettings& settings);

// Creates the windows in their order: the main window first (it makes the engine), then the
// others. Raises the engine's HBXException when the main window cannot make it.
std::unique_ptr<Windows> CreateWindows(app::ConfFiles& conf, Dialogs& dialogs, const FrmMain::Options& options);

// The report mode's exit codes of its own (besides 2, 3, 4 and kExitNeedsOperator, 5): a scan of
// the command line had no code verified; an automatic report save failed; an automatic scan save
// failed. Of several, the failed scan save goes first, then the failed report save.
constexpr int kExitNoCodeVerified = 1;
constexpr int kExitReportNotSaved = 6;
constexpr int kExitScanNotSaved = 7;

class WidgetsStartupUi : public app::StartupUi {
public:
    // dialogs: the program's dialog service; it outlives this object.
    WidgetsStartupUi(Dialogs& dialogs, FrmMain::Options options = {});
    ~WidgetsStartupUi() override;

    // The report mode: the program ends after the command line's scans, their decodes and the
    // automatic actions, without showing a window. For each scan in turn it writes the scan file's
    // name ("Scan: "), each found code (ReportModeText) and each report saved for it to the standard
    // output. Exit code 0 when every scan had a code verified and every automatic save succeeded,
    // else kExitNoCodeVerified, kExitReportNotSaved or kExitScanNotSaved. An audit record that cannot
    // be written ends it with exit code 4, the failure and the record on the standard error; a form
    // without a default answer (DefaultDialogs), the login among them, with exit code 5. A signal or
    // a "stop" from another instance (quit()) ends the batch before its next scan. Set before
    // initialise.
    void setReportMode(bool on) { reportMode_ = on; }

    QString languageId() override;
    void setLanguage(const QString& lang) override;
    void initialise(const QString& title) override;
    void fatalError(const QString& text) override;
    bool confirmKill(const QString& question) override;
    app::CredentialPrompt& credentialPrompt() override;
    // A main window that cannot make its engine ends the program: an error box, the audit record of
    // the end, exit code 1.
    void createWindows(app::ConfFiles& conf) override;
    void bringToFront() override;
    void checkForUpdate() override;
    void processCommandLine(const app::CommandLine& commandLine) override;
    // Shows the main window and runs the loop; the windows are gone when it returns.
    int runEventLoop() override;
    void quit(int exitCode) override;
    bool unattended() const override { return reportMode_; }
    void waitBusy(const QString& caption, const std::function<void()>& wait) override;

    Windows* windows() { return windows_.get(); }

private:
    // Whether the run is to end (a signal, a "stop" from another instance): quit() was called, now
    // or by an event waiting to be handled. The report mode's batch ends there.
    bool endAsked();

    Dialogs& dialogs_;
    FrmMain::Options options_;
    QString language_;
    std::unique_ptr<Windows> windows_;
    std::unique_ptr<app::CredentialPrompt> prompt_;
    bool reportMode_ = false;
    int reportExitCode_ = 1;
    bool ended_ = false;
};

} // namespace hbx::ui
