// The main window's scan files: saving the scan (in place of an existing file when the operator
// agrees), loading one from the menu, the command line or a drop, with its stored results shown or
// its image decoded again, the recent folders and file, and the separate scan tool.
#include "hbx/ui/frm_main.h"

#include "engine_in_thread.h"
#include "frm_main_text.h"
#include "frm_user_data.h"
#include "hbx/app/conf_files.h"
#include "hbx/app/engine_errors.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/app/run_in_thread.h"
#include "hbx/ui/camera_view.h"
#include "hbx/ui/dialogs.h"
#include "hbx/ui/frm_settings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace hbx::ui {

namespace {

const QString kRecentDirs = QStringLiteral("RecentDirs");
const QString kRecentFiles = QStringLiteral("RecentFiles");
const QString kRecentFileName = QStringLiteral("FileName");
const QString kLastSavedScan = QStringLiteral("LastSavedScan");

FileDialogSpec SaveScanDialog()
{
    return {QStringLiteral("SaveScanDialog"), trMain("Save Scan File"), QStringLiteral("png"),
            QStringLiteral("*.png (*.png)"), false, false};
}

FileDialogSpec LoadScanDialog()
{
    return {QStringLiteral("LoadScanDialog"), trMain("Load Scan File"), QStringLiteral("png"),
            QStringLiteral("*.png (*.png *.PNG)"), true, false};
}

} // namespace

void FrmMain::connectScanFiles()
{
    connect(ActLoadScan, &QAction::triggered, this, [this] { ActLoadScanExecute(); });
    connect(ActSaveScan, &QAction::triggered, this, [this] { ActSaveScanExecute(); });
    connect(ActOpenInScanlab, &QAction::triggered, this, [this] { ActOpenInScanlabExecute(); });
    connect(ActSaveLinearScanFile, &QAction::triggered, this,
            [this] { dialogs_.showError(this, trMain("Linear scan file saving not implemented")); });
}

// ---- Recent folders ----

QString FrmMain::GetRecentDir(const QString& key, QLatin1StringView kind) const
{
    const QString dir = PropStorage ? PropStorage->DoReadString(kRecentDirs, key, {}) : QString();
    if (!dir.isEmpty() && QFileInfo(dir).isDir())
        return dir;
    const QString data = QDir::cleanPath(conf_.folders().perUser);
    const QString own = data + u'/' + kind;
    return !kind.isEmpty() && QFileInfo(own).isDir() ? own : data;
}

void FrmMain::SetRecentDir(const QString& key, const QString& dir)
{
    if (PropStorage)
        PropStorage->DoWriteString(kRecentDirs, key, dir);
}

// ---- Saving ----

void FrmMain::ActSaveScanExecute()
{
    // The scan is saved with its user data: asked for first when due.
    if (!CheckUserData(true))
        return;
    QString name;
    const bool useDecode = Settings != nullptr && Settings->AutoSaveUseDecode();
    const bool useDateTime = Settings != nullptr && Settings->AutoSaveUseDateTime();
    Verifier->ReportFileName(name, std::max(CurrentCode, 0), {}, {}, useDecode, useDateTime);
    bool replace = false;
    const std::optional<QString> chosen =
        AskScanFileName(GetRecentDir(kLastSavedScan, QLatin1StringView("scans")) + u'/' + name, replace);
    if (!chosen)
        return;
    const QString file = *chosen;
    try {
        RunEngineInThread(this, trMain("Saving scan \u201C%1\u201D").arg(file),
                          [this, &file, replace] { replace ? Verifier->ReplaceScan(file) : Verifier->SaveScan(file); });
    } catch (const app::HBXException& e) {
        dialogs_.showError(this, e.Message());
        return;
    }
    SetStatusText(trMain("Saved \u201C%1\u201D").arg(file));
    CurrentScanFile = file;
    SetRecentDir(kLastSavedScan, QFileInfo(file).absolutePath());
}

