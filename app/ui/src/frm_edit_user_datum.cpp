/*
 * Turns a user-datum definition into control states and back, keeping nothing beyond the controls
 * themselves. A caller starts with ClearDatum() or SetDatum(), shows the dialog and reads
 * GetDatum() once it is accepted. Edits in the controls run UserDataChange(), which works out anew
 * whether OK can be pressed. The preset memo also feeds the two drop-down lists, but only when it
 * loses the focus or SetDatum() has filled it.
 */
#include "frm_edit_user_datum.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hbx::ui {

namespace {

// The parent goes last, after the forwarded arguments, because that is where the Qt constructors
// used here expect it: a label takes its text first, the button box its buttons. The parent then
// owns the widget, so nothing here deletes it.
template <class W, class... Args>
W* named(const char* name, QWidget* parent, Args&&... args)
{
    auto* w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QLatin1StringView(name));
    return w;
}

// Refills a free-typing list without losing what it shows.
void setItems(QComboBox* box, const QStringList& items)
{
    // The text has to be read before clear(), which empties the edit field too. Filling an empty
    // box then selects its first item: a box showing "B7" that is refilled with "A1" and "A2"
    // would show "A1", and setEditText() brings "B7" back although the list does not offer it.
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setEditText(text);
}

} // namespace

FrmEditUserDatum::FrmEditUserDatum(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmEditUserDatum"));
    resize(320, 395);

    LTitle = named<QLabel>("LTitle", this, tr("Item Title:"));
    ETitle = named<QLineEdit>("ETitle", this);
    ETitle->setToolTip(tr("The text displayed when entering the content of this user datum, and on reports."));
    CBAllowBlank = named<QCheckBox>("CBAllowBlank", this, tr("Allow Blank Content"));
    CBAllowBlank->setToolTip(
        tr("When unticked, the content must not be empty when scan files or reports are saved: an empty content "
           "shows the user data window with OK disabled until data is entered."));
    CBAllowEdit = named<QCheckBox>("CBAllowEdit", this, tr("Allow Edit"));
    CBAllowEdit->setToolTip(
        tr("Allow free typing of the content; otherwise only the preset values may be chosen from a drop-down list."));
    LDefault = named<QLabel>("LDefault", this, tr("Default:"));
    CBDefault = named<QComboBox>("CBDefault", this);
    CBDefault->setEditable(true);
    CBDefault->setToolTip(tr("The initial value when the software starts, and for each new verification when "
                             "\"Reset to default value each scan\" is ticked."));
    CBDefaultOnNew = named<QCheckBox>("CBDefaultOnNew", this, tr("Reset to default value each scan"));
    CBDefaultOnNew->setToolTip(tr("Reset the content to the default value whenever a bar code is verified."));
    LPassValue = named<QLabel>("LPassValue", this, tr("Pass Value:"));
    CBPassValue = named<QComboBox>("CBPassValue", this);
    CBPassValue->setEditable(true);
    CBPassValue->setToolTip(tr("The value that counts as Pass; the entered value must match it exactly. Used only "
                               "when \"Check value\" is ticked."));
    CBCheckValue = named<QCheckBox>("CBCheckValue", this, tr("Check value"));
    CBCheckValue->setToolTip(
        tr("Compare the entered value with the pass value; Pass or Fail is shown on the standard report."));
    LPresetValues = named<QLabel>("LPresetValues", this, tr("Preset Values:"));
    MPresetValues = named<QPlainTextEdit>("MPresetValues", this);
    MPresetValues->setToolTip(tr("The values offered in a drop-down list, one per line."));
    ButtonPanel1 = named<QDialogButtonBox>("ButtonPanel1", this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ButtonPanel1->button(QDialogButtonBox::Ok)->setEnabled(false);
    LTitle->setBuddy(ETitle);
    LDefault->setBuddy(CBDefault);
    LPassValue->setBuddy(CBPassValue);
    LPresetValues->setBuddy(MPresetValues);

    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : std::initializer_list<QWidget*>{LTitle, ETitle, CBAllowBlank, CBAllowEdit, LDefault, CBDefault,
                                                      CBDefaultOnNew, LPassValue, CBPassValue, CBCheckValue,
                                                      LPresetValues})
        layout->addWidget(w);
    // The stretch of 1 gives the memo the spare height when the dialog grows.
    layout->addWidget(MPresetValues, 1);
    layout->addWidget(ButtonPanel1);

    connect(ButtonPanel1, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ButtonPanel1, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ETitle, &QLineEdit::textChanged, this, &FrmEditUserDatum::UserDataChange);
    for (QCheckBox* box : {CBAllowBlank, CBAllowEdit, CBDefaultOnNew, CBCheckValue})
        connect(box, &QCheckBox::toggled, this, &FrmEditUserDatum::UserDataChange);
    // currentTextChanged comes for typing as well as for choosing from the list, so both ways of
    // giving a value reach the check.
    for (QComboBox* box : {CBDefault, CBPassValue})
        connect(box, &QComboBox::currentTextChanged, this, &FrmEditUserDatum::UserDataChange);
    connect(MPresetValues, &QPlainTextEdit::textChanged, this, &FrmEditUserDatum::UserDataChange);
    // A memo has no end-of-editing signal: leaving it ends the editing.
    MPresetValues->installEventFilter(this);

    // The signals are connected by now, so these setters already run UserDataChange(); every
    // control it reads must exist before this call.
    ClearDatum();
}

