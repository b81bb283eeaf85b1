/*
 * Compares the running version with the last published one known, shows the result and opens by
 * itself only when a start-up check finds something to report. CheckForUpdates drives it: it reads
 * update.ini, may start the helper for a later check, falls back on the version text kept in the
 * settings, then compares. The hidden version labels are the link to the settings: PropStorage
 * loads them in the constructor, CheckForUpdates parses them into the version members, and
 * FormClose writes the operator's choice back. VersionString and NewVersionFound must therefore be
 * set before the first check if they are to have an effect. Showing the window takes a snapshot of
 * the audited setting, and closing it records the difference.
 */
#include "frm_update.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/document_opener.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/app/ini_file.h"
#include "hbx/app/version_text.h"
#include "hbx/ui/dialogs.h"

#include <QCheckBox>
#include <QShowEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#ifndef HBX_UPDATE_VERSION_URL
// Both macros must expand to a string literal, because build() passes them to QStringLiteral.
#define HBX_UPDATE_VERSION_URL ""
#endif
#ifndef HBX_UPDATE_INSTALLER_URL
#define HBX_UPDATE_INSTALLER_URL ""
#endif

namespace hbx::ui {

using update::TSoftwareVersion;

namespace {

QLabel* label(const char* name, const QString& caption, QWidget* parent)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1StringView(name));
    return l;
}

QPushButton* button(const char* name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1StringView(name));
    // Push buttons in a dialog are auto-default otherwise, and Enter would press one of them,
    // perhaps starting a download.
    b->setAutoDefault(false);
    return b;
}

// Whether the text could be read is not reported here; callers ask the result's Valid().
TSoftwareVersion parsed(const QString& text)
{
    TSoftwareVersion v;
    update::ParseVersion(text, v);
    return v;
}

} // namespace

SoftwareUpdateOptions SoftwareUpdateOptions::build()
{
    SoftwareUpdateOptions o;
    o.versionFolderUrl = QStringLiteral(HBX_UPDATE_VERSION_URL);
    o.installerFolderUrl = QStringLiteral(HBX_UPDATE_INSTALLER_URL);
    return o;
}

