// The plug-in result tabs and pages: which results get a tab and what it holds, captions with
// ampersands, the chosen tab kept from code to code, the detail grid's columns, status cells and
// first selected row, and the selected row's errors, warnings and notes.
#include "../src/plugin_frames.h"
#include "../src/settings_widgets.h"

#include "harness/station.h"
#include "hbx/ui/frm_settings.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace hbx;
using namespace hbx::ui;

namespace {

using Field = app::TPluginResultDetailsField;

// These are the colours SetUp puts on the three buttons, written here as red, green, blue, while
// the buttons take them with red in the lowest byte: 0x00112233 has red 0x33, green 0x22 and blue
// 0x11, which is kPass. A new value has to be entered in both places. All nine bytes differ, so a
// swapped channel or a swapped status shows up as a failure.
const QColor kPass(0x33, 0x22, 0x11);
const QColor kWarn(0x66, 0x55, 0x44);
const QColor kFail(0x99, 0x88, 0x77);
// The colour expected for a status number that is not one of the known ones. No button is set to
// it, so it cannot come from the settings.
const QColor kMagenta(255, 0, 255);

// Gives each test an open station and a settings dialog with known status colours. Frames and
// pages are built from that dialog, and as locals of a test body they are gone before it is.
class PluginFramesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The station has to be open before the dialog is built from its conf().
        station.open();
        settings = std::make_unique<FrmSettings>(station.conf(), station.dialogs);
        settings->CBPass->SetButtonColor(0x00112233); // $00BBGGRR
        settings->CBWarn->SetButtonColor(0x00445566);
        settings->CBFail->SetButtonColor(0x00778899);
    }

    // Builds a page for one result and shows it, so that visibility, column widths and painted
    // pixels can be read as soon as it returns. The details go in unchanged, and an empty list is
    // allowed.
    std::unique_ptr<FramePluginPage> page(std::vector<Field> details, const QString& message = QString())
    {
        app::TPluginResult r;
        // The result passes whatever its details say, so a failing or warning row can get its
        // colour and its selection only from the detail's own status.
        r.Status = psPass;
        r.Name = QStringLiteral("check.lua");
        r.Message = message;
        r.Details = std::move(details);
        auto p = std::make_unique<FramePluginPage>(*settings, r.Message, r);
        // A fixed size set before the page is shown keeps the measured widths the same from run to
        // run.
        p->resize(600, 400);
        p->show();
        // Layout and resize events are delivered here; without this a test could measure widths
        // from before the layout.
        QApplication::processEvents();
        return p;
    }

    // Declared before the dialog, so it is destroyed after it: the dialog was given the station's
    // conf() and dialogs.
    test::Station station;
    std::unique_ptr<FrmSettings> settings;
};

// A result without details or errors. Without a title the tab's caption has to come from the file
// name, as "x.lua" gives "x".
app::TPluginResult result(const QString& name, int status, const QString& title = QString())
{
    app::TPluginResult r;
    r.Name = name;
    r.Status = status;
    r.Title = title;
    r.Message = QStringLiteral("Checked");
    return r;
}

// One detail row. The value is made from the element, "GTIN" giving "GTIN value", so the two
// columns never hold the same text.
Field field(int status, const QString& element, const QString& description = QString(),
            const QString& notes = QString(), QStringList errors = {}, QStringList warnings = {})
{
    Field f;
    f.Status = status;
    f.Element = element;
    f.Value = element + QStringLiteral(" value");
    f.Description = description;
    f.Notes = notes;
    f.Errors = std::move(errors);
    f.Warnings = std::move(warnings);
    return f;
}

// Reads the captions as the tab widget stores them. A single ampersand there marks a shortcut key,
// so a title "R&D" is expected back as "R&&D".
QStringList tabCaptions(const FramePlugins& frame)
{
    QStringList out;
    for (int i = 0; i < frame.PCPlugins->count(); ++i)
        out << frame.PCPlugins->tabText(i);
    return out;
}

