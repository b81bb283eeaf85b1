/*
 * Keeps the user data field definitions edited on a settings tab. Each row of the visible list
 * stands at the same index as its definition in rows_, so the two are always changed together.
 * Adding, editing, importing and removing change the rows at once and log the step in
 * UserDataChanges; Clear empties both and sets UserDataCleared. Saving writes the rows to the
 * settings storage, then replays the log to the user data window and empties it. Cancelling drops
 * the log and reads the stored rows again.
 */
#include "settings_user_data.h"

#include "frm_edit_user_datum.h"
#include "frm_settings_text.h"
#include "frm_user_data.h"
#include "settings_audit.h"

#include "hbx/ui/dialogs.h"

#include <QApplication>
#include <QBoxLayout>
#include <QListWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

namespace hbx::ui {

namespace {

// Names the section that holds Count and ID1, ID2 and so on, and is also the prefix of the section
// of each field.
const QString kRoot = QStringLiteral("UserData");

// The field "Batch" is kept in section "UserData.Batch".
QString sectionOf(const QString& id)
{
    return QStringLiteral("%1.%2").arg(kRoot, id);
}

} // namespace

void FrmUserDataWindow::UpdateDatum(const app::UserDatumTemplate& t, bool fromSettings)
{
    form_.UpdateDatum(t, fromSettings);
}

void FrmUserDataWindow::RemoveDatum(const QString& id, bool force)
{
    form_.RemoveDatum(id, force);
}

void FrmUserDataWindow::RemoveSettingsEntries()
{
    form_.RemoveSettingsEntries();
}

// Tells whether an identifier can serve as part of a section name unchanged. Only ASCII letters,
// digits and the underscore pass, so "Batch_7" is accepted while "A.B", "Ä1" and an empty text are
// not.
bool IsCleanDatumID(const QString& id)
{
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

// Makes a text fit for one line of the settings file, where a line break would end the value and
// start a new line.
QString StorableText(const QString& text)
{
    QString s = text;
    // The pair goes first so that it becomes one space: "a\r\nb" gives "a b", where replacing the
    // single characters first would leave two spaces. Trimming comes last and so also drops the
    // space left by a break at either end.
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(u'\r', u' ');
    s.replace(u'\n', u' ');
    return s.trimmed();
}

// Builds the list, the buttons and the editor but loads no definitions; load() does that. The
// window may be null, in which case changes reach the settings storage alone.
SettingsUserData::SettingsUserData(FrmSettings& settings, Dialogs& dialogs, std::unique_ptr<UserDataWindow> window)
    : settings_(settings), dialogs_(dialogs), window_(std::move(window))
{
    QWidget* tab = settings.TSUserData;
    LBUserData = new QListWidget(tab);
    LBUserData->setObjectName(QStringLiteral("LBUserData"));
    // The tab must already have a box layout and a tool bar named ToolBarUserData, as both are
    // used below without a test.
    auto* layout = qobject_cast<QBoxLayout*>(tab->layout());
    // The list takes the room the tab kept for it above the tool bar.
    if (layout->count() > 0 && layout->itemAt(0)->spacerItem() != nullptr)
        delete layout->takeAt(0);
    layout->insertWidget(0, LBUserData, 1);

    auto* bar = tab->findChild<QToolBar*>(QStringLiteral("ToolBarUserData"));
    // The new buttons go in front of the first action the bar already has, in the order they are
    // made; with an empty bar the null position appends them.
    QAction* before = bar->actions().isEmpty() ? nullptr : bar->actions().first();
    const auto button = [&](const char* name, const char* caption, const char* hint, void (SettingsUserData::*click)()) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1StringView(name));
        b->setText(trSettings(caption));
        b->setToolTip(trSettings(hint));
        bar->insertWidget(before, b);
        connect(b, &QToolButton::clicked, this, click);
        return b;
    };
    TBAddUserDatum = button("TBAddUserDatum", "Add...", "Add a new user data field", &SettingsUserData::TBAddUserDatumClick);
    TBRemoveUserDatum = button("TBRemoveUserDatum", "Remove", "Remove the selected user data field",
                               &SettingsUserData::TBRemoveUserDatumClick);
    TBEditUserDatum = button("TBEditUserDatum", "Edit...", "Edit the selected user data field",
                             &SettingsUserData::TBEditUserDatumClick);
    TBImportUserData = button("TBImportUserData", "Import...", "Add the user data fields from the currently loaded scan",
                              &SettingsUserData::TBImportUserDataClick);
    TBClearUserData = button("TBClearUserData", "Clear", "Clear all user data fields",
                             &SettingsUserData::TBClearUserDataClick);
    settings.TBUserDataAlwaysShow->setToolTip(
        trSettings("Show the User Data window whenever a file is saved or a report generated, even if the currently "
                   "entered user data is already acceptable"));

