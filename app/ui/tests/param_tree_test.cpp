// The parameter tree on lists built with the parameter tree's own constructors, as the plug-ins build
// them: which rows it shows, chart rows, value colours, hints, and the marks a focused row asks for.
#include "../src/param_tree.h"
#include "../src/settings_widgets.h"

#include "harness/station.h"
#include "hbx/app/param_model.h"
#include "hbx/ui/frm_settings.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using hbx::ui::ParamTree;
using hbx::ui::ParamTreeCallbacks;

namespace {

// $00BBGGRR: green, yellow and maroon (the last dark enough for white text).
constexpr int kPass = 0x0000FF00;
constexpr int kWarn = 0x0000FFFF;
// The low byte is red, so 0x00000080 is red 128, green 0 and blue 0, the same colour as
// kFailColour below. The integer form goes to the settings' colour buttons, the QColor form is
// what the tests compare with.
constexpr int kFail = 0x00000080;
const QColor kPassColour(0, 255, 0);
const QColor kWarnColour(255, 255, 0);
const QColor kFailColour(128, 0, 0);
// The colour expected for marks of parameters that have no status, such as the N/A line.
const QColor kBlue(0, 0, 255);

// The initialiser returns a pointer to the local p. Dereferencing it in the return statement
// copies the struct out before p goes out of scope.
hbx_param isoGrade(int id, int grade)
{
    hbx_param p;
    return *hbx_param_init_iso_int(&p, id, 10.0, grade);
}

// Only the location of the copy passed in changes, and the caller must use the returned struct in
// place of the argument. The corners run round a square of side 4 from x,y: for 10,20 they are
// 10,20, 14,20, 14,24 and 10,24. The first one is what the recorded quad marks show.
hbx_param withArea(hbx_param p, int x, int y)
{
    p.location_type = hbx_location_area;
    const hbx_param_ipoint corners[4] = {{x, y}, {x + 4, y}, {x + 4, y + 4}, {x, y + 4}};
    for (int i = 0; i < 4; ++i)
        p.location.area[i] = corners[i];
    return p;
}

hbx_param withPoint(hbx_param p, double x, double y)
{
    p.location_type = hbx_location_point;
    p.location.point = {x, y};
    return p;
}

hbx_param withLine(hbx_param p, double x0, double y0, double x1, double y1)
{
    p.location_type = hbx_location_line;
    p.location.line = {x0, y0, x1, y1};
    return p;
}

// A profile of the given scan. The instance ends up in the row's name ("Scan Reflectance Profile
// 2") and is the number a double click reports, so charts under test need distinct instances.
hbx_param chart(int instance, std::vector<double> values)
{
    hbx_param p;
    // No values are handed over here, only their count, so the loop below has to fill each element
    // before the parameter is marked valid.
    hbx_param_init_double_array(&p, hbx_param_srp, int(values.size()), nullptr, 1, 0.0, 1.0, 0);
    for (size_t i = 0; i < values.size(); ++i)
        p.p.double_array.values[i] = values[i];
    p.instance = instance;
    p.valid = 1;
    return p;
}

// The length goes along with the pointer, so the text does not depend on a terminating zero.
hbx_param text(const std::string& s)
{
    hbx_param p;
    return *hbx_param_init_string_n(&p, hbx_param_structure, int(s.size()), s.data());
}

// parent with the children appended (each taken over).
hbx_param with(hbx_param parent, std::vector<hbx_param> kids)
{
    // The append has to come before the free, as it reads the child. Afterwards the parent alone
    // stands for the children, and freeing the parent is all a caller has left to do.
    for (hbx_param& k : kids) {
        hbx_param_append(&parent, &k);
        hbx_param_free(&k);
    }
    return parent;
}

// With plain set, focusing the list does not mark its items, even when they have locations.
// Without it, a list that has no location of its own marks its children.
hbx_param array(int id, bool plain, std::vector<hbx_param> kids)
{
    hbx_param p;
    return with(*hbx_param_init_array(&p, id, 0, plain ? 1 : 0), std::move(kids));
}

// Owns the top-level parameters of one code for the length of a test.
class CodeParams {
public:
    // Takes over the parameters: the structs are freed by hand in the destructor, so a caller must
    // not free them or put the same one into two lists.
    explicit CodeParams(std::vector<hbx_param> list) : list_(std::move(list)) {}
    ~CodeParams()
    {
        for (hbx_param& p : list_)
            hbx_param_free(&p);
    }
    // A copy would hold the same parameters, and both destructors would free them. With copying
    // deleted there is no implicit move either, so the sample functions return a freshly built
    // object, which is constructed directly in the caller's variable.
    CodeParams(const CodeParams&) = delete;
    CodeParams& operator=(const CodeParams&) = delete;
    const std::vector<hbx_param>& list() const { return list_; }

private:
    std::vector<hbx_param> list_;
};

// The list most tests show, one row per line (pass grade 1.0: grade 4 passes, 1 warns, 0 fails):
// 0 Overall (grade 4, no location)
// 1 a located list: warning area, failing point, N/A line, a scan's profile chart
// 2 a plain list whose items have locations
// 3 Modulation (grade 4, no location, no children)
// A profile at the top level is not shown.
CodeParams sampleCode()
{
    // A dimension has a value but no grade, which makes it the N/A row: default cell colours and a
    // blue mark.
    hbx_param dim;
    hbx_param_value v;
    hbx_param_init_dim_unit(&dim, hbx_param_xdim, 1, hbx_unit_um, hbx_value_double(&v, 250.0, 1));
    return CodeParams({
        chart(1, {0.1, 0.9}),
        isoGrade(hbx_param_overall, 4),
        array(hbx_param_scan_info, false,
              {withArea(isoGrade(hbx_param_symbol_contrast, 1), 10, 20),
               withPoint(isoGrade(hbx_param_defects, 0), 5.5, 6.5),
               withLine(dim, 0, 1, 20, 1),
               chart(2, {0.0, 1.0, 0.0, 1.0})}),
        array(hbx_param_individual_scans, true, {withArea(isoGrade(hbx_param_decode, 4), 1, 1)}),
        isoGrade(hbx_param_modulation, 4),
    });
}

// The modules list: the first module fails on modulation, the second has no modulation of its own.
CodeParams sampleModules()
{
    return CodeParams({array(hbx_param_module_list, false,
                             {with(withArea(isoGrade(hbx_param_module_info, -1), 30, 40),
                                   {isoGrade(hbx_param_modulation, 0)}),
                              withPoint(isoGrade(hbx_param_module_info, -1), 7, 8)})});
}

// The form is "#rrggbb" in lower case, for example "#800000" for the fail colour. The expected
// marks are built with the same QColor::name().
QString colourName(const QColor& c)
{
    return c.name();
}

// A tree on a view with the recorded marks as text, one entry per call.
class ParamTreeTest : public ::testing::Test {
protected:
    ParamTreeTest()
    {
        // station.open() must run before station.conf(), which dereferences the pointer that
        // open() sets. The three colours are set here, before a test builds its tree, so that the
        // expectations do not rest on default settings.
        hbx::app::InitParamDescriptions();
        station.open();
        settings = std::make_unique<hbx::ui::FrmSettings>(station.conf(), station.dialogs);
        settings->CBPass->SetButtonColor(kPass);
        settings->CBWarn->SetButtonColor(kWarn);
        settings->CBFail->SetButtonColor(kFail);
        view.resize(400, 600);
    }