// Lists the headers of the columns that are not hidden, in model order. Comparing names rather
// than indexes checks the header texts along with the choice of columns. A visible column must
// have a header item, since its text is read without a test for null.
QStringList visibleHeaders(const FramePluginPage& p)
{
    QStringList out;
    for (int col = 0; col < p.SGDetails->columnCount(); ++col)
        if (!p.SGDetails->isColumnHidden(col))
            out << p.SGDetails->horizontalHeaderItem(col)->text();
    return out;
}

// The colour painted at a grid cell's left edge, before the text that starts 2 pixels in.
QColor paintedCell(const FramePluginPage& p, int row, int col)
{
    // visualRect counts from the viewport's corner, so the viewport is grabbed and not the whole
    // grid, whose headers would shift the picture. The cell must be scrolled into view.
    const QRect cell = p.SGDetails->visualRect(p.SGDetails->model()->index(row, col));
    const QImage image = p.SGDetails->viewport()->grab().toImage();
    // The cell's coordinates are used directly as image pixels, which holds while one widget unit
    // is one device pixel. The middle of the row's height keeps clear of the grid lines.
    return image.pixelColor(cell.left() + 1, cell.center().y());
}

} // namespace

TEST_F(PluginFramesTest, StatusTextsAndColours)
{
    // A default that differs from the four constants, so the result for N/A can be seen to be the
    // caller's colour and not a fixed one.
    const QColor def(1, 2, 3);
    // N/A is a known status with a text of its own but no colour of its own. An unknown number is
    // named in the text and painted magenta, and is tried both above zero (7) and below it (-1).
    const struct {
        int status;
        QString text;
        QColor colour;
    } cases[] = {
        {psPass, QStringLiteral("Pass"), kPass},     {psFail, QStringLiteral("Fail"), kFail},
        {psWarn, QStringLiteral("Warning"), kWarn},  {psNA, QStringLiteral("N/A"), def},
        {7, QStringLiteral("Unknown (7)"), kMagenta}, {-1, QStringLiteral("Unknown (-1)"), kMagenta},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PluginStatusText(c.status), c.text) << c.status;
        EXPECT_EQ(PluginStatusColour(*settings, c.status, def), c.colour) << c.status;
    }
}

// Each row: the results, then the tabs' captions, status icons, object names and what each holds
// (the error text of an error panel, or "page").
TEST_F(PluginFramesTest, ResultsBecomeTabs)
{
    // Both error texts are set on this result, to show which one the panel prefers: LuaError is
    // what the tab is expected to hold.
    app::TPluginResult lua = result(QStringLiteral("scripts/plugins/gs1-check.lua"), psFail);
    lua.LuaError = QStringLiteral("gs1-check.lua:12: attempt to index a nil value");
    lua.ErrorText = QStringLiteral("Script failed");
    // This one has ErrorText alone, which is then shown. Its title gives the caption, and its path
    // gives the object name with everything but letters and digits dropped:
    // "C:\plugins\lot.v2.lua" ends up as "Cpluginslotv2lua".
    app::TPluginResult failed = result(QStringLiteral("C:\\plugins\\lot.v2.lua"), psWarn, QStringLiteral("Lot"));
    failed.ErrorText = QStringLiteral("Lot table & index missing");
    const struct {
        const char* what;
        app::TPluginResultArray results;
        QStringList captions;
        // Indexes into ILPluginReturnStatus: 0 for a pass, 1 for a failure, 2 for a warning and 4
        // for a status that is not known, such as the 9 below.
        std::vector<int> icons;
        QStringList names;
        QStringList contents;
    } cases[] = {
        {"all N/A", {result(QStringLiteral("a.lua"), psNA), result(QStringLiteral("b.lua"), psNA)}, {}, {}, {}, {}},
        {"errors before pages",
         {lua, failed, result(QStringLiteral("r.lua"), psPass, QStringLiteral("R&D"))},
         {QStringLiteral("gs1-check"), QStringLiteral("Lot"), QStringLiteral("R&&D")},
         {1, 2, 0},
         {QStringLiteral("PluginTabSheetscriptspluginsgs1checklua"), QStringLiteral("PluginTabSheetCpluginslotv2lua"),
          QStringLiteral("PluginTabSheetrlua")},
         {lua.LuaError, failed.ErrorText, QStringLiteral("page")}},
        {"N/A skipped, unknown status, a name twice",
         {result(QStringLiteral("x.lua"), 9), result(QStringLiteral("n.lua"), psNA), result(QStringLiteral("x.lua"), psPass)},
         {QStringLiteral("x"), QStringLiteral("x")},
         {4, 0},
         {QStringLiteral("PluginTabSheetxlua"), QString()},
         {QStringLiteral("page"), QStringLiteral("page")}},
    };
    // One frame serves all the cases, so ShowResults also has to remove the tabs of the case
    // before: three tabs must become two, not five.
    FramePlugins frame(*settings);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frame.ShowResults(c.results);
        EXPECT_EQ(tabCaptions(frame), c.captions);
        // This stops the test on a wrong count, because the loop below uses the tab's number as an
        // index into the expected lists.
        ASSERT_EQ(frame.PCPlugins->count(), qsizetype(c.icons.size()));
        for (int i = 0; i < frame.PCPlugins->count(); ++i) {
            QWidget* tab = frame.PCPlugins->widget(i);
            // QIcon has no comparison operator. Copies of an icon share its cache key, so equal
            // keys mean the tab has that very icon from the list.
            EXPECT_EQ(frame.PCPlugins->tabIcon(i).cacheKey(), frame.ILPluginReturnStatus[c.icons[i]].cacheKey()) << i;
            // A page keeps its own class name when the tab's name was taken.
            EXPECT_EQ(tab->objectName() == QStringLiteral("FramePluginPage") ? QString() : tab->objectName(),
                      c.names[i])
                << i;
            // A label named LError is what tells an error panel from a page. The search covers the
            // tab's children at any depth.
            auto* error = tab->findChild<QLabel*>(QStringLiteral("LError"));
            EXPECT_EQ(error != nullptr ? error->text() : QStringLiteral("page"), c.contents[i]) << i;
        }
    }
    // A label shows an ampersand as it is.
    frame.ShowResults({failed});
    EXPECT_EQ(frame.PCPlugins->widget(0)->findChild<QLabel*>(QStringLiteral("LError"))->text(),
              QStringLiteral("Lot table & index missing"));
}

