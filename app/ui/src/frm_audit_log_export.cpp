/*
 * Asks for the target, date range and CSV options of an audit log export, then carries it out.
 * AskAndExportAuditLog shows the dialog and, once confirmed, hands over to RunAuditLogExport,
 * which copies the choices out of the widgets, runs the export on a worker thread and reports the
 * outcome. The CSV options are refilled whenever they are found empty, at construction, at each
 * showing and before each export, because the export takes the first character of each.
 */
#include "frm_audit_log_export.h"

#include "settings_widgets.h"

#include "hbx/app/conf_files.h"
#include "hbx/app/run_in_thread.h"
#include "hbx/ui/dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace hbx::ui {

namespace {

// The busy window appears only for an export that takes longer than this.
constexpr int kBusyDelayMs = 100;

// One printable ASCII character: the export writes UTF-8, where any other byte would break a text.
QLineEdit* oneCharEdit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1StringView(name));
    e->setMaxLength(1);
    // The question mark permits an empty edit, so the operator can delete the character before
    // typing another; InitCSVOptions fills a field left empty.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x20-\\x7E]?")), e));
    return e;
}

QLabel* label(const char* name, const QString& caption, QWidget* parent)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1StringView(name));
    return l;
}

} // namespace

// A comma between the fields would clash with decimal commas: where 1.5 is written 1,5, the fields
// are parted by semicolons.
QChar ListSeparator(const QLocale& locale)
{
    return locale.decimalPoint() == QStringLiteral(",") ? u';' : u',';
}

