// The main window's automatic actions after a decode (scan and report saving, report printing), the
// report menus and the last-report commands, the report file dialogs, numbered file names, printing
// through temporary files, and the worker-thread wrappers of the engine's saves.
#include "hbx/ui/frm_main.h"

#include "engine_in_thread.h"
#include "frm_main_text.h"
#include "frm_user_data.h"
#include "report_names.h"
#include "settings_reports.h"
#include "settings_widgets.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/engine_errors.h"
#include "hbx/app/file_names.h"
#include "hbx/app/hbx_verifier.h"
#include "hbx/app/run_in_thread.h"
#include "hbx/ui/dialogs.h"
#include "hbx/ui/frm_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QUrl>

namespace hbx::ui {

namespace {

// Turns decoded codes into saved files and prints, automatically after a decode or on a menu
// command. RunAutoActions verifies codes only once an enabled action needs them, then runs one
// routine per action, which settles the user data and a file name before it saves. Engine saves go
// through the InThread wrappers, and the routines that start them catch HBXException and show its
// message. A menu click travels from a position through an index list to a TReportData, then
// through the shared dialog and save steps. LastSavedReport, LastPrintedReport and
// SaveReportInitialDir carry choices from one command to the next.
constexpr int32_t kFileExists = -10;

const QString kReportsSection = QStringLiteral("reports");
const QString kLastSavedScan = QStringLiteral("LastSavedScan");
// Names a folder for GetRecentDir and SetRecentDir. The same key text is also written under
// kReportsSection, where it holds the FileName of a report type, so the two must not be mixed up.
const QString kLastSavedReportDir = QStringLiteral("LastSavedReport");

QString savingReportCaption(const QString& name)
{
    return trMain("Saving report “%1”").arg(name);
}

QString exhaustedText(int tries)
{
    return trMain("Cannot create uniquely named file after %1 tries - giving up.").arg(tries);
}

// The script the engine runs for a report type, and the template it works from.
QString reportScript(const TReportData& r, const FrmSettings& settings)
{
    // For a template type the loader is the script and FileName is handed over as the template;
    // for a plain type FileName is itself the script and reportTemplate gives an empty string. The
    // two functions must agree on IsTemplate.
    return r.IsTemplate ? settings.GetTemplateLoader() : r.FileName;
}

QString reportTemplate(const TReportData& r)
{
    return r.IsTemplate ? r.FileName : QString();
}

} // namespace

// Keeps only the address of reports, so that object has to live as long as the window uses it.
// Call this once: a second call would connect both actions again, and each trigger would then save
// or print twice.
void FrmMain::ConnectReports(SettingsReports& reports)
{
    Reports = &reports;
    connect(ActSaveLastReport, &QAction::triggered, this, [this] { ActSaveLastReportExecute(); });
    connect(ActPrintLastReport, &QAction::triggered, this, [this] { ActPrintLastReportExecute(); });
    UpdateReportMenus();
}

// ---- Recent folders ----

namespace {

// The path is filled even when problem is set, so that a caller can still start a file dialog from
// it or name it in an error.
struct SaveFolder {
    QString path;    // ends with "/"
    QString problem; // why it is not there to save into; empty when it is
};

// The folder of an automatic save: the folder template's for the code, its fields filled (a
// failing template stays as it is), "." and ".." components neutralised, made safe and checked to
// stay inside the template's literal folder; for an empty template defaultFolder. Made when
// missing. Raises makeError(folder, reason) when the folder leaves its literal folder.
SaveFolder saveFolder(app::HbxVerifier& engine, const QString& loader, const QString& templ, int32_t codeIndex,
                      const QString& defaultFolder,
                      const std::function<QString(const QString&, const QString&)>& makeError)
{
    QString folder = defaultFolder;
    if (!templ.isEmpty()) {
        QString evaluated = templ;
        try {
            engine.ReportString(evaluated, loader, templ, codeIndex);
        } catch (const app::HBXException&) {
            // A failed evaluation may have left something in the output string, so the raw
            // template is put back before the folder check.
            evaluated = templ;
        }
        // No value means that the filled fields led out of the literal folder, which ends the
        // save. An empty value is no error: it leaves defaultFolder in place.
        const std::optional<QString> confined = ConfineTemplateFolder(templ, evaluated);
        if (!confined)
            throw app::HBXException(makeError(
                evaluated, trMain("the folder lies outside “%1”").arg(LiteralLeadingFolder(templ))));
        if (!confined->isEmpty())
            folder = *confined;
    }
    // Callers join path and file name without a separator, so the slash has to be there whichever
    // branch supplied the folder.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // A folder that cannot be made is returned as a problem, not thrown, because a save with a
    // file dialog can still go on without it.
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return {folder, {}};
    const QString why = app::FolderProblem(folder);
    return {folder,
            why.isEmpty() ? trMain("the folder cannot be made") : trMain("the folder cannot be made: %1").arg(why)};
}

// Where automatic saves of a kind ("scans", "reports") go when no folder is set: the station's own
// data folder (the per-user folder of the configuration), never the working folder.
QString defaultSaveFolder(const app::ConfFiles& conf, QLatin1StringView kind)
{
    // No separator is put before kind, so perUser has to end with a slash itself: "/x/" and
    // "scans" give "/x/scans/".
    return conf.folders().perUser + kind + u'/';
}

// What no operator can do: name the file of a save set to "Save As".
QString noOperatorToName()
{
    return trMain("it is set to \u201CSave As\u201D, and no operator can name the file");
}

} // namespace

// ---- User data ----

bool FrmMain::CheckUserData(bool force)
{
    if (Calibrating)
        return true;
    // A loaded scan's reports carry its own user data; the window's values are for new scans.
    if (UserDataForm == nullptr || Verifier->ScanLoaded())
        return true;
    // With the always-show setting on, the automatic actions (force false) open the form once,
    // after which UserDataAsked keeps it closed until a new scan or decode resets the flag. A menu
    // save passes force true and opens it each time. Missing required fields open it whatever the
    // setting and the flag say.
    const bool alwaysShow = Settings != nullptr && Settings->UserDataAlwaysShow();
    if ((alwaysShow && (force || !UserDataAsked)) || !UserDataForm->AllRequiredFilled()) {
        if (dialogs_.form(*UserDataForm) != QDialog::Accepted)
            return false;
        // Set only on acceptance, so a refused form comes up again at the next check.
        UserDataAsked = true;
    }
    HandUserDataToEngine(false); // an entry the engine refuses is left out silently
    return true;
}

// ---- Automatic actions ----

void FrmMain::RunAutoActions(bool verifyAll)
{
    if (Settings == nullptr)
        return;
    // Starting as true when verifyAll is false turns the lambda below into a no-op, and the
    // actions then work with whatever is verified already.
    bool allVerified = !verifyAll;
    // Only when some action is due, and once.
    const auto verifyAllCodes = [&] {
        if (allVerified)
            return;
        for (size_t i = 0; i < Verifier->Codes.size(); ++i) {
            // A Stop pressed while a code was verified is handled here, before the next.
            QCoreApplication::processEvents();
            // Stop is delivered by processEvents above, which sets StopVerifying. The codes left
            // over stay unverified, and the report loops skip them.
            if (StopVerifying)
                break;
            VerifyCode(int(i));
        }
        // Set after a Stop too, so the next action does not start verifying again what the
        // operator has just stopped.
        allVerified = true;
    };
    if (Settings->AutoSaveEnabled()) {
        verifyAllCodes();
        AutoSaveScan();
    }
    if (Reports == nullptr)
        return;
    for (const TReportData& r : Reports->ReportTypes) {
        // The two branches exclude each other. A type with both boxes ticked is printed from its
        // saved file by AutoSaveReport; running AutoPrintReport as well would print it a second
        // time.
        if (r.CBSave->isChecked()) {
            verifyAllCodes();
            AutoSaveReport(r); // prints the saved file too when the type prints
        } else if (r.CBPrint->isChecked()) {
            verifyAllCodes();
            AutoPrintReport(r);
        }
    }
}

// Saves the image once for the whole decode, either under a free numbered name or under one the
// operator picks. Failures are caught here, so the report actions that follow still run.
void FrmMain::AutoSaveScan()
{
    if (Verifier->Codes.empty() || Settings == nullptr)
        return;
    const bool allowCancel = Settings->AutoSaveAllowCancel();
    // When cancelling is not allowed, a refused form simply opens again until it is accepted.
    while (!CheckUserData(false))
        if (allowCancel)
            return;
    const auto failed = [](const QString& name, const QString& why) {
        return trMain("Auto-saving failed (%1): “%2”").arg(why, name);
    };
    try {
        const QString loader = Settings->GetTemplateLoader();
        QString base;
        // One image holds all the codes, so code 0 supplies the fields of the name and the folder;
        // the return on empty Codes above guarantees that it exists. An unticked template box
        // passes an empty template.
        Verifier->ReportFileName(base, 0, loader,
                                 Settings->CBAutoSaveUseTemplate->isChecked() ? Settings->EdtAutoSaveTemplate->text()
                                                                              : QString(),
                                 Settings->AutoSaveUseDecode(), Settings->AutoSaveUseDateTime());
        const SaveFolder folder = saveFolder(*Verifier, loader, Settings->GetAutoSaveDir(), 0,
                                             defaultSaveFolder(conf_, QLatin1StringView("scans")), failed);
        const QString& dir = folder.path;
        const bool dirExists = folder.problem.isEmpty();
        const bool saveAs = Settings->AutoSaveAs();
        // Nobody can name the file or cancel the save: one that cannot happen has failed.
        if (!dialogs_.hasOperator() && !dirExists)
            throw app::HBXException(failed(dir, folder.problem));
        if (!dialogs_.hasOperator() && saveAs)
            throw app::HBXException(failed(dir + base, noOperatorToName()));
        // A number is looked up only when the name is made without a dialog. In the other cases
        // the operator's choice replaces the numbered name and 0 is just a start value.
        int number = dirExists && !saveAs ? FindFreeFileNumber(dir, base, QStringLiteral(".png")) : 0;
        for (;;) {
            bool rememberDir = true;
            bool replace = false;
            QString name;
            // A folder that could not be made falls back to the file dialog even when Save As is
            // off. Without an operator this point is not reached in either case, because the
            // checks above have thrown.
            if (!dirExists || saveAs) {
                const std::optional<QString> chosen = AskScanFileName(dir + base, replace);
                if (!chosen) {
                    if (allowCancel)
                        return;
                    dialogs_.askingAgain(trMain("Save Scan File"));
                    continue;
                }
                name = *chosen;
            } else {
                name = MakeNumberedFileName(dir, base, QStringLiteral(".png"), number);
                rememberDir = false;
            }
            SetStatusText(trMain("Auto-saving “%1”...").arg(name));
            const QString caption = trMain("Saving scan “%1”").arg(name);
            int32_t r = 0;
            // ReplaceScan is used when the dialog set replace. It leaves r at 0, which counts as
            // success below, so a failure has to arrive as an exception.
            if (replace)
                RunEngineInThread(this, caption, [this, &name] { Verifier->ReplaceScan(name); });
            else
                r = TrySaveScanInThread(caption, name);
            // The free number was found before the save, so the file may have appeared since. If 3
            // was free then and is taken now, the next turn tries 4. With a dialog, the next turn
            // asks the operator again.
            if (r == kFileExists) {
                if (++number > kMaxFileNumber)
                    throw app::HBXException(exhaustedText(number));
                continue;
            }
            // Negative results other than kFileExists are final; the engine turns the number into
            // text for the message.
            if (r < 0)
                throw app::HBXException(failed(name, Verifier->TrySaveScanErrorText(r, name)));
            SetStatusText(trMain("Auto-saved “%1”").arg(name));
            // Only a folder the operator chose is remembered. An automatic folder would otherwise
            // displace it as the start of the next dialog.
            if (rememberDir)
                SetRecentDir(kLastSavedScan, QFileInfo(name).absolutePath());
            return;
        }
    } catch (const app::HBXException& e) {
        // Counted as well as shown, so the failure leaves a trace after the message has gone.
        ++AutoSaveFailed.scans;
        SetStatusText(e.Message());
        dialogs_.showError(this, e.Message());
    }
}

// Writes one report per verified code, or a single one for the whole decode, and prints each saved
// file if the type asks for it. An HBXException ends the remaining codes of this type only: it is
// caught here, so RunAutoActions goes on to the next type.
void FrmMain::AutoSaveReport(const TReportData& report)
{
    if (Verifier->Codes.empty() || Settings == nullptr)
        return;
    const bool allowCancel = report.CBAllowCancel->isChecked();
    while (!CheckUserData(false))
        if (allowCancel)
            return;
    const QString loader = Settings->GetTemplateLoader();
    const QString script = reportScript(report, *Settings);
    const QString templ = reportTemplate(report);
    const bool print = report.CBPrint->isChecked();
    const auto failed = [](const QString& name, const QString& why) {
        return app::EngineMessage(trMain("Report saving failed (%1)").arg(name), why);
    };
    // The operator names the file; nobody can without one, and the save cannot happen.
    const auto askName = [&](QString& name, bool append) {
        if (!dialogs_.hasOperator())
            throw app::HBXException(failed(name, noOperatorToName()));
        return AskReportFileName(name, report, append, allowCancel);
    };
    try {
        for (size_t i = 0; i < Verifier->Codes.size(); ++i) {
            const app::TDecodeInfo& code = Verifier->Codes[i];
            // Entries with a negative Family are not valid codes, and a Stop can leave valid ones
            // unverified. Neither gets a report.
            if (code.Family < 0 || !code.Verified)
                continue;
            const auto index = int32_t(i);
            // The engine gets -1 for a report over all codes, while index still fills the name and
            // folder templates. If code 0 is invalid and code 1 verified, the name comes from code
            // 1 and the report is saved with -1.
            const int32_t codeIndex = report.OneReportForAllCodes ? -1 : index;
            QString name;
            // CBAppendEnable can be null, so it is tested before it is read. Appending uses the
            // fixed file of the type, with no numbering and no folder template.
            if (report.CBAppendEnable != nullptr && report.CBAppendEnable->isChecked()) {
                name = report.FNEAppendFile->FileName();
                if (report.CBSaveAs->isChecked() && !askName(name, true))
                    continue;
                SaveReportInThread(savingReportCaption(name), script, name, templ, codeIndex, true, false);
            } else {
                QString base;
                Verifier->ReportFileName(base, index, loader,
                                         report.CBUseTemplate->isChecked() ? report.EdtTemplate->text() : QString(),
                                         report.CBUseDecode->isChecked(), report.CBUseDateTime->isChecked());
                const SaveFolder folder = saveFolder(*Verifier, loader, report.DEDirectory->Directory(), index,
                                                     defaultSaveFolder(conf_, QLatin1StringView("reports")), failed);
                const QString& dir = folder.path;
                // A missing folder is no obstacle here, as the dialog lets the operator choose
                // another. The numbered branch has no such way out and throws.
                if (report.CBSaveAs->isChecked()) {
                    name = dir + base + report.Ext;
                    if (!askName(name, false))
                        continue;
                    SaveReportInThread(savingReportCaption(name), script, name, templ, codeIndex, false, true);
                } else {
                    if (!folder.problem.isEmpty())
                        throw app::HBXException(failed(dir, folder.problem));
                    // A false result moves on to the next number, so a name taken between the
                    // search and the save is not overwritten: if 5 is refused, 6 is tried, up to
                    // kMaxFileNumber.
                    for (int n = FindFreeFileNumber(dir, base, report.Ext);; ++n) {
                        if (n > kMaxFileNumber)
                            throw app::HBXException(exhaustedText(n));
                        name = MakeNumberedFileName(dir, base, report.Ext, n);
                        if (TrySaveReportInThread(savingReportCaption(name), script, name, templ, codeIndex, false,
                                                  false))
                            break;
                    }
                }
            }
            AutoSavedReports << name;
            if (print)
                PrintReportFile(name);
            // The single report has been written at the first verified code; going on would save
            // it once more for every further code.
            if (report.OneReportForAllCodes)
                break;
        }
    } catch (const app::HBXException& e) {
        ++AutoSaveFailed.reports;
        dialogs_.showError(this, e.Message());
    }
}

// Prints without keeping a report: PrintReport writes a temporary file for each verified code, or
// one for all. Passing force as false keeps the user data form from coming up for each code.
void FrmMain::AutoPrintReport(const TReportData& report)
{
    for (size_t i = 0; i < Verifier->Codes.size(); ++i) {
        const app::TDecodeInfo& code = Verifier->Codes[i];
        if (code.Family < 0 || !code.Verified)
            continue;
        PrintReport(report, int32_t(i), report.CBAllowCancel->isChecked(), false);
        if (report.OneReportForAllCodes)
            break;
    }
}

// ---- Saving and printing ----

bool FrmMain::AskReportFileName(QString& fileName, const TReportData& report, bool append, bool allowCancel)
{
    // Read from the stored settings only the first time; after that the member follows the
    // operator's choices.
    if (SaveReportInitialDir.isEmpty())
        SaveReportInitialDir = GetRecentDir(kLastSavedReportDir, QLatin1StringView("reports"));
    QString start = SaveReportInitialDir;
    if (!fileName.isEmpty()) {
        const QFileInfo info(fileName);
        // A suggested folder that does not exist is dropped and only its file name is kept, so the
        // dialog opens in the last usable folder.
        if (info.dir().exists())
            SaveReportInitialDir = info.absolutePath();
        start = SaveReportInitialDir + u'/' + info.fileName();
    }
    FileDialogSpec spec;
    spec.objectName = QStringLiteral("SaveReportDialog");
    if (!report.Ext.isEmpty()) {
        // Ext includes its dot and the suffix must not: ".pdf" gives the suffix "pdf" and the
        // filter "*.pdf (*.pdf)".
        spec.defaultSuffix = report.Ext.mid(1);
        spec.filter = QStringLiteral("*%1 (*%1)").arg(report.Ext);
    }
    spec.title = (append ? trMain("Append verification report “%1”") : trMain("Save verification report “%1”"))
                     .arg(report.Name);
    // Appending means picking a file that exists, so a question about overwriting it would
    // mislead.
    spec.confirmOverwrite = !append;
    std::optional<QString> chosen;
    while (!(chosen = dialogs_.saveFileName(this, spec, start))) {
        if (allowCancel)
            return false;
        dialogs_.askingAgain(spec.title);
    }
    SaveReportInitialDir = QFileInfo(*chosen).absolutePath();
    SetRecentDir(kLastSavedReportDir, SaveReportInitialDir);
    fileName = *chosen;
    // OpenSavedReport reads this member later, so it has to hold the name finally chosen, not the
    // suggested one.
    SaveReportFileName = *chosen;
    return true;
}

bool FrmMain::SaveReport(const TReportData& report, bool append, const QString& fileName, int32_t codeIndex,
                         bool forPrint)
{
    // A negative index coming in means the current code, but going out to the engine -1 stands for
    // all codes. The order matters: swapped, the -1 of a report for all codes would be replaced by
    // CurrentCode.
    if (codeIndex < 0)
        codeIndex = CurrentCode;
    if (report.OneReportForAllCodes)
        codeIndex = -1;
    const QString caption =
        forPrint ? trMain("Printing report “%1”").arg(report.Name) : savingReportCaption(fileName);
    try {
        // A print's temporary file is no saved report: the print is audited once it is printed.
        SaveReportInThread(caption, reportScript(report, *Settings), fileName, reportTemplate(report), codeIndex,
                           append, true, !forPrint);
        return true;
    } catch (const app::HBXException& e) {
        dialogs_.showError(this, e.Message());
        return false;
    }
}

// The path shared by the save and append commands. allowCancel governs the user data form only;
// the file dialog can be cancelled in any case. True means that the file was written, so callers
// may open it or remember the type.
bool FrmMain::SaveReportWithDialog(const TReportData& report, bool append, bool allowCancel)
{
    while (!CheckUserData(true))
        if (allowCancel)
            return false;
    QString fileName;
    if (!AskReportFileName(fileName, report, append, true))
        return false;
    return SaveReport(report, append, fileName, -1, false);
}

// Saves to a temporary file with the type's extension, then prints that file. A negative codeIndex
// means the current code, as SaveReport resolves it.
bool FrmMain::PrintReport(const TReportData& report, int32_t codeIndex, bool allowCancel, bool force)
{
    while (!CheckUserData(force))
        if (allowCancel)
            return false;
    const QString name = PrintFiles.MakePrintFileName(report.Ext);
    if (!SaveReport(report, false, name, codeIndex, true))
        return false;
    return PrintReportFile(name);
}

// Also prints files saved by AutoSaveReport, so it works from a file name alone. It shows its own
// error, and the caller has only the result to look at.
bool FrmMain::PrintReportFile(const QString& fileName)
{
    // The spooler prints no HTML: it gets a PDF made in the temporary folder.
    const QString printed = app::IsHtmlFile(fileName) ? PrintFiles.PdfFileFor(fileName) : fileName;
    bool ok = false;
    QString error;
    app::RunInThread(
        [&] {
            // Equal names mean that no conversion is needed. A failed conversion skips the
            // printing, and error then holds the text of the step that failed.
            ok = (printed == fileName || app::ConvertHtmlToPdf(fileName, printed, {"--quiet"}, error)) &&
                 app::PrintFile(printed, error);
        },
        trMain("Printing “%1”").arg(fileName), this, kEngineBusyDelayMs);
    if (!ok) {
        dialogs_.showError(this, trMain("Printing failed: %1").arg(error));
        return false;
    }
    // Written only after printing succeeded, and with the report's own name, not that of a PDF
    // made from it.
    conf_.Audit(app::asScan, trMain("Report print: “%1”").arg(fileName));
    return true;
}

// ---- Menus ----

void FrmMain::UpdateReportMenus()
{
    // Cleared before the test for Reports, so that no entry stays behind whose click would find no
    // type.
    for (QMenu* m : {MISaveReport, MIPrintReport, MIAppendReport})
        m->clear();
    if (Reports == nullptr)
        return;
    bool savedShown = false;
    bool printedShown = false;
    for (const int index : Reports->ReportMenuIndexes) {
        const TReportData& t = Reports->ReportTypes[size_t(index)];
        // The size before adding is the position of the new entry. Both menus are filled in step,
        // so one position serves both. It indexes ReportMenuIndexes, not ReportTypes: with indexes
        // {0, 2} the second entry has position 1 and leads to type 2. After a change to the lists
        // the menus must be rebuilt.
        const int position = int(MISaveReport->actions().size());
        connect(MISaveReport->addAction(t.Name), &QAction::triggered, this,
                [this, position] { MISaveReportItemClick(position); });
        connect(MIPrintReport->addAction(t.Name), &QAction::triggered, this,
                [this, position] { MIPrintReportItemClick(position); });
        // Types are matched by FileName, the value that is stored, so a renamed type is still
        // found and its new name appears in the action.
        if (t.FileName == LastSavedReport) {
            ActSaveLastReport->setText(trMain("Save &Report: “%1”").arg(t.Name));
            savedShown = true;
        }
        if (t.FileName == LastPrintedReport) {
            ActPrintLastReport->setText(trMain("&Print Report: “%1”").arg(t.Name));
            ActPrintLastReport->setToolTip(trMain("Print Report: “%1”").arg(t.Name));
            printedShown = true;
        }
    }
    for (const int index : Reports->AppendMenuIndexes) {
        const int position = int(MIAppendReport->actions().size());
        connect(MIAppendReport->addAction(Reports->ReportTypes[size_t(index)].Name), &QAction::triggered, this,
                [this, position] { MIAppendReportItemClick(position); });
    }
    // A type no longer shown is no longer the target of Ctrl+R or Ctrl+P.
    if (!savedShown) {
        LastSavedReport.clear();
        ActSaveLastReport->setText(trMain("Save &Report"));
        ActSaveLastReport->setEnabled(false);
    }
    if (!printedShown) {
        LastPrintedReport.clear();
        ActPrintLastReport->setText(trMain("&Print Report"));
        ActPrintLastReport->setToolTip(trMain("Print Report"));
        ActPrintLastReport->setEnabled(false);
    }
}

namespace {

// The report type at a menu position, or none.
const TReportData* menuType(const SettingsReports* reports, const std::vector<int>& indexes, int position)
{
    // Position and list are checked again at the click; the index taken from the list is used as
    // it is, so the lists must hold valid indexes into ReportTypes.
    if (reports == nullptr || position < 0 || size_t(position) >= indexes.size())
        return nullptr;
    return &reports->ReportTypes[size_t(indexes[size_t(position)])];
}

const TReportData* typeOfFile(const SettingsReports* reports, const QString& fileName)
{
    // An empty name means that there is no last report. Without this test it could match a type
    // whose FileName is empty.
    if (reports == nullptr || fileName.isEmpty())
        return nullptr;
    for (const TReportData& t : reports->ReportTypes)
        if (t.FileName == fileName)
            return &t;
    return nullptr;
}

} // namespace

// The type becomes the last saved one only after a successful save, so a cancelled dialog leaves
// the shortcut's target alone.
void FrmMain::MISaveReportItemClick(int position)
{
    const TReportData* t = menuType(Reports, Reports != nullptr ? Reports->ReportMenuIndexes : std::vector<int>{}, position);
    if (t == nullptr || !SaveReportWithDialog(*t, false, true))
        return;
    LastSavedReport = t->FileName;
    ActSaveLastReport->setText(trMain("Save &Report: “%1”").arg(t->Name));
    ActSaveLastReport->setEnabled(true);
    if (PropStorage)
        PropStorage->DoWriteString(kReportsSection, QStringLiteral("LastSavedReport"), LastSavedReport);
    if (MIOpenReport->isChecked())
        OpenSavedReport();
}

// Leaves LastSavedReport as it was: appending does not change what the save shortcut does.
void FrmMain::MIAppendReportItemClick(int position)
{
    const TReportData* t = menuType(Reports, Reports != nullptr ? Reports->AppendMenuIndexes : std::vector<int>{}, position);
    if (t != nullptr && SaveReportWithDialog(*t, true, true) && MIOpenReport->isChecked())
        OpenSavedReport();
}

// Remembers the type only when printing succeeded. The -1 selects the current code, and force true
// lets the user data form come up again if it is set to always show.
void FrmMain::MIPrintReportItemClick(int position)
{
    const TReportData* t = menuType(Reports, Reports != nullptr ? Reports->ReportMenuIndexes : std::vector<int>{}, position);
    if (t == nullptr || !PrintReport(*t, -1, true, true))
        return;
    LastPrintedReport = t->FileName;
    ActPrintLastReport->setText(trMain("&Print Report: “%1”").arg(t->Name));
    ActPrintLastReport->setToolTip(trMain("Print Report: “%1”").arg(t->Name));
    ActPrintLastReport->setEnabled(true);
    if (PropStorage)
        PropStorage->DoWriteString(kReportsSection, QStringLiteral("LastPrintedReport"), LastPrintedReport);
}

// Looks the type up again at each use, so a type since removed from ReportTypes does nothing.
void FrmMain::ActSaveLastReportExecute()
{
    const TReportData* t = typeOfFile(Reports, LastSavedReport);
    if (t != nullptr && SaveReportWithDialog(*t, false, true) && MIOpenReport->isChecked())
        OpenSavedReport();
}

// Relies on SaveReportFileName, which AskReportFileName sets, so call it only right after a
// successful save with the dialog.
void FrmMain::OpenSavedReport()
{
    if (!openDocument(QUrl::fromLocalFile(SaveReportFileName)))
        dialogs_.showError(this, trMain("The report \u201C%1\u201D was saved, but no program to open it was found: a "
                                        "document viewer and xdg-open are needed.")
                                     .arg(SaveReportFileName));
}

void FrmMain::ActPrintLastReportExecute()
{
    if (const TReportData* t = typeOfFile(Reports, LastPrintedReport))
        PrintReport(*t, -1, true, true);
}

// ---- Worker-thread wrappers ----

void FrmMain::SaveReportInThread(const QString& caption, const QString& script, const QString& fileName,
                                 const QString& templ, int32_t codeIndex, bool append, bool flag, bool audit)
{
    RunEngineInThread(this, caption,
                      [&] { Verifier->SaveReport(script, fileName, templ, codeIndex, append, flag, audit); });
}

// The lambda writes saved through a reference and the value is read straight after, so this
// depends on RunEngineInThread returning only when the work is done. The same holds for the
// references captured by the other wrappers.
bool FrmMain::TrySaveReportInThread(const QString& caption, const QString& script, const QString& fileName,
                                    const QString& templ, int32_t codeIndex, bool append, bool flag)
{
    bool saved = false;
    RunEngineInThread(this, caption,
                      [&] { saved = Verifier->TrySaveReport(script, fileName, templ, codeIndex, append, flag); });
    return saved;
}

void FrmMain::SaveScanInThread(const QString& caption, const QString& fileName)
{
    RunEngineInThread(this, caption, [&] { Verifier->SaveScan(fileName); });
}

// Hands back the engine's result unchanged; AutoSaveScan tells a taken name (kFileExists) from
// other negative results.
int32_t FrmMain::TrySaveScanInThread(const QString& caption, const QString& fileName)
{
    int32_t r = 0;
    RunEngineInThread(this, caption, [&] { r = Verifier->TrySaveScan(fileName); });
    return r;
}

// Fills a template for the current code. False with an empty errorText means there was nothing to
// evaluate (no template, code or settings); false with a text means that the engine rejected the
// template.
bool FrmMain::EvaluateFileNameTemplate(const QString& templ, QString& text, QString& errorText)
{
    text.clear();
    errorText.clear();
    if (templ.isEmpty() || CurrentCode < 0 || Settings == nullptr)
        return false;
    try {
        Verifier->ReportString(text, Settings->GetTemplateLoader(), templ, CurrentCode);
        return true;
    } catch (const app::HBXException& e) {
        errorText = e.Message();
        return false;
    }
}

} // namespace hbx::ui
