// The audit log export dialog and the export it starts: the whole log with blank dates, whole days
// with dates, CSV or PDF by the name, the outcome audited or shown, and the values kept between uses.
#include "../src/frm_audit_log_export.h"
#include "../src/settings_widgets.h"

#include "harness/station.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace hbx;
using namespace hbx::ui;

namespace {

// A moment in March 2026 in local time, because QDateTime takes a date and time without a zone as
// local. The day limits tested below are therefore local midnights.
QDateTime at(int day, int h, int m, int s)
{
    return QDateTime(QDate(2026, 3, day), QTime(h, m, s));
}

// A log of records around the days 9 to 11, one message per record naming its time.
QByteArray sampleLog()
{
    QByteArray log;
    // Day 10 is sampled at its first second, at midday and at its last second. The records of days
    // 9 and 11 lie one second outside it, so a limit that is off by one second shows up.
    for (const QDateTime& t : {at(9, 23, 59, 59), at(10, 0, 0, 0), at(10, 12, 30, 0), at(10, 23, 59, 59),
                               at(11, 0, 0, 0)}) {
        // One JSON object per line. The time is in seconds since the epoch, while the message
        // spells the same moment locally: 10 March 12:30 becomes "m-10-12:30:00", which lets a
        // test see which records were exported.
        log += QStringLiteral(R"({"time":%1,"user":"op","computer":"st1","section":"Scan","message":"m-%2"})")
                   .arg(t.toSecsSinceEpoch())
                   .arg(t.toString(QStringLiteral("dd-hh:mm:ss")))
                   .toUtf8() +
               "\n";
    }
    return log;
}

// The messages of an exported CSV (the last cell of each row after the heading).
QStringList exportedMessages(const QString& csv, char separator)
{
    QStringList out;
    const QList<QByteArray> rows = test::readFile(csv).split('\n');
    // Row 0 is the heading. Blank rows, such as the one after the final line break, are skipped,
    // and trimming also drops a carriage return. The plain split works because the sample messages
    // contain neither of the separators used here.
    for (qsizetype i = 1; i < rows.size(); ++i)
        if (!rows[i].trimmed().isEmpty())
            out << QString::fromUtf8(rows[i].trimmed().split(separator).last());
    return out;
}

QPushButton* okButton(const FrmAuditLogExport& form)
{
    return form.ButtonPanel->button(QDialogButtonBox::Ok);
}

struct AuditLogExportRun : ::testing::Test {
    void SetUp() override
    {
        // The station's own audit log is seeded before the station opens. The sample records go to
        // a separate file, so the audit record written after an export does not turn up in the
        // next one.
        station.seedAuditLog();
        station.open();
        source = station.global() + QStringLiteral("old-audit.log");
        station.seed(source, sampleLog());
    }
    test::Station station;
    QString source;
};

} // namespace

