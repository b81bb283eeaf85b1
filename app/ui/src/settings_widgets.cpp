/*
 * Builds the input controls of the settings windows on stock Qt widgets, keeping each value in one
 * place: a colour as a number, a path in its line edit, a selection in the button group, a date in
 * the date edit itself. A browse or colour click asks the dialog service, and the answer goes
 * through the setter that program code uses too, so the change signals fire alike for both. A
 * cancelled dialog leaves the value as it was.
 */
#include "settings_widgets.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace hbx::ui {

quint32 ColorToValue(const QColor& c)
{
    // Red goes into the low byte, so QColor(255, 128, 0) becomes 0x0080FF; the alpha is not kept.
    return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16;
}

QColor ValueToColor(quint32 value)
{
    return QColor(int(value & 0xFF), int(value >> 8 & 0xFF), int(value >> 16 & 0xFF));
}

ColorButton::ColorButton(Dialogs& dialogs, const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), dialogs_(dialogs)
{
    // The size comes first because updateSwatch() paints at iconSize(). The swatch is drawn here
    // since setting the initial value 0 again would return early and leave the button without one.
    setIconSize(QSize(32, 16));
    updateSwatch();
    connect(this, &QPushButton::clicked, this, &ColorButton::choose);
}

void ColorButton::SetButtonColor(quint32 value)
{
    // Masked before the comparison, so 0xFF0000FF after 0x000000FF counts as no change and emits
    // nothing.
    value &= 0x00FFFFFF;
    if (value == value_)
        return;
    value_ = value;
    updateSwatch();
    emit colorChanged();
}

CheckBoxLabel::CheckBoxLabel(const QString& caption, QCheckBox* box, QWidget* parent) : QLabel(caption, parent)
{
    setBuddy(box);
}

void CheckBoxLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    auto* box = qobject_cast<QCheckBox*>(buddy());
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && box != nullptr &&
        box->isEnabled())
        box->click();
}

const ColourDialogSpec& SettingsColourDialog()
{
    static const ColourDialogSpec spec = [] {
        ColourDialogSpec s;
        s.title = QCoreApplication::translate("FrmSettings", "Select colour");
        // The sixteen standard colours, then money green, sky blue, cream and medium grey ($00BBGGRR).
        for (quint32 v : {0x000000u, 0x000080u, 0x008000u, 0x008080u, 0x800000u, 0x800080u, 0x808000u, 0x808080u,
                          0xC0C0C0u, 0x0000FFu, 0x00FF00u, 0x00FFFFu, 0xFF0000u, 0xFF00FFu, 0xFFFF00u, 0xFFFFFFu})
            s.basicColours << ValueToColor(v);
        for (quint32 v : {0xC0DCC0u, 0xF0CAA6u, 0xF0FBFFu, 0xA4A0A0u})
            s.customColours << ValueToColor(v);
        return s;
    }();
    return spec;
}

void ColorButton::choose()
{
    if (const auto c = dialogs_.colour(this, color(), SettingsColourDialog()))
        SetButtonColor(ColorToValue(*c));
}

void ColorButton::updateSwatch()
{
    QPixmap swatch(iconSize());
    swatch.fill(color());
    QPainter p(&swatch);
    p.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom edges at x + width and y + height; for 32 by 16
    // the rectangle must be 31 by 15 to stay inside.
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    p.end();
    setIcon(QIcon(swatch));
}

PathEdit::PathEdit(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), edit_(new QLineEdit(this)), button_(new QToolButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(edit_, 1);
    row->addWidget(button_);
    button_->setText(QStringLiteral("..."));
    // A label naming this control gives the focus to its edit.
    setFocusProxy(edit_);
    // browse() is virtual; it runs only on a click, when the derived edit is fully constructed.
    connect(button_, &QToolButton::clicked, this, [this] {
        emit buttonClicked();
        if (const auto chosen = browse())
            setPath(*chosen);
    });
}

QString PathEdit::path() const
{
    return edit_->text();
}

void PathEdit::setPath(const QString& p)
{
    edit_->setText(p);
}

QString PathEdit::startPath() const
{
    if (!path().isEmpty())
        return path();
    return initialDir.isEmpty() ? QDir::homePath() : initialDir;
}

FileNameEdit::FileNameEdit(Dialogs& dialogs, QWidget* parent) : PathEdit(dialogs, parent)
{
    connect(lineEdit(), &QLineEdit::textChanged, this, &FileNameEdit::fileNameChanged);
}

