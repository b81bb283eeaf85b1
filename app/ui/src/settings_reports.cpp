/*
 * Fills the Reports tab with one page for each file in the report folder and moves the pages'
 * values between controls, settings and audit snapshot. LoadReportTypes collects and sorts the
 * types, CreateReportPage builds and fills a page, and MigrateReportSettings puts older values
 * over one of them; SaveReportTypes writes the pages back and then drops the old keys. List rows,
 * stacked pages and ReportTypes entries share one index, which the menu index lists also refer to.
 * Each entry holds pointers into its page, so pages and entries have to be replaced together.
 */
#include "settings_reports.h"

#include "frm_settings_text.h"
#include "settings_audit.h"
#include "settings_widgets.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/ini_prop_storage.h"
#include "hbx/app/shared_ini.h"
#include "hbx/ui/dialogs.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <algorithm>

namespace hbx::ui {

namespace {

const QString kReportsSection = QStringLiteral("reports");
const QString kOldAutoSaveReport = QStringLiteral("AutoSaveReport");
const QString kOldSection = QStringLiteral("TApplication.FrmSettings");
// The old version's keys of its one automatically saved report type.
const char* const kOldKeys[] = {
    "CBReportAutoSaveEnable_Checked",       "CBReportAutoPrintEnable_Checked",
    "CBReportAutoSaveUseDecode_Checked",    "CBReportAutoSaveUseDateTime_Checked",
    "DEReportAutoSaveDir_Directory",        "CBReportAutoSaveAppendEnable_Checked",
    "FNEReportAutoSaveOutputFile_FileName", "CBReportAutoSaveAppendEnable_State",
};

QString sectionOf(const TReportData& r)
{
    // The folder is left out, so a type keeps its settings when the program folder moves. The
    // suffix stays, so "daily.lua" and "daily.txt" have sections of their own; the first is
    // "report.daily.lua".
    return QStringLiteral("report.") + QFileInfo(r.FileName).fileName();
}

QCheckBox* box(QWidget* parent, const char* name, const char* caption, const char* hint = nullptr)
{
    auto* c = new QCheckBox(trSettings(caption), parent);
    // Each report page uses the same object names, so a search by name has to start from the page
    // wanted and not from the form.
    c->setObjectName(QString::fromLatin1(name));
    if (hint != nullptr)
        c->setToolTip(trSettings(hint));
    return c;
}

// The list's mark of a type that is saved or printed after each scan: a filled green circle half the
// text height across, as far from the left edge as from the top.
QPixmap markPixmap(int textHeight, bool marked)
{
    // For a text height of 17 the circle is 8 across and the gap (17 - 8) / 2 = 4, which makes the
    // pixmap 12 wide and 17 high. The lower bound of 2 keeps the circle drawable for very small
    // text.
    const int d = std::max(2, textHeight / 2);
    const int gap = (textHeight - d) / 2;
    QPixmap pm(gap + d, textHeight);
    pm.fill(Qt::transparent);
    // An unmarked type gets a transparent pixmap of the same size, so the names in the list stay
    // aligned. The painter lives inside this block because it has to be finished before the pixmap
    // is returned.
    if (marked) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x00, 0x80, 0x00));
        p.drawEllipse(QRectF(gap, gap, d, d));
    }
    return pm;
}

} // namespace

// Builds just the empty list and stack; the rows and pages come with LoadReportTypes.
SettingsReports::SettingsReports(FrmSettings& form, app::ConfFiles& conf, Dialogs& dialogs, ReportHooks hooks)
    : form_(form), conf_(conf), dialogs_(dialogs), hooks_(std::move(hooks))
{
    auto* row = new QHBoxLayout;
    LBReports = new QListWidget(form_.TSReports);
    LBReports->setObjectName(QStringLiteral("LBReports"));
    PCReports = new QStackedWidget(form_.TSReports);
    PCReports->setObjectName(QStringLiteral("PCReports"));
    row->addWidget(LBReports, 1);
    row->addWidget(PCReports, 3);
    // The cast is unchecked, so the tab's layout must be a QBoxLayout.
    static_cast<QBoxLayout*>(form_.TSReports->layout())->addLayout(row);
    QObject::connect(LBReports, &QListWidget::currentRowChanged, PCReports, [this] { LBReportsClick(); });

    // The Saving tab's "Test" button sits beside its template edit.
    auto* fileName = form_.findChild<QGroupBox*>(QStringLiteral("GBAutoSaveFileName"));
    BtnAutoSaveTemplateTest = new QPushButton(trSettings("Test"), fileName);
    BtnAutoSaveTemplateTest->setObjectName(QStringLiteral("BtnAutoSaveTemplateTest"));
    // Likewise unchecked: the group needs a QGridLayout, with the third cell of its first row free
    // for the button.
    static_cast<QGridLayout*>(fileName->layout())->addWidget(BtnAutoSaveTemplateTest, 0, 2);
    // The text is read at the click, so the test uses what stands in the edit and not what was
    // saved.
    QObject::connect(BtnAutoSaveTemplateTest, &QPushButton::clicked, fileName,
                     [this] { TestFileNameTemplate(form_.EdtAutoSaveTemplate->text()); });
}