void FrmEditUserDatum::ClearDatum()
{
    ETitle->clear();
    CBAllowBlank->setChecked(true);
    CBAllowEdit->setChecked(true);
    CBCheckValue->setChecked(false);
    CBDefaultOnNew->setChecked(false);
    MPresetValues->clear();
    CBDefault->clear();
    CBPassValue->clear();
    CBDefault->setEditText(QString());
    CBPassValue->setEditText(QString());
    setWindowTitle(tr("Create User Datum"));
    // Setters signal only real changes, so a dialog that is already empty would not be checked
    // without this direct call. The empty title leaves OK disabled.
    UserDataChange();
}

void FrmEditUserDatum::SetDatum(const app::UserDatumTemplate& t)
{
    ETitle->setText(t.Title);
    CBDefault->setEditText(t.Default);
    CBDefaultOnNew->setChecked(t.DefaultOnNew);
    CBAllowBlank->setChecked(t.AllowBlank);
    CBAllowEdit->setChecked(t.AllowEdit);
    CBPassValue->setEditText(t.PassValue);
    CBCheckValue->setChecked(t.CheckValue);
    MPresetValues->setPlainText(t.PresetValues.join(u'\n'));
    // Filling the memo from code causes no loss of focus, so the lists are refilled by hand. The
    // default and pass values set above survive, because setItems() keeps the shown text.
    MPresetValuesEditingDone();
    // The caption shows the identifier that was passed in. GetDatum() makes a new one from the
    // title, so the two can differ once the title is edited.
    setWindowTitle(tr("Edit User Datum [%1]").arg(t.Id));
    UserDataChange();
}

app::UserDatumTemplate FrmEditUserDatum::GetDatum() const
{
    app::UserDatumTemplate t;
    t.Title = ETitle->text();
    // Must follow the title: MakeIdentifier() takes no argument and works on what the template
    // holds so far.
    t.Id = t.MakeIdentifier();
    t.Default = CBDefault->currentText();
    t.DefaultOnNew = CBDefaultOnNew->isChecked();
    t.AllowBlank = CBAllowBlank->isChecked();
    t.AllowEdit = CBAllowEdit->isChecked();
    t.CheckValue = CBCheckValue->isChecked();
    t.PassValue = CBPassValue->currentText();
    // Read from the memo and not from the drop-down lists, which can lag behind it while it still
    // has the focus.
    t.PresetValues = presetLines();
    return t;
}

QString FrmEditUserDatum::GetDatumTitle() const
{
    return ETitle->text();
}

QStringList FrmEditUserDatum::presetLines() const
{
    // "A", a blank line and "B" give two entries. An empty memo splits into one empty string,
    // which is removed as well, so the list is then really empty, as UserDataChange() needs it.
    // Lines of spaces and repeated lines stay.
    QStringList lines = MPresetValues->toPlainText().split(u'\n');
    lines.removeAll(QString());
    return lines;
}

void FrmEditUserDatum::MPresetValuesEditingDone()
{
    const QStringList lines = presetLines();
    setItems(CBDefault, lines);
    setItems(CBPassValue, lines);
}

void FrmEditUserDatum::UserDataChange()
{
    // Disabling only greys the box: its text stays and GetDatum() still returns it.
    CBPassValue->setEnabled(CBCheckValue->isChecked());
    // One way is enough. With blank and typing both off, no default and a memo of blank lines this
    // is false and OK stays off; a default of "A" makes it true.
    const bool valueObtainable = CBAllowBlank->isChecked() || CBAllowEdit->isChecked() ||
                                 !CBDefault->currentText().isEmpty() || !presetLines().isEmpty();
    ButtonPanel1->button(QDialogButtonBox::Ok)->setEnabled(!ETitle->text().isEmpty() && valueObtainable);
}

void FrmEditUserDatum::showEvent(QShowEvent* e)
{
    // Runs at each show and so overrides the OK state that SetDatum() has just worked out: a
    // complete definition opens with OK off, and the next edit has it judged again.
    QDialog::showEvent(e);
    // Nothing to confirm until something has changed.
    ButtonPanel1->button(QDialogButtonBox::Ok)->setEnabled(false);
}

bool FrmEditUserDatum::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == MPresetValues && e->type() == QEvent::FocusOut)
        MPresetValuesEditingDone();
    // The event is passed on, not swallowed, so the memo still handles its own loss of focus.
    return QDialog::eventFilter(watched, e);
}

} // namespace hbx::ui
