// The lookup table viewer: the first thousand rows of an imported table, read-only, closed by Escape;
// without a table the operator gets the database's error and no viewer.
#include "../src/frm_db_view.h"

#include "harness/scripted_dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hbx;
using namespace hbx::ui;

namespace {

// Each test gets a fresh instance, so no table or recorded dialog carries over. The member order
// matters: db takes its path from dir, and destruction runs in reverse, so the form and the
// database go before the folder is removed.
struct LookupViewer : ::testing::Test {
    QTemporaryDir dir;
    app::DMLookup db{dir.filePath(QStringLiteral("lookup.sqlite"))};
    test::ScriptedDialogs dialogs;
    FrmDBView form;

    // A CSV of n numbered products with a header; a quoted name holds the separator.
    void importProducts(int n)
    {
        const QString csv = dir.filePath(QStringLiteral("products.csv"));
        QFile f(csv);
        // A failed assertion here returns from this helper only; the calling test carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("GTIN,Name\n");
        // The 13-digit number is padded to 14, so row 0 reads 05012345000000 and a lost leading
        // zero would show.
        for (int i = 0; i < n; ++i)
            f.write(QStringLiteral("%1,\"Product, %2\"\n").arg(5012345000000LL + i, 14, 10, QChar(u'0')).arg(i).toUtf8());
        // Closing flushes the buffered rows to disk before the import reads the file by its name.
        f.close();
        db.ImportCSV(csv, true, u',', u'"');
    }

    QString cell(int row, int column) const
    {
        return form.SQLQryDBView->index(row, column).data().toString();
    }
};

} // namespace

TEST_F(LookupViewer, ShowsTheFirstThousandRowsReadOnly)
{
    importProducts(5000);
    // With all 5000 rows stored, the 1000 counted below can only be the viewer's own limit.
    ASSERT_EQ(db.RowCount(), 5000);
    ASSERT_TRUE(OpenLookupView(form, db, dialogs));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Database view"));
    EXPECT_TRUE(dialogs.asked.empty());

    const LookupViewModel& m = *form.SQLQryDBView;
    EXPECT_EQ(m.rowCount(), 1000);
    ASSERT_EQ(m.columnCount(), 2);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("GTIN"));
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    // Every column shows its texts whole: a GTIN's 14 digits were cut at the default width.
    const QAbstractItemView& grid = *form.DBGridDBView;
    // The hint is asked through the base class because QTableView redeclares sizeHintForColumn as
    // protected.
    for (int column = 0; column < 2; ++column)
        EXPECT_GE(form.DBGridDBView->columnWidth(column), grid.sizeHintForColumn(column)) << column;
    EXPECT_EQ(cell(0, 0), QStringLiteral("05012345000000"));
    // Row 999 is the last one shown, counting from zero; its comma survives because the name was
    // quoted.
    EXPECT_EQ(cell(999, 1), QStringLiteral("Product, 999"));
    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(form.DBGridDBView->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(LookupViewer, EscapeOnTheGridClosesIt)
{
    importProducts(3);
    ASSERT_TRUE(OpenLookupView(form, db, dialogs));
    // An ordinary key goes first, to show that not just any key press closes the window.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(form.DBGridDBView, &other);
    EXPECT_TRUE(form.isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers synchronously, so visibility can be checked at once without running the
    // event loop.
    QCoreApplication::sendEvent(form.DBGridDBView, &escape);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(LookupViewer, WithoutATableTheErrorIsShownAndNoViewerOpens)
{
    EXPECT_FALSE(OpenLookupView(form, db, dialogs));
    EXPECT_FALSE(form.isVisible());
    // This must stop the test on a mismatch, since the next lines index the first entry.
    ASSERT_EQ(dialogs.asked.size(), 1U);
    EXPECT_EQ(dialogs.asked[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs.asked[0].buttons, QMessageBox::Ok);
    EXPECT_FALSE(dialogs.asked[0].text.isEmpty());
    EXPECT_EQ(form.SQLQryDBView->rowCount(), 0);
}