TEST_F(PluginFramesTest, ChosenTabIsChosenAgainForTheNextCode)
{
    FramePlugins frame(*settings);
    // All these results carry the file name "p.lua", so the title is the one thing by which a tab
    // can be found again.
    const auto code = [](std::initializer_list<const char*> titles) {
        app::TPluginResultArray out;
        for (const char* t : titles)
            out.push_back(result(QStringLiteral("p.lua"), psPass, QString::fromLatin1(t)));
        return out;
    };
    // Reads the frame at each call, so it gives the tab that is current after the latest
    // ShowResults.
    const auto current = [&] { return frame.PCPlugins->tabText(frame.PCPlugins->currentIndex()); };

    frame.ShowResults(code({"Grade", "R&D", "Lot"}));
    // With no choice made yet the first tab is current.
    EXPECT_EQ(current(), QStringLiteral("Grade"));
    frame.PCPlugins->setCurrentIndex(1); // the operator's choice
    // The chosen tab moves from index 1 to index 2. Keeping the index would show "Grade", so the
    // choice has to be remembered by caption.
    frame.ShowResults(code({"Lot", "Grade", "R&D"}));
    EXPECT_EQ(current(), QStringLiteral("R&&D"));
    // Without that tab the first is shown, and the choice still stands for a later code.
    frame.ShowResults(code({"Lot", "Grade"}));
    EXPECT_EQ(current(), QStringLiteral("Lot"));
    // "Lot" was current for the code before, but the frame picked it, not the operator. If that
    // had counted as a choice, "Grade" would be expected here as the first tab.
    frame.ShowResults(code({"Grade", "R&D"}));
    EXPECT_EQ(current(), QStringLiteral("R&&D"));
    // Clearing is no choice of the operator's either.
    frame.Clear();
    // Emptying the tabs changes the current index as well, and that change must not overwrite the
    // remembered caption.
    frame.ShowResults(code({"Lot", "R&D"}));
    EXPECT_EQ(current(), QStringLiteral("R&&D"));
}