QString SettingsReports::ReportsFolder() const
{
    // Worked out anew at each call, so a changed program folder counts from the next
    // LoadReportTypes on.
    return app::ProgramFolderOrOwn(form_.ProgramFolder) + QStringLiteral("/scripts/reports");
}

void SettingsReports::LoadReportTypes()
{
    {
        // Clearing the list changes its current row; the blocker keeps that from reaching
        // LBReportsClick while the pages are being replaced.
        const QSignalBlocker block(LBReports);
        LBReports->clear();
    }
    // removeWidget takes a page out of the stack without deleting it, so the page is deleted by
    // hand. Its controls go with it, and the pointers in ReportTypes are stale until the clear
    // below; nothing may read them in between.
    while (PCReports->count() > 0) {
        QWidget* page = PCReports->widget(0);
        PCReports->removeWidget(page);
        delete page;
    }
    ReportTypes.clear();

    std::vector<TReportData> found;
    for (const QFileInfo& fi : QDir(ReportsFolder()).entryInfoList(QDir::Files, QDir::Unsorted)) {
        TReportData r;
        r.FileName = fi.absoluteFilePath();
        // The suffix is lowered and gets its dot back: "Label.TXT" gives ".txt", and a file
        // without a suffix gives an empty text.
        r.Ext = fi.suffix().isEmpty() ? QString() : QStringLiteral(".") + fi.suffix().toLower();
        // Any file other than a Lua script counts as a template, one without a suffix included.
        r.IsTemplate = r.Ext != QStringLiteral(".lua");
        // completeBaseName cuts off just the last suffix, so "daily.v2.lua" is listed as
        // "daily.v2" until a title replaces it.
        r.Name = r.IsTemplate ? trSettings("Template: %1").arg(fi.fileName()) : fi.completeBaseName();
        // Without the hook the names taken from the files stand. A template is asked about through
        // the template loader, with its own path as second argument; a script is asked about
        // directly, with that argument empty.
        if (hooks_.reportInfo) {
            const app::TReportInfo info = r.IsTemplate ? hooks_.reportInfo(form_.GetTemplateLoader(), r.FileName)
                                                       : hooks_.reportInfo(r.FileName, QString());
            // A broken script still gets its page, under the file's name, with nothing shown now.
            if (info.ErrorText.isEmpty() && info.LuaError.isEmpty()) {
                if (!info.Title.isEmpty())
                    r.Name = info.Title;
                // Replaces the suffix only after IsTemplate was decided from it. CreateReportPage
                // later uses this text as the extension for the append file, leading dot included.
                if (!info.Description.isEmpty())
                    r.Ext = info.Description;
                r.CanAppend = info.CanAppend;
                r.OneReportForAllCodes = info.AllCodes;
            }
        }
        found.push_back(std::move(r));
    }
    // Types with names equal but for case keep the order in which the folder listed them.
    std::stable_sort(found.begin(), found.end(), [](const TReportData& a, const TReportData& b) {
        return QString::compare(a.Name, b.Name, Qt::CaseInsensitive) < 0;
    });

    const app::JEXIniPropStorage* storage = form_.propStorage();
    const QString oldAutoSave = storage ? storage->DoReadString(kReportsSection, kOldAutoSaveReport, {}) : QString();
    // The vector has to be complete before the first page is built: ticking a box in
    // CreateReportPage runs repaintMarks, which reads ReportTypes, and each page stores its
    // pointers in the entry itself. Growing the vector later would move the entries being filled.
    ReportTypes = std::move(found);
    for (TReportData& r : ReportTypes) {
        CreateReportPage(r);
        // Compares the bare file name. The old values are put over those that CreateReportPage has
        // just read from the type's own section.
        if (!oldAutoSave.isEmpty() && QFileInfo(r.FileName).fileName() == oldAutoSave)
            MigrateReportSettings(r);
    }
    // Needed even after the calls made while the pages were filled: a box that stays unticked
    // sends no signal, so its row could still lack its icon and mark.
    repaintMarks();
    UpdateReportMenuIndexes();
    // Selecting the row brings up the matching page through LBReportsClick.
    if (!ReportTypes.empty())
        LBReports->setCurrentRow(0);
}

