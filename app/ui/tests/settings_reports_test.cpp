// The Reports and Saving tabs on the offscreen platform: the report types found in a program folder
// of the test's own (their information from a table), the sections they write, the old version's
// keys taken over and removed, the menu index lists, the audit snapshot's entries and the template
// test; and the types the program's own report folder gives with the real decode manager.
#include "hbx/ui/frm_settings.h"
#include "hbx/ui/windows.h"

#include "harness/station.h"
#include "hbx/app/ini_file.h"
#include "../src/settings_audit.h"
#include "../src/settings_reports.h"
#include "../src/settings_widgets.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using hbx::ui::FrmSettings;
using hbx::ui::SettingsReports;
using hbx::ui::TReportData;
using hbx::ui::test::Station;

namespace {

QString iniValue(const QString& file, const QString& section, const QString& key)
{
    return hbx::app::IniFile(file).readString(section, key, QStringLiteral("<none>"));
}

// The lines of one section of a settings file, its header included.
QString sectionText(const QByteArray& file, const QString& section)
{
    QStringList out;
    bool inside = false;
    for (const QString& line : QString::fromUtf8(file).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inside = line == QStringLiteral("[%1]").arg(section);
        if (inside && !line.trimmed().isEmpty())
            out << line;
    }
    return out.join(QLatin1Char('\n'));
}

// The report folder's files and what the decode manager says of each (by file name); files not in
// the table have no information at all.
const char* const kFiles[] = {"summary.html", "text-report.lua", "broken.lua", "dup-a.lua",
                              "dup-b.lua",    "UPPER.CSV",       "ledger.lua"};

hbx::app::TReportInfo infoFor(const QString& fileName)
{
    static const std::map<QString, hbx::app::TReportInfo> table = [] {
        std::map<QString, hbx::app::TReportInfo> t;
        t[QStringLiteral("text-report.lua")] = {{}, {}, QStringLiteral("Text Report"), QStringLiteral(".txt"), true, true};
        t[QStringLiteral("broken.lua")] = {QStringLiteral("Script error"), {}, QStringLiteral("Ignored"),
                                           QStringLiteral(".x"), true, true};
        t[QStringLiteral("dup-a.lua")] = {{}, {}, QStringLiteral("Same"), {}, false, false};
        t[QStringLiteral("dup-b.lua")] = {{}, {}, QStringLiteral("Same"), {}, false, false};
        t[QStringLiteral("ledger.lua")] = {{}, {}, QStringLiteral("Ledger"), QStringLiteral(".csv"), true, false};
        return t;
    }();
    const auto it = table.find(fileName);
    return it == table.end() ? hbx::app::TReportInfo{} : it->second;
}

class ReportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program_.isValid());
        const QString folder = program_.path() + QStringLiteral("/scripts/reports");
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/a-folder.lua")));
        for (const char* name : kFiles) {
            QFile f(folder + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }

    // A dialog on the station's settings file; the Reports tab joins it.
    void open()
    {
        if (!opened_) {
            station.open();
            opened_ = true;
        }
        dialog_.reset();
        dialog_ = std::make_unique<FrmSettings>(station.conf(), station.dialogs);
        dialog_->ProgramFolder = program_.path();
        hbx::ui::ReportHooks hooks;
        hooks.reportInfo = [this](const QString& script, const QString& templ) {
            // A template's information comes through the template loader.
            if (!templ.isEmpty()) {
                EXPECT_EQ(script, dialog_->GetTemplateLoader());
                return infoFor(QFileInfo(templ).fileName());
            }
            return infoFor(QFileInfo(script).fileName());
        };
        hooks.evaluateFileNameTemplate = [this](const QString& templ, QString& fileName, QString& error) {
            ++evaluated;
            fileName = evaluatedName;
            error = evaluateError;
            EXPECT_EQ(templ, lastTemplate);
            return !evaluatedName.isEmpty();
        };
        hooks.updateReportMenus = [this] { ++menusUpdated; };
        reports_ = &hbx::ui::InstallReportsTab(*dialog_, station.conf(), station.dialogs, std::move(hooks));
        dialog_->FormShow();
    }

    TReportData& type(const QString& name)
    {
        for (TReportData& r : reports_->ReportTypes)
            if (r.Name == name)
                return r;
        ADD_FAILURE() << "no report type " << name.toStdString();
        return reports_->ReportTypes.front();
    }

    QString settingsFile() const { return station.settingsFile(); }

    Station station;
    std::unique_ptr<FrmSettings> dialog_;
    SettingsReports* reports_ = nullptr;
    int menusUpdated = 0;
    int evaluated = 0;
    QString evaluatedName, evaluateError, lastTemplate;

private:
    QTemporaryDir program_;
    bool opened_ = false;
};