FrmSoftwareUpdate::FrmSoftwareUpdate(app::ConfFiles& conf, Dialogs& dialogs, SoftwareUpdateOptions options, QWidget* parent)
    : QDialog(parent), conf_(conf), dialogs_(dialogs), options_(std::move(options))
{
    setObjectName(QStringLiteral("FrmSoftwareUpdate"));
    setWindowTitle(tr("Software Update"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(531, 238);

    CBCheckAtStartup = new QCheckBox(tr("Check for updates at startup"), this);
    CBCheckAtStartup->setObjectName(QStringLiteral("CBCheckAtStartup"));
    // This tick stands when the settings file is not readable, since Restore is not run then.
    CBCheckAtStartup->setChecked(true);
    LMessage = label("LMessage", tr("This software is up-to-date."), this);
    LMessage->setWordWrap(true);
    LLatestDesc = label("LLatestDesc", tr("Latest version:"), this);
    LLatestVersionDisp = label("LLatestVersionDisp", QString(), this);
    LCurrentDesc = label("LCurrentDesc", tr("Current version:"), this);
    LCurrentVersionDisp = label("LCurrentVersionDisp", QString(), this);
    LIgnoreDesc = label("LIgnoreDesc", tr("Ignore update:"), this);
    LIgnoreVersionDisp = label("LIgnoreVersionDisp", QString(), this);
    LIgnoreDesc->hide();
    LIgnoreVersionDisp->hide();
    // These three hold the dotted form that parsed() reads back, while the Disp labels hold the
    // form for the reader. Keep the two apart: text with the date must not get into a label that
    // is stored.
    LLatestVersion = label("LLatestVersion", QString(), this);
    LCurrentVersion = label("LCurrentVersion", QString(), this);
    LIgnoreVersion = label("LIgnoreVersion", QString(), this);
    for (QLabel* hidden : {LLatestVersion, LCurrentVersion, LIgnoreVersion})
        hidden->hide();
    for (QLabel* shown : {LLatestVersionDisp, LCurrentVersionDisp, LIgnoreVersionDisp})
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    CBDontRemindAgain = new QCheckBox(tr("Don’t remind me again about this update"), this);
    CBDontRemindAgain->setObjectName(QStringLiteral("CBDontRemindAgain"));
    // Offered only with a newer version.
    CBDontRemindAgain->hide();

    PButtons = new QWidget(this);
    PButtons->setObjectName(QStringLiteral("PButtons"));
    BBHelp = button("BBHelp", tr("&Help"), PButtons);
    BBHelp->hide();
    BBHelp->setEnabled(false);
    BBDownload = button("BBDownload", tr("&Download"), PButtons);
    BBCheckNow = button("BBCheckNow", tr("Check &Now"), PButtons);
    BBClose = button("BBClose", tr("&Close"), PButtons);
    auto* buttons = new QHBoxLayout(PButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(BBHelp);
    buttons->addStretch();
    for (QPushButton* b : {BBDownload, BBCheckNow, BBClose})
        buttons->addWidget(b);

    auto* versions = new QGridLayout;
    versions->addWidget(LLatestDesc, 0, 0);
    versions->addWidget(LLatestVersionDisp, 0, 1);
    versions->addWidget(LCurrentDesc, 1, 0);
    versions->addWidget(LCurrentVersionDisp, 1, 1);
    versions->addWidget(LIgnoreDesc, 2, 0);
    versions->addWidget(LIgnoreVersionDisp, 2, 1);
    versions->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CBCheckAtStartup);
    layout->addWidget(LMessage);
    layout->addLayout(versions);
    layout->addWidget(CBDontRemindAgain);
    layout->addStretch();
    layout->addWidget(PButtons);

    connect(BBDownload, &QPushButton::clicked, this, [this] { BBDownloadClick(); });
    connect(BBCheckNow, &QPushButton::clicked, this, [this] { BBCheckNowClick(); });
    // Without an address there is nobody to ask.
    BBCheckNow->setEnabled(!options_.versionFolderUrl.isEmpty());
    connect(BBClose, &QPushButton::clicked, this, &QWidget::close);

    // FormCreate: the stored versions and choices, read-only where the settings file cannot be written.
    if (conf_.Settings.Readable) {
        // Stays null when the settings cannot be read, so FormClose tests it before saving. All
        // bindings have to be in place before Restore, which works through them.
        PropStorage = std::make_unique<app::JEXIniPropStorage>(this, conf_.Settings.FileName);
        PropStorage->ReadOnly = !conf_.Settings.Writable;
        PropStorage->Bind(QStringLiteral("CBCheckAtStartup"), QStringLiteral("Checked"), "checked");
        PropStorage->Bind(QStringLiteral("CBDontRemindAgain"), QStringLiteral("Checked"), "checked");
        PropStorage->Bind(QStringLiteral("LIgnoreVersion"), QStringLiteral("Caption"), "text");
        PropStorage->Bind(QStringLiteral("LLatestVersion"), QStringLiteral("Caption"), "text");
        PropStorage->Restore();
    }
    // A choice that could not be kept is not offered. ShowNewVersion also relies on this: with the
    // "don't remind" box disabled it does not open the window.
    const bool writable = conf_.Settings.Readable && conf_.Settings.Writable;
    CBCheckAtStartup->setEnabled(writable);
    CBDontRemindAgain->setEnabled(writable);
    newVersion_ = false;
}

FrmSoftwareUpdate::~FrmSoftwareUpdate() = default;

QString FrmSoftwareUpdate::FormatVersion(const TSoftwareVersion& v, bool withDate)
{
    if (!v.Valid())
        return update::UnknownVersionText();
    if (!withDate)
        return update::VersionText(v);
    return app::SoftwareVersionText(v.Major, v.Minor, v.BuildID, v.BuildTime);
}

// Each check starts from a clean state, so that a message, button or flag from an earlier check
// cannot survive into this one. The order of the steps matters: the file is read before the helper
// starts, and the labels are filled before the comparison may return early.
void FrmSoftwareUpdate::CheckForUpdates(bool atStartup)
{
    LIgnoreDesc->hide();
    LIgnoreVersionDisp->hide();
    CBDontRemindAgain->hide();
    BBDownload->setEnabled(false);
    LMessage->setText(tr("This software is up-to-date."));
    newVersion_ = false;

    current_ = parsed(VersionString ? VersionString() : QString());
    LCurrentVersion->setText(FormatVersion(current_, false));
    // Read before the helper is started, so a click on "Check Now" shows what an earlier run
    // fetched; the answer to this click appears with the next one.
    ReadLatestVersion(latest_);
    if (!atStartup || CBCheckAtStartup->isChecked())
        StartVersionCheck();
    // Without a readable answer from the helper, the last one known.
    if (latest_.Valid())
        LLatestVersion->setText(FormatVersion(latest_, false));
    else
        latest_ = parsed(LLatestVersion->text());
    ignored_ = parsed(LIgnoreVersion->text());

    LCurrentVersionDisp->setText(FormatVersion(current_, true));
    LLatestVersionDisp->setText(FormatVersion(latest_, true));
    LIgnoreVersionDisp->setText(FormatVersion(ignored_, true));

    // No answer yet says nothing about newer versions: not "up-to-date"; and without an address no
    // answer ever comes.
    if (!latest_.Valid())
        LMessage->setText(options_.versionFolderUrl.isEmpty()
                              ? tr("Whether a newer version is available is not known: no update address is set.")
                              : tr("Whether a newer version is available is not known: no answer from the update "
                                   "server has arrived yet."));
    // Only the result 1, first argument newer than the second, counts as an update; an equal or
    // older published version ends the check here.
    if (update::CompareVersions(latest_, current_) != 1)
        return;
    // Set before the callback, so that a listener asking NewVersionAvailable() or latestVersion()
    // gets this check's result.
    newVersion_ = true;
    if (NewVersionFound)
        NewVersionFound();
    // Ignoring covers the chosen version and older ones. With 0.2 ignored, a published 0.2 only
    // changes the message and leaves the window closed; a published 0.3 compares as 1 and is
    // announced again. The download stays possible either way.
    if (ignored_.Valid() && update::CompareVersions(latest_, ignored_) != 1) {
        LMessage->setText(tr("A newer version of this software is available, but you have chosen not to be "
                             "reminded of this update automatically."));
        BBDownload->setEnabled(!update::InstallerLink(options_.installerFolderUrl, latest_).isEmpty());
    } else {
        // At start-up with the box unticked a remembered version can still be newer: the controls
        // are prepared and the callback has run, but the window does not open.
        ShowNewVersion(!atStartup || CBCheckAtStartup->isChecked());
    }
}

// Does nothing when update.ini is not writable, as the helper would have nowhere to put its
// answer, or when there is no address.
void FrmSoftwareUpdate::StartVersionCheck()
{
    const QString url = update::VersionFileUrl(options_.versionFolderUrl);
    if (!conf_.Update.Writable || url.isEmpty())
        return;
    const QString program = QDir(app::ProgramFolderOrOwn(options_.programFolder)).filePath(QStringLiteral("get_version"));
    // The file option and the address are separate list entries, so spaces in the path need no
    // quoting.
    const QStringList arguments{QStringLiteral("--ini=") + conf_.Update.FileName, url};
    // Not waited for: a helper that fails or is missing shows nothing, and the next check reads
    // the file as it is.
    if (options_.startHelper)
        options_.startHelper(program, arguments);
    else
        QProcess::startDetached(program, arguments);
}

void FrmSoftwareUpdate::ReadLatestVersion(TSoftwareVersion& v) const
{
    // Cleared first, so the early return leaves an unknown version and not the previous check's.
    v = TSoftwareVersion{};
    if (!conf_.Update.Readable)
        return;
    const app::IniFile ini(conf_.Update.FileName);
    const QString section = QStringLiteral("Version");
    // Missing numbers become -1, which cannot be mistaken for a real version part such as 0.
    v.Major = ini.readInteger(section, QStringLiteral("Major"), -1);
    v.Minor = ini.readInteger(section, QStringLiteral("Minor"), -1);
    v.BuildID = ini.readString(section, QStringLiteral("BuildID"));
    bool ok = false;
    // Converted from text to get the full 64 bits. A missing or non-numeric entry leaves ok false
    // and gives -1.
    const qint64 time = ini.readString(section, QStringLiteral("BuildTime")).toLongLong(&ok);
    v.BuildTime = ok ? time : -1;
}

void FrmSoftwareUpdate::ShowNewVersion(bool show)
{
    LMessage->setText(tr("A newer version of this software is available for download"));
    CBDontRemindAgain->show();
    // The tick may come from the settings or an earlier version. Left in place, it would make
    // FormClose ignore this version without the operator having chosen so.
    CBDontRemindAgain->setChecked(false);
    // Enabled only when a link can be formed from the installer folder and this version.
    BBDownload->setEnabled(!update::InstallerLink(options_.installerFolderUrl, latest_).isEmpty());
    if (show && CBDontRemindAgain->isEnabled()) {
        this->show();
        raise();
    }
}

void FrmSoftwareUpdate::BBCheckNowClick()
{
    CheckForUpdates(false);
}

void FrmSoftwareUpdate::BBDownloadClick()
{
    // Built again from latest_, the same inputs that decided whether the button is enabled. An
    // empty link counts as not opened and ends in the error message.
    const QString link = update::InstallerLink(options_.installerFolderUrl, latest_);
    const QUrl url(link);
    const bool opened = !link.isEmpty() && (options_.openUrl ? options_.openUrl(url) : app::OpenDocument(url));
    if (!opened)
        dialogs_.showError(this, tr("Unable to open \"%1\"").arg(link));
}

// The caption is the key under which a change is audited. The choice to ignore a version is not
// part of it, since FormClose records that itself.
SettingsSnapshot FrmSoftwareUpdate::TakeSnapshot() const
{
    return {{windowTitle() + QStringLiteral("->") + CBCheckAtStartup->text(), BoolToText(CBCheckAtStartup->isChecked())}};
}

// Spontaneous show events come from the window system, for instance on restoring a minimised
// window. Taking a snapshot then would hide the changes made since the window was opened.
void FrmSoftwareUpdate::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void FrmSoftwareUpdate::FormShow()
{
    snapshot_ = TakeSnapshot();
}

// FormClose runs before the base class hides the window, and only for a visible one, so a call on
// a hidden window saves and audits nothing.
void FrmSoftwareUpdate::done(int result)
{
    if (isVisible())
        FormClose();
    QDialog::done(result);
}

// The ignored version is settled first, because Save stores the label's text as it is at that
// moment.
void FrmSoftwareUpdate::FormClose()
{
    if (CBDontRemindAgain->isChecked()) {
        // The dotted form, so that the next check can parse it; the audit line gets the readable
        // form.
        LIgnoreVersion->setText(FormatVersion(latest_, false));
        conf_.Audit(app::asSettings, windowTitle() + QStringLiteral("->") +
                                         tr("Ignoring version “%1”").arg(FormatVersion(latest_, true)));
    } else if (CBDontRemindAgain->isVisibleTo(this)) {
        LIgnoreVersion->setText(update::UnknownVersionText());
    }
    // A hidden box was not offered (nothing newer, or the newer version is ignored already): the
    // operator's earlier choice stays.
    if (PropStorage)
        PropStorage->Save();
    AuditSettingChanges(conf_, snapshot_, TakeSnapshot());
    // The recorded state becomes the new base, so the same change is not audited twice.
    snapshot_ = TakeSnapshot();
}

} // namespace hbx::ui
