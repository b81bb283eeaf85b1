/*
 * Keeps a list of editable rows and merges into it data from two sources, the settings and a
 * loaded scan. Each row's Template is the authoritative copy: UpdateDatum changes it and calls
 * UpdateControls to rebuild the display, and typing flows back through ValueChanged, which also
 * updates the OK button. The FromSettings and FromScan marks decide whether a row is deleted or
 * only loses a mark when one source is dropped; a row carries at least one of them. Showing the
 * window remembers the values, and done() puts them back unless the result is Accepted.
 */
#include "frm_user_data.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace hbx::ui {

namespace {

// The title column's share of a row, so that the value controls of all rows line up.
constexpr int kTitleWidth = 180;

} // namespace

// UpdateControls makes the value control and calls back into the form, so the form's button panel
// must exist before the first row is made.
UserDatumEntry::UserDatumEntry(FrmUserData& form, const app::UserDatumTemplate& t, QWidget* parent)
    : QWidget(parent), form_(form)
{
    setObjectName(QStringLiteral("UserDatumEntry"));
    Template.Assign(t);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    LTitle = new QLabel(this);
    LTitle->setObjectName(QStringLiteral("LTitle"));
    LTitle->setFixedWidth(kTitleWidth);
    LTitle->setWordWrap(true);
    layout->addWidget(LTitle);
    UpdateControls();
}

// Relies on exactly one of the two controls existing, which UpdateControls ensures before the
// constructor ends.
QString UserDatumEntry::GetValue() const
{
    return CBValue != nullptr ? CBValue->currentText() : EBValue->text();
}