// Every file of the folder is one type (folders are not), named by its information when the script
// runs, by its file name otherwise; sorted by name without regard to case, same names side by side.
TEST_F(ReportsTest, TypesFromTheReportsFolder)
{
    open();
    struct Expected {
        const char* name;
        const char* ext;
        const char* file;
        bool isTemplate, canAppend, allCodes;
    };
    const Expected expected[] = {
        {"broken", ".lua", "broken.lua", false, false, false}, // an error keeps the defaults
        {"Ledger", ".csv", "ledger.lua", false, true, false},
        {"Same", ".lua", nullptr, false, false, false},
        {"Same", ".lua", nullptr, false, false, false},
        {"Template: summary.html", ".html", "summary.html", true, false, false},
        {"Template: UPPER.CSV", ".csv", "UPPER.CSV", true, false, false},
        {"Text Report", ".txt", "text-report.lua", false, true, true},
    };
    ASSERT_EQ(reports_->ReportTypes.size(), std::size(expected));
    ASSERT_EQ(reports_->LBReports->count(), static_cast<int>(std::size(expected)));
    ASSERT_EQ(reports_->PCReports->count(), static_cast<int>(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TReportData& r = reports_->ReportTypes[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(r.Name, QString::fromUtf8(e.name));
        EXPECT_EQ(reports_->LBReports->item(static_cast<int>(i))->text(), r.Name);
        EXPECT_EQ(r.Ext, QLatin1String(e.ext));
        if (e.file != nullptr) {
            EXPECT_EQ(QFileInfo(r.FileName).fileName(), QLatin1String(e.file));
        }
        EXPECT_TRUE(QFileInfo(r.FileName).isAbsolute());
        EXPECT_EQ(r.IsTemplate, e.isTemplate);
        EXPECT_EQ(r.CanAppend, e.canAppend);
        EXPECT_EQ(r.OneReportForAllCodes, e.allCodes);
        // The page: its caption, its source file, and an Append group only for a type that appends.
        QWidget* page = reports_->PCReports->widget(static_cast<int>(i));
        EXPECT_EQ(page->findChild<QGroupBox*>(QStringLiteral("GBContainer"))->title(), r.Name);
        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("LblReportSourceFile"))->text(), r.FileName);
        EXPECT_EQ(page->findChild<QGroupBox*>(QStringLiteral("GBAppend")) != nullptr, e.canAppend);
        EXPECT_EQ(r.CBAppendEnable != nullptr, e.canAppend);
    }
    EXPECT_EQ(reports_->LBReports->currentRow(), 0);
    reports_->LBReports->setCurrentRow(3);
    EXPECT_EQ(reports_->PCReports->currentIndex(), 3);
    EXPECT_TRUE(station.dialogs.asked.empty()); // a broken script shows nothing
}