    // Each callback appends one string, so comparing the whole list checks the number and order of
    // the calls as well as their arguments. The lambdas hold the fixture's address, which is valid
    // for the trees because they are locals of the test bodies.
    ParamTreeCallbacks recorder()
    {
        ParamTreeCallbacks c;
        c.ClearMarks = [this] { marks.push_back(QStringLiteral("clear")); };
        c.MarkQuad = [this](const QPolygon& q, const QColor& colour) {
            marks.push_back(QStringLiteral("quad %1,%2 %3").arg(q.at(0).x()).arg(q.at(0).y()).arg(colourName(colour)));
        };
        c.MarkCircle = [this](const QPointF& p, double r, const QColor& colour) {
            // QString::arg writes a double without trailing zeros: a radius of 2.5 reads "r2.5",
            // while the line width of 5.0 below reads "w5".
            marks.push_back(QStringLiteral("circle %1,%2 r%3 %4").arg(p.x()).arg(p.y()).arg(r).arg(colourName(colour)));
        };
        c.MarkLine = [this](const QLineF& l, double w, const QColor& colour) {
            marks.push_back(QStringLiteral("line %1,%2-%3,%4 w%5 %6")
                                .arg(l.x1())
                                .arg(l.y1())
                                .arg(l.x2())
                                .arg(l.y2())
                                .arg(w)
                                .arg(colourName(colour)));
        };
        return c;
    }