void UserDatumEntry::SetValue(const QString& text)
{
    if (EBValue != nullptr) {
        EBValue->setText(text);
    } else if (CBValue->isEditable()) {
        CBValue->setEditText(text);
    } else {
        // A drop-down list shows nothing for a value it does not hold.
        CBValue->setCurrentIndex(CBValue->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
}

// Can be called again at any time: a control of the right kind is kept, one of the wrong kind is
// deleted and replaced. Signals are blocked while the control is filled, and ValueChanged is
// called once at the end instead.
void UserDatumEntry::UpdateControls()
{
    LTitle->setText(Template.Title);
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    const QString value = Template.Value;
    if (!Template.PresetValues.isEmpty()) {
        if (CBValue == nullptr) {
            // Deleting the widget also takes it out of the layout, and the null pointer is what
            // GetValue and SetValue go by.
            delete EBValue;
            EBValue = nullptr;
            CBValue = new QComboBox(this);
            CBValue->setObjectName(QStringLiteral("CBValue"));
            layout->addWidget(CBValue, 1);
            LTitle->setBuddy(CBValue);
            connect(CBValue, &QComboBox::currentTextChanged, this, &UserDatumEntry::ValueChanged);
        }
        // A copy, so the extra entries are for display only and do not enter the template's preset
        // list. With presets A and B, default A and value C, the list offers A, B, C.
        QStringList items = Template.PresetValues;
        if (!Template.AllowEdit) {
            // A list that only offers its items must still offer the default and the value the datum
            // holds (a loaded scan's value), or choosing them again would be impossible.
            for (const QString& extra : {Template.Default, value})
                if (!extra.isEmpty() && !items.contains(extra))
                    items << extra;
        }
        // Without the blocker, clear() and the automatic selection of the first item would reach
        // ValueChanged and overwrite Template.Value.
        const QSignalBlocker block(CBValue);
        CBValue->clear();
        CBValue->setEditable(Template.AllowEdit);
        CBValue->addItems(items);
    } else if (EBValue == nullptr) {
        delete CBValue;
        CBValue = nullptr;
        EBValue = new QLineEdit(this);
        EBValue->setObjectName(QStringLiteral("EBValue"));
        layout->addWidget(EBValue, 1);
        LTitle->setBuddy(EBValue);
        connect(EBValue, &QLineEdit::textChanged, this, &UserDatumEntry::ValueChanged);
    }
    {
        // Filling a list selects its first item; the datum's value is what counts.
        const QSignalBlocker block(CBValue != nullptr ? static_cast<QObject*>(CBValue) : EBValue);
        SetValue(value);
    }
    // Brings the template in line with what the control really shows and lets the form judge the
    // OK button again.
    ValueChanged();
}

// The value is copied first, because the form's check reads the templates and not the controls.
void UserDatumEntry::ValueChanged()
{
    Template.Value = GetValue();
    form_.UpdateOKButton();
}

FrmUserData::FrmUserData(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmUserData"));
    setWindowTitle(tr("User Data"));
    resize(615, 402);

    SBUserData = new QScrollArea(this);
    SBUserData->setObjectName(QStringLiteral("SBUserData"));
    SBUserData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SBUserData->setWidgetResizable(true);
    rowsParent_ = new QWidget(SBUserData);
    rowsLayout_ = new QVBoxLayout(rowsParent_);
    // The stretch stays the last item of the layout and pushes the rows to the top; UpdateDatum
    // inserts in front of it.
    rowsLayout_->addStretch(1);
    SBUserData->setWidget(rowsParent_);

    ButtonPanel1 = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ButtonPanel1->setObjectName(QStringLiteral("ButtonPanel1"));
    ButtonPanel1->button(QDialogButtonBox::Ok)->setEnabled(false);
    connect(ButtonPanel1, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ButtonPanel1, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SBUserData, 1);
    layout->addWidget(ButtonPanel1);
}

int FrmUserData::Count() const
{
    return static_cast<int>(rows_.size());
}

const app::UserDatumTemplate* FrmUserData::GetDatum(int index) const
{
    return index >= 0 && index < Count() ? &rows_[static_cast<size_t>(index)]->Template : nullptr;
}

UserDatumEntry* FrmUserData::FindEntry(const QString& id) const
{
    for (UserDatumEntry* row : rows_)
        if (row->Template.Id == id)
            return row;
    return nullptr;
}

// True for a form without rows, so OK is then enabled. Only an empty text counts as blank; spaces
// count as content.
bool FrmUserData::AllRequiredFilled() const
{
    for (const UserDatumEntry* row : rows_)
        if (!row->Template.AllowBlank && row->Template.Value.isEmpty())
            return false;
    return true;
}

void FrmUserData::UpdateOKButton()
{
    ButtonPanel1->button(QDialogButtonBox::Ok)->setEnabled(AllRequiredFilled());
}

// Ids are unique among the rows because an existing row is always merged into. A scan may change
// the value, title and default of a settings row, but not its rules.
bool FrmUserData::UpdateDatum(const app::UserDatumTemplate& t, bool fromSettings)
{
    UserDatumEntry* row = FindEntry(t.Id);
    const bool made = row == nullptr;
    if (made) {
        row = new UserDatumEntry(*this, t, rowsParent_);
        // Before the closing stretch: rows stay in creation order at the top.
        rowsLayout_->insertWidget(rowsLayout_->count() - 1, row);
        rows_.push_back(row);
        // A new row starts with exactly one mark; the other is added when the second source names
        // the same Id.
        row->Template.FromSettings = fromSettings;
        row->Template.FromScan = !fromSettings;
    } else {
        app::UserDatumTemplate& r = row->Template;
        r.Value = t.Value;
        r.Title = t.Title;
        r.Default = t.Default;
        if (fromSettings) {
            // The settings own the rules and the list; a scan only adds to the list.
            r.AllowBlank = t.AllowBlank;
            r.AllowEdit = t.AllowEdit;
            r.CheckValue = t.CheckValue;
            r.DefaultOnNew = t.DefaultOnNew;
            r.PassValue = t.PassValue;
            // Emptied so that entries removed from the settings disappear. For a scan the list is
            // kept: A, B joined with B, C becomes A, B, C.
            r.PresetValues.clear();
        }
        for (const QString& v : t.PresetValues)
            if (!r.PresetValues.contains(v))
                r.PresetValues << v;
        // Marks are only added here, so a row known to both sources keeps both.
        r.FromScan = !fromSettings || r.FromScan;
        r.FromSettings = r.FromSettings || fromSettings;
    }
    // Replaces any value entered or loaded before, for new and merged rows alike.
    if (fromSettings)
        row->Template.Value = row->Template.Default;
    // Needed for a new row too: its constructor ran before it was in rows_, so the OK button did
    // not yet take it into account, and the marks and value were set since.
    row->UpdateControls();
    return made;
}

// rows_ holds plain pointers, so the widget and its entry must go together. Later rows move down
// by one, which is why the callers loop from the end. References to the row's template are dead
// afterwards.
void FrmUserData::freeRow(int index)
{
    delete rows_[static_cast<size_t>(index)];
    rows_.erase(rows_.begin() + index);
}

bool FrmUserData::RemoveDatum(const QString& id, bool force)
{
    for (int i = Count() - 1; i >= 0; --i) {
        app::UserDatumTemplate& t = rows_[static_cast<size_t>(i)]->Template;
        if (t.Id != id)
            continue;
        // A row kept for the scan gives up its settings mark, and the result is false although the
        // row changed.
        if (t.FromScan && !force) {
            // No longer defined in the settings: dropping the loaded scan's rows must drop it too.
            t.FromSettings = false;
            return false;
        }
        freeRow(i);
        UpdateOKButton();
        return true;
    }
    return false;
}

// The two member pointers name the mark to drop and the mark that saves a row. A row with only the
// first mark is deleted along with its value.
void FrmUserData::dropSource(bool app::UserDatumTemplate::*source, bool app::UserDatumTemplate::*other)
{
    for (int i = Count() - 1; i >= 0; --i) {
        app::UserDatumTemplate& t = rows_[static_cast<size_t>(i)]->Template;
        if (t.*other)
            t.*source = false;
        else
            freeRow(i);
    }
    UpdateOKButton();
}

void FrmUserData::RemoveSettingsEntries()
{
    dropSource(&app::UserDatumTemplate::FromSettings, &app::UserDatumTemplate::FromScan);
}

void FrmUserData::RemoveScanEntries()
{
    dropSource(&app::UserDatumTemplate::FromScan, &app::UserDatumTemplate::FromSettings);
}

// Rows without DefaultOnNew keep their value from one scan to the next.
void FrmUserData::ApplyDefaultsOnNew()
{
    for (UserDatumEntry* row : rows_) {
        if (row->Template.DefaultOnNew) {
            row->Template.Value = row->Template.Default;
            row->UpdateControls();
        }
    }
    UpdateOKButton();
}

// Restores by position, so shownValues_ and rows_ must match in number and order.
void FrmUserData::done(int result)
{
    // The rows cannot change while the window is shown; the check only guards against a close
    // without a show.
    if (result != QDialog::Accepted && shownValues_.size() == Count())
        for (int i = 0; i < Count(); ++i) {
            UserDatumEntry* row = rows_[size_t(i)];
            row->Template.Value = shownValues_[i];
            // Shows the restored value again; the template alone would leave the cancelled text in
            // the control.
            row->UpdateControls();
        }
    shownValues_.clear();
    QDialog::done(result);
}

void FrmUserData::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    shownValues_.clear();
    for (const UserDatumEntry* row : rows_)
        shownValues_ << row->Template.Value;
    UpdateOKButton();
    // The operator types at once: into the first entry that still needs a value, else the first.
    UserDatumEntry* first = nullptr;
    for (UserDatumEntry* row : rows_)
        if (!row->Template.AllowBlank && row->GetValue().isEmpty()) {
            first = row;
            break;
        }
    if (first == nullptr && !rows_.empty())
        first = rows_.front();
    // The title's buddy is whichever value control the row has at present, so no distinction is
    // needed here.
    if (first != nullptr)
        first->LTitle->buddy()->setFocus();
}

} // namespace hbx::ui
