/*
 * Runs the dialog's lookup part: it imports a CSV file into the table behind db_, offers the
 * table's columns as lookup and result fields, and keeps the choice in the "lookup" section.
 * LoadLookupSettings rebuilds the column lists from the table and then applies the stored names;
 * SaveLookupSettings writes the choice back. AutoImportLookupCSV decides from file name and write
 * time whether to call BtnDBImportClick, which saves and reloads the choice after an import. The
 * first load must come before the first import, since saving takes its values from the controls.
 */
#include "settings_lookup.h"

#include "frm_db_view.h"
#include "frm_settings_text.h"
#include "settings_audit.h"
#include "settings_widgets.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/ini_prop_storage.h"
#include "hbx/app/run_in_thread.h"
#include "hbx/app/shared_ini.h"
#include "hbx/ui/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <exception>

namespace hbx::ui {

namespace {

const QString kSection = QStringLiteral("lookup");
const QString kLookupField = QStringLiteral("LookupField");
const QString kResultFieldCount = QStringLiteral("ResultFieldCount");
const QString kImportFileName = QStringLiteral("CSVImportFileName");
const QString kImportTimeStamp = QStringLiteral("CSVImportTimeStamp");
constexpr int kBusyDelayMs = 100;

// Numbering starts at 0, so the first name is under "ResultField.0". SaveLookupSettings also
// compares existing keys with this form before it removes them.
QString resultFieldKey(int i)
{
    return QStringLiteral("ResultField.%1").arg(i);
}

} // namespace

qint64 GetFileWriteTime(const QString& fileName)
{
    // Without opening it: the open of a FIFO would wait for a writer.
    struct stat st {};
    if (fileName.isEmpty() || ::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return 0;
    // The cast comes before the multiplication, so that the product is computed in 64 bits. 5
    // seconds and 250 nanoseconds give 5,000,000,250.
    return qint64(st.st_mtim.tv_sec) * 1'000'000'000 + qint64(st.st_mtim.tv_nsec);
}

LookupSettings::LookupSettings(FrmSettings& form, app::ConfFiles& conf, Dialogs& dialogs, app::DMLookup db)
    : form_(form), conf_(conf), dialogs_(dialogs), db_(std::move(db))
{
    // The form must already hold GBDatabase with a layout, because both are used without a test.
    // The new row becomes a child of the group and goes away with it.
    auto* database = form.findChild<QGroupBox*>(QStringLiteral("GBDatabase"));
    auto* row = new QWidget(database);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    BtnDBImport = new QPushButton(trSettings("Import"), row);
    BtnDBImport->setObjectName(QStringLiteral("BtnDBImport"));
    LblDBStatus = new QLabel(row);
    LblDBStatus->setObjectName(QStringLiteral("LblDBStatus"));
    BtnDBView = new QPushButton(trSettings("View data"), row);
    BtnDBView->setObjectName(QStringLiteral("BtnDBView"));
    rl->addWidget(BtnDBImport);
    rl->addWidget(LblDBStatus, 1);
    rl->addWidget(BtnDBView);
    database->layout()->addWidget(row);

    // With the form as context, these connections end when the form does. The lambdas use this, so
    // the object has to stay alive as long as the form can deliver clicks.
    QObject::connect(BtnDBImport, &QPushButton::clicked, &form, [this] { BtnDBImportClick(); });
    QObject::connect(BtnDBView, &QPushButton::clicked, &form, [this] { BtnDBViewClick(); });
    QObject::connect(form.CmbLookupField, &QComboBox::currentIndexChanged, &form, [this] { CmbLookupFieldChange(); });
    // The import may show messages and take a while: it waits until the program's windows are up.
    QTimer::singleShot(0, &form, [this] {
        // From now on load() does its own work. The load has to precede the import: a successful
        // import calls SaveLookupSettings, which would replace the stored fields with the still
        // empty choice of the controls.
        started_ = true;
        LoadLookupSettings();
        form_.DefaultCSVOptions();
        AutoImportLookupCSV();
    });
}

// Defined here because unique_ptr needs the complete FrmDBView to delete it, and the header only
// declares that class.
LookupSettings::~LookupSettings() = default;

void LookupSettings::load()
{
    // The dialog loads its parts as they join; the first load is the queued step's, so that a
    // warning shows once and over the program's windows.
    if (started_)
        LoadLookupSettings();
}

void LookupSettings::save()
{
    // The choice is stored before the import is considered, so an import that follows starts from
    // what the operator has just confirmed.
    SaveLookupSettings();
    form_.DefaultCSVOptions();
    AutoImportLookupCSV();
}

void LookupSettings::addToSnapshot(QHash<QString, QString>& snapshot) const
{
    std::vector<std::pair<QString, bool>> columns;
    const QListWidget* list = form_.CLBLookupResultFields;
    // Unchecked columns go in too, so ticking one shows as a change from False to True instead of
    // as a new setting.
    for (int i = 0; i < list->count(); ++i)
        columns.emplace_back(list->item(i)->text(), list->item(i)->checkState() == Qt::Checked);
    const auto* group = form_.findChild<QGroupBox*>(QStringLiteral("GBLookup"));
    AddLookupResultFields(snapshot, form_.PCSettings->tabText(form_.PCSettings->indexOf(form_.TSLookup)),
                          group->title(), trSettings("Result fields:"), columns);
}

void LookupSettings::warn(const QString& text) const
{
    dialogs_.message(&form_, QMessageBox::Warning, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

void LookupSettings::ShowLookupDBStatus()
{
    LblDBStatus->setText(trSettings("Number of rows: %1").arg(db_.RowCount()));
    // Clearing and refilling the combo box sends currentIndexChanged, so CmbLookupFieldChange may
    // run in the middle of this method. It touches nothing but the enabled state of the check box.
    form_.CmbLookupField->clear();
    form_.CLBLookupResultFields->clear();
    BtnDBView->setEnabled(false);
    form_.CBLookupEnable->setEnabled(false);
    const QStringList columns = db_.GetColumnNames();
    if (columns.isEmpty()) {
        form_.CBLookupEnable->setChecked(false);
        return;
    }
    // Filling an empty combo box selects its first item, which is why the index is reset
    // afterwards.
    form_.CmbLookupField->addItems(columns);
    // No column is chosen until the settings say which.
    form_.CmbLookupField->setCurrentIndex(-1);
    for (const QString& column : columns) {
        // An item made with the list as its parent adds itself to the list and belongs to it.
        auto* item = new QListWidgetItem(column, form_.CLBLookupResultFields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    BtnDBView->setEnabled(true);
}

void LookupSettings::LoadLookupSettings()
{
    // Goes first because it empties both column lists; anything chosen before it would be lost.
    ShowLookupDBStatus();
    app::JEXIniPropStorage* storage = form_.propStorage();
    // Read after the status update, which unticks the box when the table has no columns. An empty
    // table therefore brings up neither of the two warnings below.
    const bool wasChecked = form_.CBLookupEnable->isChecked();
    if (storage != nullptr) {
        const QString field = storage->DoReadString(kSection, kLookupField, QString());
        if (!field.isEmpty()) {
            // A name that is not found gives -1, which leaves the combo box without a selection.
            form_.CmbLookupField->setCurrentIndex(
                form_.CmbLookupField->findText(field, Qt::MatchExactly | Qt::MatchCaseSensitive));
            if (wasChecked && form_.CmbLookupField->currentIndex() < 0)
                warn(trSettings("Lookup field not found: %1.  Lookup will be disabled.").arg(field));
        }
    }
    const bool selected = form_.CmbLookupField->currentIndex() >= 0;
    // Lookup stays on only if it was on and a field is selected. If the stored field is "Code" and
    // the table no longer has that column, the index is -1 and the box ends up unticked and
    // disabled.
    form_.CBLookupEnable->setEnabled(selected);
    form_.CBLookupEnable->setChecked(wasChecked && selected);
    if (storage == nullptr)
        return;

    const int count = storage->ReadCount(kSection, kResultFieldCount);
    QStringList missing;
    QListWidget* list = form_.CLBLookupResultFields;
    // Names without a matching column are gathered, so that one message lists them together. They
    // matter only while lookup is on; otherwise they are passed over silently.
    for (int i = 0; i < count; ++i) {
        const QString name = storage->DoReadString(kSection, resultFieldKey(i), QString());
        if (name.isEmpty())
            continue;
        const auto found = list->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found.isEmpty())
            missing << name;
        else
            found.front()->setCheckState(Qt::Checked);
    }
    if (form_.CBLookupEnable->isChecked() && !missing.isEmpty())
        warn(trSettings("Lookup result field(s) not found: %1.").arg(missing.join(QStringLiteral(", "))));
}

void LookupSettings::SaveLookupSettings()
{
    app::JEXIniPropStorage* storage = form_.propStorage();
    if (conf_.Settings.Writable) {
        // The old list goes first, so that a shorter new one leaves no names of the old behind.
        const auto ini = app::SharedIniFile(conf_.Settings.FileName);
        // The old count is read before its key is removed, because it bounds which numbered keys
        // belong to the old list.
        const int oldCount = ini->readInteger(kSection, kResultFieldCount, 0);
        ini->removeKey(kSection, kLookupField);
        ini->removeKey(kSection, kResultFieldCount);
        for (const QString& key : ini->keys(kSection)) {
            bool ok = false;
            const int i = key.startsWith(QStringLiteral("ResultField.")) ? key.mid(12).toInt(&ok) : -1;
            // Rebuilding the key from its number accepts just the exact spelling: "ResultField.07"
            // parses as 7 but is not "ResultField.7", so it stays. With an old count of 3, the
            // keys 0 to 2 go.
            if (ok && i >= 0 && i < oldCount && key == resultFieldKey(i))
                ini->removeKey(kSection, key);
        }
        ini->flush();
    }
    if (storage == nullptr)
        return;
    // With no field selected the key is left out, and the next load reads that as an empty name.
    if (form_.CmbLookupField->currentIndex() >= 0)
        storage->DoWriteString(kSection, kLookupField, form_.CmbLookupField->currentText());
    QStringList checked;
    const QListWidget* list = form_.CLBLookupResultFields;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            checked << list->item(i)->text();
    // The checked names are numbered without gaps in list order, so the loader can count from 0 up
    // to this number.
    storage->DoWriteInteger(kSection, kResultFieldCount, int(checked.size()));
    for (int i = 0; i < checked.size(); ++i)
        storage->DoWriteString(kSection, resultFieldKey(i), checked[i]);
    storage->Flush();
}

void LookupSettings::CmbLookupFieldChange()
{
    form_.CBLookupEnable->setEnabled(form_.CmbLookupField->currentIndex() >= 0);
}

bool LookupSettings::BtnDBImportClick()
{
    // Has to come before the edits are read: front() needs a text that is not empty.
    form_.DefaultCSVOptions();
    const QString file = form_.FNELookupCSV->FileName();
    const bool hasHeader = form_.CBCSVHeadings->isChecked();
    const QChar separator = form_.EdtCSVSeparator->text().front();
    const QChar quote = form_.EdtCSVQuote->text().front();

    QString failure;
    // The options were copied out of the widgets beforehand, so the work itself touches no
    // control. The lambda refers to local variables, so RunInThread must not return before it has
    // finished.
    app::RunInThread(
        [&] {
            // The exception is caught inside the work and carried out as text, so that the message
            // box is opened by the calling code.
            try {
                db_.ImportCSV(file, hasHeader, separator, quote);
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
        },
        trSettings("Importing “%1”").arg(file), &form_, kBusyDelayMs);
    if (!failure.isEmpty()) {
        dialogs_.message(&form_, QMessageBox::Critical, QApplication::applicationDisplayName(), failure,
                         QMessageBox::Ok);
        return false;
    }
    conf_.Audit(app::asSettings, QStringLiteral("Lookup database import: %1").arg(file));
    // The marker is written after a successful import only, so a failed file is tried again at the
    // next automatic import.
    if (app::JEXIniPropStorage* storage = form_.propStorage()) {
        storage->DoWriteString(kSection, kImportFileName, file);
        storage->DoWriteString(kSection, kImportTimeStamp, QString::number(GetFileWriteTime(file)));
        storage->Flush();
    }
    dialogs_.message(&form_, QMessageBox::Information, QApplication::applicationDisplayName(),
                     trSettings("CSV import successful, number of rows imported: %1.").arg(db_.RowCount()),
                     QMessageBox::Ok);
    // Saving comes first, because loading clears the lists and would drop ticks not yet stored.
    // The load then matches the saved names against the new table's columns.
    SaveLookupSettings();
    LoadLookupSettings();
    return true;
}

void LookupSettings::AutoImportLookupCSV()
{
    app::JEXIniPropStorage* storage = form_.propStorage();
    const QString file = form_.FNELookupCSV->FileName();
    if (storage == nullptr || file.isEmpty() || !form_.CBCSVAutoImport->isChecked())
        return;
    const QString lastFile = storage->DoReadString(kSection, kImportFileName, QString());
    const QString stampText = storage->DoReadString(kSection, kImportTimeStamp, QStringLiteral("0"));
    bool ok = false;
    const qint64 stamp = stampText.toLongLong(&ok);
    if (!ok) {
        dialogs_.showError(&form_, trSettings("Invalid CSV import time stamp: “%1”").arg(stampText));
        return;
    }
    // A vanished file has the time 0 and is tried, so that its failure is reported.
    const qint64 now = GetFileWriteTime(file);
    // A stamp of 0 means that no import was recorded, and it does not count as a match. The same
    // name with another time, say 200 after 100, leads on to the next test.
    if (lastFile == file && stamp != 0 && stamp == now)
        return;
    // The table says which file it holds: where the settings cannot keep the marker (a station's
    // settings an operator may read but not write), the same file was imported at every start.
    const app::DMLookup::Source held = db_.ImportedFrom();
    if (now != 0 && held.file == file && held.stamp == now)
        return;
    // The result can be ignored, since the method shows its own messages for success and failure.
    BtnDBImportClick();
}

void LookupSettings::BtnDBViewClick()
{
    // Made at the first click and used again for later ones.
    if (!viewer_)
        viewer_ = std::make_unique<FrmDBView>(&form_);
    OpenLookupView(*viewer_, db_, dialogs_);
}

LookupSettings& AddLookupSettings(FrmSettings& form, app::ConfFiles& conf, Dialogs& dialogs)
{
    auto ext = std::make_unique<LookupSettings>(form, conf, dialogs, app::DMLookup(conf.folders()));
    // The reference is taken before the pointer is moved away. The object itself does not move, so
    // the reference holds for as long as the form keeps the extension.
    LookupSettings& added = *ext;
    form.AddExtension(std::move(ext));
    return added;
}

} // namespace hbx::ui