    void show(ParamTree& tree, const CodeParams& code)
    {
        // Clear() resets both values to -1, so they are set with each filling. The mark size of
        // 5.0 gives the radius 2.5 and the line width 5 in the expected marks.
        tree.PassGrade = 1.0;
        tree.MarkSize = 5.0;
        tree.BeginUpdate();
        for (const hbx_param& p : code.list())
            tree.AddParams(p);
        tree.EndUpdate();
        // The rows must exist before they can be expanded. The tests need the nested rows open:
        // visualRect() is empty for a row under a collapsed parent, and the Down key would skip
        // it.
        view.expandAll();
    }

    // Without a child the index is that of the top-level row itself. Column 0 is the name and
    // column 1, the default, the value: row(tree, 1, 3) is the value cell of the fourth child of
    // the second row. Children hang below column 0, so the parent index is always taken there.
    QModelIndex row(const ParamTree& tree, int top, int child = -1, int column = 1) const
    {
        const QModelIndex parent = tree.Model().index(top, 0, {});
        return child < 0 ? tree.Model().index(top, column, {}) : tree.Model().index(child, column, parent);
    }

    // The order of the members matters: settings is built on the station's configuration and
    // dialogs, and members are destroyed in reverse, so it goes before the station.
    hbx::ui::test::Station station;
    std::unique_ptr<hbx::ui::FrmSettings> settings;
    QTreeView view;
    QStringList marks;
};

TEST_F(ParamTreeTest, TopLevelProfilesAreHiddenAndNestedOnesAreChartRowsWithoutText)
{
    const CodeParams code = sampleCode();
    ParamTree tree(view, *settings);
    show(tree, code);

    const QAbstractItemModel& m = tree.Model();
    // sampleCode() has five top-level parameters. The hidden profile is the first, so each later
    // one has a row number one lower than its place in the list.
    ASSERT_EQ(m.rowCount({}), 4); // the top-level profile is not a row
    EXPECT_EQ(m.index(0, 0, {}).data().toString(), "Overall");
    ASSERT_EQ(m.rowCount(row(tree, 1, -1, 0)), 4);
    const QModelIndex profile = row(tree, 1, 3);
    EXPECT_TRUE(tree.IsChartRow(profile));
    EXPECT_EQ(profile.siblingAtColumn(0).data().toString(), "Scan Reflectance Profile 2");
    EXPECT_EQ(profile.data().toString(), QString());
    EXPECT_FALSE(profile.data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(m.rowCount(profile.siblingAtColumn(0)), 0);

    view.show();
    QApplication::processEvents();
    // The height is 50 pixels at 96 dpi and scales with the screen: at 120 dpi 62.5 is rounded to
    // 63.
    EXPECT_EQ(tree.ChartRowHeight(), qRound(50 * view.logicalDpiY() / 96.0));
    const QRect cell = view.visualRect(profile);
    EXPECT_EQ(cell.height(), tree.ChartRowHeight());
    EXPECT_LT(view.visualRect(row(tree, 1, 2)).height(), cell.height());

    // Cream behind a grey line that runs the cell's whole height.
    const QImage shot = view.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(cell.right() - 1, cell.center().y()), QColor(0xFF, 0xFB, 0xF0));
    // Counts pixel rows, not pixels: the break leaves a row at its first dark pixel. For a cell 50
    // high, more than 37 rows must hold part of the line, so a flat line or an empty chart fails.
    int greyRows = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (shot.pixelColor(x, y).red() < 0xE0) { // cream is 0xFF red; the line darkens it
                ++greyRows;
                break;
            }
    EXPECT_GT(greyRows, cell.height() * 3 / 4);
}

TEST_F(ParamTreeTest, ValueCellsTakeTheStatusColourWithReadableText)
{
    const CodeParams code = sampleCode();
    ParamTree tree(view, *settings);
    show(tree, code);

    struct Case {
        const char* what;
        QModelIndex cell;
        QColor background; // invalid: the tree's default colours
        QColor text;
    };
    const Case cases[] = {
        {"pass", row(tree, 0), kPassColour, Qt::black},
        {"warning", row(tree, 1, 0), kWarnColour, Qt::black},
        {"fail", row(tree, 1, 1), kFailColour, Qt::white},
        {"N/A keeps the default colours", row(tree, 1, 2), QColor(), QColor()},
        {"names are never coloured", row(tree, 0, -1, 0), QColor(), QColor()},
    };
    for (const Case& c : cases) {
        const QVariant bg = c.cell.data(Qt::BackgroundRole);
        const QVariant fg = c.cell.data(Qt::ForegroundRole);
        // An invalid colour stands for no answer at all from the model. A brush in the default
        // colour would not do, as the view would then no longer choose the colours itself.
        if (!c.background.isValid()) {
            EXPECT_FALSE(bg.isValid()) << c.what;
            EXPECT_FALSE(fg.isValid()) << c.what;
            continue;
        }
        EXPECT_EQ(bg.value<QBrush>().color(), c.background) << c.what;
        EXPECT_EQ(fg.value<QBrush>().color(), c.text) << c.what;
    }
}

TEST_F(ParamTreeTest, FocusMarksTheRowAndItsChildrenButNotTheItemsOfAPlainList)
{
    const CodeParams code = sampleCode();
    const CodeParams modules = sampleModules();
    ParamTree tree(view, *settings, recorder());
    show(tree, code);
    // The modules are declared before the tree, so they are freed only after the tree is gone.
    tree.ModulesParam = modules.list()[0];

    const QString warn = kWarnColour.name(), fail = kFailColour.name(), blue = kBlue.name();
    struct Case {
        const char* what;
        QModelIndex focus;
        QStringList marks;
    };
    const Case cases[] = {
        {"an area in its status colour", row(tree, 1, 0), {"clear", "quad 10,20 " + warn}},
        {"a point: half the mark size as radius", row(tree, 1, 1), {"clear", "circle 5.5,6.5 r2.5 " + fail}},
        {"an N/A line: blue, the mark size as width", row(tree, 1, 2), {"clear", "line 0,1-20,1 w5 " + blue}},
        {"a list without location marks its children in their own colours",
         row(tree, 1, -1, 0),
         {"clear", "quad 10,20 " + warn, "circle 5.5,6.5 r2.5 " + fail, "line 0,1-20,1 w5 " + blue}},
        // Without a location of its own or of a marked child, the modules are coloured by their own
        // values of the parameter; they have no list of scans, so blue.
        {"a plain list's items are not marked with it", row(tree, 2), {"clear", "quad 30,40 " + blue, "circle 7,8 r2.5 " + blue}},
        {"each module by its own modulation", row(tree, 3), {"clear", "quad 30,40 " + fail, "circle 7,8 r2.5 " + blue}},
    };
    for (const Case& c : cases) {
        // Entries pile up over the cases unless cleared. Each case also focuses another row than
        // the one before, because setting the same current index again would signal no change.
        marks.clear();
        view.setCurrentIndex(c.focus);
        EXPECT_EQ(marks, c.marks) << c.what;
    }

    // Without modules the same parameter marks nothing beyond clearing.
    tree.ModulesParam.reset();
    marks.clear();
    view.setCurrentIndex(row(tree, 0));
    EXPECT_EQ(marks, QStringList{"clear"});
}

TEST_F(ParamTreeTest, ArrowKeysMouseClicksAndEnteringMarkTheFocusedRow)
{
    const CodeParams code = sampleCode();
    ParamTree tree(view, *settings, recorder());
    show(tree, code);
    view.show();
    QApplication::processEvents();
    view.setCurrentIndex(row(tree, 1, -1, 0));

    // Drops the marks made by placing the focus on the list. As the list is expanded, Down then
    // goes to its first child, the warning area.
    marks.clear();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&view, &down);
    // row() gives the value column, while the current index may be in the name column, so both are
    // brought to column 1 before comparing.
    EXPECT_EQ(view.currentIndex().siblingAtColumn(1), row(tree, 1, 0));
    EXPECT_EQ(marks, (QStringList{"clear", "quad 10,20 " + kWarnColour.name()}));

