// The dialog's frame and life: creation, show, OK, Cancel, the stored properties and the migration of
// old keys. The tabs are built in frm_settings_tabs.cpp, the Appearance settings in
// frm_settings_appearance.cpp, the Calibration and Advanced settings in frm_settings_advanced.cpp.
#include "hbx/ui/frm_settings.h"

#include "frm_settings_text.h"
#include "frm_audit_log_export.h"
#include "settings_widgets.h"
#include "up_down.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/ini_prop_storage.h"
#include "hbx/app/shared_ini.h"
#include "hbx/ui/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace hbx::ui {

namespace {

// The stored properties: control, the property as the key spells it, the Qt property.
struct StoredProperty {
    // The widget's object name. FormShow and reject find the widget by it and use the result
    // directly, so a row may only name a control that the tabs create.
    const char* control;
    // The spelling in the settings file, which can differ from the Qt property: the slider's
    // Position is Qt's value. Changing it loses touch with values already stored.
    const char* name;
    const char* property;
};

// Being listed here gives a control both its storage and its return to the old value on Cancel.
// FormShow saves the values in this order and reject matches them by index, so the table must stay
// one and the same for both.
constexpr StoredProperty kStoredProperties[] = {
    {"CBAuditLogEnable", "Checked", "checked"},
    {"CBAutoSave", "Checked", "checked"},
    {"CBAutoSaveAllowCancel", "Checked", "checked"},
    {"CBAutoSaveAs", "Checked", "checked"},
    {"CBAutoSaveUseDateTime", "Checked", "checked"},
    {"CBAutoSaveUseDecode", "Checked", "checked"},
    {"CBAutoSaveUseTemplate", "Checked", "checked"},
    {"CBCalibAllowWhenExpired", "Checked", "checked"},
    {"CBCSVAutoImport", "Checked", "checked"},
    {"CBCSVHeadings", "Checked", "checked"},
    {"CBDPMEnable", "Checked", "checked"},
    {"CBDPMEnableTB", "Checked", "checked"},
    {"CBExtractGTIN14", "Checked", "checked"},
    {"CBFail", "ButtonColor", "ButtonColor"},
    {"CBLookupEnable", "Checked", "checked"},
    {"CBPass", "ButtonColor", "ButtonColor"},
    {"CBPluginAskUserMultiple", "Checked", "checked"},
    {"CBPluginAskUserNone", "Checked", "checked"},
    {"CBQR1ModQZ", "Checked", "checked"},
    {"CBToolBarShowIcons", "Checked", "checked"},
    {"CBToolBarShowText", "Checked", "checked"},
    {"CBTrimLeadingZeros", "Checked", "checked"},
    {"CBWarn", "ButtonColor", "ButtonColor"},
    {"DEAutoSaveDir", "Directory", "Directory"},
    {"EdtAutoSaveTemplate", "Text", "text"},
    {"EdtCalibRemindDays", "Text", "text"},
    {"EdtCalibRMax", "Text", "text"},
    {"EdtCalibRMin", "Text", "text"},
    {"EdtCSVQuote", "Text", "text"},
    {"EdtCSVSeparator", "Text", "text"},
    {"EdtDefApertureFixed", "Text", "text"},
    {"EdtDefAperturePerc", "Text", "text"},
    {"EdtSessionLockMinutes", "Text", "text"},
    {"FNEAuditLogFile", "FileName", "FileName"},
    {"FNELookupCSV", "FileName", "FileName"},
    {"FNETemplateLoader", "FileName", "FileName"},
    {"RBAllPluginRecommend", "Checked", "checked"},
    {"RBDefApertureFixed", "Checked", "checked"},
    {"RBDefApertureISO", "Checked", "checked"},
    {"RBDefAperturePercMod", "Checked", "checked"},
    {"RBLowerPluginRecommend", "Checked", "checked"},
    {"RBNever", "Checked", "checked"},
    {"RBNoPluginRecommend", "Checked", "checked"},
    {"RGDefApertureAction", "ItemIndex", "ItemIndex"},
    {"RGMeasurementSystem", "ItemIndex", "ItemIndex"},
    {"TBToolBarIconSize", "Position", "value"},
    {"TBUserDataAlwaysShow", "Down", "checked"},
};

} // namespace

