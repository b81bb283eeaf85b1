// The Lookup tab's own part: the import of the lookup table from the CSV file (on demand, and at
// start or OK when the file changed since the last import), the table's status and viewer, and the
// lookup field and result fields, which live in [lookup] of the settings file.
#pragma once

#include "hbx/app/lookup_table.h"
#include "hbx/ui/frm_settings.h"

#include <QtGlobal>

class QLabel;
class QPushButton;

namespace hbx::app {
class ConfFiles;
} // namespace hbx::app

namespace hbx::ui {

class Dialogs;
class FrmDBView;

// The file's last-write time as one number (nanoseconds since the epoch), only good for telling
// whether the file changed; 0 when there is no such file or its time cannot be read.
qint64 GetFileWriteTime(const QString& fileName);

class LookupSettings : public SettingsExtension {
public:
    // Adds the Import and View buttons and the status to the tab, and queues the first load and the
    // automatic import to the main loop.
    LookupSettings(FrmSettings& form, app::ConfFiles& conf, Dialogs& dialogs, app::DMLookup db);
    ~LookupSettings() override;

    void load() override;
    void save() override;
    void addToSnapshot(QHash<QString, QString>& snapshot) const override;

    void ShowLookupDBStatus();
    void LoadLookupSettings();
    void SaveLookupSettings();
    // Imports when the file name or its write time differ from those of the last import.
    void AutoImportLookupCSV();
    // True when the table was imported.
    bool BtnDBImportClick();
    void BtnDBViewClick();
    void CmbLookupFieldChange();

    const app::DMLookup& database() const { return db_; }

    QPushButton* BtnDBImport = nullptr;
    QLabel* LblDBStatus = nullptr;
    QPushButton* BtnDBView = nullptr;
    FrmDBView* viewer() const { return viewer_.get(); }

private:
    void warn(const QString& text) const;

    FrmSettings& form_;
    app::ConfFiles& conf_;
    Dialogs& dialogs_;
    app::DMLookup db_;
    std::unique_ptr<FrmDBView> viewer_;
    bool started_ = false; // the queued first step has run
};

// The Lookup tab's part on the station's own table, added to the dialog; returns it.
LookupSettings& AddLookupSettings(FrmSettings& form, app::ConfFiles& conf, Dialogs& dialogs);

} // namespace hbx::ui
