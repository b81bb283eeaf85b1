/*
 * Lets the operator pick one aperture in either of two modes sharing the dialog: a list of
 * recommendations, or three radio buttons with two number edits. SetRecommendations and
 * SetFallback choose the mode by hiding one part, and GetAperture reads that same state to know
 * where the answer lies. In fallback mode each edit's text is turned at once into a stored
 * aperture, -1 when invalid, from which the handlers derive the OK button and the unit labels.
 * SetLeastAperture has to come first, because the stored values are raised to its limit as they
 * are computed.
 */
#include "frm_aperture.h"

#include "up_down.h"

#include "hbx/app/param_model.h"
#include "hbx/ui/frm_settings.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace hbx::ui {

namespace {

// Returns the widget with its own type, so that creating, naming and assigning it fit in one
// expression.
template <typename W>
W* named(W* w, const char* name)
{
    w->setObjectName(QLatin1StringView(name));
    return w;
}

// Digits only, right-aligned; the range is checked on every change, never clamped.
QLineEdit* numberEdit(QWidget* parent, const char* name, int maxLength, const QString& hint)
{
    auto* e = named(new QLineEdit(parent), name);
    e->setMaxLength(maxLength);
    e->setAlignment(Qt::AlignRight);
    // The pattern accepts an empty text too, so the edit can be cleared while typing; numberWithin
    // then turns it down.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    e->setToolTip(hint);
    // Disabled at first because the ISO/IEC 15415 button starts checked; the radio handlers enable
    // the edit that belongs to the chosen button.
    e->setEnabled(false);
    return e;
}

// The edit's whole number when it lies within the up-down's bounds.
bool numberWithin(const QLineEdit* edit, const UpDown* bounds, int& value)
{
    // An empty text fails the conversion. On failure value stays untouched, so callers have to go
    // by the result.
    bool ok = false;
    const int v = edit->text().toInt(&ok);
    if (!ok || v < bounds->minimum() || v > bounds->maximum())
        return false;
    value = v;
    return true;
}

// perc % of the module size, rounded, at most the largest aperture the decode manager grades with;
// -1 when that gives no usable aperture (no module size measured).
int32_t percentageAperture(int perc, double moduleSize)
{
    // 80 % of a 254 µm module is 203.2, which becomes 203. A module size of 0 gives 0 and so ends
    // as -1.
    const double um = perc * moduleSize / 100.0;
    // Tested before rounding, because an infinite, NaN or too large double has no valid int32_t
    // value.
    if (!std::isfinite(um) || um >= double(std::numeric_limits<int32_t>::max()))
        return -1;
    const int32_t rounded = app::RoundHalfAwayInt(um);
    return rounded > 0 ? app::MeasurableAperture(rounded) : -1;
}

// Adding the widgets to the row's layout makes the row their parent, whatever parent they were
// created with. The radio buttons are kept out of it, since they exclude each other only while
// they share one parent.
QWidget* numberRow(QWidget* parent, QLineEdit* edit, UpDown* upDown, QLabel* units)
{
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    edit->setFixedWidth(50);
    l->addWidget(edit);
    l->addWidget(upDown);
    l->addSpacing(4);
    l->addWidget(units, 1);
    return row;
}

} // namespace