    connect(LBUserData, &QListWidget::itemSelectionChanged, this, &SettingsUserData::LBUserDataSelectionChange);
    connect(LBUserData, &QListWidget::itemDoubleClicked, this, &SettingsUserData::LBUserDataDblClick);

    // One editor serves both adding and editing, so it must be cleared or filled before each run.
    // The settings dialog is its parent and deletes it.
    Editor = new FrmEditUserDatum(&settings);
    runEditor = [](FrmEditUserDatum& editor) { return editor.exec() == QDialog::Accepted; };
    // Sets the first state of Edit and Remove, and has to follow their creation because it uses
    // both buttons.
    LBUserDataSelectionChange();
}

SettingsUserData::~SettingsUserData() = default;

void SettingsUserData::load()
{
    // Only creation reads the file here: a show keeps what the tab holds. Import follows the scan
    // loaded now, or a scan loaded after the start could never be imported.
    if (created_) {
        updateImportButton();
        return;
    }
    created_ = true;
    LoadUserDataTemplates(true);
}

void SettingsUserData::updateImportButton()
{
    // An unset scanUserData must be tested before the call, since calling an empty std::function
    // throws.
    TBImportUserData->setEnabled(scanUserData && !scanUserData().empty());
}

void SettingsUserData::save()
{
    // Writing comes first because it needs the log to know which sections to erase, and
    // applyChanges() empties that log.
    SaveUserDataTemplates();
    applyChanges();
}

// The window is not told anything here: pending edits reach it only through applyChanges(), so it
// still holds the state before them.
void SettingsUserData::cancel()
{
    UserDataCleared = false;
    UserDataChanges.clear();
    LoadUserDataTemplates(false);
}

// Works from the rows as they stand, so edits not yet saved are included.
void SettingsUserData::addToSnapshot(QHash<QString, QString>& snapshot) const
{
    const QString tab = settings_.PCSettings->tabText(settings_.PCSettings->indexOf(settings_.TSUserData));
    AddUserDataSettings(snapshot, tab, Definitions(), dialogs_, &settings_);
}

// Returns copies, so later edits on the tab do not alter what the caller holds.
std::vector<app::UserDatumTemplate> SettingsUserData::Definitions() const
{
    std::vector<app::UserDatumTemplate> out;
    out.reserve(rows_.size());
    for (const auto& t : rows_)
        out.push_back(*t);
    return out;
}

// Replaces the rows with the stored ones. With apply set, each definition is also sent to the
// window and a count that is too high is reported; cancel() passes false to avoid both. Without a
// storage the present rows stay.
void SettingsUserData::LoadUserDataTemplates(bool apply)
{
    if (const app::JEXIniPropStorage* storage = settings_.propStorage()) {
        LBUserData->clear();
        rows_.clear();
        const int count = storage->ReadCount(kRoot, QStringLiteral("Count"));
        for (int j = 1; j <= count; ++j) {
            // A missing or empty ID entry is skipped, not treated as the end. The gap disappears
            // at the next save, which numbers the rows from 1 without holes.
            const QString id = storage->DoReadString(kRoot, QStringLiteral("ID%1").arg(j), {});
            if (id.isEmpty())
                continue;
            auto t = std::make_shared<app::UserDatumTemplate>(ReadUserDatum(id));
            LBUserData->addItem(t->Title);
            rows_.push_back(t);
            if (apply && window_ != nullptr)
                window_->UpdateDatum(*t, true);
        }
        // Said once, at the start; the settings' next save writes the count the list has.
        const int stored = storage->DoReadInteger(kRoot, QStringLiteral("Count"), 0);
        if (apply && stored > count)
            dialogs_.message(&settings_, QMessageBox::Warning, QApplication::applicationDisplayName(),
                             trSettings("The settings give %1 user data fields ([UserData] Count), more than they "
                                        "hold: %2 read.")
                                 .arg(stored)
                                 .arg(rows_.size()),
                             QMessageBox::Ok);
    }
    updateImportButton();
    listChanged();
}

