// The Lookup tab: importing the CSV file (quoted fields, separators, the status, the audit record and
// the markers of the last import), the automatic import at the next start or on OK only when the file
// changed, the warnings for stored fields the new table lacks, and the controls without a table.
#include "../src/settings_lookup.h"

#include "../src/frm_db_view.h"
#include "../src/settings_widgets.h"
#include "harness/station.h"
#include "harness/widget_probes.h"
#include "hbx/app/ini_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace hbx;
using namespace hbx::ui;
using hbx::ui::test::Station;

namespace {

class LookupTab : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        // The audit log on, and a lookup left switched on that no table may keep on.
        station.seedSettings(QStringLiteral("[TApplication.FrmSettings]\nCBAuditLogEnable_Checked=1\n"
                                            "FNEAuditLogFile_FileName=%1\nCBLookupEnable_Checked=1\n")
                                 .arg(station.auditLog())
                                 .toUtf8());
        station.open();
    }

    // The dialog as the program makes it at a start; the queued first step has run.
    struct Start {
        std::unique_ptr<FrmSettings> form;
        LookupSettings* lookup = nullptr;
    };
    Start start(const std::function<void(FrmSettings&)>& beforeQueuedStep = {})
    {
        Start s;
        s.form = std::make_unique<FrmSettings>(station.conf(), station.dialogs);
        s.lookup = &AddLookupSettings(*s.form, station.conf(), station.dialogs);
        if (beforeQueuedStep)
            beforeQueuedStep(*s.form);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return s;
    }

    QString writeCsv(const QString& name, const QByteArray& text)
    {
        const QString file = station.conf().folders().perUser + name;
        station.seed(file, text);
        return file;
    }

    static QStringList checkedItems(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                out << list->item(i)->text();
        return out;
    }
    int importsAudited() const
    {
        return int(station.auditMessages(app::asSettings).filter(QStringLiteral("Lookup database import: ")).size());
    }
    QStringList messages(QMessageBox::Icon icon) const
    {
        QStringList out;
        for (const auto& a : station.dialogs.asked)
            if (a.kind == QLatin1String("message") && a.icon == icon)
                out << a.text;
        return out;
    }
    QString lookupKey(const QString& key) const
    {
        return app::IniFile(station.settingsFile()).readString(QStringLiteral("lookup"), key);
    }
    static bool showAndOk(FrmSettings& d)
    {
        d.FormShow();
        d.setResult(QDialog::Rejected);
        d.accept();
        return d.result() == QDialog::Accepted;
    }

    Station station;
};

// The CSV file is chosen in a file dialog that offers CSV files and adds ".csv" to a name typed
// without one.
TEST_F(LookupTab, CsvFileDialogOffersCsvFiles)
{
    hbx::ui::QtDialogs qt;
    FrmSettings form(station.conf(), qt);
    const QString folder = station.conf().folders().perUser;
    QStringList filters;
    test::answerNextModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        filters = dlg->nameFilters();
        dlg->setDirectory(folder);
        dlg->selectFile(QStringLiteral("table"));
        static_cast<QDialog*>(dlg)->accept();
    });
    form.FNELookupCSV->button()->click();
    EXPECT_EQ(filters, QStringList{QStringLiteral("CSV files (*.csv)")});
    EXPECT_EQ(form.FNELookupCSV->FileName(), folder + QStringLiteral("table.csv"));
}