FrmAperture::FrmAperture(const FrmSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings)
{
    setObjectName(QStringLiteral("FrmAperture"));
    setWindowTitle(tr("Select Verification Aperture"));

    ButtonPanel1 = named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "ButtonPanel1");
    connect(ButtonPanel1, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ButtonPanel1, &QDialogButtonBox::rejected, this, &QDialog::reject);

    LPrompt = named(new QLabel(this), "LPrompt");
    LPrompt->setWordWrap(true);
    LPrompt->setTextFormat(Qt::PlainText);

    LBApertures = named(new QListWidget(this), "LBApertures");
    // Needed for Enter and Escape, which eventFilter handles before the list sees them.
    LBApertures->installEventFilter(this);
    connect(LBApertures, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    GBFallback = named(new QGroupBox(this), "GBFallback");
    GBFallback->hide();
    RBUseBackend = named(new QRadioButton(QStringLiteral("ISO/IEC 15415"), GBFallback), "RBUseBackend");
    // Checked before the signals are connected, so no handler runs while the widgets used by the
    // handlers are still being made.
    RBUseBackend->setChecked(true);
    RBUsePercMod = named(new QRadioButton(tr("Percentage of module size:"), GBFallback), "RBUsePercMod");
    RBUseCustom = named(new QRadioButton(tr("Fixed value:"), GBFallback), "RBUseCustom");
    EdtPercMod = numberEdit(GBFallback, "EdtPercMod", 3, tr("50% - 80%"));
    EdtCustom = numberEdit(GBFallback, "EdtCustom", 4, tr("75\u00B5m - 3000\u00B5m"));
    // The bounds are those of the settings' default aperture, so both windows accept the same values.
    UDPercMod = named(new UpDown(EdtPercMod, settings.UDDefAperturePerc->minimum(),
                                 settings.UDDefAperturePerc->maximum(), GBFallback),
                      "UDPercMod");
    UDCustom = named(new UpDown(EdtCustom, settings.UDDefApertureFixed->minimum(),
                                settings.UDDefApertureFixed->maximum(), GBFallback),
                     "UDCustom");
    LPercModUnits = named(new QLabel(QStringLiteral("%"), GBFallback), "LPercModUnits");
    LCustomUnits = named(new QLabel(tr("\u00B5m"), GBFallback), "LCustomUnits");
    LLeastAperture = named(new QLabel(GBFallback), "LLeastAperture");
    LLeastAperture->setWordWrap(true);
    LLeastAperture->setTextFormat(Qt::PlainText);

    auto* grid = new QGridLayout(GBFallback);
    grid->addWidget(RBUseBackend, 0, 0, 1, 2);
    grid->addWidget(RBUsePercMod, 1, 0);
    grid->addWidget(numberRow(GBFallback, EdtPercMod, UDPercMod, LPercModUnits), 1, 1);
    grid->addWidget(RBUseCustom, 2, 0);
    grid->addWidget(numberRow(GBFallback, EdtCustom, UDCustom, LCustomUnits), 2, 1);
    grid->addWidget(LLeastAperture, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LPrompt);
    layout->addWidget(LBApertures, 1);
    layout->addWidget(GBFallback, 1);
    layout->addWidget(ButtonPanel1);

    connect(RBUseBackend, &QRadioButton::toggled, this, &FrmAperture::RBUseBackendChange);
    connect(RBUsePercMod, &QRadioButton::toggled, this, &FrmAperture::RBUsePercModChange);
    connect(RBUseCustom, &QRadioButton::toggled, this, &FrmAperture::RBUseCustomChange);
    connect(EdtPercMod, &QLineEdit::textChanged, this, &FrmAperture::EdtPercModChange);
    connect(EdtCustom, &QLineEdit::textChanged, this, &FrmAperture::EdtCustomChange);
}

// Switches to list mode and replaces what an earlier use left behind. An empty array leaves no
// line selected and OK disabled.
void FrmAperture::SetRecommendations(const app::TApertureRecArray& recs)
{
    LPrompt->setText(
        tr("Multiple recommendations from plugins, please select which aperture should be used for verification:"));
    GBFallback->hide();
    LBApertures->show();
    LBApertures->clear();
    Apertures.clear();
    // Row and position in Apertures must stay the same, since GetAperture uses the current row as
    // the index: both are cleared together and grow together.
    for (const app::TApertureRec& rec : recs) {
        Apertures.push_back(rec.Aperture);
        // Both values go into one arg call, so a "%2" inside a title is not taken for a
        // placeholder.
        LBApertures->addItem(QStringLiteral("%1: %2").arg(rec.Title, apertureText(rec.Aperture)));
    }
    LBApertures->setCurrentRow(recs.empty() ? -1 : 0);
    // An earlier fallback may have left OK disabled; here a selected line is a valid choice.
    setOkEnabled(!recs.empty());
    LBApertures->setFocus();
}

void FrmAperture::SetLeastAperture(int32_t um)
{
    // Zero or less means that there is no limit: graded then changes nothing and the note below is
    // hidden.
    LeastAperture = um > 0 ? app::MeasurableAperture(um) : 0;
    // The percentage and the fixed value may each fall below it: said once for both.
    LLeastAperture->setText(LeastAperture > 0 ? tr("The optics blur by %1 already: a smaller aperture is graded at %1.")
                                                    .arg(apertureText(LeastAperture))
                                              : QString());
    LLeastAperture->setVisible(LeastAperture > 0);
}

// Switches to fallback mode. The module size is stored before the edits are filled, because the
// percentage is converted with it, and the radio button is set last, once both stored apertures
// are up to date.
void FrmAperture::SetFallback(int32_t backendAperture, double moduleSize)
{
    BackendAperture = graded(backendAperture);
    ModuleSize = moduleSize;
    LPrompt->setText(
        tr("No recommendations from plugins, please select which aperture should be used for verification:"));
    LBApertures->hide();
    GBFallback->show();

    RBUseBackend->setText(QStringLiteral("%1: %2").arg(QStringLiteral("ISO/IEC 15415"), apertureText(BackendAperture)));

    int perc = 80;
    settings_.GetDefAperturePerc(perc); // 80 when the setting is invalid
    // Set even when the text is the same, so that the new module size counts.
    EdtPercMod->setText(QString::number(perc));
    // Called by hand because QLineEdit sends textChanged only when the text differs. The same 80 %
    // means 200 µm for a 250 µm module but 400 µm for one of 500 µm.
    EdtPercModChange();
    int fixed = 200;
    settings_.GetDefApertureFixed(fixed); // 200 when the setting is invalid
    EdtCustom->setText(QString::number(fixed));
    EdtCustomChange();

    // 1 selects the percentage, 2 the fixed value, and any other setting the ISO/IEC 15415
    // aperture.
    switch (settings_.GetDefApertureKind()) {
    case 1:
        RBUsePercMod->setChecked(true);
        break;
    case 2:
        RBUseCustom->setChecked(true);
        break;
    default:
        RBUseBackend->setChecked(true);
        break;
    }
    // A radio button already checked sends no change: the handlers set the edits and OK either way.
    RBUsePercModChange();
    // The order of these three calls does not matter, as only the checked button's handler touches
    // OK. They also undo what the edit handlers above did to it: an invalid fixed value must not
    // block OK while another button is chosen.
    RBUseCustomChange();
    RBUseBackendChange();
    ButtonPanel1->button(QDialogButtonBox::Ok)->setFocus();
}