FrmAuditLogExport::FrmAuditLogExport(Dialogs& dialogs, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAuditLogExport"));
    setWindowTitle(tr("Audit log export"));

    LblCSVFileName = label("LblCSVFileName", tr("File Name:"), this);
    FNECSVFileName = new FileNameEdit(dialogs, this);
    FNECSVFileName->setObjectName(QStringLiteral("FNECSVFileName"));
    // The name is that of a file to be written, so the picker works as a save dialog and asks
    // before an existing file is replaced.
    FNECSVFileName->kind = FileNameEdit::Kind::Save;
    FNECSVFileName->dialogTitle = tr("Export audit log");
    FNECSVFileName->filter = tr("CSV files (*.csv);;PDF files (*.pdf)");
    FNECSVFileName->defaultExt = QStringLiteral("csv");
    FNECSVFileName->confirmOverwrite = true;
    LblCSVFileName->setBuddy(FNECSVFileName);

    GBDateRange = new QGroupBox(tr("Date Range"), this);
    GBDateRange->setObjectName(QStringLiteral("GBDateRange"));
    LblDateRangeHint =
        label("LblDateRangeHint", tr("Dates are inclusive and may be left blank to remove restrictions."), GBDateRange);
    LblDateRangeHint->setWordWrap(true);
    PnlDateEditContainer = new QWidget(GBDateRange);
    PnlDateEditContainer->setObjectName(QStringLiteral("PnlDateEditContainer"));
    LblDateFrom = label("LblDateFrom", tr("From:"), PnlDateEditContainer);
    LblDateTo = label("LblDateTo", tr("To:"), PnlDateEditContainer);
    DateEdtFrom = new DateEdit(PnlDateEditContainer);
    DateEdtFrom->setObjectName(QStringLiteral("DateEdtFrom"));
    DateEdtTo = new DateEdit(PnlDateEditContainer);
    DateEdtTo->setObjectName(QStringLiteral("DateEdtTo"));
    LblDateFrom->setBuddy(DateEdtFrom);
    LblDateTo->setBuddy(DateEdtTo);
    // Two controls per line, equal widths, 10 pixels apart.
    auto* dates = new QGridLayout(PnlDateEditContainer);
    dates->setContentsMargins(0, 0, 0, 0);
    dates->setHorizontalSpacing(10);
    dates->addWidget(LblDateFrom, 0, 0);
    dates->addWidget(LblDateTo, 0, 1);
    dates->addWidget(DateEdtFrom, 1, 0);
    dates->addWidget(DateEdtTo, 1, 1);
    dates->setColumnStretch(0, 1);
    dates->setColumnStretch(1, 1);
    auto* range = new QVBoxLayout(GBDateRange);
    range->addWidget(LblDateRangeHint);
    range->addWidget(PnlDateEditContainer);

    GBCSVOptions = new QGroupBox(tr("CSV Options"), this);
    GBCSVOptions->setObjectName(QStringLiteral("GBCSVOptions"));
    LblCSVSeparator = label("LblCSVSeparator", tr("Separator:"), GBCSVOptions);
    EdtCSVSeparator = oneCharEdit("EdtCSVSeparator", GBCSVOptions);
    LblCSVQuote = label("LblCSVQuote", tr("Quote:"), GBCSVOptions);
    EdtCSVQuote = oneCharEdit("EdtCSVQuote", GBCSVOptions);
    LblCSVSeparator->setBuddy(EdtCSVSeparator);
    LblCSVQuote->setBuddy(EdtCSVQuote);
    auto* options = new QFormLayout(GBCSVOptions);
    options->addRow(LblCSVSeparator, EdtCSVSeparator);
    options->addRow(LblCSVQuote, EdtCSVQuote);

    ButtonPanel = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    connect(ButtonPanel, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ButtonPanel, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addWidget(LblCSVFileName);
    column->addWidget(FNECSVFileName);
    column->addWidget(GBDateRange);
    column->addWidget(GBCSVOptions);
    column->addStretch(1);
    column->addWidget(ButtonPanel);

    connect(FNECSVFileName, &FileNameEdit::fileNameChanged, this, &FrmAuditLogExport::FNECSVFileNameChange);
    // Called by hand because no change has been signalled yet: without a name, OK has to start
    // disabled.
    FNECSVFileNameChange(FNECSVFileName->FileName());
    // Filled now, not at the first showing: the settings window's snapshot (this window is its child)
    // would take that for a change of the operator's.
    InitCSVOptions();
}

// Runs at every showing, not just the first, since the dialog is kept between uses and the
// operator may have emptied a field the last time.
void FrmAuditLogExport::showEvent(QShowEvent* e)
{
    FormShow();
    QDialog::showEvent(e);
}

// Prepares the window before it appears: fills empty CSV options, sets the least width from the
// date group's own size plus 30 pixels for the margins around it, and brings OK in line with the
// file name.
void FrmAuditLogExport::FormShow()
{
    InitCSVOptions();
    // The layout keeps the blocks apart, the hint wrapping included; only the width needs a floor.
    setMinimumWidth(GBDateRange->sizeHint().width() + 30);
    FNECSVFileNameChange(FNECSVFileName->FileName());
}

// The name is the only condition for OK. Blank dates mean no limit, and empty CSV options are
// filled in before the export.
void FrmAuditLogExport::FNECSVFileNameChange(const QString& name)
{
    ButtonPanel->button(QDialogButtonBox::Ok)->setEnabled(!name.isEmpty());
}

// Touches only empty fields, so a character the operator chose stays for the next export, and
// calling this repeatedly does no harm.
void FrmAuditLogExport::InitCSVOptions()
{
    if (EdtCSVSeparator->text().isEmpty())
        EdtCSVSeparator->setText(ListSeparator());
    if (EdtCSVQuote->text().isEmpty())
        EdtCSVQuote->setText(QStringLiteral("\""));
}

// startOfDay gives the first moment that exists on that day, which can be later than midnight
// where the clocks change at that hour.
QDateTime FrmAuditLogExport::fromTime() const
{
    const QDate d = DateEdtFrom->optionalDate();
    return d.isValid() ? d.startOfDay() : QDateTime();
}

// The last millisecond of the day, so that the chosen day itself is still part of the range: To 5
// March includes an entry made at 23:59:59 on 5 March.
QDateTime FrmAuditLogExport::toTime() const
{
    const QDate d = DateEdtTo->optionalDate();
    return d.isValid() ? QDateTime(d, QTime(23, 59, 59, 999)) : QDateTime();
}

// Can be called without showing the dialog, as long as the form has a file name. The outcome is
// both reported here and returned, so callers need no message of their own.
bool RunAuditLogExport(FrmAuditLogExport& form, app::ConfFiles& conf, Dialogs& dialogs, const QString& source,
                       QWidget* owner)
{
    // Has to come before the two front() calls below, which are undefined on an empty string: the
    // dialog can be confirmed with either field cleared.
    form.InitCSVOptions();
    // Everything is read from the widgets here, on the calling thread, because widgets must not be
    // used from the worker.
    const QString dest = form.FNECSVFileName->FileName();
    const QDateTime from = form.fromTime();
    const QDateTime to = form.toTime();
    const QChar separator = form.EdtCSVSeparator->text().front();
    const QChar quote = form.EdtCSVQuote->text().front();
    const QString caption = FrmAuditLogExport::tr("Audit log export: “%1”").arg(dest);

    bool ok = false;
    // The job captures these locals by reference and ok is read straight afterwards, so this
    // relies on RunInThread returning only once the job has finished. ExportAuditLog is static:
    // the worker does not use conf, which is needed again below.
    app::RunInThread([&] { ok = app::ConfFiles::ExportAuditLog(source, dest, from, to, separator, quote); }, caption,
                     owner, kBusyDelayMs);
    // Audited after the export, so the log records only exports that succeeded. The entry has the
    // same text as the busy window, with the target's name in it.
    if (ok)
        conf.Audit(app::asSettings, caption);
    else
        dialogs.showError(owner, FrmAuditLogExport::tr("Failed to export audit log to “%1”").arg(dest));
    return ok;
}

// Cancelling exports nothing and writes no audit entry, but what was typed stays in the form for
// the next time.
void AskAndExportAuditLog(FrmAuditLogExport& form, app::ConfFiles& conf, Dialogs& dialogs, const QString& source,
                          QWidget* owner)
{
    if (form.exec() == QDialog::Accepted)
        RunAuditLogExport(form, conf, dialogs, source, owner);
}

} // namespace hbx::ui
