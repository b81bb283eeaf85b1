// The Advanced settings kept outside the dialog's section: the common configuration and the login
// requirement in users.ini (with the files' access lists), and the audit log's file.
#include "hbx/ui/frm_settings.h"

#include "frm_settings_text.h"
#include "settings_widgets.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/ini_file.h"
#include "hbx/ui/dialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace hbx::ui {

namespace {

const QString kGlobal = QStringLiteral("global");
// A non-empty value under this key is what marks the common configuration as switched on; the
// value is the path of the shared settings file.
const QString kSettingsKey = QStringLiteral("settings");
const QString kDecodeKey = QStringLiteral("decode");
const QString kLoginKey = QStringLiteral("login");

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Reports the failed paths together in one box and does nothing for an empty list. It is a warning
// only: the keys have been written by then and are not taken back.
void warnPermissions(Dialogs& dialogs, QWidget* parent, const QStringList& failed)
{
    if (failed.isEmpty())
        return;
    dialogs.message(parent, QMessageBox::Warning, QCoreApplication::applicationName(),
                    trSettings("Failed to set file permissions for:") + QStringLiteral("\n\n") + failed.join(u'\n'),
                    QMessageBox::Ok);
}

} // namespace

// Reads whether the common configuration is on and lists the files in use. It runs at creation and
// again on show.
void FrmSettings::ShowConfigFiles()
{
    const app::ConfFile& users = conf_.Users;
    CBCommonConfig->setEnabled(users.Writable);
    // The file is opened only if readable. The state is remembered so that SaveCommonConfig can
    // tell whether the operator changed it.
    CommonConfigAtShow = users.Readable && !app::IniFile(users.FileName).readString(kGlobal, kSettingsKey).isEmpty();
    CBCommonConfig->setChecked(CommonConfigAtShow);

    auto* grid = static_cast<QGridLayout*>(PnlConfigFiles->layout());
    // The labels of the previous call are deleted first; otherwise a new set would be laid over
    // them at each show.
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::pair<QString, QString> rows[] = {
        {trSettings("UI settings:"), conf_.Settings.FileName},
        {trSettings("Decode settings:"), conf_.Decode.FileName},
        {trSettings("Reader settings:"), conf_.Reader.FileName},
        {trSettings("Reader log:"), conf_.ReaderLog.FileName},
    };
    int row = 0;
    for (const auto& [role, path] : rows) {
        grid->addWidget(new QLabel(role, PnlConfigFiles), row, 0);
        auto* value = new QLabel(QDir::toNativeSeparators(path), PnlConfigFiles);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, row++, 1);
    }
}

// Acts when the check box differs from its state on show. Switching on records the shared paths in
// users.ini, copies the files and protects them; switching off removes the keys and opens the
// files to everyone.
void FrmSettings::SaveCommonConfig()
{
    const app::ConfFile& users = conf_.Users;
    if (CBCommonConfig->isChecked() == CommonConfigAtShow || !users.Writable)
        return;
    const QString folder = conf_.folders().global;
    QStringList failed;
    // Failures are collected instead of ending the work, so one file that refuses does not keep
    // the others from being handled.
    const auto protect = [&](const QString& file) {
        if (!app::ConfFile::SetAcl(file, false, false))
            failed << QDir::toNativeSeparators(file);
    };
    const auto unprotect = [&](const QString& file) {
        if (!app::ConfFile::SetAclEveryoneFull(file))
            failed << QDir::toNativeSeparators(file);
    };
    app::IniFile ini(users.FileName);
    if (CBCommonConfig->isChecked()) {
        const QString settings = folder + fileNameOf(conf_.Settings.FileName);
        const QString decode = folder + fileNameOf(conf_.Decode.FileName);
        ini.writeString(kGlobal, kSettingsKey, settings);
        ini.writeString(kGlobal, kDecodeKey, decode);
        // Written before the access lists change, so that the write does not depend on the new
        // rights.
        ini.flush();
        // The common files start as copies of this user's, as the next start would make them.
        app::CopyFileIfTargetEmpty(conf_.Settings.FileName, settings, app::Sharing::Shared);
        app::CopyFileIfTargetEmpty(conf_.Decode.FileName, decode, app::Sharing::Shared);
        // Protection follows the copying, which needs to create files in this folder.
        if (!app::ConfFile::SetAcl(folder, true, false))
            failed << QDir::toNativeSeparators(folder);
        protect(settings);
        protect(decode);
        protect(users.FileName);
    } else {
        // Only the keys go; the shared files are neither deleted nor copied back.
        ini.removeKey(kGlobal, kSettingsKey);
        ini.removeKey(kGlobal, kDecodeKey);
        ini.flush();
        if (!app::ConfFile::SetAclEveryoneFull(folder))
            failed << QDir::toNativeSeparators(folder);
        unprotect(conf_.Settings.FileName);
        unprotect(conf_.Decode.FileName);
        // users.ini also says whether a login is required: while it does, the file stays protected.
        if (!CBRequireUserLogin->isChecked())
            unprotect(users.FileName);
    }
    warnPermissions(dialogs_, this, failed);
}