// The fallback values were raised to the least aperture when they were stored; a list entry is
// raised here.
int32_t FrmAperture::GetAperture() const
{
    // isHidden tells whether the group itself was hidden, so the answer also holds once the dialog
    // has closed, when isVisible would be false in both modes.
    if (GBFallback->isHidden()) {
        const int row = LBApertures->currentRow();
        // A line can be current without being selected, and that counts as no choice.
        return row >= 0 && size_t(row) < Apertures.size() && LBApertures->currentItem()->isSelected()
                   ? graded(Apertures[size_t(row)])
                   : -1;
    }
    if (RBUseBackend->isChecked())
        return BackendAperture;
    if (RBUsePercMod->isChecked())
        return PercModAperture;
    if (RBUseCustom->isChecked())
        return CustomAperture;
    return -1;
}

// Makes Enter confirm and Escape cancel while the list has the focus. Both are consumed; other
// keys, such as the arrows, reach the list.
bool FrmAperture::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LBApertures && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            accept();
            return true;
        case Qt::Key_Escape:
            reject();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FrmAperture::setOkEnabled(bool enabled)
{
    ButtonPanel1->button(QDialogButtonBox::Ok)->setEnabled(enabled);
}

// toggled is also sent by the button being switched off, hence the check: only the newly chosen
// button may decide about OK.
void FrmAperture::RBUseBackendChange()
{
    if (RBUseBackend->isChecked())
        setOkEnabled(true);
}

// Only the chosen button's edit accepts input. OK then follows the stored aperture, so returning
// to an invalid number disables it again.
void FrmAperture::RBUsePercModChange()
{
    EdtPercMod->setEnabled(RBUsePercMod->isChecked());
    if (RBUsePercMod->isChecked())
        setOkEnabled(PercModAperture >= 0);
}

void FrmAperture::RBUseCustomChange()
{
    EdtCustom->setEnabled(RBUseCustom->isChecked());
    if (RBUseCustom->isChecked())
        setOkEnabled(CustomAperture >= 0);
}

// Converts the text to micrometres and raises it to the least aperture: 50 with a 200 µm module
// gives 100, which becomes 120 when the least aperture is 120. OK is set without asking which
// button is checked, since the operator can type here only while this one is.
void FrmAperture::EdtPercModChange()
{
    int perc = 0;
    PercModAperture = numberWithin(EdtPercMod, UDPercMod, perc) ? graded(percentageAperture(perc, ModuleSize)) : -1;
    setOkEnabled(PercModAperture >= 0);
    UpdatePercModUnits();
}

// Works like EdtPercModChange, but the number already is the aperture: with a least aperture of
// 100, a typed 75 is stored as 100 while the edit keeps showing 75.
void FrmAperture::EdtCustomChange()
{
    int um = 0;
    CustomAperture = numberWithin(EdtCustom, UDCustom, um) ? graded(um) : -1;
    setOkEnabled(CustomAperture >= 0);
    UpdateCustomUnits();
}

// Shows the stored aperture, already raised to the least one, so the operator sees the value that
// will be used and not the plain percentage.
void FrmAperture::UpdatePercModUnits()
{
    LPercModUnits->setText(PercModAperture < 0 ? QStringLiteral("%")
                                               : QStringLiteral("% = %1").arg(apertureText(PercModAperture)));
}

void FrmAperture::UpdateCustomUnits()
{
    const QString um = tr("\u00B5m");
    if (CustomAperture < 0) {
        LCustomUnits->setText(um);
        return;
    }
    // Without the metric system the size in mil is put beside the unit, as the edit itself takes
    // micrometres in both cases.
    const QString unit =
        settings_.IsMetric() ? um : QStringLiteral("%1 = %2").arg(um, app::ApertureMilText(CustomAperture));
    LCustomUnits->setText(QStringLiteral("%1 (%2)").arg(unit, app::ApertureRefText(CustomAperture)));
}

// With a least aperture of 100, 75 becomes 100 and 150 stays. Negative values pass unchanged, so
// that -1 still means no valid choice and is not turned into an aperture.
int32_t FrmAperture::graded(int32_t um) const
{
    return um >= 0 && um < LeastAperture ? LeastAperture : um;
}

QString FrmAperture::apertureText(int32_t um) const
{
    return app::ApertureText(um, settings_.IsMetric());
}

} // namespace hbx::ui