void SettingsReports::CreateReportPage(TReportData& r)
{
    // The row and the page are added together, which gives them the same index; LBReportsClick
    // depends on that.
    LBReports->addItem(r.Name);
    auto* page = new QWidget;
    PCReports->addWidget(page);
    auto* pageLayout = new QVBoxLayout(page);
    auto* container = new QGroupBox(r.Name, page);
    container->setObjectName(QStringLiteral("GBContainer"));
    pageLayout->addWidget(container);
    auto* layout = new QVBoxLayout(container);

    r.CBSave = box(container, "CBSave", "Save", "Automatically save reports as scans are made.");
    r.CBPrint = box(container, "CBPrint", "Print", "Automatically print reports to the default printer when scans are made.");
    layout->addWidget(r.CBSave);
    layout->addWidget(r.CBPrint);
    // Connected before the stored values are set, so that ticks coming from the settings update
    // the list as well.
    for (QCheckBox* c : {r.CBSave, r.CBPrint})
        QObject::connect(c, &QCheckBox::toggled, LBReports, [this] { repaintMarks(); });

    r.GBFileName = new QGroupBox(trSettings("File Name"), container);
    r.GBFileName->setObjectName(QStringLiteral("GBFileName"));
    r.GBFileName->setToolTip(trSettings("How the file name for automatically saved reports is chosen."));
    auto* fl = new QGridLayout(r.GBFileName);
    r.CBUseTemplate = box(r.GBFileName, "CBUseTemplate", "Use Template");
    r.EdtTemplate = new QLineEdit(r.GBFileName);
    r.EdtTemplate->setObjectName(QStringLiteral("EdtTemplate"));
    // Starts disabled to match an unticked box. toggled is sent on a change only, so setting the
    // box to false later would not disable the edit.
    r.EdtTemplate->setEnabled(false);
    QObject::connect(r.CBUseTemplate, &QCheckBox::toggled, r.EdtTemplate, &QLineEdit::setEnabled);
    auto* test = new QPushButton(trSettings("Test"), r.GBFileName);
    test->setObjectName(QStringLiteral("BtnTemplateTest"));
    // The lambda keeps a copy of the edit's pointer instead of a reference to r, so it does not
    // depend on where the entry is stored.
    QObject::connect(test, &QPushButton::clicked, r.EdtTemplate,
                     [this, edit = r.EdtTemplate] { TestFileNameTemplate(edit->text()); });
    r.CBUseDecode = box(r.GBFileName, "CBUseDecode", "Use Decode");
    r.CBUseDateTime = box(r.GBFileName, "CBUseDateTime", "Use Date && Time");
    r.DEDirectory = new DirectoryEdit(dialogs_, r.GBFileName);
    r.DEDirectory->setObjectName(QStringLiteral("DEDirectory"));
    auto* dirLabel = new QLabel(trSettings("Directory:"), r.GBFileName);
    dirLabel->setBuddy(r.DEDirectory);
    fl->addWidget(r.CBUseTemplate, 0, 0);
    fl->addWidget(r.EdtTemplate, 0, 1);
    fl->addWidget(test, 0, 2);
    fl->addWidget(r.CBUseDecode, 1, 0, 1, 3);
    fl->addWidget(r.CBUseDateTime, 2, 0, 1, 3);
    fl->addWidget(dirLabel, 3, 0);
    fl->addWidget(r.DEDirectory, 3, 1, 1, 2);
    layout->addWidget(r.GBFileName);

    r.CBSaveAs = box(container, "CBSaveAs", "Save As");
    r.CBAllowCancel = box(container, "CBAllowCancel", "Allow Cancel");
    r.CBShowInMenu = box(container, "CBShowInMenu", "Show In Menu");
    layout->addWidget(r.CBSaveAs);
    layout->addWidget(r.CBAllowCancel);
    layout->addWidget(r.CBShowInMenu);

    auto* source = new QHBoxLayout;
    source->addWidget(new QLabel(trSettings("Report Source:"), container));
    auto* sourceFile = new QLabel(r.FileName, container);
    sourceFile->setObjectName(QStringLiteral("LblReportSourceFile"));
    source->addWidget(sourceFile, 1);
    layout->addLayout(source);

    // The append controls exist for such types only. Saving, migration and the snapshot therefore
    // test CanAppend before they use the two pointers.
    if (r.CanAppend) {
        auto* append = new QGroupBox(trSettings("Append"), container);
        append->setObjectName(QStringLiteral("GBAppend"));
        append->setToolTip(trSettings("If the selected report type permits, append reports to an existing file."));
        auto* al = new QGridLayout(append);
        r.CBAppendEnable = box(append, "CBAppendEnable", "Enable");
        r.FNEAppendFile = new FileNameEdit(dialogs_, append);
        r.FNEAppendFile->setObjectName(QStringLiteral("FNEAppendFile"));
        r.FNEAppendFile->kind = FileNameEdit::Kind::Save;
        r.FNEAppendFile->setEnabled(false);
        auto* fileLabel = new QLabel(trSettings("File:"), append);
        fileLabel->setBuddy(r.FNEAppendFile);
        al->addWidget(r.CBAppendEnable, 0, 0, 1, 2);
        al->addWidget(fileLabel, 1, 0);
        al->addWidget(r.FNEAppendFile, 1, 1);
        layout->addWidget(append);
        QObject::connect(r.CBAppendEnable, &QCheckBox::toggled, append,
                         [group = r.GBFileName, edit = r.FNEAppendFile](bool on) {
                             // A report is either appended to one file or saved under a name of
                             // its own, so each choice disables the controls of the other.
                             // Disabling the group leaves the template edit's own state untouched
                             // for when the group comes back.
                             group->setEnabled(!on);
                             edit->setEnabled(on);
                         });
        QObject::connect(r.FNEAppendFile, &PathEdit::buttonClicked, append,
                         [edit = r.FNEAppendFile, ext = r.Ext] {
                             // The extension was copied when the page was built. If it is empty,
                             // the edit keeps the folder, extension and filter it has.
                             if (ext.isEmpty())
                                 return;
                             const QString name = edit->FileName();
                             // Set at each click, so the starting folder follows the file name now
                             // in the edit.
                             edit->initialDir = name.isEmpty() ? QDir::homePath() : QFileInfo(name).absolutePath();
                             // For ".csv" the default extension becomes "csv" without the dot, and
                             // the filter becomes "*.csv (*.csv)".
                             edit->defaultExt = ext.mid(1);
                             edit->filter = QStringLiteral("*%1 (*%1)").arg(ext);
                         });
    }
    layout->addStretch();

    // The values as the section holds them; the connections above run for each box checked here.
    const app::JEXIniPropStorage* storage = form_.propStorage();
    const QString section = sectionOf(r);
    const auto readBool = [&](const char* key, bool def) {
        return storage != nullptr && storage->ReadBool(section, QString::fromLatin1(key), def);
    };
    const auto readString = [&](const char* key) {
        return storage != nullptr ? storage->DoReadString(section, QString::fromLatin1(key), {}) : QString();
    };
    // Where the storage holds no value yet, nothing is saved or printed automatically, the file
    // name uses the decode and the date and time, and the type appears in the menu. Keys and
    // defaults have to agree with SaveReportSettings and the migration.
    r.CBSave->setChecked(readBool("Save", false));
    r.CBPrint->setChecked(readBool("Print", false));
    r.CBUseTemplate->setChecked(readBool("FileNameUseTemplate", false));
    r.EdtTemplate->setText(readString("FileNameTemplate"));
    r.CBUseDecode->setChecked(readBool("FileNameUseDecode", true));
    r.CBUseDateTime->setChecked(readBool("FileNameUseDateTime", true));
    r.DEDirectory->SetDirectory(readString("FileNameDirectory"));
    r.CBSaveAs->setChecked(readBool("FileNameSaveAs", false));
    r.CBAllowCancel->setChecked(readBool("FileNameAllowCancel", false));
    r.CBShowInMenu->setChecked(readBool("ShowInMenu", true));
    if (r.CanAppend) {
        // Ticking this box runs the connection above, so a stored "on" also disables the file name
        // group and enables the append file.
        r.CBAppendEnable->setChecked(readBool("AppendEnable", false));
        r.FNEAppendFile->SetFileName(readString("AppendFileName"));
    }
}