std::optional<QString> FrmMain::AskScanFileName(const QString& start, bool& replace)
{
    // The decode manager never replaces a file: the operator is asked here, and the engine's
    // ReplaceScan does it.
    QString at = start;
    for (;;) {
        const std::optional<QString> chosen = dialogs_.saveFileName(this, SaveScanDialog(), at);
        if (!chosen)
            return std::nullopt;
        replace = QFileInfo::exists(*chosen);
        if (!replace || dialogs_.message(this, QMessageBox::Warning, trMain("Save Scan File"),
                                         trMain("\u201C%1\u201D already exists.\nDo you want to replace it?").arg(*chosen),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
            return chosen;
        at = *chosen;
    }
}

// ---- Loading ----

void FrmMain::ActLoadScanExecute()
{
    if (ActStopScanning->isEnabled())
        ActStopScanning->trigger();
    const QString recent = PropStorage ? PropStorage->DoReadString(kRecentFiles, kRecentFileName, {}) : QString();
    const QString start = recent.isEmpty() ? QDir::currentPath() : QFileInfo(recent).absolutePath();
    if (const std::optional<QString> file = dialogs_.openFileName(this, LoadScanDialog(), start))
        LoadScanFile(*file, false);
}

void FrmMain::EndScanAndDecode()
{
    if (Verifier->Scanning()) {
        DecodeAfterStop = false;
        DecodeOnNextImage = false;
        StopScanning(true);
        // The end of the scan is queued; it sets the actions before the file does.
        QCoreApplication::processEvents();
    }
    if (Verifier->Decoding())
        ActCancelDecodeExecute();
}

void FrmMain::WaitForDecode()
{
    while (Verifier->Decoding() && !closing_)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void FrmMain::LoadScanFile(const QString& fileName, bool redecode)
{
    EndScanAndDecode();
    Zoomed = false;
    ResetUserDataForNewScan();
    ClearResults();
    SetStatusText(trMain("Loading \u201C%1\u201D...").arg(fileName));
    try {
        Verifier->LoadScan(fileName);
    } catch (const app::HBXException& e) {
        // The engine has no codes left: no outline of the last scan stays either.
        DrawCodeOutlines(-1);
        SetStatusText(trMain("Loading \u201C%1\u201D failed").arg(fileName));
        dialogs_.showError(this, e.Message());
        return;
    }
    CurrentScanFile = fileName;
    if (PropStorage)
        PropStorage->DoWriteString(kRecentFiles, kRecentFileName, QFileInfo(fileName).absoluteFilePath());
    LoadScanUserData();
    SetStatusText(trMain("Loaded \u201C%1\u201D").arg(fileName));
    if (redecode) {
        ActDecodeExecute();
        return;
    }
    PBImage->SetImage(Verifier->GetImage(ActShowDPMImage->isChecked(), -1));
    DrawCodeOutlines(-1);
    // A verified code of a file is never verified again: this only shows it. A code saved before
    // it was verified stays as it is, without the questions of a verification.
    if (Verifier->Codes.size() == 1 && Verifier->Codes[0].Verified)
        VerifyCode(0);
    EnablingFacts facts;
    facts.fileHasCodes = !Verifier->Codes.empty();
    Enter(MainEvent::ScanFileLoaded, facts);
    // Values an earlier version stored beyond what a scan keeps now load brought into range: the
    // operator is told once, as the codes shown are not quite what the file holds.
    if (!Verifier->LoadNotice().isEmpty())
        dialogs_.message(this, QMessageBox::Warning, trMain("Load Scan File"),
                         trMain("\u201C%1\u201D holds values beyond what a scan keeps now; they were brought into "
                                "range:\n%2")
                             .arg(fileName, Verifier->LoadNotice()),
                         QMessageBox::Ok);
}

void FrmMain::LoadScanUserData()
{
    if (UserDataForm != nullptr)
        for (const app::UserDatumTemplate& datum : ScanUserData())
            UserDataForm->UpdateDatum(datum, false);
    UpdateUserDataAction();
}

// ---- Command line ----

void FrmMain::ProcessCommandLine(const app::CommandLine& commandLine)
{
    for (const app::CommandLine::ScanFile& f : commandLine.files) {
        LoadScanFile(f.fileName, f.redecode);
        WaitForDecode();
    }
    if (!commandLine.reopenRecent || !PropStorage)
        return;
    const QString name = PropStorage->DoReadString(kRecentFiles, kRecentFileName, {});
    if (name.isEmpty())
        return;
    LoadScanFile(name, commandLine.redecodeRecent);
    WaitForDecode();
}

// ---- Dropped files ----

void FrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void FrmMain::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    // After the drop has ended: the dragging program waits for it, and a load may show a box.
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    QMetaObject::invokeMethod(this, [this, files, shift] { FormDropFiles(files, shift); }, Qt::QueuedConnection);
}

void FrmMain::FormDropFiles(const QStringList& fileNames, bool redecode)
{
    if (fileNames.isEmpty())
        return;
    activateWindow();
    QCoreApplication::processEvents();
    const QString& file = fileNames.first();
    const QString suffix = QFileInfo(file).suffix();
    const QString extension = suffix.isEmpty() ? QString() : u'.' + suffix;
    if (extension.toLower() != QStringLiteral(".png")) {
        dialogs_.message(this, QMessageBox::Information, QApplication::applicationDisplayName(),
                         trMain("Cannot open files of type \u201C%1\u201D.").arg(extension), QMessageBox::Ok);
        return;
    }
    LoadScanFile(file, redecode);
}

// ---- Scan tool ----

void FrmMain::ActOpenInScanlabExecute()
{
    const QString tool = app::ProgramFolderOrOwn(programFolder_) + QStringLiteral("/scanlab");
    if (!QFileInfo(tool).isFile())
        return;
    if (CurrentScanFile.isEmpty()) {
        dialogs_.message(this, QMessageBox::Information, QApplication::applicationDisplayName(),
                         trMain("No filename to open in scanlab"), QMessageBox::Ok);
        return;
    }
    // An absolute name can never be read as one of the tool's options.
    if (!QProcess::startDetached(tool, {QFileInfo(CurrentScanFile).absoluteFilePath()}))
        dialogs_.showError(this, trMain("Cannot start \u201C%1\u201D").arg(tool));
}

} // namespace hbx::ui