// Needs a storage, which the caller has to check. Missing keys fall back to empty texts, true for
// DefaultOnNew, AllowBlank and AllowEdit, and false for CheckValue. These defaults decide how an
// incomplete section behaves.
app::UserDatumTemplate SettingsUserData::ReadUserDatum(const QString& id) const
{
    const app::JEXIniPropStorage& s = *settings_.propStorage();
    const QString section = sectionOf(id);
    app::UserDatumTemplate t;
    t.Id = s.DoReadString(section, QStringLiteral("ID"), id);
    t.Title = s.DoReadString(section, QStringLiteral("Title"), {});
    t.Default = s.DoReadString(section, QStringLiteral("Default"), {});
    t.DefaultOnNew = s.ReadBool(section, QStringLiteral("DefaultOnNew"), true);
    t.AllowBlank = s.ReadBool(section, QStringLiteral("AllowBlank"), true);
    t.AllowEdit = s.ReadBool(section, QStringLiteral("AllowEdit"), true);
    t.CheckValue = s.ReadBool(section, QStringLiteral("CheckValue"), false);
    t.PassValue = s.DoReadString(section, QStringLiteral("PassValue"), {});
    s.ReadStrings(t.PresetValues, section, QStringLiteral("PresetValues"));
    return t;
}

// The counterpart of ReadUserDatum(): a key added to one must be added to the other. Value is
// neither written nor read, so an imported value does not survive a reload from the settings.
void SettingsUserData::WriteUserDatum(const app::UserDatumTemplate& t)
{
    app::JEXIniPropStorage& s = *settings_.propStorage();
    const QString section = sectionOf(t.Id);
    s.DoWriteString(section, QStringLiteral("ID"), t.Id);
    s.DoWriteString(section, QStringLiteral("Title"), StorableText(t.Title));
    s.DoWriteString(section, QStringLiteral("Default"), StorableText(t.Default));
    s.WriteBool(section, QStringLiteral("DefaultOnNew"), t.DefaultOnNew);
    s.WriteBool(section, QStringLiteral("AllowBlank"), t.AllowBlank);
    s.WriteBool(section, QStringLiteral("AllowEdit"), t.AllowEdit);
    s.WriteBool(section, QStringLiteral("CheckValue"), t.CheckValue);
    s.DoWriteString(section, QStringLiteral("PassValue"), StorableText(t.PassValue));
    QStringList presets;
    for (const QString& p : t.PresetValues)
        presets << StorableText(p);
    s.WriteStrings(section, QStringLiteral("PresetValues"), presets);
}

void SettingsUserData::SaveUserDataTemplates()
{
    app::JEXIniPropStorage* storage = settings_.propStorage();
    if (storage == nullptr)
        return;
    // All erasing happens before any writing. If "Batch" is removed and a new "Batch" added before
    // saving, its old section is erased here and written afresh below; the other order would lose
    // the new field.
    if (UserDataCleared)
        storage->DoEraseSections(kRoot);
    for (const UserDataChange& c : UserDataChanges)
        if (!c.OldID.isEmpty())
            storage->DoEraseSections(sectionOf(c.OldID));
    // Every row is written, not just the logged ones. Keys count from 1 to match the loader.
    for (std::size_t j = 0; j < rows_.size(); ++j) {
        storage->DoWriteString(kRoot, QStringLiteral("ID%1").arg(j + 1), rows_[j]->Id);
        WriteUserDatum(*rows_[j]);
    }
    // Count is what ends the list for the loader: after three rows shrink to two, an ID3 left from
    // before is no longer read.
    storage->DoWriteInteger(kRoot, QStringLiteral("Count"), static_cast<int>(rows_.size()));
    storage->Flush();
}