void SettingsReports::MigrateReportSettings(TReportData& r)
{
    const app::JEXIniPropStorage* storage = form_.propStorage();
    if (storage == nullptr)
        return;
    const auto readBool = [&](const char* key, bool def) {
        return storage->ReadBool(kOldSection, QString::fromLatin1(key), def);
    };
    const auto readString = [&](const char* key) {
        return storage->DoReadString(kOldSection, QString::fromLatin1(key), {});
    };
    // Only the controls change here. SaveReportTypes later writes them to the type's section and
    // removes the old keys where it may; until then each load migrates again.
    r.CBSave->setChecked(readBool("CBReportAutoSaveEnable_Checked", false));
    r.CBPrint->setChecked(readBool("CBReportAutoPrintEnable_Checked", false));
    r.CBUseDecode->setChecked(readBool("CBReportAutoSaveUseDecode_Checked", true));
    r.CBUseDateTime->setChecked(readBool("CBReportAutoSaveUseDateTime_Checked", true));
    // Options without an old counterpart, such as the template and "Save As", keep what
    // CreateReportPage read.
    r.DEDirectory->SetDirectory(readString("DEReportAutoSaveDir_Directory"));
    if (r.CanAppend) {
        r.CBAppendEnable->setChecked(readBool("CBReportAutoSaveAppendEnable_Checked", false));
        r.FNEAppendFile->SetFileName(readString("FNEReportAutoSaveOutputFile_FileName"));
    }
}