// Options written on OK, read back by the next dialog; a type that cannot append writes no Append
// keys; a fresh section has the defaults.
TEST_F(ReportsTest, SectionsRoundTrip)
{
    open();
    TReportData& text = type(QStringLiteral("Text Report"));
    TReportData& summary = type(QStringLiteral("Template: summary.html"));
    // Defaults of a type without a section.
    for (const TReportData* r : {&text, &summary}) {
        EXPECT_FALSE(r->CBSave->isChecked());
        EXPECT_FALSE(r->CBPrint->isChecked());
        EXPECT_FALSE(r->CBUseTemplate->isChecked());
        EXPECT_FALSE(r->EdtTemplate->isEnabled());
        EXPECT_TRUE(r->CBUseDecode->isChecked());
        EXPECT_TRUE(r->CBUseDateTime->isChecked());
        EXPECT_TRUE(r->CBShowInMenu->isChecked());
        EXPECT_TRUE(r->GBFileName->isEnabled());
    }
    EXPECT_FALSE(text.CBAppendEnable->isChecked());
    EXPECT_FALSE(text.FNEAppendFile->isEnabled());

    text.CBSave->setChecked(true);
    text.CBUseTemplate->setChecked(true);
    text.EdtTemplate->setText(QStringLiteral("{*reader.serial*}"));
    text.CBUseDecode->setChecked(false);
    text.DEDirectory->SetDirectory(QStringLiteral("/data/reports"));
    text.CBAllowCancel->setChecked(true);
    text.CBAppendEnable->setChecked(true);
    text.FNEAppendFile->SetFileName(QStringLiteral("/data/all.txt"));
    summary.CBPrint->setChecked(true);
    summary.CBShowInMenu->setChecked(false);
    EXPECT_TRUE(text.EdtTemplate->isEnabledTo(text.GBFileName)); // the group itself is off while appending
    EXPECT_FALSE(text.GBFileName->isEnabled());
    EXPECT_TRUE(text.FNEAppendFile->isEnabled());
    dialog_->accept();

    const QByteArray file = station.settingsText();
    EXPECT_EQ(sectionText(file, QStringLiteral("report.text-report.lua")),
              QStringLiteral("[report.text-report.lua]\n"
                             "Save=1\n"
                             "Print=0\n"
                             "FileNameUseTemplate=1\n"
                             "FileNameTemplate={*reader.serial*}\n"
                             "FileNameUseDecode=0\n"
                             "FileNameUseDateTime=1\n"
                             "FileNameDirectory=/data/reports\n"
                             "FileNameSaveAs=0\n"
                             "FileNameAllowCancel=1\n"
                             "ShowInMenu=1\n"
                             "AppendEnable=1\n"
                             "AppendFileName=/data/all.txt"));
    EXPECT_EQ(sectionText(file, QStringLiteral("report.summary.html")),
              QStringLiteral("[report.summary.html]\n"
                             "Save=0\n"
                             "Print=1\n"
                             "FileNameUseTemplate=0\n"
                             "FileNameTemplate=\n"
                             "FileNameUseDecode=1\n"
                             "FileNameUseDateTime=1\n"
                             "FileNameDirectory=\n"
                             "FileNameSaveAs=0\n"
                             "FileNameAllowCancel=0\n"
                             "ShowInMenu=0"));

    open(); // a new dialog reads the sections back, the click actions run as the boxes are checked
    TReportData& again = type(QStringLiteral("Text Report"));
    EXPECT_TRUE(again.CBSave->isChecked());
    EXPECT_TRUE(again.CBUseTemplate->isChecked());
    EXPECT_TRUE(again.EdtTemplate->isEnabledTo(again.GBFileName));
    EXPECT_EQ(again.EdtTemplate->text(), QStringLiteral("{*reader.serial*}"));
    EXPECT_FALSE(again.CBUseDecode->isChecked());
    EXPECT_EQ(again.DEDirectory->Directory(), QStringLiteral("/data/reports"));
    EXPECT_TRUE(again.CBAllowCancel->isChecked());
    EXPECT_TRUE(again.CBAppendEnable->isChecked());
    EXPECT_FALSE(again.GBFileName->isEnabled());
    EXPECT_EQ(again.FNEAppendFile->FileName(), QStringLiteral("/data/all.txt"));
    EXPECT_TRUE(type(QStringLiteral("Template: summary.html")).CBPrint->isChecked());
    EXPECT_FALSE(type(QStringLiteral("Template: summary.html")).CBShowInMenu->isChecked());
    // The list marks the types saved or printed after each scan.
    for (int i = 0; i < reports_->LBReports->count(); ++i) {
        const TReportData& r = reports_->ReportTypes[i];
        EXPECT_EQ(reports_->LBReports->item(i)->data(Qt::UserRole).toBool(),
                  r.Name == QStringLiteral("Text Report") || r.Name == QStringLiteral("Template: summary.html"))
            << r.Name.toStdString();
    }
}