// A header line, quoted fields holding the separator and the quote itself, with the default options
// (the C locale's "," and a double quote) and with chosen ones.
TEST_F(LookupTab, ImportShowsRowsAuditsAndMarksTheFile)
{
    struct Case {
        const char* separator; // typed into the edit; empty: the default
        const char* quote;
        QByteArray csv;
        QString shownSeparator;
        QString shownQuote;
        QStringList firstRow;
    };
    const Case cases[] = {
        {"", "", "GTIN,Name,Note\n05012345678900,\"Widget, large\",\"say \"\"hi\"\"\"\n04000000000017,Bolt,\n",
         QStringLiteral(","), QStringLiteral("\""), {"05012345678900", "Widget, large", "say \"hi\""}},
        {";", "'", "GTIN;Name;Note\n05012345678900;'Widget; large';'say ''hi'''\n04000000000017;Bolt;\n",
         QStringLiteral(";"), QStringLiteral("'"), {"05012345678900", "Widget; large", "say 'hi'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownSeparator.toStdString());
        station.dialogs.asked.clear();
        const int auditedBefore = importsAudited();
        const QString file = writeCsv(QStringLiteral("products.csv"), c.csv);
        auto s = start();
        s.form->EdtCSVSeparator->setText(QString::fromLatin1(c.separator));
        s.form->EdtCSVQuote->setText(QString::fromLatin1(c.quote));
        s.form->FNELookupCSV->SetFileName(file);
        s.lookup->BtnDBImport->click();

        EXPECT_EQ(s.form->EdtCSVSeparator->text(), c.shownSeparator);
        EXPECT_EQ(s.form->EdtCSVQuote->text(), c.shownQuote);
        EXPECT_EQ(s.lookup->LblDBStatus->text(), QStringLiteral("Number of rows: 2"));
        EXPECT_EQ(test::comboItems(s.form->CmbLookupField), (QStringList{"GTIN", "Name", "Note"}));
        EXPECT_EQ(s.form->CLBLookupResultFields->count(), 3);
        EXPECT_TRUE(s.lookup->BtnDBView->isEnabled());
        EXPECT_EQ(s.lookup->database().Lookup(QStringLiteral("GTIN"), QStringLiteral("05012345678900"), {}),
                  c.firstRow);
        EXPECT_EQ(messages(QMessageBox::Information),
                  QStringList{QStringLiteral("CSV import successful, number of rows imported: 2.")});
        EXPECT_EQ(importsAudited(), auditedBefore + 1);
        EXPECT_TRUE(station.auditMessages(app::asSettings).contains(QStringLiteral("Lookup database import: ") + file));
        EXPECT_EQ(lookupKey(QStringLiteral("CSVImportFileName")), file);
        EXPECT_NE(GetFileWriteTime(file), 0);
        EXPECT_EQ(lookupKey(QStringLiteral("CSVImportTimeStamp")), QString::number(GetFileWriteTime(file)));
    }
}

// An unreadable file is an error box and changes nothing: no audit record, no markers, the old table.
TEST_F(LookupTab, FailedImportKeepsTableAndMarkers)
{
    auto s = start();
    const QString good = writeCsv(QStringLiteral("good.csv"), "GTIN,Name\n1,One\n");
    s.form->FNELookupCSV->SetFileName(good);
    ASSERT_TRUE(s.lookup->BtnDBImportClick());
    const QString stamp = lookupKey(QStringLiteral("CSVImportTimeStamp"));

    s.form->FNELookupCSV->SetFileName(station.conf().folders().perUser + QStringLiteral("missing.csv"));
    EXPECT_FALSE(s.lookup->BtnDBImportClick());
    EXPECT_EQ(messages(QMessageBox::Critical).size(), 1);
    EXPECT_EQ(importsAudited(), 1);
    EXPECT_EQ(lookupKey(QStringLiteral("CSVImportFileName")), good);
    EXPECT_EQ(lookupKey(QStringLiteral("CSVImportTimeStamp")), stamp);
    EXPECT_EQ(s.lookup->LblDBStatus->text(), QStringLiteral("Number of rows: 1"));
    EXPECT_EQ(GetFileWriteTime(s.form->FNELookupCSV->FileName()), 0);
}

// At the next start (and on OK) the file is imported again only when its name or write time
// differ from the last import's; a vanished file is tried and its failure shown; a damaged time
// stamp stops the import with an error.
TEST_F(LookupTab, AutomaticImportOnlyOfAChangedFile)
{
    const QString file = writeCsv(QStringLiteral("a.csv"), "GTIN,Name\n1,One\n");
    const QString other = writeCsv(QStringLiteral("b.csv"), "GTIN,Name\n1,One\n2,Two\n");
    {
        auto first = start([&](FrmSettings& f) { f.FNELookupCSV->SetFileName(file); });
        ASSERT_EQ(importsAudited(), 1);
        ASSERT_TRUE(showAndOk(*first.form)); // stores the file name
        ASSERT_EQ(importsAudited(), 1);
    }
    const auto touch = [&](int hours) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600 * hours), QFileDevice::FileModificationTime));
    };

    struct Case {
        const char* what;
        std::function<void(FrmSettings&)> change;
        int imports;      // audit records added
        int errors;       // error boxes shown
    };
    const Case cases[] = {
        {"unchanged", {}, 0, 0},
        {"touched", [&](FrmSettings&) { touch(1); }, 1, 0},
        {"another file", [&](FrmSettings& f) { f.FNELookupCSV->SetFileName(other); }, 1, 0},
        {"vanished", [&](FrmSettings&) { QFile::rename(file, file + QStringLiteral(".gone")); }, 0, 1},
        {"damaged time stamp",
         [&](FrmSettings& f) {
             QFile::rename(file + QStringLiteral(".gone"), file);
             f.propStorage()->DoWriteString(QStringLiteral("lookup"), QStringLiteral("CSVImportTimeStamp"),
                                            QStringLiteral("12x"));
         },
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        station.dialogs.asked.clear();
        const int before = importsAudited();
        auto s = start(c.change);
        EXPECT_EQ(importsAudited() - before, c.imports);
        EXPECT_EQ(messages(QMessageBox::Critical).size(), c.errors);
    }

    // On OK too: the file touched while the dialog is open is imported then, and only once.
    auto s = start();
    s.form->FNELookupCSV->SetFileName(file);
    ASSERT_TRUE(showAndOk(*s.form));
    const int afterOk = importsAudited();
    touch(2);
    ASSERT_TRUE(showAndOk(*s.form));
    EXPECT_EQ(importsAudited(), afterOk + 1);
    ASSERT_TRUE(showAndOk(*s.form));
    EXPECT_EQ(importsAudited(), afterOk + 1);
}

