// The settings dialog, and at the same time the place where every operator setting lives while the
// program runs: one FrmSettings is made at start-up with the other windows and lives until the end.
// Every unit reads a setting through the getters (or the few public controls) at the moment it needs
// it; the getters read the controls, never the file.
//
// The stored controls are bound to [TApplication.FrmSettings] "<control>_<property>" of the settings
// file through the core's property storage; a few settings live elsewhere ([i18n] Language,
// [PassGrade] PassGrade, users.ini [global]). Settings are written on OK only; Cancel restores the
// stored controls from the file, while the controls held outside it keep their edits until the next
// show reloads them.
//
// Used on the main thread only.
#pragma once

#include "hbx/app/ini_prop_storage.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QToolButton;
class QWidget;

namespace hbx::app {
class ConfFiles;
} // namespace hbx::app

namespace hbx::ui {

class ColorButton;
class Dialogs;
class DirectoryEdit;
class FileNameEdit;
class RadioGroup;
class UpDown;

// One row of the language list: the text shown and the language code (empty for "Default").
struct LanguageEntry {
    QString Display;
    QString Code;
};

// The languages of the user interface in list order, row 0 "Default" (no code).
std::vector<LanguageEntry> InitLanguages();
// The user's language from LC_ALL, LC_MESSAGES or LANG, the first that is set: "de_DE.UTF-8" gives
// "de_DE"; empty for the C and POSIX locales or when none is set.
QString GetDefaultLanguageID();
// [i18n] Language of the settings file when it is readable and the value not empty, else
// GetDefaultLanguageID. settingsFile empty: the default.
QString GetLanguageID(const QString& settingsFile, bool readable);

// A tab's later part (plug-ins, reports, lookup, user data) joins the dialog's steps here.
class SettingsExtension {
public:
    virtual ~SettingsExtension() = default;
    // Creation and every show: reload what the stored properties do not hold.
    virtual void load() {}
    // OK, before the stored properties are saved; false keeps the dialog open with nothing saved
    // (only for checks that come before anything is written).
    virtual bool check() { return true; }
    virtual void save() {}
    // Cancel: forget pending edits.
    virtual void cancel() {}
    // The audit snapshot's entries (caption path -> value text) for settings that are no audited
    // control of the dialog (plug-in rows, report types, user data, lookup result fields).
    virtual void addToSnapshot(QHash<QString, QString>& snapshot) const { (void)snapshot; }
};

class FrmSettings : public QDialog {
public:
    // Loads every setting, so the getters hold before the dialog is ever shown. Shows "Failed to read
    // or create settings file, ..." when the settings file cannot be read; nothing is stored then.
    FrmSettings(app::ConfFiles& conf, Dialogs& dialogs, QWidget* parent = nullptr);
    ~FrmSettings() override;

    // The steps of each show (reloads, defaults, audit snapshot); ShowModal runs them, then the
    // dialog modally.
    void FormShow();
    int ShowModal();
    // OK: checks, applies the audit-log change, saves everything and audits the changes; stays open
    // (error box) when a check fails.
    void accept() override;
    // Cancel or the close button: the stored controls come back from the file.
    void reject() override;

    void AddExtension(std::unique_ptr<SettingsExtension> extension);

    // Every audited setting now: caption path -> value text. Empty before the first show.
    QHash<QString, QString> TakeSettingsSnapshot() const;
    // Writes the differences of two snapshots to the audit log (section Settings), sorted.
    void AuditSettingChanges(const QHash<QString, QString>& older, const QHash<QString, QString>& newer) const;