// The old version's automatic-save options appear on the type [reports] AutoSaveReport names, over
// its own section, until OK writes them into the section and removes the old keys.
TEST_F(ReportsTest, OldReportKeysMigrate)
{
    struct Case {
        const char* type;
        const char* file;
        bool appends;
    };
    for (const Case c : {Case{"Text Report", "text-report.lua", true},
                         Case{"Template: summary.html", "summary.html", false}}) {
        SCOPED_TRACE(c.file);
        station.seedSettings(QStringLiteral("[reports]\nAutoSaveReport=%1\nLastSavedReport=/keep/me.lua\n"
                                            "[report.%1]\nSave=0\nFileNameSaveAs=1\n"
                                            "[TApplication.FrmSettings]\n"
                                            "CBReportAutoSaveEnable_Checked=1\nCBReportAutoPrintEnable_Checked=1\n"
                                            "CBReportAutoSaveUseDecode_Checked=0\nCBReportAutoSaveUseDateTime_Checked=0\n"
                                            "DEReportAutoSaveDir_Directory=/old/dir\n"
                                            "CBReportAutoSaveAppendEnable_Checked=1\n"
                                            "FNEReportAutoSaveOutputFile_FileName=/old/all.txt\n"
                                            "CBReportAutoSaveAppendEnable_State=1\n")
                                   .arg(QLatin1String(c.file))
                                   .toUtf8());
        open();
        const TReportData& r = type(QLatin1String(c.type));
        EXPECT_TRUE(r.CBSave->isChecked());
        EXPECT_TRUE(r.CBPrint->isChecked());
        EXPECT_FALSE(r.CBUseDecode->isChecked());
        EXPECT_FALSE(r.CBUseDateTime->isChecked());
        EXPECT_EQ(r.DEDirectory->Directory(), QStringLiteral("/old/dir"));
        EXPECT_TRUE(r.CBSaveAs->isChecked()); // not an old key: the section's
        EXPECT_FALSE(type(QStringLiteral("Ledger")).CBSave->isChecked()); // only the named type
        if (c.appends) {
            EXPECT_TRUE(r.CBAppendEnable->isChecked());
            EXPECT_EQ(r.FNEAppendFile->FileName(), QStringLiteral("/old/all.txt"));
        }
        dialog_->accept();

        const QString section = QStringLiteral("report.") + QLatin1String(c.file);
        EXPECT_EQ(iniValue(settingsFile(), section, QStringLiteral("Save")), QStringLiteral("1"));
        EXPECT_EQ(iniValue(settingsFile(), section, QStringLiteral("FileNameDirectory")), QStringLiteral("/old/dir"));
        EXPECT_EQ(iniValue(settingsFile(), section, QStringLiteral("AppendFileName")),
                  c.appends ? QStringLiteral("/old/all.txt") : QStringLiteral("<none>"));
        const QByteArray text = station.settingsText();
        EXPECT_FALSE(text.contains("AutoSaveReport=")) << text.constData();
        EXPECT_FALSE(text.contains("CBReportAuto")) << text.constData();
        EXPECT_FALSE(text.contains("DEReportAutoSaveDir")) << text.constData();
        EXPECT_FALSE(text.contains("FNEReportAutoSaveOutputFile")) << text.constData();
        EXPECT_EQ(iniValue(settingsFile(), QStringLiteral("reports"), QStringLiteral("LastSavedReport")),
                  QStringLiteral("/keep/me.lua"));

        open(); // the section now holds what the old keys said
        EXPECT_TRUE(type(QLatin1String(c.type)).CBPrint->isChecked());
        EXPECT_FALSE(type(QLatin1String(c.type)).CBUseDateTime->isChecked());
    }
}