// A station's settings an operator may read but not write keep no marker of the last import: the
// table itself says which file and time it holds, so the same file is imported once, not at every
// start, and a file changed since is imported again.
TEST_F(LookupTab, WithSettingsThatCannotBeWrittenTheTableSaysWhatItHolds)
{
    const QString file = writeCsv(QStringLiteral("a.csv"), "GTIN,Name\n1,One\n");
    const auto readOnly = [&](FrmSettings& f) {
        f.propStorage()->ReadOnly = true;
        f.FNELookupCSV->SetFileName(file);
    };
    for (const int expected : {1, 0, 0}) {
        const int before = importsAudited();
        auto s = start(readOnly);
        EXPECT_EQ(importsAudited() - before, expected);
        EXPECT_EQ(s.lookup->database().RowCount(), 1);
    }
    EXPECT_TRUE(lookupKey(QStringLiteral("CSVImportTimeStamp")).isEmpty());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600), QFileDevice::FileModificationTime));
    f.close();
    const int before = importsAudited();
    auto s = start(readOnly);
    EXPECT_EQ(importsAudited() - before, 1);
    EXPECT_EQ(messages(QMessageBox::Critical), QStringList());
}

// A new table without a stored column: the lookup field lost disables the lookup, a result field
// lost is named while the lookup stays on. The audit names each result field's check mark.
TEST_F(LookupTab, StoredFieldsMissingFromTheNewTableWarn)
{
    struct Case {
        QByteArray newCsv;
        QString warning;
        bool enabledAfter;
        QStringList checkedAfter;
    };
    const Case cases[] = {
        {"GTIN,Name\n1,One\n", QStringLiteral("Lookup result field(s) not found: Price."), true, {"Name"}},
        {"Code,Name,Price\n1,One,2\n", QStringLiteral("Lookup field not found: GTIN.  Lookup will be disabled."),
         false, {"Name", "Price"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning.toStdString());
        const QString file = writeCsv(QStringLiteral("p.csv"), "GTIN,Name,Price\n1,One,2\n");
        auto s = start();
        s.form->FNELookupCSV->SetFileName(file);
        ASSERT_TRUE(s.lookup->BtnDBImportClick());
        s.form->FormShow();
        s.form->CmbLookupField->setCurrentIndex(0);
        ASSERT_TRUE(s.form->CBLookupEnable->isEnabled());
        s.form->CBLookupEnable->setChecked(true);
        s.form->CLBLookupResultFields->item(1)->setCheckState(Qt::Checked);
        s.form->CLBLookupResultFields->item(2)->setCheckState(Qt::Checked);
        s.form->setResult(QDialog::Rejected);
        s.form->accept();
        ASSERT_EQ(lookupKey(QStringLiteral("LookupField")), QStringLiteral("GTIN"));
        ASSERT_EQ(lookupKey(QStringLiteral("ResultFieldCount")), QStringLiteral("2"));
        EXPECT_TRUE(station.auditMessages(app::asSettings)
                        .contains(QStringLiteral("Lookup->Lookup->Result fields->Price: changed from “False” to “True”")));

        station.dialogs.asked.clear();
        writeCsv(QStringLiteral("p.csv"), c.newCsv);
        ASSERT_TRUE(s.lookup->BtnDBImportClick());
        EXPECT_EQ(messages(QMessageBox::Warning), QStringList{c.warning});
        EXPECT_EQ(s.form->CBLookupEnable->isChecked(), c.enabledAfter);
        EXPECT_EQ(s.form->CBLookupEnable->isEnabled(), c.enabledAfter);
        EXPECT_EQ(checkedItems(s.form->CLBLookupResultFields), c.checkedAfter);

        // The next start warns once.
        station.dialogs.asked.clear();
        auto next = start();
        EXPECT_EQ(messages(QMessageBox::Warning), QStringList{c.warning});
    }
}

// Without a table the lookup cannot be switched on and there is nothing to view; a table makes the
// viewer available and a chosen field the switch.
TEST_F(LookupTab, NoColumnsLeaveLookupOffAndNothingToView)
{
    auto s = start();
    EXPECT_EQ(s.lookup->LblDBStatus->text(), QStringLiteral("Number of rows: 0"));
    EXPECT_FALSE(s.form->CBLookupEnable->isChecked());
    EXPECT_FALSE(s.form->CBLookupEnable->isEnabled());
    EXPECT_FALSE(s.lookup->BtnDBView->isEnabled());
    EXPECT_EQ(s.form->CmbLookupField->count(), 0);

    s.form->FNELookupCSV->SetFileName(writeCsv(QStringLiteral("t.csv"), "GTIN,Name\n1,One\n2,Two\n"));
    ASSERT_TRUE(s.lookup->BtnDBImportClick());
    EXPECT_TRUE(s.lookup->BtnDBView->isEnabled());
    EXPECT_EQ(s.form->CmbLookupField->currentIndex(), -1);
    EXPECT_FALSE(s.form->CBLookupEnable->isEnabled());
    s.form->CmbLookupField->setCurrentIndex(1);
    EXPECT_TRUE(s.form->CBLookupEnable->isEnabled());

    s.lookup->BtnDBView->click();
    ASSERT_NE(s.lookup->viewer(), nullptr);
    EXPECT_TRUE(s.lookup->viewer()->isVisible());
    EXPECT_EQ(s.lookup->viewer()->SQLQryDBView->rowCount(), 2);
    s.lookup->viewer()->close();
}

} // namespace
