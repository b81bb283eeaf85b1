// The software update window: whether a newer version of the program is published, and a link to its
// installer. The program downloads nothing itself: the update helper get_version beside it fetches
// the published version into update.ini, and the window compares that with the running version. The
// last known latest version and the one the operator chose to ignore are kept in the settings file
// ([TApplication.FrmSoftwareUpdate]). Made once with the other windows; used on the main thread.
#pragma once

#include "settings_audit.h"

#include "hbx/app/ini_prop_storage.h"
#include "hbx/update/software_version.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QUrl;

namespace hbx::app {
class ConfFiles;
}

namespace hbx::ui {

class Dialogs;

struct SoftwareUpdateOptions {
    // The addresses this build was configured with (HBX_UPDATE_VERSION_URL, HBX_UPDATE_INSTALLER_URL).
    static SoftwareUpdateOptions build();

    // The folder address of the published version file; empty: the helper is never started.
    QString versionFolderUrl;
    // The folder address of the installers; empty: no download link.
    QString installerFolderUrl;
    // The folder of get_version; empty: the running program's.
    QString programFolder;
    // Starts the helper without waiting for it; unset: a detached process.
    std::function<bool(const QString& program, const QStringList& arguments)> startHelper;
    // Opens the installer link; unset: the core's document opener.
    std::function<bool(const QUrl&)> openUrl;
};

class FrmSoftwareUpdate : public QDialog {
    Q_OBJECT
public:
    FrmSoftwareUpdate(app::ConfFiles& conf, Dialogs& dialogs, SoftwareUpdateOptions options, QWidget* parent = nullptr);
    ~FrmSoftwareUpdate() override;

    QCheckBox* CBCheckAtStartup;
    QLabel* LMessage;
    QLabel* LLatestDesc;
    QLabel* LLatestVersionDisp;
    QLabel* LCurrentDesc;
    QLabel* LCurrentVersionDisp;
    QLabel* LIgnoreDesc;
    QLabel* LIgnoreVersionDisp;
    // Hidden: the version texts the settings file keeps (latest and ignored) and the running one.
    QLabel* LLatestVersion;
    QLabel* LCurrentVersion;
    QLabel* LIgnoreVersion;
    QCheckBox* CBDontRemindAgain;
    QWidget* PButtons;
    QPushButton* BBHelp;
    QPushButton* BBDownload;
    QPushButton* BBCheckNow;
    QPushButton* BBClose;

    // The running program's version text (the main window's GetVersionString); unset: unknown.
    std::function<QString()> VersionString;
    // Called when a check finds a newer version (the main window updates its update icon).
    std::function<void()> NewVersionFound;

    // At start-up the helper is started only when "Check for updates at startup" is ticked, and
    // the window opens only then; "Check Now" always starts it. The helper's answer is read at the
    // next check. Without a version folder address nothing is started, "Check Now" is disabled and,
    // unless an earlier answer is known, the message says that no update address is set.
    void CheckForUpdates(bool atStartup);
    // A newer version than the running one is known.
    bool NewVersionAvailable() const { return newVersion_; }
    const update::TSoftwareVersion& latestVersion() const { return latest_; }

    // "(unknown)" for a version that is not valid. Without the date the dotted form the settings keep
    // and the check compares ("0.1.14b305e.1734200000"); with it the form a reader sees, the commit
    // apart from the release and the build time as local date and time ("0.1 (14b305e), built ...").
    static QString FormatVersion(const update::TSoftwareVersion& v, bool withDate);

    void StartVersionCheck();
    // update.ini's [Version]; unknown when the file cannot be read.
    void ReadLatestVersion(update::TSoftwareVersion& v) const;
    void ShowNewVersion(bool show);
    void BBCheckNowClick();
    void BBDownloadClick();

protected:
    void showEvent(QShowEvent* event) override;
    // Every way of closing (Close, Escape, the title bar) ends here.
    void done(int result) override;

private:
    void FormShow();
    void FormClose();
    SettingsSnapshot TakeSnapshot() const;

    app::ConfFiles& conf_;
    Dialogs& dialogs_;
    SoftwareUpdateOptions options_;
    std::unique_ptr<app::JEXIniPropStorage> PropStorage;
    update::TSoftwareVersion current_;
    update::TSoftwareVersion latest_;
    update::TSoftwareVersion ignored_;
    bool newVersion_ = false;
    SettingsSnapshot snapshot_;
};

} // namespace hbx::ui