    // Getters.
    void DefaultMeasurementSystem();
    bool IsMetric() const;
    quint32 GetPassColour() const; // $00BBGGRR
    quint32 GetWarnColour() const;
    quint32 GetFailColour() const;
    // 0 never apply, 1 only when no plug-in recommends, 2 override lower recommendations, 3 override all.
    int GetPassGradeMode() const;
    // The pass-grade text as a number in the locale's format, limited to 0 to 4 (the grades a scan
    // keeps); 1.5 when it is none.
    double GetPassGrade() const;
    // 0 ISO/IEC 15415, 1 percentage of module size, 2 fixed value (0 when none is checked).
    int GetDefApertureKind() const;
    int GetDefApertureAction() const;
    // Within the up-down's bounds; 80 (200) and false otherwise.
    bool GetDefAperturePerc(int& perc) const;
    bool GetDefApertureFixed(int& microns) const;
    // RMin 0..30 and RMax 70..100 (%).
    bool GetCalibReflectance(int& rmin, int& rmax) const;
    // 0..99, 0 = no reminder.
    bool GetCalibRemindDays(int& days) const;
    bool AutoSaveEnabled() const;
    bool AutoSaveAllowCancel() const;
    bool AutoSaveAs() const;
    bool AutoSaveUseDateTime() const;
    bool AutoSaveUseDecode() const;
    // The directory with a trailing "/", or empty when none is set.
    QString GetAutoSaveDir() const;
    // "Always Show" is down and at least one user-datum definition exists.
    bool UserDataAlwaysShow() const;
    int UserDataDefinitionCount = 0; // kept by the User Data tab
    // The hidden template loader when set, else <program folder>/scripts/common/template-report.lua.
    QString GetTemplateLoader() const;
    QString ProgramFolder; // empty: the running program's folder

    // Steps other units and tests call.
    void LoadLanguage();
    void SaveLanguage();
    void FillPassGrades();
    void LoadPassGrade();
    void SavePassGrade();
    void ShowConfigFiles();
    void SaveCommonConfig();
    void LoadLoginSetting();
    void SaveLoginSetting();
    // Switches the audit log as the Audit Log group says; false (message shown) when the new log
    // cannot be opened.
    bool ApplyAuditLogChange();
    void DefaultCSVOptions();
    void MigrateCalibSettings();

    // The stored properties of [TApplication.FrmSettings], one per key.
    static std::vector<app::JEXIniPropStorage::Binding> StoredProperties();

    // Null when the settings file could not be read at creation.
    app::JEXIniPropStorage* propStorage() { return PropStorage.get(); }
    const std::vector<LanguageEntry>& languages() const { return Languages; }

    QTabWidget* PCSettings = nullptr;
    QWidget* TSAppearance = nullptr;
    QWidget* TSPlugins = nullptr;
    QWidget* TSReports = nullptr;
    QWidget* TSSaving = nullptr;
    QWidget* TSLookup = nullptr;
    QWidget* TSUserData = nullptr;
    QWidget* TSCalibration = nullptr;
    QWidget* TSAdvanced = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    // Appearance.
    ColorButton* CBFail = nullptr;
    ColorButton* CBWarn = nullptr;
    ColorButton* CBPass = nullptr;
    QPushButton* BtnColourReset = nullptr;
    RadioGroup* RGMeasurementSystem = nullptr;
    QComboBox* CmbLanguage = nullptr;
    QRadioButton* RBNever = nullptr;
    QRadioButton* RBNoPluginRecommend = nullptr;
    QRadioButton* RBLowerPluginRecommend = nullptr;
    QRadioButton* RBAllPluginRecommend = nullptr;
    QComboBox* CmbMinPassGrade = nullptr;
    QCheckBox* CBToolBarShowIcons = nullptr;
    QCheckBox* CBToolBarShowText = nullptr;
    QSlider* TBToolBarIconSize = nullptr;
    QLabel* LToolBarIconSizePosition = nullptr;

    // Plugins (the list of plug-ins joins with its own tab).
    QRadioButton* RBDefApertureISO = nullptr;
    QRadioButton* RBDefAperturePercMod = nullptr;
    QRadioButton* RBDefApertureFixed = nullptr;
    QLineEdit* EdtDefAperturePerc = nullptr;
    UpDown* UDDefAperturePerc = nullptr;
    QLineEdit* EdtDefApertureFixed = nullptr;
    UpDown* UDDefApertureFixed = nullptr;
    RadioGroup* RGDefApertureAction = nullptr;
    QCheckBox* CBPluginAskUserMultiple = nullptr;
    QCheckBox* CBPluginAskUserNone = nullptr;

