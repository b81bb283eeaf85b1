// The audit of confirmed settings changes: a snapshot of every audited setting, keyed by the captions
// the operator sees ("Appearance->Colours->Fail"), is taken when a settings window opens and again
// after OK has saved; the differences go to the audit log, one sorted line each, in section Settings.
#pragma once

#include "hbx/app/ini_prop_storage.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QWidget;

namespace hbx::app {
class ConfFiles;
class UserDatumTemplate;
} // namespace hbx::app

namespace hbx::ui {

class Dialogs;

// Caption path of a setting -> its value text. Keys are unique: a key taken once keeps its first value.
using SettingsSnapshot = QHash<QString, QString>;

// The translated "True" or "False".
QString BoolToText(bool value);

// The controls whose values are audited: those of the stored properties, and the settings kept
// outside the form's own section (pass grade, language, common configuration, login, lookup field).
QSet<QString> AuditedControls(const std::vector<app::JEXIniPropStorage::Binding>& stored);

// Control name -> the caption, without trailing ":", of the label that names it (its buddy), for
// every label below root.
QHash<QString, QString> ControlLabels(const QWidget* root);

// The key of a control: the captions of its group boxes and tab pages up to root, outermost first,
// then the label naming it, then its own caption (check box, radio button, colour button, group box,
// radio group, tool button), joined with "->". Captions are taken as stored ("&&" stays).
QString CaptionPath(const QWidget* control, const QWidget* root, const QHash<QString, QString>& labels);

// The value of a control as the audit writes it; the control's name for a kind without one.
QString ValueText(const QWidget* control);

// Every control below root whose name is audited, hidden ones included.
SettingsSnapshot TakeSettingsSnapshot(const QWidget* root, const QSet<QString>& audited,
                                      const QHash<QString, QString>& labels);

// Entries the settings dialog adds from what it holds outside its controls.

// A plug-in row; state as the settings file holds it: -1 Off, 0 Default, 1 On, 2 Always Show, 3 Ask User.
void AddPluginSetting(SettingsSnapshot& snapshot, const QString& pluginsTab, const QString& title, int state,
                      bool onByDefault);

// Eight entries per definition, in list order. A definition whose keys are taken already is left
// out and the operator told "<reason>: user data change not logged"; the next one follows.
void AddUserDataSettings(SettingsSnapshot& snapshot, const QString& userDataTab,
                         const std::vector<app::UserDatumTemplate>& definitions, Dialogs& dialogs, QWidget* parent);

// One report type's options as the Reports tab shows them.
struct ReportTypeSettings {
    QString name;
    bool save = false;
    bool print = false;
    bool useTemplate = false;
    QString fileNameTemplate;
    bool useDecode = false;
    bool useDateTime = false;
    QString directory;
    bool saveAs = false;
    bool allowCancel = false;
    bool showInMenu = false;
    bool canAppend = false; // only then are the two append entries taken
    bool appendEnable = false;
    QString appendFileName;
};
void AddReportTypeSettings(SettingsSnapshot& snapshot, const QString& reportsTab, const ReportTypeSettings& report);

// One entry per result-field column (name, checked) below "<tab>-><group>-><label>".
void AddLookupResultFields(SettingsSnapshot& snapshot, const QString& lookupTab, const QString& lookupGroup,
                           const QString& resultFieldsLabel, const std::vector<std::pair<QString, bool>>& columns);

// The lines that describe how newer differs from older, sorted as text (case-insensitive, locale order).
QStringList SettingChanges(const SettingsSnapshot& older, const SettingsSnapshot& newer);
// Writes those lines to the audit log in section Settings.
void AuditSettingChanges(app::ConfFiles& conf, const SettingsSnapshot& older, const SettingsSnapshot& newer);

} // namespace hbx::ui