// Brings the window in line with the saved rows. The clear goes first, as the log holds only steps
// made after it, and the entries follow in the order they were made, so a removed and re-added ID
// ends up present.
void SettingsUserData::applyChanges()
{
    if (window_ != nullptr) {
        if (UserDataCleared)
            window_->RemoveSettingsEntries();
        for (const UserDataChange& c : UserDataChanges) {
            if (!c.OldID.isEmpty())
                window_->RemoveDatum(c.OldID, false);
            if (c.Template)
                window_->UpdateDatum(*c.Template, true);
        }
    }
    UserDataCleared = false;
    UserDataChanges.clear();
}

// Has to be called whenever the number of rows changes; replacing a row in place does not need it.
void SettingsUserData::listChanged()
{
    settings_.UserDataDefinitionCount = static_cast<int>(rows_.size());
}

// Compares with regard to letter case, unlike MakeUniqueDatumID(). An imported "batch" therefore
// does not match a row "Batch"; it is added as a new row and becomes "batch_1".
int SettingsUserData::IndexOfDatumID(const QString& id) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i]->Id == id)
            return static_cast<int>(i);
    return -1;
}

// Gives the first selected row, which is also the index into rows_, or -1 when nothing is
// selected.
int SettingsUserData::SelectedDatumIndex() const
{
    for (int i = 0; i < LBUserData->count(); ++i)
        if (LBUserData->item(i)->isSelected())
            return i;
    return -1;
}