// A missing key or an unreadable file counts as no login required. The click handler is called by
// hand because setChecked emits no clicked signal.
void FrmSettings::LoadLoginSetting()
{
    const app::ConfFile& users = conf_.Users;
    CBRequireUserLogin->setEnabled(users.Writable);
    LoginAtShow = users.Readable && app::IniFile(users.FileName).readBool(kGlobal, kLoginKey, false, true);
    CBRequireUserLogin->setChecked(LoginAtShow);
    CBRequireUserLoginClick();
}

// Does nothing unless the check box changed since show. In both branches the key is written out
// before the file's access rights are altered.
void FrmSettings::SaveLoginSetting()
{
    const app::ConfFile& users = conf_.Users;
    if (CBRequireUserLogin->isChecked() == LoginAtShow || !users.Writable)
        return;
    app::IniFile ini(users.FileName);
    bool ok = false;
    if (CBRequireUserLogin->isChecked()) {
        ini.writeBool(kGlobal, kLoginKey, true);
        ini.flush();
        ok = users.Protect(false);
    } else {
        // Off is stored as the absence of the key, which LoadLoginSetting reads as false.
        ini.removeKey(kGlobal, kLoginKey);
        ini.flush();
        ok = users.Unprotect();
    }
    if (!ok)
        warnPermissions(dialogs_, this, {QDir::toNativeSeparators(users.FileName)});
}

// The session lock time depends on a login, so its controls follow the check box.
void FrmSettings::CBRequireUserLoginClick()
{
    const bool on = CBRequireUserLogin->isChecked();
    EdtSessionLockMinutes->setEnabled(on);
    LblSessionTimeout->setEnabled(on);
    LblSessionMinutes->setEnabled(on);
}

// Chooses where browsing starts: the folder of the current log, so /var/log/audit.log starts in
// /var/log, or the home folder if no file is named.
void FrmSettings::FNEAuditLogFileButtonClick()
{
    const QString name = FNEAuditLogFile->FileName();
    FNEAuditLogFile->initialDir = name.isEmpty() ? QDir::homePath() : QFileInfo(name).absolutePath();
}

// Opens a log when auditing is newly enabled or its file changed, and closes it when newly
// disabled. A new file name while auditing stays off has no effect here. The result is false only
// if the log could not be opened, which makes accept keep the dialog open.
bool FrmSettings::ApplyAuditLogChange()
{
    const bool enabled = CBAuditLogEnable->isChecked();
    const QString file = FNEAuditLogFile->FileName();
    if (enabled && (!AuditEnabledAtShow || file != AuditFileAtShow)) {
        // Recorded before the switch, while the previous log, if there is one, is still current,
        // so that it tells where the entries go on.
        conf_.Audit(app::asSettings, trSettings("Changing audit log to “%1”").arg(file));
        if (!conf_.OpenAuditLog(file)) {
            const QString text = trSettings("Failed to change audit log to “%1”").arg(file);
            conf_.Audit(app::asSettings, text);
            dialogs_.showError(this, text);
            return false;
        }
        return true;
    }
    if (!enabled && AuditEnabledAtShow) {
        // Has to come before the log is disabled to be recorded in it.
        conf_.Audit(app::asSettings, trSettings("Disabling audit log"));
        conf_.DisableAuditLog();
    }
    return true;
}

// The operator's own script wins; otherwise the stock one under the program folder is used. Here
// the separator is part of the appended text, unlike with the global folder.
QString FrmSettings::GetTemplateLoader() const
{
    const QString name = FNETemplateLoader->FileName();
    if (!name.isEmpty())
        return name;
    const QString folder = app::ProgramFolderOrOwn(ProgramFolder);
    return folder + QStringLiteral("/scripts/common/template-report.lua");
}

} // namespace hbx::ui