// Builds the dialog in an order that matters: the tabs first, since the loaders below work on
// their controls; then the storage and its bindings; then the settings kept elsewhere; then the
// old calibration keys; and the stored properties last.
FrmSettings::FrmSettings(app::ConfFiles& conf, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), conf_(conf), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("FrmSettings"));
    setWindowTitle(trSettings("Settings"));
    resize(911, 582);

    auto* layout = new QVBoxLayout(this);
    PCSettings = new QTabWidget(this);
    PCSettings->setObjectName(QStringLiteral("PCSettings"));
    layout->addWidget(PCSettings);
    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("ButtonPanel"));
    BtnOK = buttons->addButton(QDialogButtonBox::Ok);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnCancel = buttons->addButton(QDialogButtonBox::Cancel);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &FrmSettings::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FrmSettings::reject);
    layout->addWidget(buttons);

    createAppearanceTab();
    createPluginsTab();
    createReportsTab();
    createSavingTab();
    createLookupTab();
    createUserDataTab();
    createCalibrationTab();
    createAdvancedTab();

    // If the file cannot be read, PropStorage stays null and the dialog works without it, so later
    // uses have to test the pointer.
    if (conf_.Settings.Readable) {
        PropStorage = std::make_unique<app::JEXIniPropStorage>(this, conf_.Settings.FileName);
        PropStorage->ReadOnly = !conf_.Settings.Writable;
        bindStoredProperties();
    } else {
        dialogs_.message(nullptr, QMessageBox::Information, windowTitle(),
                         trSettings("Failed to read or create settings file, settings will not be saved to file."),
                         QMessageBox::Close);
    }
    // OK needs a storage that can be written; otherwise the dialog can only be looked at and
    // cancelled.
    BtnOK->setEnabled(PropStorage && !PropStorage->ReadOnly);

    Languages = InitLanguages();
    LoadLanguage();
    FillPassGrades();
    LoadPassGrade();
    ShowConfigFiles();
    LoadLoginSetting();

    PCSettings->setCurrentIndex(0);
    MigrateCalibSettings();
    // Keys of the section win over the values taken from old keys.
    if (PropStorage)
        PropStorage->Restore();
    // These handlers are run by hand to bring dependent controls in line with the values now in
    // place.
    TBToolBarIconSizeChange();
    GBPassGradeChange();
    CBRequireUserLoginClick();
}

FrmSettings::~FrmSettings() = default;

// Adds an empty page at the end of the tabs, so the order of calls is the order of the tabs. The
// object name is fixed, while the caption is translated.
QWidget* FrmSettings::page(const char* name, const QString& caption)
{
    auto* w = new QWidget(PCSettings);
    w->setObjectName(QString::fromLatin1(name));
    PCSettings->addTab(w, caption);
    return w;
}

// Gives the table in the form the storage takes. Binding goes through this list too, so what is
// stored and what Cancel puts back come from one source.
std::vector<app::JEXIniPropStorage::Binding> FrmSettings::StoredProperties()
{
    std::vector<app::JEXIniPropStorage::Binding> list;
    for (const StoredProperty& p : kStoredProperties)
        list.push_back({QString::fromLatin1(p.control), QString::fromLatin1(p.name), p.property});
    return list;
}

// Needs PropStorage to exist, as the constructor ensures by calling it right after creating the
// storage.
void FrmSettings::bindStoredProperties()
{
    for (const auto& b : StoredProperties())
        PropStorage->Bind(b.control, b.name, b.property);
}

// Takes ownership of the extension. It is loaded at once, so that it holds its values before the
// dialog is first shown, and before the move, after which the parameter is null.
void FrmSettings::AddExtension(std::unique_ptr<SettingsExtension> extension)
{
    extension->load();
    extensions_.push_back(std::move(extension));
}

// Takes the three calibration values from the section of an earlier key layout into the edits,
// then removes the old keys. In a file that cannot be written the keys stay and are read again the
// next time the dialog is created. A missing key leaves its edit untouched.
void FrmSettings::MigrateCalibSettings()
{
    if (!conf_.Settings.Readable)
        return;
    const auto ini = app::SharedIniFile(conf_.Settings.FileName);
    const QString section = QStringLiteral("TApplication.FrmCalib");
    const std::pair<QLineEdit*, const char*> pairs[] = {
        {EdtCalibRMin, "EdtRMin_Text"}, {EdtCalibRMax, "EdtRMax_Text"}, {EdtCalibRemindDays, "EdtRemindDays_Text"}};
    bool removed = false;
    for (const auto& [edit, key] : pairs) {
        const auto value = ini->value(section, QString::fromLatin1(key));
        if (!value)
            continue;
        edit->setText(*value);
        // removeKey stands left of the || so that it runs for every key found; the other way
        // round, the first success would short-circuit the rest and leave their keys in the file.
        if (conf_.Settings.Writable)
            removed = ini->removeKey(section, QString::fromLatin1(key)) || removed;
    }
    // An emptied section is no use to anyone.
    if (removed && ini->keys(section).isEmpty())
        ini->removeSection(section);
    // The file is written just when something was removed.
    if (removed)
        ini->flush();
}

