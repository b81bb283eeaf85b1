// The audit log export: a dialog asks for the file (".pdf" gives a PDF table, anything else CSV), an
// optional date range and the CSV separator and quote; the export then runs on a worker thread behind
// the busy window. The dialog is made once and keeps its values between uses.
#pragma once

#include <QChar>
#include <QDateTime>
#include <QDialog>
#include <QLocale>

class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace hbx::app {
class ConfFiles;
}

namespace hbx::ui {

class DateEdit;
class Dialogs;
class FileNameEdit;

// The list separator of a locale: ";" where "," is the decimal separator, else ",".
QChar ListSeparator(const QLocale& locale = QLocale());

class FrmAuditLogExport : public QDialog {
    Q_OBJECT
public:
    explicit FrmAuditLogExport(Dialogs& dialogs, QWidget* parent = nullptr);

    QDialogButtonBox* ButtonPanel;
    DateEdit* DateEdtFrom;
    DateEdit* DateEdtTo;
    QLineEdit* EdtCSVSeparator;
    QLineEdit* EdtCSVQuote;
    FileNameEdit* FNECSVFileName;
    QGroupBox* GBDateRange;
    QGroupBox* GBCSVOptions;
    QLabel* LblCSVSeparator;
    QLabel* LblCSVQuote;
    QLabel* LblDateRangeHint;
    QLabel* LblDateFrom;
    QLabel* LblDateTo;
    QLabel* LblCSVFileName;
    QWidget* PnlDateEditContainer;

    // Fills an empty separator with the locale's list separator and an empty quote with a double quote.
    void InitCSVOptions();

    // The range chosen, local times: From at 00:00 and To at 23:59:59.999; invalid (no limit) when blank.
    QDateTime fromTime() const;
    QDateTime toTime() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();
    void FNECSVFileNameChange(const QString& name);
};

// Exports the log at source as the form says (its empty CSV options filled first), behind the busy window over owner. Success is written
// to the audit log (section Settings), a failure shown to the operator; true on success.
bool RunAuditLogExport(FrmAuditLogExport& form, app::ConfFiles& conf, Dialogs& dialogs, const QString& source,
                       QWidget* owner);

// The settings window's export button: asks with the form, and exports when the operator confirms.
void AskAndExportAuditLog(FrmAuditLogExport& form, app::ConfFiles& conf, Dialogs& dialogs, const QString& source,
                          QWidget* owner);

} // namespace hbx::ui