void SettingsReports::SaveReportSettings(const TReportData& r)
{
    // Used without a test: the caller must have made sure that there is a storage, as
    // SaveReportTypes does. The values come from the controls, so the page must exist.
    app::JEXIniPropStorage* storage = form_.propStorage();
    const QString section = sectionOf(r);
    const auto writeBool = [&](const char* key, const QCheckBox* c) {
        storage->WriteBool(section, QString::fromLatin1(key), c->isChecked());
    };
    const auto writeString = [&](const char* key, const QString& value) {
        storage->DoWriteString(section, QString::fromLatin1(key), value);
    };
    writeBool("Save", r.CBSave);
    writeBool("Print", r.CBPrint);
    writeBool("FileNameUseTemplate", r.CBUseTemplate);
    writeString("FileNameTemplate", r.EdtTemplate->text());
    writeBool("FileNameUseDecode", r.CBUseDecode);
    writeBool("FileNameUseDateTime", r.CBUseDateTime);
    writeString("FileNameDirectory", r.DEDirectory->Directory());
    writeBool("FileNameSaveAs", r.CBSaveAs);
    writeBool("FileNameAllowCancel", r.CBAllowCancel);
    writeBool("ShowInMenu", r.CBShowInMenu);
    if (r.CanAppend) {
        writeBool("AppendEnable", r.CBAppendEnable);
        writeString("AppendFileName", r.FNEAppendFile->FileName());
    }
}

void SettingsReports::SaveReportTypes()
{
    // The new sections are written before the old keys are removed, so that migrated values
    // already have their new place.
    if (form_.propStorage() != nullptr)
        for (const TReportData& r : ReportTypes)
            SaveReportSettings(r);
    if (conf_.Settings.Writable) {
        const auto ini = app::SharedIniFile(conf_.Settings.FileName);
        bool removed = ini->removeKey(kReportsSection, kOldAutoSaveReport);
        // The removal stands before the "||", so it runs for each key. With the operands swapped,
        // the first success would skip the remaining keys.
        for (const char* key : kOldKeys)
            removed = ini->removeKey(kOldSection, QString::fromLatin1(key)) || removed;
        // Once the old keys are gone, later saves skip this extra write.
        if (removed)
            ini->flush();
    }
    // "Show In Menu" may have changed on a page, so the menus are brought up to date after each
    // save.
    UpdateReportMenuIndexes();
}