// Each row: the details, then the columns shown, the stretched column and the first selected row.
TEST_F(PluginFramesTest, DetailColumnsAndFirstSelectedRow)
{
    // A note on one row is enough to bring in Notes, Errors and Warnings, which come and go
    // together. The failing and warning cases below bring them in too, although their rows carry
    // no texts.
    const QString note = QStringLiteral("See batch record");
    const struct {
        const char* what;
        std::vector<Field> details;
        QStringList columns;
        // The column that takes up the free width: Description where it is shown, otherwise Value.
        int stretch;
        // The first failure wins even over an earlier warning: Pass, Warning, Fail, Fail selects
        // row 2. Without a failure the first warning is taken, and the unknown status 7 in row 1
        // is passed over. With neither, row 0 is selected.
        int selected;
    } cases[] = {
        {"all N/A, no descriptions",
         {field(psNA, QStringLiteral("GTIN")), field(psNA, QStringLiteral("Lot"))},
         {QStringLiteral("Element"), QStringLiteral("Value")},
         FramePluginPage::ColValue,
         0},
        {"all N/A with a note",
         {field(psNA, QStringLiteral("GTIN")), field(psNA, QStringLiteral("Lot"), QString(), note)},
         {QStringLiteral("Element"), QStringLiteral("Value"), QStringLiteral("Notes"), QStringLiteral("Errors"),
          QStringLiteral("Warnings")},
         FramePluginPage::ColValue,
         0},
        {"passes with a description",
         {field(psPass, QStringLiteral("GTIN")), field(psNA, QStringLiteral("Lot"), QStringLiteral("Batch"))},
         {QStringLiteral("Status"), QStringLiteral("Element"), QStringLiteral("Value"), QStringLiteral("Description")},
         FramePluginPage::ColDescription,
         0},
        {"first failing row",
         {field(psPass, QStringLiteral("A")), field(psWarn, QStringLiteral("B")), field(psFail, QStringLiteral("C")),
          field(psFail, QStringLiteral("D"))},
         {QStringLiteral("Status"), QStringLiteral("Element"), QStringLiteral("Value"), QStringLiteral("Notes"),
          QStringLiteral("Errors"), QStringLiteral("Warnings")},
         FramePluginPage::ColValue,
         2},
        {"else first warning row",
         {field(psPass, QStringLiteral("A")), field(7, QStringLiteral("B")), field(psWarn, QStringLiteral("C")),
          field(psWarn, QStringLiteral("D"))},
         {QStringLiteral("Status"), QStringLiteral("Element"), QStringLiteral("Value"), QStringLiteral("Notes"),
          QStringLiteral("Errors"), QStringLiteral("Warnings")},
         FramePluginPage::ColValue,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = page(c.details);
        EXPECT_EQ(visibleHeaders(*p), c.columns);
        EXPECT_EQ(p->SGDetails->currentRow(), c.selected);
        // The current row and the selection are separate things in Qt, so a row could be current
        // without being highlighted. Both are checked.
        EXPECT_EQ(p->SGDetails->selectionModel()->selectedRows().size(), 1);
        // The stretched column takes the grid's free width: the columns shown fill the viewport.
        int used = 0;
        for (int col = 0; col < p->SGDetails->columnCount(); ++col)
            if (!p->SGDetails->isColumnHidden(col))
                used += p->SGDetails->columnWidth(col);
        // The sum equals the viewport only if the other columns leave room, which the short texts
        // of these cases see to.
        EXPECT_EQ(used, p->SGDetails->viewport()->width());
        // A narrower grid takes the difference from the stretched column alone.
        const int viewport = p->SGDetails->viewport()->width();
        // Hidden columns are recorded as well. Their width is reported as 0 before and after, so
        // they pass the comparison below without being left out.
        std::vector<int> widths;
        for (int col = 0; col < p->SGDetails->columnCount(); ++col)
            widths.push_back(p->SGDetails->columnWidth(col));
        p->resize(p->width() - 100, p->height());
        QApplication::processEvents();
        // The viewport's loss is measured rather than taken to be the 100 pixels the page lost, so
        // the check does not depend on how the layout shares them out.
        const int narrower = viewport - p->SGDetails->viewport()->width();
        EXPECT_GT(narrower, 0);
        // The stretched column must have shrunk by exactly that loss and the others by nothing, so
        // a layout that spread the loss over several columns would fail here.
        for (int col = 0; col < p->SGDetails->columnCount(); ++col)
            EXPECT_EQ(p->SGDetails->columnWidth(col), widths[col] - (col == c.stretch ? narrower : 0)) << col;
    }
}

// A GS1 check's descriptions are longer than the grid is wide: the grid opens at its left edge, its Status
// and Element columns in view, whichever row is selected.
TEST_F(PluginFramesTest, GridWiderThanItsPageOpensAtItsLeftEdge)
{
    const QString description = QStringLiteral("The Global Trade Item Number identifies a trade item; its check digit is "
                                        "calculated over the preceding digits with the weights 3 and 1 in turn.");
    // The selected row is once the first and once the last of the three, since selecting a row is
    // what could scroll the grid sideways.
    for (const int failing : {0, 2}) {
        SCOPED_TRACE(failing);
        std::vector<Field> details;
        for (const char* element : {"(01)", "(17)", "(10)"})
            details.push_back(field(psPass, QString::fromLatin1(element), description));
        // A single failing row among passes makes the page select that row when it opens.
        details[size_t(failing)].Status = psFail;
        auto p = page(details);
        QTableWidget& grid = *p->SGDetails;
        // The test means something only while the columns overflow: with nothing to scroll, the
        // position would be 0 in any case.
        ASSERT_GT(grid.horizontalScrollBar()->maximum(), 0); // the descriptions do not fit
        EXPECT_EQ(grid.currentRow(), failing);
        EXPECT_EQ(grid.horizontalScrollBar()->value(), 0);
        EXPECT_EQ(grid.columnViewportPosition(FramePluginPage::ColStatus), 0);
        // The whole Element cell has to be in view, so the selected row must be visible from top
        // to bottom too, not just from its left edge.
        EXPECT_TRUE(grid.viewport()->rect().contains(grid.visualItemRect(grid.item(failing, FramePluginPage::ColElement))));
    }
}

TEST_F(PluginFramesTest, DetailCellsAndStatusColours)
{
    // One row for each kind of status. The note, the errors and the warning sit on different rows
    // from the pass and N/A ones, whose cells must stay empty.
    auto p = page({field(psPass, QStringLiteral("GTIN")), field(7, QStringLiteral("Lot"), QString(), QStringLiteral("n")),
                   field(psFail, QStringLiteral("Expiry"), QString(), QString(), {QStringLiteral("e1"), QStringLiteral("e2")},
                         {QStringLiteral("w1")}),
                   field(psNA, QStringLiteral("Serial"))});
    // Each entry holds the Status, Notes, Errors and Warnings texts. A note is shown as an
    // asterisk, errors and warnings as their number, and a count of zero as an empty cell rather
    // than "0".
    const QStringList rows[] = {
        {QStringLiteral("Pass"), QString(), QString(), QString()},
        {QStringLiteral("Unknown (7)"), QStringLiteral("*"), QString(), QString()},
        {QStringLiteral("Fail"), QString(), QStringLiteral("2"), QStringLiteral("1")},
        {QStringLiteral("N/A"), QString(), QString(), QString()},
    };
    const QColor grid = p->SGDetails->palette().color(QPalette::Base);
    // The failing row is also the selected one, so its status colour has to show through the
    // selection. The N/A cell keeps the grid's own background.
    const QColor fills[] = {kPass, kMagenta, kFail, grid};
    for (int row = 0; row < 4; ++row) {
        // Reads the item without a test for null, so the page must create an item even for the
        // cells that stay empty.
        const auto text = [&](int col) { return p->SGDetails->item(row, col)->text(); };
        EXPECT_EQ(text(FramePluginPage::ColStatus), rows[row][0]) << row;
        EXPECT_EQ(text(FramePluginPage::ColNotes), rows[row][1]) << row;
        EXPECT_EQ(text(FramePluginPage::ColErrors), rows[row][2]) << row;
        EXPECT_EQ(text(FramePluginPage::ColWarnings), rows[row][3]) << row;
        EXPECT_EQ(paintedCell(*p, row, FramePluginPage::ColStatus), fills[row]) << row;
    }
}

TEST_F(PluginFramesTest, SelectedRowShowsItsErrorsWarningsAndNotes)
{
    // Three rows with different extras: errors and a note, one warning, and nothing at all. The
    // message has an ampersand to check that the label keeps it.
    auto p = page({field(psFail, QStringLiteral("Expiry"), QString(), QStringLiteral("Past date"),
                         {QStringLiteral("Expired"), QStringLiteral("Bad day")}),
                   field(psWarn, QStringLiteral("Lot"), QString(), QString(), {}, {QStringLiteral("Short lot")}),
                   field(psPass, QStringLiteral("GTIN"))},
                  QStringLiteral("Pharma & retail check"));
    const auto items = [](const QListWidget* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->item(i)->text();
        return out;
    };
    // The background a list has when the page does not colour it, taken from the application's
    // palette for that class.
    const QColor def = QApplication::palette(p->LBErrors).color(QPalette::Base);
    const struct {
        int row;
        // Whether the extra panel is visible. It goes away for a row with no errors, warnings or
        // notes.
        bool shown;
        QStringList errors, warnings;
        QString notes;
        QColor errorBase, warningBase;
    } cases[] = {
        {0, true, {QStringLiteral("Expired"), QStringLiteral("Bad day")}, {}, QStringLiteral("Past date"), kFail, def},
        {1, true, {}, {QStringLiteral("Short lot")}, QString(), def, kWarn},
        {2, false, {}, {}, QString(), def, def},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Row 0 is already selected as the first failing row, so the first pass checks the state
        // the page opens with and the later ones check a change of row.
        p->SGDetails->selectRow(c.row);
        QApplication::processEvents();
        EXPECT_EQ(p->PnlExtra->isVisible(), c.shown);
        EXPECT_EQ(items(p->LBErrors), c.errors);
        EXPECT_EQ(items(p->LBWarnings), c.warnings);
        EXPECT_EQ(p->MNotes->toPlainText(), c.notes);
        // A list is coloured while it has entries. Going from row 0 to row 1 empties the errors,
        // so their colour must be taken back and not merely set.
        EXPECT_EQ(p->LBErrors->palette().color(QPalette::Base), c.errorBase);
        EXPECT_EQ(p->LBWarnings->palette().color(QPalette::Base), c.warningBase);
        if (c.shown) {
            // Errors and warnings take 30 % of the panel each, the notes the rest.
            const int w = p->PnlExtra->width();
            // Whole-number division rounds the two shares down and the notes get what is left: a
            // panel 598 wide gives 179, 179 and 240.
            EXPECT_EQ(p->LBErrors->parentWidget()->width(), w * 3 / 10);
            EXPECT_EQ(p->LBWarnings->parentWidget()->width(), w * 3 / 10);
            EXPECT_EQ(p->MNotes->parentWidget()->width(), w - 2 * (w * 3 / 10));
        } else {
            // The grid reaches the page's bottom.
            EXPECT_EQ(p->SGDetails->geometry().bottom(), p->Splitter1->height() - 1);
        }
    }
    EXPECT_EQ(p->LPluginOutput->text(), QStringLiteral("Pharma & retail check"));
    // Called directly, without opening the label's context menu, whose single entry is counted
    // below.
    p->MICopyToClipboardClick();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Pharma & retail check"));
    EXPECT_EQ(p->LPluginOutput->actions().size(), 1);
}

TEST_F(PluginFramesTest, PageWithoutDetailsShowsOnlyItsMessage)
{
    auto p = page({}, QStringLiteral("No rules apply"));
    // isHidden() tells whether a widget was itself hidden, so this accepts the grid or the
    // splitter around it. The next check is stricter and needs the splitter to be out of sight.
    EXPECT_TRUE(p->SGDetails->isHidden() || p->Splitter1->isHidden());
    EXPECT_FALSE(p->Splitter1->isVisible());
    // Also proves that the page itself is showing; otherwise the splitter would be invisible for
    // that reason alone.
    EXPECT_TRUE(p->LPluginOutput->isVisible());
    // An empty message gets no menu.
    auto empty = page({});
    EXPECT_TRUE(empty->LPluginOutput->actions().isEmpty());
}