// Prepares the dialog for one showing. What Cancel needs is saved before anything is reloaded, and
// what OK compares against is taken at the end, once reloading and defaults are done.
void FrmSettings::FormShow()
{
    // Cleared first because the dialog can be shown repeatedly, and leftovers would shift the
    // match by index with kStoredProperties.
    SavedStoredValues.clear();
    if (PropStorage)
        for (const StoredProperty& p : kStoredProperties)
            SavedStoredValues.push_back(findChild<QObject*>(QString::fromLatin1(p.control))->property(p.property));
    // With a read-only file the pages are disabled one by one rather than the tab widget, so the
    // operator can still switch tabs and read the settings.
    if (PropStorage && PropStorage->ReadOnly) {
        dialogs_.message(
            parentWidget(), QMessageBox::Information, windowTitle(),
            trSettings("Cannot write to settings file: “%1”, saving of settings disabled.  Do you have write "
                       "permission?")
                .arg(conf_.Settings.FileName),
            QMessageBox::Ok);
        for (int i = 0; i < PCSettings->count(); ++i)
            PCSettings->widget(i)->setEnabled(false);
    }
    // Settings outside the storage are loaded again from their sources, which drops edits left
    // over from an earlier Cancel.
    for (const auto& e : extensions_)
        e->load();
    LoadLanguage();
    LoadPassGrade();
    ShowConfigFiles();
    LoadLoginSetting();
    DefaultCSVOptions();

    // The file name is appended directly, so the global folder must end with a separator.
    if (FNEAuditLogFile->FileName().isEmpty())
        FNEAuditLogFile->SetFileName(conf_.folders().global + QStringLiteral("audit.log"));
    // ApplyAuditLogChange compares against these two on OK. They are taken after the default name
    // is filled in, so that the default does not count as a change of file.
    AuditEnabledAtShow = CBAuditLogEnable->isChecked();
    AuditFileAtShow = FNEAuditLogFile->FileName();
    InitAuditedControls();
    InitControlLabels();
    // Taken last, so that values filled in above are not audited as changes by the operator.
    SettingsSnapshot = TakeSettingsSnapshot();
}

// Show the dialog through this method and not through exec alone, or the saved values and
// snapshots would be missing or stem from an earlier showing.
int FrmSettings::ShowModal()
{
    FormShow();
    return exec();
}

// Tests the numbers first and shows one message, for the first that fails, then asks the
// extensions in turn and stops at the first that refuses. No message is added here for an
// extension.
bool FrmSettings::checkValues()
{
    // The getters need somewhere to write; the numbers themselves are not used here.
    int perc = 0, microns = 0, rmin = 0, rmax = 0, days = 0;
    // Both default apertures are checked whichever is chosen: a later choice must not find a bad one.
    const bool apertureOk = GetDefAperturePerc(perc) && GetDefApertureFixed(microns);
    const char* failure = !apertureOk                        ? "Invalid default aperture"
                          : !GetCalibReflectance(rmin, rmax) ? "Invalid RMin/RMax"
                          : !GetCalibRemindDays(days)        ? "Invalid reminder interval"
                                                             : nullptr;
    if (failure != nullptr) {
        dialogs_.showError(this, trSettings(failure));
        return false;
    }
    for (const auto& e : extensions_)
        if (!e->check())
            return false;
    return true;
}

// The two steps that can refuse come first, and the value check before the audit log, so the log
// is not switched for input that is then rejected. If either refuses, nothing has been saved and
// the dialog stays open.
void FrmSettings::accept()
{
    if (!checkValues() || !ApplyAuditLogChange())
        return;
    for (const auto& e : extensions_)
        e->save();
    SaveLanguage();
    SavePassGrade();
    SaveLoginSetting();
    // Fills a separator or quote the operator emptied, before the texts are stored.
    DefaultCSVOptions();
    if (PropStorage)
        PropStorage->Save();
    // Comes after Save because it may copy the settings file to the common folder. It also follows
    // SaveLoginSetting: if login is switched off and the common configuration on in one go,
    // users.ini is first unprotected and then protected again.
    SaveCommonConfig();
    AuditSettingChanges(SettingsSnapshot, TakeSettingsSnapshot());
    QDialog::accept();
}