    marks.clear();
    const QPoint at = view.visualRect(row(tree, 1, 1)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // Mouse events go to the viewport, in whose coordinates visualRect() answers. Key and focus
    // events go to the view itself.
    QApplication::sendEvent(view.viewport(), &press);
    EXPECT_EQ(marks, (QStringList{"clear", "circle 5.5,6.5 r2.5 " + kFailColour.name()}));

    marks.clear();
    // The clicked row is still current, so no change of index occurs here: the marks must come
    // from the focus event alone.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&view, &in);
    EXPECT_EQ(marks, (QStringList{"clear", "circle 5.5,6.5 r2.5 " + kFailColour.name()}));
}

TEST_F(ParamTreeTest, WithoutMarkCallbacksOnlyEarlierMarksAreCleared)
{
    const CodeParams code = sampleCode();
    ParamTreeCallbacks onlyClear;
    onlyClear.ClearMarks = [this] { marks.push_back(QStringLiteral("clear")); };
    ParamTree tree(view, *settings, onlyClear);
    show(tree, code);
    // This is the list that gives three marks with a full set of callbacks.
    view.setCurrentIndex(row(tree, 1, -1, 0));
    EXPECT_EQ(marks, QStringList{"clear"});

    // And with none at all focusing is harmless.
    QTreeView other;
    ParamTree bare(other, *settings);
    for (const hbx_param& p : code.list())
        bare.AddParams(p);
    other.expandAll();
    other.setCurrentIndex(bare.Model().index(1, 0, {}));
    // The bare tree has its own view and no callbacks, so the list must still hold just the entry
    // made by the first tree.
    EXPECT_EQ(marks, QStringList{"clear"});
}

TEST_F(ParamTreeTest, HintsOnlyForTextsThatDoNotFit)
{
    const std::string longText(200, 'W');
    const CodeParams code({text("OK"), text(longText)});
    ParamTree tree(view, *settings);
    show(tree, code);
    view.show();
    QApplication::processEvents();
    // Fixes the room the texts have: half of a view 400 wide, far too little for 200 letters W but
    // enough for "OK".
    ASSERT_EQ(view.columnWidth(0), view.viewport()->width() / 2);

    EXPECT_EQ(tree.HintAt(row(tree, 0)), QString());
    EXPECT_EQ(tree.HintAt(row(tree, 0, -1, 0)), QString());
    EXPECT_EQ(tree.HintAt(row(tree, 1)), QString::fromStdString(longText));

    // A row half below the client area is cut off too.
    view.resize(400, view.visualRect(row(tree, 0)).bottom() + view.height() - view.viewport()->height() + 5);
    QApplication::processEvents();
    EXPECT_EQ(tree.HintAt(row(tree, 1, -1, 0)), row(tree, 1, -1, 0).data().toString());
}

// The name column takes half the client width after every resize: of a tree on show, and of one
// on a tab page that is resized while hidden and shown later (as the Details page is).
TEST_F(ParamTreeTest, NameColumnIsHalfTheClientWidthAfterEveryResize)
{
    const CodeParams code = sampleCode();
    ParamTree tree(view, *settings);
    show(tree, code);
    view.show();
    for (const int width : {800, 300, 520}) {
        view.resize(width, 600);
        QApplication::processEvents();
        EXPECT_EQ(view.columnWidth(0), view.viewport()->width() / 2) << width;
    }

    // The first tab stays current, so the Details page is hidden while the window grows from 300
    // to 900 and is laid out at the new width only when its tab is chosen.
    QTabWidget tabs;
    tabs.addTab(new QWidget, QStringLiteral("ISO"));
    auto* page = new QWidget;
    auto* onPage = new QTreeView(page);
    (new QVBoxLayout(page))->addWidget(onPage);
    tabs.addTab(page, QStringLiteral("Details"));
    ParamTree details(*onPage, *settings);
    show(details, code);
    tabs.resize(300, 400);
    tabs.show();
    QApplication::processEvents();
    tabs.resize(900, 400);
    QApplication::processEvents();
    tabs.setCurrentIndex(1);
    QApplication::processEvents();
    // Makes sure that the new width has reached the page. Otherwise the next check could also hold
    // for the old, narrow size.
    EXPECT_GT(onPage->viewport()->width(), 800);
    EXPECT_EQ(onPage->columnWidth(0), onPage->viewport()->width() / 2);
}

TEST_F(ParamTreeTest, DoubleClickOnAScanProfileAsksForThatScan)
{
    const CodeParams code = sampleCode();
    ParamTree tree(view, *settings);
    show(tree, code);
    std::vector<int> scans;
    QObject::connect(&tree, &ParamTree::ProfileRequested, [&](int scan) { scans.push_back(scan); });
    emit view.doubleClicked(row(tree, 1, 3, 0)); // the name, not the chart
    emit view.doubleClicked(row(tree, 1, 2));    // not a chart
    emit view.doubleClicked(row(tree, 1, 3));
    // The result is the profile's instance, 2, not its row number, 3. A single entry also shows
    // that the first two double clicks asked for nothing.
    EXPECT_EQ(scans, std::vector<int>{2});
}

TEST_F(ParamTreeTest, ClearForgetsRowsModulesAndGrades)
{
    const CodeParams code = sampleCode();
    const CodeParams modules = sampleModules();
    ParamTree tree(view, *settings);
    show(tree, code);
    tree.ModulesParam = modules.list()[0];
    tree.Clear();
    EXPECT_EQ(tree.Model().rowCount({}), 0);
    EXPECT_FALSE(tree.ModulesParam.has_value());
    // show() had set 1.0 and 5.0. Both are back at -1, so they must be set again before the tree
    // is filled anew.
    EXPECT_EQ(tree.PassGrade, -1.0);
    EXPECT_EQ(tree.MarkSize, -1.0);
}

} // namespace