std::optional<QString> FileNameEdit::browse()
{
    FileDialogSpec spec;
    spec.objectName = objectName() + QStringLiteral("Dialog");
    spec.title = dialogTitle;
    spec.filter = filter;
    spec.defaultSuffix = defaultExt;
    spec.confirmOverwrite = confirmOverwrite;
    spec.mustExist = mustExist;
    return kind == Kind::Save ? dialogs_.saveFileName(this, spec, startPath())
                              : dialogs_.openFileName(this, spec, startPath());
}

DirectoryEdit::DirectoryEdit(Dialogs& dialogs, QWidget* parent) : PathEdit(dialogs, parent)
{
    connect(lineEdit(), &QLineEdit::textChanged, this, &DirectoryEdit::directoryChanged);
}

std::optional<QString> DirectoryEdit::browse()
{
    return dialogs_.directory(this, dialogTitle, startPath());
}

RadioGroup::RadioGroup(const QString& caption, QWidget* parent) : QGroupBox(caption, parent), group_(new QButtonGroup(this))
{
    new QVBoxLayout(this);
    // A change of selection toggles two buttons, the old one off and the new one on; passing on
    // only the checked one gives one signal.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit itemIndexChanged(id);
    });
}

void RadioGroup::setItems(const QStringList& items)
{
    // Read before the buttons go, since the group forgets the selection with them.
    const int selected = ItemIndex();
    for (QAbstractButton* b : group_->buttons()) {
        group_->removeButton(b);
        delete b;
    }
    items_ = items;
    const QSignalBlocker quiet(group_);
    for (int i = 0; i < items_.size(); ++i) {
        auto* b = new QRadioButton(items_[i], this);
        layout()->addWidget(b);
        group_->addButton(b, i);
        b->setChecked(i == selected);
    }
    // With item 2 selected and only two new items, no button was checked above, so the loss is
    // reported here.
    if (selected >= items_.size())
        emit itemIndexChanged(-1);
}

QAbstractButton* RadioGroup::button(int index) const
{
    return group_->button(index);
}

int RadioGroup::ItemIndex() const
{
    return group_->checkedId(); // -1 when none is checked
}

void RadioGroup::SetItemIndex(int index)
{
    if (index < 0 || index >= items_.size())
        index = -1;
    if (index == ItemIndex())
        return;
    // Silences idToggled, which would report a selection a second time; the emit below is this
    // object's own signal and still goes out.
    const QSignalBlocker quiet(group_);
    if (index < 0) {
        // An exclusive group keeps one button checked; unchecking the last needs it lifted.
        group_->setExclusive(false);
        // Some button is checked here: with none, the index -1 would have equalled ItemIndex() and
        // returned above.
        group_->checkedButton()->setChecked(false);
        group_->setExclusive(true);
    } else {
        group_->button(index)->setChecked(true);
    }
    emit itemIndexChanged(index);
}

// The blank state is the minimum date, shown as a blank text; no audit log goes back that far.
DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setMinimumDate(QDate(1900, 1, 1));
    // A blank rather than an empty text, because an empty one switches the special value off.
    setSpecialValueText(QStringLiteral(" "));
    setCalendarPopup(true);
    // calendarWidget() exists only once the calendar popup is on.
    calendarWidget()->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    calendarWidget()->setNavigationBarVisible(true);
    clear();
}

void DateEdit::setOptionalDate(const QDate& d)
{
    // 1900-01-01 itself is valid but reads back as blank.
    if (d.isValid())
        setDate(d);
    else
        clear();
}

void DateEdit::clear()
{
    setDate(minimumDate());
}

void DateEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Delete) {
        clear();
        return;
    }
    const bool startsEditing = (!e->text().isEmpty() && e->text().front().isDigit()) || e->key() == Qt::Key_Up ||
                               e->key() == Qt::Key_Down || e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown;
    // Digits and the stepping keys act on the date already there, so a blank edit takes today
    // first; otherwise Up would step from 1900. Other keys, such as Tab, leave it blank.
    if (isEmpty() && startsEditing)
        setDate(QDate::currentDate());
    QDateEdit::keyPressEvent(e);
}

void DateEdit::mousePressEvent(QMouseEvent* e)
{
    if (isEmpty())
        setDate(QDate::currentDate());
    QDateEdit::mousePressEvent(e);
}

} // namespace hbx::ui