void FrmSettings::reject()
{
    // Only the stored controls come back (as they were on show, then as the file holds them); the
    // others keep their edits until the next show.
    if (PropStorage) {
        // Value i belongs to table row i. The list is empty if the dialog was not shown before,
        // and then the loop does nothing.
        for (std::size_t i = 0; i < SavedStoredValues.size(); ++i)
            findChild<QObject*>(QString::fromLatin1(kStoredProperties[i].control))
                ->setProperty(kStoredProperties[i].property, SavedStoredValues[i]);
        PropStorage->Restore();
    }
    for (const auto& e : extensions_)
        e->cancel();
    QDialog::reject();
}

// Getters of the tabs without a file of their own.

int FrmSettings::GetDefApertureKind() const
{
    // Gives 1 for a percentage of the module, 2 for a fixed size, and 0 for anything else,
    // including the ISO choice.
    if (RBDefAperturePercMod->isChecked())
        return 1;
    if (RBDefApertureFixed->isChecked())
        return 2;
    return 0;
}

int FrmSettings::GetDefApertureAction() const
{
    return RGDefApertureAction->ItemIndex();
}

namespace {

// Reads a whole number within the inclusive bounds of the edit's up-down. Spaces around it are
// ignored, but empty text or trailing letters fail: with bounds of 1 to 100, " 80 " gives 80 while
// "80x" and "101" are refused. On failure value keeps what it had.
bool intWithin(const QLineEdit* edit, const UpDown* bounds, int& value)
{
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    if (!ok || v < bounds->minimum() || v > bounds->maximum())
        return false;
    value = v;
    return true;
}

} // namespace

// On bad input perc becomes 80 and the result false, so a caller that ignores the result still
// gets a definite number, while checkValues goes by the result.
bool FrmSettings::GetDefAperturePerc(int& perc) const
{
    if (intWithin(EdtDefAperturePerc, UDDefAperturePerc, perc))
        return true;
    perc = 80;
    return false;
}

// Works like the percentage, with 200 micrometres as the fallback.
bool FrmSettings::GetDefApertureFixed(int& microns) const
{
    if (intWithin(EdtDefApertureFixed, UDDefApertureFixed, microns))
        return true;
    microns = 200;
    return false;
}

// Both texts are read into locals first, so the caller's pair changes together or not at all.
bool FrmSettings::GetCalibReflectance(int& rmin, int& rmax) const
{
    int lo = 0, hi = 0;
    if (!intWithin(EdtCalibRMin, UDCalibRMin, lo) || !intWithin(EdtCalibRMax, UDCalibRMax, hi))
        return false;
    rmin = lo;
    rmax = hi;
    return true;
}

// Has no fallback, unlike the apertures: on failure days stays as the caller set it.
bool FrmSettings::GetCalibRemindDays(int& days) const
{
    return intWithin(EdtCalibRemindDays, UDCalibRemindDays, days);
}

bool FrmSettings::AutoSaveEnabled() const
{
    return CBAutoSave->isChecked();
}

bool FrmSettings::AutoSaveAllowCancel() const
{
    return CBAutoSaveAllowCancel->isChecked();
}

bool FrmSettings::AutoSaveAs() const
{
    return CBAutoSaveAs->isChecked();
}

bool FrmSettings::AutoSaveUseDateTime() const
{
    return CBAutoSaveUseDateTime->isChecked();
}

bool FrmSettings::AutoSaveUseDecode() const
{
    return CBAutoSaveUseDecode->isChecked();
}

// Returns the folder ready for a file name to be appended: /data/out becomes /data/out/. An empty
// setting stays empty, since a slash alone would mean the root folder.
QString FrmSettings::GetAutoSaveDir() const
{
    QString dir = DEAutoSaveDir->Directory();
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

// The button alone is not enough; without any user data definitions the answer is no.
bool FrmSettings::UserDataAlwaysShow() const
{
    return TBUserDataAlwaysShow->isChecked() && UserDataDefinitionCount > 0;
}

// Touches just the empty fields, so the operator's own characters are kept. It runs on show and
// again before saving.
void FrmSettings::DefaultCSVOptions()
{
    if (EdtCSVSeparator->text().isEmpty())
        EdtCSVSeparator->setText(ListSeparator());
    if (EdtCSVQuote->text().isEmpty())
        EdtCSVQuote->setText(QStringLiteral("\""));
}

} // namespace hbx::ui