// Returns the identifier itself when it is free, otherwise the first free numbered form. The row
// at exceptIndex is ignored in the comparison; -1 ignores none.
QString SettingsUserData::MakeUniqueDatumID(const QString& id, int exceptIndex) const
{
    // Section names are compared without regard to letter case, so "BATCH" and "Batch" would share
    // one: an identifier is taken when any other row holds it in any case.
    const auto taken = [&](const QString& candidate) {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (static_cast<int>(i) != exceptIndex && rows_[i]->Id.compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (!taken(id) && id != QStringLiteral("_"))
        return id;
    // A taken "Batch" or "Batch_" both lead to "Batch_1", then "Batch_2". A lone "_" is never
    // handed out as it is and starts at "_1". The search ends because the rows are finite.
    const QString base = id.endsWith(u'_') ? id : id + u'_';
    for (int n = 1;; ++n) {
        const QString candidate = base + QString::number(n);
        if (!taken(candidate))
            return candidate;
    }
}

// Finds the log entry whose Template is this very object, or appends an empty one, and returns its
// index. Matching is by address, so repeated edits of one row share an entry as long as row and
// entry point to the same object.
int SettingsUserData::AddUserDataChange(const app::UserDatumTemplate* t)
{
    // A null argument always gets a new entry; searching for it would hit the entry of a removed
    // field, whose Template is null as well.
    if (t != nullptr)
        for (std::size_t i = 0; i < UserDataChanges.size(); ++i)
            if (UserDataChanges[i].Template.get() == t)
                return static_cast<int>(i);
    UserDataChanges.push_back({});
    return static_cast<int>(UserDataChanges.size()) - 1;
}

// The identifier may change here to stay unique. Row and log entry share one object, which lets a
// later edit or removal find the entry.
void SettingsUserData::AddUserDatum(app::UserDatumTemplate t)
{
    t.Id = MakeUniqueDatumID(t.Id, -1);
    auto row = std::make_shared<app::UserDatumTemplate>(std::move(t));
    LBUserData->addItem(row->Title);
    rows_.push_back(row);
    UserDataChanges[AddUserDataChange(nullptr)].Template = row;
    listChanged();
}

void SettingsUserData::TBAddUserDatumClick()
{
    Editor->ClearDatum();
    if (runEditor(*Editor))
        AddUserDatum(Editor->GetDatum());
}

void SettingsUserData::LBUserDataDblClick()
{
    if (SelectedDatumIndex() < 0)
        TBAddUserDatumClick();
    else
        TBEditUserDatumClick();
}

void SettingsUserData::TBEditUserDatumClick()
{
    const int index = SelectedDatumIndex();
    if (index < 0)
        return;
    Editor->SetDatum(*rows_[index]);
    if (!runEditor(*Editor))
        return;
    // The entry must be looked up before the row is replaced, because the old object's address is
    // the key. Afterwards row and entry both take the new object, so the next edit finds the same
    // entry.
    const int change = AddUserDataChange(rows_[index].get());
    LBUserData->item(index)->setText(Editor->GetDatumTitle());
    auto edited = std::make_shared<app::UserDatumTemplate>(Editor->GetDatum());
    // Editing never moves a definition to another section.
    edited->Id = rows_[index]->Id;
    rows_[index] = edited;
    UserDataChanges[change].Template = edited;
}

void SettingsUserData::TBRemoveUserDatumClick()
{
    const int index = SelectedDatumIndex();
    if (index < 0)
        return;
    // The reference stays valid because nothing is appended to the log while it is in use.
    UserDataChange& c = UserDataChanges[AddUserDataChange(rows_[index].get())];
    // The identifier is kept for saving, which erases the section and removes the field from the
    // window. Dropping Template marks the entry as a pure removal.
    if (c.OldID.isEmpty())
        c.OldID = rows_[index]->Id;
    c.Template.reset();
    rows_.erase(rows_.begin() + index);
    // takeItem() hands the item over to the caller, so it has to be deleted here.
    delete LBUserData->takeItem(index);
    listChanged();
}

void SettingsUserData::TBImportUserDataClick()
{
    if (!scanUserData)
        return;
    // Takes each field by value, so the cleaning below works on a copy.
    for (app::UserDatumTemplate t : scanUserData()) {
        // A scan is outside input: what it holds becomes section names and values of the settings
        // file, so it must neither name a section of its own choosing nor add keys.
        t.Title = StorableText(t.Title);
        t.Default = StorableText(t.Default);
        t.PassValue = StorableText(t.PassValue);
        t.Value = StorableText(t.Value);
        for (QString& p : t.PresetValues)
            p = StorableText(p);
        // A field with an unusable identifier gets one made for it and always becomes a new row;
        // it is never matched with an existing one.
        if (!IsCleanDatumID(t.Id)) {
            t.Id = t.MakeIdentifier();
            AddUserDatum(std::move(t));
            continue;
        }
        const int index = IndexOfDatumID(t.Id);
        if (index < 0) {
            AddUserDatum(std::move(t));
            continue;
        }
        // A known identifier replaces the row in place and keeps its section. As in editing, the
        // lookup comes before the replacement. If a scan holds the same identifier twice, the
        // later field wins and both use one log entry.
        const int change = AddUserDataChange(rows_[index].get());
        auto imported = std::make_shared<app::UserDatumTemplate>(std::move(t));
        LBUserData->item(index)->setText(imported->Title);
        rows_[index] = imported;
        UserDataChanges[change].Template = imported;
    }
}

void SettingsUserData::TBClearUserDataClick()
{
    rows_.clear();
    LBUserData->clear();
    // The flag stands for the removal of all earlier fields, so their log entries can go. Fields
    // added from now on are logged as usual and are written after the erasing.
    UserDataCleared = true;
    UserDataChanges.clear();
    listChanged();
}

void SettingsUserData::LBUserDataSelectionChange()
{
    const bool selected = SelectedDatumIndex() >= 0;
    TBEditUserDatum->setEnabled(selected);
    TBRemoveUserDatum->setEnabled(selected);
}

SettingsUserData& AddUserDataTab(FrmSettings& settings, Dialogs& dialogs, std::unique_ptr<UserDataWindow> window,
                                 std::function<std::vector<app::UserDatumTemplate>()> scanUserData)
{
    auto tab = std::make_unique<SettingsUserData>(settings, dialogs, std::move(window));
    // The source of scan data is set before the tab joins the dialog, so that the first load() can
    // already decide whether Import is enabled.
    tab->scanUserData = std::move(scanUserData);
    // Taken before the move, after which the pointer is null. The dialog owns the tab, so the
    // returned reference must not outlive it.
    SettingsUserData& ref = *tab;
    settings.AddExtension(std::move(tab));
    return ref;
}

} // namespace hbx::ui
