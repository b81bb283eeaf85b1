// The User Data tab of the settings dialog: the user-datum definitions of the settings file, added,
// edited, removed, imported from the loaded scan and cleared through the user-datum editor. Edits stay
// pending until OK, which writes them to [UserData] and [UserData.<ID>] and hands them to the
// user-data window; Cancel reads the file again.
#pragma once

#include "hbx/app/user_datum.h"
#include "hbx/ui/frm_settings.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QListWidget;
class QToolButton;

namespace hbx::ui {

class Dialogs;
class FrmEditUserDatum;
class FrmUserData;

// What the tab applies confirmed definitions to: the user-data window, whoever holds it.
class UserDataWindow {
public:
    virtual ~UserDataWindow() = default;
    virtual void UpdateDatum(const app::UserDatumTemplate& t, bool fromSettings) = 0;
    virtual void RemoveDatum(const QString& id, bool force) = 0;
    virtual void RemoveSettingsEntries() = 0;
};

// FrmUserData seen through that interface.
class FrmUserDataWindow : public UserDataWindow {
public:
    explicit FrmUserDataWindow(FrmUserData& form) : form_(form) {}
    void UpdateDatum(const app::UserDatumTemplate& t, bool fromSettings) override;
    void RemoveDatum(const QString& id, bool force) override;
    void RemoveSettingsEntries() override;

private:
    FrmUserData& form_;
};

// One pending edit: OldID leaves the user-data window (empty: nothing does), Template joins or updates
// it (none: nothing does). One entry per definition, found again by its Template.
struct UserDataChange {
    QString OldID;
    std::shared_ptr<const app::UserDatumTemplate> Template;
};

// True for a non-empty identifier of letters, digits and "_" only, the alphabet MakeIdentifier gives:
// such an identifier names a section of the settings file safely.
bool IsCleanDatumID(const QString& id);
// The text as the settings file can hold it and give it back: each line break a blank, no blanks at
// either end.
QString StorableText(const QString& text);

class SettingsUserData : public QObject, public SettingsExtension {
public:
    // window: where confirmed definitions go (none: nowhere).
    SettingsUserData(FrmSettings& settings, Dialogs& dialogs, std::unique_ptr<UserDataWindow> window);
    ~SettingsUserData() override;

    QListWidget* LBUserData;
    QToolButton* TBAddUserDatum;
    QToolButton* TBRemoveUserDatum;
    QToolButton* TBEditUserDatum;
    QToolButton* TBImportUserData;
    QToolButton* TBClearUserData;
    FrmEditUserDatum* Editor;

    // Runs the editor modally; true on OK. Tests answer it themselves.
    std::function<bool(FrmEditUserDatum&)> runEditor;
    // The user-datum definitions stored in the scan loaded now (none when no scan is loaded).
    std::function<std::vector<app::UserDatumTemplate>()> scanUserData;

    std::vector<UserDataChange> UserDataChanges;
    bool UserDataCleared = false;

    // SettingsExtension: creation loads the file and applies it to the window; a show changes nothing.
    void load() override;
    void save() override;
    void cancel() override;
    void addToSnapshot(QHash<QString, QString>& snapshot) const override;

    void LoadUserDataTemplates(bool apply);
    void SaveUserDataTemplates();
    app::UserDatumTemplate ReadUserDatum(const QString& id) const;
    void WriteUserDatum(const app::UserDatumTemplate& t);
    QString MakeUniqueDatumID(const QString& id, int exceptIndex) const;
    int AddUserDataChange(const app::UserDatumTemplate* t);
    void AddUserDatum(app::UserDatumTemplate t);
    int IndexOfDatumID(const QString& id) const;
    int SelectedDatumIndex() const;
    // The definitions in list order.
    std::vector<app::UserDatumTemplate> Definitions() const;

    void TBAddUserDatumClick();
    void TBEditUserDatumClick();
    void TBRemoveUserDatumClick();
    void TBImportUserDataClick();
    void TBClearUserDataClick();
    void LBUserDataDblClick();
    void LBUserDataSelectionChange();

private:
    // The pending changes applied to the user-data window, then forgotten.
    void applyChanges();
    // Keeps the dialog's definition count in step with the list.
    void listChanged();
    // Import only while the scan loaded now holds user data.
    void updateImportButton();

    FrmSettings& settings_;
    Dialogs& dialogs_;
    std::unique_ptr<UserDataWindow> window_;
    bool created_ = false;
    // The list's definitions, one per row in row order.
    std::vector<std::shared_ptr<app::UserDatumTemplate>> rows_;
};

// Joins the User Data tab to the dialog, which owns it, and loads the definitions into window.
SettingsUserData& AddUserDataTab(FrmSettings& settings, Dialogs& dialogs, std::unique_ptr<UserDataWindow> window,
                                 std::function<std::vector<app::UserDatumTemplate>()> scanUserData = {});

} // namespace hbx::ui