TEST(FrmAuditLogExport, OkNeedsAFileNameAndEmptyOptionsAreFilled)
{
    test::ScriptedDialogs dialogs;
    FrmAuditLogExport form(dialogs);
    // The widgets are looked up by object name, which findChild compares exactly, so renaming one
    // of them fails here.
    for (const char* name : {"ButtonPanel", "DateEdtFrom", "DateEdtTo", "EdtCSVSeparator", "EdtCSVQuote",
                             "FNECSVFileName", "GBDateRange", "GBCSVOptions", "LblCSVSeparator", "LblCSVQuote",
                             "LblDateRangeHint", "LblDateFrom", "LblDateTo", "LblCSVFileName", "PnlDateEditContainer"})
        EXPECT_NE(form.findChild<QWidget*>(QLatin1StringView(name)), nullptr) << name;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Audit log export"));
    EXPECT_TRUE(form.DateEdtFrom->isEmpty());
    EXPECT_TRUE(form.DateEdtTo->isEmpty());

    // The option edits are checked only once the form has been shown. Tests that never show it
    // call InitCSVOptions themselves.
    form.show();
    EXPECT_FALSE(okButton(form)->isEnabled());
    EXPECT_EQ(form.EdtCSVSeparator->text(), QString(ListSeparator()));
    EXPECT_EQ(form.EdtCSVQuote->text(), QStringLiteral("\""));
    form.FNECSVFileName->lineEdit()->setText(QStringLiteral("x.csv"));
    EXPECT_TRUE(okButton(form)->isEnabled());
    form.FNECSVFileName->lineEdit()->clear();
    EXPECT_FALSE(okButton(form)->isEnabled());

    // The browse button starts in the home folder, then at the current file.
    dialogs.files.push_back(QStringLiteral("/srv/export/audit.csv"));
    form.FNECSVFileName->button()->click();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, QStringLiteral("save"));
    EXPECT_EQ(dialogs.asked[0].title, QStringLiteral("Export audit log"));
    EXPECT_EQ(dialogs.asked[0].start, QDir::homePath());
    EXPECT_TRUE(okButton(form)->isEnabled());
    // Only one answer was queued, for the first click. This click is made for the start path
    // alone, which must now be the file chosen before.
    form.FNECSVFileName->button()->click();
    EXPECT_EQ(dialogs.asked[1].start, QStringLiteral("/srv/export/audit.csv"));

    // Options the operator typed stay; only printable ASCII is taken.
    form.EdtCSVSeparator->setText(QStringLiteral("|"));
    form.EdtCSVQuote->clear();
    form.InitCSVOptions();
    EXPECT_EQ(form.EdtCSVSeparator->text(), QStringLiteral("|"));
    EXPECT_EQ(form.EdtCSVQuote->text(), QStringLiteral("\""));
    // validate() takes both the text and the position by non-const reference, so they have to be
    // variables.
    int pos = 0;
    QString euro = QStringLiteral("€");
    EXPECT_NE(form.EdtCSVSeparator->validator()->validate(euro, pos), QValidator::Acceptable);
}

// Where the decimal separator is a comma, as in German or French, a comma between cells would
// clash with a number such as 1,5, so the semicolon is used. Locales with a decimal point get the
// comma.
TEST(FrmAuditLogExport, ListSeparatorFollowsTheDecimalSeparator)
{
    EXPECT_EQ(ListSeparator(QLocale(QLocale::German, QLocale::Germany)), u';');
    EXPECT_EQ(ListSeparator(QLocale(QLocale::French, QLocale::France)), u';');
    EXPECT_EQ(ListSeparator(QLocale(QLocale::English, QLocale::UnitedStates)), u',');
    EXPECT_EQ(ListSeparator(QLocale::c()), u',');
}

TEST_F(AuditLogExportRun, DateRangesAreWholeDays)
{
    FrmAuditLogExport form(station.dialogs);
    form.InitCSVOptions();
    // Fixed here so that reading the file back does not depend on the locale of the machine.
    form.EdtCSVSeparator->setText(QStringLiteral(";"));
    const QString csv = station.global() + QStringLiteral("export.csv");
    form.FNECSVFileName->SetFileName(csv);

    struct Case {
        QDate from, to;
        QStringList messages;
    };
    // A blank date leaves that side open. From 10 to 10 keeps 00:00:00 through 23:59:59 of that
    // day and drops 11 March 00:00:00, so the end date counts in full. With only an end date of 9,
    // the single record of 23:59:59 remains.
    const Case cases[] = {
        {{}, {}, {"m-09-23:59:59", "m-10-00:00:00", "m-10-12:30:00", "m-10-23:59:59", "m-11-00:00:00"}},
        {QDate(2026, 3, 10), QDate(2026, 3, 10), {"m-10-00:00:00", "m-10-12:30:00", "m-10-23:59:59"}},
        {QDate(2026, 3, 10), {}, {"m-10-00:00:00", "m-10-12:30:00", "m-10-23:59:59", "m-11-00:00:00"}},
        {{}, QDate(2026, 3, 9), {"m-09-23:59:59"}},
    };
    for (const Case& c : cases) {
        form.DateEdtFrom->setOptionalDate(c.from);
        form.DateEdtTo->setOptionalDate(c.to);
        // Each run writes to the same file, so the exact comparison below also shows that nothing
        // of the previous export is left in it.
        ASSERT_TRUE(RunAuditLogExport(form, station.conf(), station.dialogs, source, &form));
        EXPECT_EQ(exportedMessages(csv, ';'), c.messages) << c.from.toString().toStdString() << " - "
                                                          << c.to.toString().toStdString();
    }
    EXPECT_TRUE(station.dialogs.asked.empty());
    const QString done = QStringLiteral("Audit log export: “%1”").arg(csv);
    const QStringList audited = station.auditMessages(app::asSettings);
    // Four successful runs leave four audit records, all with the same text because the file name
    // does not change.
    ASSERT_EQ(audited.size(), qsizetype(std::size(cases)));
    EXPECT_EQ(audited.last(), done);
}