    // Saving.
    QCheckBox* CBAutoSave = nullptr;
    DirectoryEdit* DEAutoSaveDir = nullptr;
    QCheckBox* CBAutoSaveUseTemplate = nullptr;
    QLineEdit* EdtAutoSaveTemplate = nullptr;
    QCheckBox* CBAutoSaveUseDecode = nullptr;
    QCheckBox* CBAutoSaveUseDateTime = nullptr;
    QCheckBox* CBAutoSaveAs = nullptr;
    QCheckBox* CBAutoSaveAllowCancel = nullptr;

    // Lookup.
    FileNameEdit* FNELookupCSV = nullptr;
    QCheckBox* CBCSVAutoImport = nullptr;
    QCheckBox* CBCSVHeadings = nullptr;
    QLineEdit* EdtCSVSeparator = nullptr;
    QLineEdit* EdtCSVQuote = nullptr;
    QCheckBox* CBLookupEnable = nullptr;
    QComboBox* CmbLookupField = nullptr;
    QListWidget* CLBLookupResultFields = nullptr;
    QCheckBox* CBExtractGTIN14 = nullptr;
    QCheckBox* CBTrimLeadingZeros = nullptr;

    // User Data.
    QToolButton* TBUserDataAlwaysShow = nullptr;

    // Calibration.
    QLineEdit* EdtCalibRMin = nullptr;
    UpDown* UDCalibRMin = nullptr;
    QLineEdit* EdtCalibRMax = nullptr;
    UpDown* UDCalibRMax = nullptr;
    QLineEdit* EdtCalibRemindDays = nullptr;
    UpDown* UDCalibRemindDays = nullptr;
    QCheckBox* CBCalibAllowWhenExpired = nullptr;

    // Advanced.
    FileNameEdit* FNETemplateLoader = nullptr;
    QCheckBox* CBCommonConfig = nullptr;
    QWidget* PnlConfigFiles = nullptr;
    QCheckBox* CBRequireUserLogin = nullptr;
    QLineEdit* EdtSessionLockMinutes = nullptr;
    QCheckBox* CBAuditLogEnable = nullptr;
    FileNameEdit* FNEAuditLogFile = nullptr;
    QPushButton* BtnAuditExport = nullptr;
    QCheckBox* CBQR1ModQZ = nullptr;
    QCheckBox* CBDPMEnable = nullptr;
    QCheckBox* CBDPMEnableTB = nullptr;

    // Found on show.
    bool CommonConfigAtShow = false;
    bool LoginAtShow = false;
    bool AuditEnabledAtShow = false;
    QString AuditFileAtShow;

    // What the Export button runs after its dialog (set by the export's own unit).
    std::function<void(FrmSettings&)> exportAuditLog;

private:
    void createAppearanceTab();
    void createPluginsTab();
    void createReportsTab();
    void createSavingTab();
    void createLookupTab();
    void createUserDataTab();
    void createCalibrationTab();
    void createAdvancedTab();
    void bindStoredProperties();
    void CBRequireUserLoginClick();
    void GBPassGradeChange();
    // Leaving the pass-grade text: a number beyond 0 to 4 is shown as the grade it is taken for.
    void CmbMinPassGradeExit();
    void TBToolBarIconSizeChange();
    void BtnColourResetClick();
    void FNEAuditLogFileButtonClick();
    bool checkValues();
    void InitAuditedControls();
    void InitControlLabels();
    QWidget* page(const char* name, const QString& caption);

    app::ConfFiles& conf_;
    Dialogs& dialogs_;
    std::unique_ptr<app::JEXIniPropStorage> PropStorage;
    // The stored properties' values on show, put back on Cancel before the file's.
    std::vector<QVariant> SavedStoredValues;
    std::vector<LanguageEntry> Languages;
    std::vector<std::unique_ptr<SettingsExtension>> extensions_;
    // Audit bookkeeping, rebuilt on every show.
    QSet<QString> AuditedControls;
    QHash<QString, QString> ControlLabels;
    QHash<QString, QString> SettingsSnapshot;
    bool auditReady_ = false;
    QLabel* LblSessionTimeout = nullptr;
    QLabel* LblSessionMinutes = nullptr;
};

} // namespace hbx::ui