// The Save/Print menus offer the types shown in menus, the Append menu those of them that append;
// the lists follow OK, and the main window is told.
TEST_F(ReportsTest, MenuIndexes)
{
    // Sorted types: 0 broken, 1 Ledger (appends), 2 Same, 3 Same, 4 summary.html, 5 UPPER.CSV,
    // 6 Text Report (appends).
    struct Case {
        std::vector<int> hidden;
        std::vector<int> menu;
        std::vector<int> append;
    };
    const Case cases[] = {
        {{}, {0, 1, 2, 3, 4, 5, 6}, {1, 6}},
        {{1, 4}, {0, 2, 3, 5, 6}, {6}},
        {{0, 2, 3, 4, 5, 6}, {1}, {1}},
        {{0, 1, 2, 3, 4, 5, 6}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.hidden));
        station.seedSettings({});
        open();
        EXPECT_EQ(reports_->ReportMenuIndexes, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
        for (int i : c.hidden)
            reports_->ReportTypes[i].CBShowInMenu->setChecked(false);
        const int before = menusUpdated;
        dialog_->accept();
        EXPECT_EQ(reports_->ReportMenuIndexes, c.menu);
        EXPECT_EQ(reports_->AppendMenuIndexes, c.append);
        EXPECT_EQ(menusUpdated, before + 1);
        open();
        EXPECT_EQ(reports_->ReportMenuIndexes, c.menu);
        EXPECT_EQ(reports_->AppendMenuIndexes, c.append);
    }
}

// The audit snapshot holds every type's options under the Reports tab, the Append pair only for a
// type that appends, and a change of one option is one line.
TEST_F(ReportsTest, SnapshotEntries)
{
    open();
    const QHash<QString, QString> before = dialog_->TakeSettingsSnapshot();
    const struct {
        const char* key;
        const char* value; // nullptr: no such entry
    } entries[] = {
        {"Reports->Text Report->Save", "False"},
        {"Reports->Text Report->File Name->Use Decode", "True"},
        {"Reports->Text Report->File Name->Template", ""},
        {"Reports->Text Report->Show In Menu", "True"},
        {"Reports->Text Report->Append->Enable", "False"},
        {"Reports->Text Report->Append->File", ""},
        {"Reports->Template: summary.html->Print", "False"},
        {"Reports->Template: summary.html->Append->Enable", nullptr},
        {"Reports->Template: summary.html->Append->File", nullptr},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.key);
        const QString key = QString::fromUtf8(e.key);
        ASSERT_EQ(before.contains(key), e.value != nullptr);
        if (e.value != nullptr) {
            EXPECT_EQ(before.value(key), QString::fromUtf8(e.value));
        }
    }
    type(QStringLiteral("Ledger")).CBPrint->setChecked(true);
    const QStringList changes = hbx::ui::SettingChanges(before, dialog_->TakeSettingsSnapshot());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_TRUE(changes.front().contains(QStringLiteral("Reports->Ledger->Print"))) << changes.front().toStdString();
}