void SettingsReports::UpdateReportMenuIndexes()
{
    ReportMenuIndexes.clear();
    AppendMenuIndexes.clear();
    // Both lists hold positions in ReportTypes, not positions in the menu. With three types, the
    // second hidden and the third able to append, they become 0, 2 and 2.
    for (int i = 0; i < static_cast<int>(ReportTypes.size()); ++i) {
        if (!ReportTypes[i].CBShowInMenu->isChecked())
            continue;
        ReportMenuIndexes.push_back(i);
        if (ReportTypes[i].CanAppend)
            AppendMenuIndexes.push_back(i);
    }
    // Called once both lists are complete, because the menus are to be built from them.
    if (hooks_.updateReportMenus)
        hooks_.updateReportMenus();
}

void SettingsReports::TestFileNameTemplate(const QString& templ)
{
    QString text;
    if (templ.isEmpty()) {
        text = trSettings("Enter a template string, e.g. {*reader.serial*} and/or {*general.msg.get_ai(\"01\")*}.");
    } else {
        QString fileName, error;
        // The second text is tried if the hook is absent or reports failure: its error if it gave
        // one, otherwise the request to verify a code first.
        if (hooks_.evaluateFileNameTemplate && hooks_.evaluateFileNameTemplate(templ, fileName, error))
            text = trSettings("Template output: “%1”").arg(fileName);
        else
            text = error.isEmpty() ? trSettings("Verify and select a code to test a template string.") : error;
    }
    dialogs_.message(&form_, QMessageBox::Information, form_.windowTitle(), text, QMessageBox::Ok);
}

void SettingsReports::LBReportsClick()
{
    const int row = LBReports->currentRow();
    // The row is -1 when nothing is selected, and then the page shown stays.
    if (row >= 0 && row < PCReports->count())
        PCReports->setCurrentIndex(row);
}

void SettingsReports::repaintMarks()
{
    const int textHeight = LBReports->fontMetrics().height();
    // Both bounds are needed while pages are being built: with three types and the first page in
    // progress, the list has one row and ReportTypes three entries.
    for (int i = 0; i < LBReports->count() && i < static_cast<int>(ReportTypes.size()); ++i) {
        const TReportData& r = ReportTypes[i];
        // The boxes of an entry are null until its page has been made.
        const bool marked = (r.CBSave != nullptr && r.CBSave->isChecked()) ||
                            (r.CBPrint != nullptr && r.CBPrint->isChecked());
        LBReports->item(i)->setIcon(QIcon(markPixmap(textHeight, marked)));
        // The same state is stored as plain data, so it can be read from the item without
        // examining the icon.
        LBReports->item(i)->setData(Qt::UserRole, marked);
    }
}

void SettingsReports::addToSnapshot(QHash<QString, QString>& snapshot) const
{
    const QString tab = form_.PCSettings->tabText(form_.PCSettings->indexOf(form_.TSReports));
    // Takes what the controls show now, whether or not it has been saved; a snapshot before and
    // one after an edit therefore differ.
    for (const TReportData& r : ReportTypes) {
        ReportTypeSettings s;
        s.name = r.Name;
        s.save = r.CBSave->isChecked();
        s.print = r.CBPrint->isChecked();
        s.useTemplate = r.CBUseTemplate->isChecked();
        s.fileNameTemplate = r.EdtTemplate->text();
        s.useDecode = r.CBUseDecode->isChecked();
        s.useDateTime = r.CBUseDateTime->isChecked();
        s.directory = r.DEDirectory->Directory();
        s.saveAs = r.CBSaveAs->isChecked();
        s.allowCancel = r.CBAllowCancel->isChecked();
        s.showInMenu = r.CBShowInMenu->isChecked();
        s.canAppend = r.CanAppend;
        // For other types the append values keep their defaults, and AddReportTypeSettings leaves
        // them out because canAppend is false.
        if (r.CanAppend) {
            s.appendEnable = r.CBAppendEnable->isChecked();
            s.appendFileName = r.FNEAppendFile->FileName();
        }
        AddReportTypeSettings(snapshot, tab, s);
    }
}

SettingsReports& InstallReportsTab(FrmSettings& form, app::ConfFiles& conf, Dialogs& dialogs, ReportHooks hooks)
{
    auto unit = std::make_unique<SettingsReports>(form, conf, dialogs, std::move(hooks));
    // Taken before the move, because unit is empty afterwards. The form holds the object from then
    // on, and the reference is good for as long as it does.
    SettingsReports& ref = *unit;
    form.AddExtension(std::move(unit));
    return ref;
}

} // namespace hbx::ui