TEST_F(AuditLogExportRun, FailureIsShownAndNotAudited)
{
    FrmAuditLogExport form(station.dialogs);
    form.InitCSVOptions();
    // The folder does not exist, so the file cannot be created and the export has to fail.
    const QString dest = station.global() + QStringLiteral("no such folder/export.csv");
    form.FNECSVFileName->SetFileName(dest);
    EXPECT_FALSE(RunAuditLogExport(form, station.conf(), station.dialogs, source, &form));
    ASSERT_EQ(station.dialogs.asked.size(), 1u);
    EXPECT_EQ(station.dialogs.asked[0].icon, QMessageBox::Critical);
    EXPECT_EQ(station.dialogs.asked[0].buttons, QMessageBox::Close);
    EXPECT_EQ(station.dialogs.asked[0].text, QStringLiteral("Failed to export audit log to “%1”").arg(dest));
    EXPECT_TRUE(station.auditMessages(app::asSettings).isEmpty());
}

TEST_F(AuditLogExportRun, PdfByItsName)
{
    // The PDF needs this external program. Without it on the search path the test is skipped, not
    // failed.
    if (QStandardPaths::findExecutable(QStringLiteral("wkhtmltopdf")).isEmpty())
        GTEST_SKIP() << "wkhtmltopdf missing";
    FrmAuditLogExport form(station.dialogs);
    form.InitCSVOptions();
    const QString pdf = station.global() + QStringLiteral("export.pdf");
    form.FNECSVFileName->SetFileName(pdf);
    ASSERT_TRUE(RunAuditLogExport(form, station.conf(), station.dialogs, source, &form));
    // PDF files begin with this signature. Nothing but the name's ending asked for a PDF, so a CSV
    // written under that name would fail here.
    EXPECT_TRUE(test::readFile(pdf).startsWith("%PDF-"));
}

// The form is made once: what the operator chose stays for the next export; Cancel exports nothing.
TEST_F(AuditLogExportRun, AskedTwiceKeepsTheValues)
{
    FrmAuditLogExport form(station.dialogs);
    const QString csv = station.global() + QStringLiteral("day.csv");
    // The next call blocks until the dialog closes, so the operator's actions are queued first and
    // run from the dialog's own event loop. The separator is thus typed after the dialog has
    // opened.
    QTimer::singleShot(0, &form, [&] {
        form.FNECSVFileName->SetFileName(csv);
        form.DateEdtFrom->setOptionalDate(QDate(2026, 3, 10));
        form.DateEdtTo->setOptionalDate(QDate(2026, 3, 10));
        form.EdtCSVSeparator->setText(QStringLiteral("|"));
        okButton(form)->click();
    });
    AskAndExportAuditLog(form, station.conf(), station.dialogs, source, nullptr);
    // The three records of 10 March: its first second, 12:30 and its last second.
    EXPECT_EQ(exportedMessages(csv, '|').size(), 3);
    // Removed so that a file found after the cancelled second round could only come from an
    // unwanted export.
    QFile::remove(csv);

    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.FNECSVFileName->FileName(), csv);
        EXPECT_EQ(form.DateEdtFrom->optionalDate(), QDate(2026, 3, 10));
        EXPECT_EQ(form.DateEdtTo->optionalDate(), QDate(2026, 3, 10));
        EXPECT_EQ(form.EdtCSVSeparator->text(), QStringLiteral("|"));
        EXPECT_TRUE(okButton(form)->isEnabled());
        form.ButtonPanel->button(QDialogButtonBox::Cancel)->click();
    });
    AskAndExportAuditLog(form, station.conf(), station.dialogs, source, nullptr);
    EXPECT_FALSE(QFile::exists(csv));
    // The one record belongs to the first export; the cancelled round adds none.
    EXPECT_EQ(station.auditMessages(app::asSettings).size(), 1);
}
