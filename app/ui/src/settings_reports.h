// The Reports and Saving tabs: one report type per file of <program folder>/scripts/reports (a ".lua"
// file is a report script, any other file a template filled in by the template loader), each with
// its options page; the options live in [report.<file name>] of the settings file. The two menu
// index lists tell the main window which types its Save/Print and Append report menus offer. The
// Saving tab's own controls are stored properties of the dialog; this unit adds its "Test" button.
//
// Old versions kept one automatically saved report type under [reports] AutoSaveReport with its
// options in [TApplication.FrmSettings]; while that key exists those options are shown on the type
// it names, and the first OK writes them into the type's section and removes the old keys.
//
// Used on the main thread only.
#pragma once

#include "hbx/app/decode_info.h"
#include "hbx/ui/frm_settings.h"

#include <QString>

#include <functional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace hbx::app {
class ConfFiles;
} // namespace hbx::app

namespace hbx::ui {

class Dialogs;
class DirectoryEdit;
class FileNameEdit;

// One report type with its options page (the controls belong to the page).
struct TReportData {
    QString Name;
    QString Ext; // with its dot
    QString FileName;
    bool IsTemplate = false;
    bool CanAppend = false;
    bool OneReportForAllCodes = false;
    QCheckBox* CBSave = nullptr;
    QCheckBox* CBPrint = nullptr;
    QCheckBox* CBUseTemplate = nullptr;
    QCheckBox* CBUseDecode = nullptr;
    QCheckBox* CBUseDateTime = nullptr;
    QCheckBox* CBSaveAs = nullptr;
    QCheckBox* CBAllowCancel = nullptr;
    QCheckBox* CBAppendEnable = nullptr; // none when the type cannot append
    QCheckBox* CBShowInMenu = nullptr;
    QGroupBox* GBFileName = nullptr;
    QLineEdit* EdtTemplate = nullptr;
    DirectoryEdit* DEDirectory = nullptr;
    FileNameEdit* FNEAppendFile = nullptr; // none when the type cannot append
};

// What the tabs ask of the main window; an empty hook is skipped (no information: the type keeps its
// defaults; no evaluation: "Verify and select a code ..."; no menus to update).
struct ReportHooks {
    // The information of a report script, or of a template through the template loader.
    std::function<app::TReportInfo(const QString& script, const QString& templ)> reportInfo;
    // A file-name template evaluated for the current code.
    std::function<bool(const QString& templ, QString& fileName, QString& errorText)> evaluateFileNameTemplate;
    std::function<void()> updateReportMenus;
};

class SettingsReports : public SettingsExtension {
public:
    SettingsReports(FrmSettings& form, app::ConfFiles& conf, Dialogs& dialogs, ReportHooks hooks);

    void load() override { LoadReportTypes(); }
    void save() override { SaveReportTypes(); }
    void addToSnapshot(QHash<QString, QString>& snapshot) const override;

    // <program folder>/scripts/reports
    QString ReportsFolder() const;
    void LoadReportTypes();
    void SaveReportTypes();
    void UpdateReportMenuIndexes();
    void TestFileNameTemplate(const QString& templ);

    // Read by the main window.
    std::vector<TReportData> ReportTypes;
    std::vector<int> ReportMenuIndexes; // "Show In Menu": the Save and Print menus
    std::vector<int> AppendMenuIndexes; // of those, the types that can append

    QListWidget* LBReports = nullptr;
    QStackedWidget* PCReports = nullptr;
    QPushButton* BtnAutoSaveTemplateTest = nullptr;

private:
    void CreateReportPage(TReportData& report);
    void SaveReportSettings(const TReportData& report);
    void MigrateReportSettings(TReportData& report);
    void LBReportsClick();
    void repaintMarks();

    FrmSettings& form_;
    app::ConfFiles& conf_;
    Dialogs& dialogs_;
    ReportHooks hooks_;
};

// Makes the tabs' unit and joins it to the dialog (which loads it at once); the dialog owns it.
SettingsReports& InstallReportsTab(FrmSettings& form, app::ConfFiles& conf, Dialogs& dialogs, ReportHooks hooks);

} // namespace hbx::ui
