#include "hbx/ui/windows.h"

#include "credential_dialog.h"
#include "frm_about.h"
#include "frm_aperture.h"
#include "frm_audit_log_export.h"
#include "frm_choose_plugin.h"
#include "frm_update.h"
#include "frm_calibrate.h"
#include "frm_profile.h"
#include "frm_user_data.h"
#include "plugins_tab.h"
#include "settings_lookup.h"
#include "settings_reports.h"
#include "settings_user_data.h"
#include "session_lock.h"
#include "settings_widgets.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/engine_errors.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/app/run_in_thread.h"
#include "hbx/app/ui_hooks.h"
#include "hbx/ui/busy_form.h"
#include "hbx/ui/frm_reader_info.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QTextStream>

#include <cstdlib>

namespace hbx::ui {

namespace {

QString tr(const char* s)
{
    return QCoreApplication::translate("Startup", s);
}

} // namespace

Windows::Windows() = default;
Windows::~Windows()
{
    // The engine's threads call back into the main window and the calibration dialog: they end
    // before any window goes.
    if (mainWindow)
        mainWindow->ShutdownEngine();
}

std::unique_ptr<Windows> CreateWindows(app::ConfFiles& conf, Dialogs& dialogs, const FrmMain::Options& options)
{
    auto w = std::make_unique<Windows>();
    // Order: main window, reader information, calibration, user data, lookup data, settings, aperture
    // choice, plug-in choice; then about box, reflectance profile, user-datum editor, software update,
    // lookup table viewer, audit log export, session lock. Each joins here as it is built.
    w->mainWindow = std::make_unique<FrmMain>(conf, dialogs, options);
    w->readerInfo = std::make_unique<FrmReaderInfo>(w->mainWindow.get());
    w->mainWindow->ReaderInfoWindow = w->readerInfo.get();
    w->userData = std::make_unique<FrmUserData>(w->mainWindow.get());
    w->settings = std::make_unique<FrmSettings>(conf, dialogs, w->mainWindow.get());
    AddUserDataTab(*w->settings, dialogs, std::make_unique<FrmUserDataWindow>(*w->userData),
                   [main = w->mainWindow.get()] { return main->ScanUserData(); });
    w->settings->ProgramFolder = options.programFolder;
    w->settings->DefaultMeasurementSystem();
    w->mainWindow->Settings = w->settings.get();
    w->reports = &InstallReportsTab(*w->settings, conf, dialogs,
                                    {[&engine = w->mainWindow->verifier()](const QString& script, const QString& templ) {
                                         app::TReportInfo info;
                                         engine.GetReportInfo(info, script, templ);
                                         return info;
                                     },
                                     // ---- reports (frm_main_reports.cpp) ----
                                     [main = w->mainWindow.get()](const QString& templ, QString& text, QString& error) {
                                         return main->EvaluateFileNameTemplate(templ, text, error);
                                     },
                                     [main = w->mainWindow.get()] { main->UpdateReportMenus(); }});
    w->mainWindow->ConnectReports(*w->reports);
    w->auditLogExport = std::make_unique<FrmAuditLogExport>(dialogs, w->settings.get());
    w->settings->exportAuditLog = [&conf, &dialogs, form = w->auditLogExport.get()](FrmSettings& settings) {
        AskAndExportAuditLog(*form, conf, dialogs, settings.FNEAuditLogFile->FileName(), &settings);
    };
    AddLookupSettings(*w->settings, conf, dialogs);
    // ---- Verification and result display (frm_main_verify.cpp) ----
    w->aperture = std::make_unique<FrmAperture>(*w->settings, w->mainWindow.get());
    w->choosePlugin = std::make_unique<FrmChoosePlugin>(w->mainWindow.get());
    w->mainWindow->CreateResultFrames(*w->settings, w->aperture.get(), w->choosePlugin.get());
    // ---- Calibration and session lock (frm_main_calibrate.cpp) ----
    w->calibrate = std::make_unique<FrmCalibrate>(*w->settings, dialogs, conf, w->mainWindow.get());
    w->mainWindow->SetCalibrationDialog(w->calibrate.get());
    w->unlockPrompt = std::make_unique<CredentialDialog>(dialogs);
    w->sessionLock = std::make_unique<FrmSessionLock>(*w->settings, conf, *w->unlockPrompt, w->mainWindow.get());
    w->mainWindow->SessionLock = w->sessionLock.get();
    w->sessionLock->LockSession = [main = w->mainWindow.get()] { main->LockSession(); };
    w->sessionLock->Quit = [main = w->mainWindow.get()] { main->ActQuit->trigger(); };
    w->mainWindow->ArmSessionLock = [lock = w->sessionLock.get()] { lock->ArmTimer(); };
    w->mainWindow->ApplySettings(*w->settings, true);
    QObject::connect(w->mainWindow->ActSettings, &QAction::triggered, w->mainWindow.get(),
                     [main = w->mainWindow.get(), settings = w->settings.get()] { ShowSettingsDialog(*main, *settings); });
    // ---- User data (frm_main_user_data.cpp) ----
    w->mainWindow->JoinUserDataWindow(*w->userData);
    // ---- Update check and about box (frm_main_help.cpp) ----
    w->about = std::make_unique<AboutForm>(dialogs, options.programFolder, w->mainWindow.get());
    w->mainWindow->AboutBox = w->about.get();
    SoftwareUpdateOptions update = SoftwareUpdateOptions::build();
    update.programFolder = options.programFolder;
    w->softwareUpdate = std::make_unique<FrmSoftwareUpdate>(conf, dialogs, std::move(update), w->mainWindow.get());
    w->softwareUpdate->VersionString = [main = w->mainWindow.get()] { return main->GetVersionString(); };
    w->softwareUpdate->NewVersionFound = [main = w->mainWindow.get()] { main->UpdateCheckForUpdatesIcon(); };
    w->mainWindow->SoftwareUpdateWindow = w->softwareUpdate.get();
    // ---- Plug-in information, the Plugins tab and the profile window (frm_main_plugins.cpp) ----
    auto plugins = std::make_unique<PluginsTab>(
        *w->settings, dialogs, app::ProgramFolderOrOwn(options.programFolder) + QStringLiteral("/scripts/plugins"),
        [main = w->mainWindow.get()](const QString& file) {
            app::TPluginInfo info;
            main->GetPluginInfo(info, file);
            return info;
        });
    w->plugins = plugins.get();
    w->mainWindow->EnabledPlugins = &w->plugins->EnabledPlugins;
    w->settings->AddExtension(std::move(plugins));
    w->profile = std::make_unique<FrmProfile>(*w->settings, w->mainWindow.get());
    w->mainWindow->ProfileWindow = w->profile.get();
    w->mainWindow->ConnectProfileWindow();
    return w;
}

void ShowSettingsDialog(FrmMain& mainWindow, FrmSettings& settings)
{
    mainWindow.Enter(MainEvent::SettingsDialogOpened);
    const bool dpmAtStart = settings.CBDPMEnable->isChecked();
    const int result = settings.ShowModal();
    if (result == QDialog::Accepted) {
        mainWindow.ApplySettings(settings, false);
        // A changed start-up default takes effect now; otherwise the operator's choice stays.
        if (settings.CBDPMEnable->isChecked() != dpmAtStart)
            mainWindow.UpdateDPMActions(settings, true);
    }
    mainWindow.Enter(MainEvent::SettingsDialogClosed);
}

WidgetsStartupUi::WidgetsStartupUi(Dialogs& dialogs, FrmMain::Options options)
    : dialogs_(dialogs), options_(std::move(options)), prompt_(std::make_unique<CredentialDialog>(dialogs))
{
}

WidgetsStartupUi::~WidgetsStartupUi() = default;

QString WidgetsStartupUi::languageId()
{
    // The program's configuration files do not exist yet at this step: a set of its own for this read.
    const app::ConfFiles conf(app::RunningProgram());
    return GetLanguageID(conf.Settings.FileName, conf.Settings.Readable);
}

void WidgetsStartupUi::setLanguage(const QString& lang)
{
    language_ = lang;
}

void WidgetsStartupUi::initialise(const QString& title)
{
    QGuiApplication::setApplicationDisplayName(title);
    app::UiHooks hooks;
    hooks.showError = [this](const QString& text) { dialogs_.showError(QApplication::activeWindow(), text); };
    // Without an operator nobody can mend what a Retry waits for: the report mode keeps the core's
    // answer, Abort on the standard error, instead of the dialog's default, which would retry for ever.
    if (!reportMode_)
        hooks.abortRetry = [this](const QString& caption, const QString& text) {
            const auto b = dialogs_.message(QApplication::activeWindow(), QMessageBox::Critical, caption, text,
                                            QMessageBox::Abort | QMessageBox::Retry, QMessageBox::Retry);
            return b == QMessageBox::Retry ? app::FailureAnswer::Retry : app::FailureAnswer::Abort;
        };
    hooks.showCrash = [this](const QString& text) {
        dialogs_.message(QApplication::activeWindow(), QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                         text, QMessageBox::Ok);
    };
    app::installUiHooks(std::move(hooks));
    installBusyForm();
}

void WidgetsStartupUi::fatalError(const QString& text)
{
    dialogs_.message(nullptr, QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text, QMessageBox::Abort);
}

bool WidgetsStartupUi::confirmKill(const QString& question)
{
    return dialogs_.message(nullptr, QMessageBox::Question, QGuiApplication::applicationDisplayName(), question,
                            QMessageBox::Yes | QMessageBox::Abort, QMessageBox::Yes) == QMessageBox::Yes;
}

app::CredentialPrompt& WidgetsStartupUi::credentialPrompt()
{
    return *prompt_;
}

void WidgetsStartupUi::createWindows(app::ConfFiles& conf)
{
    try {
        windows_ = CreateWindows(conf, dialogs_, options_);
    } catch (const app::HBXException& e) {
        dialogs_.showError(nullptr, QString::fromUtf8(e.what()));
        conf.Audit(app::asGeneral, tr("Application end"));
        std::exit(1);
    }
}

void WidgetsStartupUi::bringToFront()
{
    if (!windows_)
        return;
    FrmMain* w = windows_->mainWindow.get();
    if (w->windowState() & Qt::WindowMinimized)
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->raise();
    w->activateWindow();
}

void WidgetsStartupUi::checkForUpdate()
{
    if (windows_ && windows_->softwareUpdate)
        windows_->softwareUpdate->CheckForUpdates(true);
}

namespace {

// One scan's part of the report mode's output: the scan file's name, when given, then each found
// code (ReportModeText) and the reports saved for it from index firstReport on. False when no code
// of the scan was verified.
bool printScanResults(FrmMain& mainWindow, const QString& scanFile, qsizetype firstReport)
{
    bool verified = false;
    QTextStream out(stdout);
    if (!scanFile.isEmpty())
        out << "Scan: " << OneLineText(QFileInfo(scanFile).absoluteFilePath()) << '\n';
    for (const app::TDecodeInfo& code : mainWindow.verifier().Codes) {
        if (code.Family < 0)
            continue;
        verified = verified || code.Verified;
        out << ReportModeText(code);
    }
    const QStringList& reports = mainWindow.autoSavedReports();
    for (qsizetype i = firstReport; i < reports.size(); ++i)
        out << "Report: " << OneLineText(QFileInfo(reports[i]).absoluteFilePath()) << '\n';
    if (!verified)
        out << "No code verified\n";
    out.flush();
    return verified;
}

// Decodes (or loads) one scan of the command line as the window would, verifies every code (no
// operator is there to pick one; those the automatic actions verified stay as they are) and
// prints the results. False when no code was verified.
bool reportScan(FrmMain& w, const app::CommandLine& scan, const QString& scanFile)
{
    const qsizetype firstReport = w.autoSavedReports().size();
    w.ProcessCommandLine(scan);
    for (size_t i = 0; i < w.verifier().Codes.size(); ++i)
        w.VerifyCode(int(i));
    return printScanResults(w, scanFile.isEmpty() ? w.CurrentScanFile : scanFile, firstReport);
}

} // namespace

void WidgetsStartupUi::processCommandLine(const app::CommandLine& commandLine)
{
    if (!windows_)
        return;
    FrmMain& w = *windows_->mainWindow;
    w.InitSettingsStorage();
    if (!reportMode_) {
        w.ProcessCommandLine(commandLine);
        return;
    }
    // A batch: each scan on its own, its results under its name.
    bool allVerified = true;
    for (const app::CommandLine::ScanFile& file : commandLine.files) {
        if (endAsked())
            return;
        app::CommandLine one;
        one.files.push_back(file);
        allVerified = reportScan(w, one, file.fileName) && allVerified;
    }
    if (commandLine.reopenRecent || commandLine.files.empty()) {
        if (endAsked())
            return;
        app::CommandLine recent;
        recent.reopenRecent = commandLine.reopenRecent;
        recent.redecodeRecent = commandLine.redecodeRecent;
        w.CurrentScanFile.clear(); // named only when it loads
        allVerified = reportScan(w, recent, {}) && allVerified;
    }
    const FrmMain::AutoSaveFailures& failed = w.autoSaveFailures();
    reportExitCode_ = failed.scans > 0     ? kExitScanNotSaved
                      : failed.reports > 0 ? kExitReportNotSaved
                      : allVerified        ? 0
                                           : kExitNoCodeVerified;
}

int WidgetsStartupUi::runEventLoop()
{
    if (reportMode_) {
        windows_.reset();
        return reportExitCode_;
    }
    windows_->mainWindow->show();
    const int code = QApplication::exec();
    windows_.reset();
    return code;
}

void WidgetsStartupUi::quit(int exitCode)
{
    // Ends the event loops running now; a batch between two scans runs none, and asks endAsked().
    ended_ = true;
    QCoreApplication::exit(exitCode);
}

bool WidgetsStartupUi::endAsked()
{
    // A signal or a "stop" that came while a scan ran no event loop is waiting to be read.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return ended_;
}

void WidgetsStartupUi::waitBusy(const QString& caption, const std::function<void()>& wait)
{
    // Start-up waits here before initialise() has installed the busy window.
    installBusyForm();
    constexpr int kBusyDelayMs = 100;
    app::RunInThread(wait, caption, nullptr, kBusyDelayMs);
}

} // namespace hbx::ui