// The template test of the Saving tab and of a report page: the hint for an empty template, the
// evaluated name, the evaluation's error, or the request to verify a code first.
TEST_F(ReportsTest, TemplateTest)
{
    open();
    struct Case {
        const char* templ;
        const char* name;  // what the evaluation gives; empty: it fails
        const char* error; // the evaluation's error
        const char* shown;
        int evaluations;
    };
    const Case cases[] = {
        {"", "", "", "Enter a template string, e.g. {*reader.serial*} and/or {*general.msg.get_ai(\"01\")*}.", 0},
        {"{*reader.serial*}", "SN123", "", "Template output: “SN123”", 1},
        {"{*nope*}", "", "Unknown field: nope", "Unknown field: nope", 1},
        {"{*reader.serial*}", "", "", "Verify and select a code to test a template string.", 1},
    };
    QPushButton* pageTest = reports_->PCReports->widget(0)->findChild<QPushButton*>(QStringLiteral("BtnTemplateTest"));
    ASSERT_NE(pageTest, nullptr);
    for (const Case& c : cases) {
        for (const bool saving : {true, false}) {
            SCOPED_TRACE(std::string(c.templ) + (saving ? " saving" : " page"));
            evaluated = 0;
            evaluatedName = QString::fromUtf8(c.name);
            evaluateError = QString::fromUtf8(c.error);
            lastTemplate = QString::fromUtf8(c.templ);
            station.dialogs.asked.clear();
            if (saving) {
                dialog_->EdtAutoSaveTemplate->setText(lastTemplate);
                reports_->BtnAutoSaveTemplateTest->click();
            } else {
                reports_->ReportTypes[0].EdtTemplate->setText(lastTemplate);
                pageTest->click();
            }
            ASSERT_EQ(station.dialogs.asked.size(), 1u);
            EXPECT_EQ(station.dialogs.asked[0].text, QString::fromUtf8(c.shown));
            EXPECT_EQ(evaluated, c.evaluations);
        }
    }
    // The Saving tab's template edit follows "Use Template".
    dialog_->CBAutoSaveUseTemplate->setChecked(true);
    EXPECT_TRUE(dialog_->EdtAutoSaveTemplate->isEnabled());
    dialog_->CBAutoSaveUseTemplate->setChecked(false);
    EXPECT_FALSE(dialog_->EdtAutoSaveTemplate->isEnabled());
}

// The append file's dialog is a save dialog for the type's extension, opening in the file's folder.
TEST_F(ReportsTest, AppendFileDialog)
{
    open();
    TReportData& ledger = type(QStringLiteral("Ledger"));
    ledger.FNEAppendFile->SetFileName(QStringLiteral("/data/books/ledger.csv"));
    emit ledger.FNEAppendFile->buttonClicked();
    EXPECT_EQ(ledger.FNEAppendFile->defaultExt, QStringLiteral("csv"));
    EXPECT_EQ(ledger.FNEAppendFile->filter, QStringLiteral("*.csv (*.csv)"));
    EXPECT_EQ(ledger.FNEAppendFile->initialDir, QStringLiteral("/data/books"));
    ledger.FNEAppendFile->SetFileName({});
    emit ledger.FNEAppendFile->buttonClicked();
    EXPECT_EQ(ledger.FNEAppendFile->initialDir, QDir::homePath());
}

// With the program's own report folder and the real decode manager, as the program makes the windows.
TEST(ReportsProgramTest, ProgramReportTypes)
{
    Station station;
    station.open();
    const auto windows = hbx::ui::CreateWindows(station.conf(), station.dialogs, {QStringLiteral(HBX_STAGE_DIR)});
    ASSERT_NE(windows->reports, nullptr);
    const TReportData* summary = nullptr;
    for (const TReportData& r : windows->reports->ReportTypes)
        if (QFileInfo(r.FileName).fileName() == QStringLiteral("summary.html"))
            summary = &r;
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->Name, QStringLiteral("Template: summary.html"));
    EXPECT_EQ(summary->Ext, QStringLiteral(".html"));
    EXPECT_TRUE(summary->IsTemplate);
    EXPECT_EQ(windows->reports->ReportMenuIndexes.size(), windows->reports->ReportTypes.size());
}

} // namespace
