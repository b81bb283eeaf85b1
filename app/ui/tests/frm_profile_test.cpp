// The reflectance profile window on parameter lists built as the linear decoder builds them.
#include "../src/colours.h"
#include "../src/frm_profile.h"
#include "../src/settings_widgets.h"

#include "harness/profile_params.h"
#include "harness/station.h"
#include "hbx/app/param_model.h"
#include "hbx/ui/frm_settings.h"

#include <QApplication>
#include <QAreaSeries>
#include <QClipboard>
#include <QGraphicsRectItem>
#include <QKeyEvent>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMimeData>
#include <QSpinBox>
#include <QValueAxis>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using hbx::ui::FrmProfile;
using hbx::ui::test::Code;
using hbx::ui::test::Element;
using hbx::ui::test::Scan;

namespace {

// The 1 mm elements bar/space/bar: 100 samples each at 10 µm pixels.
std::vector<Element> threeElements()
{
    return {{330, hbx_param_rmin, std::nullopt, 5.0}, // leading space
            {660, hbx_param_rmax, 70.0, 20.0},
            {330, hbx_param_rmin, 60.0, std::nullopt}};
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hbx::app::InitParamDescriptions();
        station.open();
        settings = std::make_unique<hbx::ui::FrmSettings>(station.conf(), station.dialogs);
        settings->CBPass->SetButtonColor(0x0000C000);
        settings->CBFail->SetButtonColor(0x000000FF);
        window = std::make_unique<FrmProfile>(*settings);
    }

    void press(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(window->SEScanNumber, &event);
    }

    hbx::ui::test::Station station;
    std::unique_ptr<hbx::ui::FrmSettings> settings;
    std::unique_ptr<FrmProfile> window;
};

bool nothingPlotted(const FrmProfile& w)
{
    return !w.LSProfile->isVisible() && w.LSProfile->count() == 0 && !w.LSModulation->isVisible() &&
           !w.ASMargins->isVisible() && !w.BSDefects->isVisible() && !w.CLRMin->isVisible() &&
           !w.CLRMax->isVisible() && !w.CLThreshold->isVisible() && w.DefectBars().empty();
}

} // namespace

TEST_F(ProfileTest, NoScansLeaveTheChartEmptyAndTheSpinEditDisabled)
{
    const Scan plain{};
    struct Case {
        const char* what;
        std::vector<Scan> scans;
        int category;
    };
    const Case cases[] = {
        {"no scans", {}, hbx_category_details},
        {"scans on another page", {plain}, hbx_category_general},
    };
    for (const Case& c : cases) {
        // A code with scans first, so the case must clear what it showed.
        Code before({plain, plain});
        window->SetParams(before.list, 2.5, 10);
        ASSERT_TRUE(window->SEScanNumber->isEnabled());
        ASSERT_EQ(window->LOfScans->text(), QStringLiteral("of 2"));

        Code code(c.scans, 330, c.category);
        window->SetParams(code.list, 2.5, 10);
        EXPECT_TRUE(nothingPlotted(*window)) << c.what;
        EXPECT_FALSE(window->SEScanNumber->isEnabled()) << c.what;
        EXPECT_EQ(window->SEScanNumber->maximum(), 0) << c.what;
        EXPECT_TRUE(window->LOfScans->text().isEmpty()) << c.what;
        EXPECT_TRUE(window->PEncodation->text().isEmpty()) << c.what;
        press(Qt::Key_End); // nothing to go to
        EXPECT_TRUE(nothingPlotted(*window)) << c.what;
    }
    // The empty list too.
    window->SetParams({}, 2.5, 10);
    EXPECT_TRUE(nothingPlotted(*window));
    EXPECT_FALSE(window->SEScanNumber->isEnabled());
}

TEST_F(ProfileTest, WithoutElementsOnlyTheProfileAndLinesAreDrawn)
{
    struct Case {
        const char* what;
        Scan scan;
        double pixelSize;
    };
    Scan noList;
    noList.elementList = false;
    noList.leftQz = 10;
    noList.rightQz = 7;
    Scan startZero;
    startZero.elements = threeElements();
    startZero.leftQz = 10;
    startZero.rightQz = 7;
    Scan noPixelSize = startZero;
    noPixelSize.start = 600;
    const Case cases[] = {
        {"no element list", noList, 10},
        {"start position 0", startZero, 10},
        // A reader without a pixel size has no scale for elements, quiet zones or millimetres.
        {"pixel size 0", noPixelSize, 0},
    };
    for (const Case& c : cases) {
        Code code({c.scan});
        window->SetParams(code.list, 2.5, c.pixelSize);
        EXPECT_TRUE(window->LSProfile->isVisible()) << c.what;
        EXPECT_EQ(window->LSProfile->count(), 1000) << c.what;
        EXPECT_EQ(window->LSProfile->at(20), QPointF(20, 82)) << c.what;
        EXPECT_EQ(window->AxisBottom->min(), 0) << c.what;
        EXPECT_EQ(window->AxisBottom->max(), 999) << c.what;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Scan Reflectance Profile 1")) << c.what;
        for (QLineSeries* line : {window->CLRMin, window->CLRMax, window->CLThreshold})
            EXPECT_TRUE(line->isVisible()) << c.what;
        EXPECT_EQ(window->CLThreshold->at(0), QPointF(0, 45)) << c.what;
        EXPECT_EQ(window->CLThreshold->at(1), QPointF(999, 45)) << c.what;
        EXPECT_FALSE(window->LSModulation->isVisible()) << c.what;
        EXPECT_FALSE(window->BSDefects->isVisible()) << c.what;
        EXPECT_FALSE(window->ASMargins->isVisible()) << c.what;
        EXPECT_TRUE(window->DefectBars().empty()) << c.what;
        EXPECT_EQ(window->AxisTop->isVisible(), c.pixelSize > 0) << c.what;
    }
}

TEST_F(ProfileTest, KeysMoveBetweenScansAndStopAtTheEnds)
{
    Code code(std::vector<Scan>(4));
    window->SetParams(code.list, 2.5, 10);
    ASSERT_EQ(window->SEScanNumber->value(), 1);
    struct Step {
        int key;
        int scan;
    };
    const Step steps[] = {
        {Qt::Key_Down, 1}, // already the first
        {Qt::Key_Up, 2},   {Qt::Key_End, 4},
        {Qt::Key_Up, 4}, // Up on the last scan stays
        {Qt::Key_Down, 3}, {Qt::Key_Home, 1},
    };
    for (const Step& s : steps) {
        press(s.key);
        EXPECT_EQ(window->SEScanNumber->value(), s.scan) << s.key;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Scan Reflectance Profile %1").arg(s.scan)) << s.key;
    }
    // Other keys go on to the control.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    window->SEScanNumber->setFocus();
    QApplication::sendEvent(window->SEScanNumber, &other);
    EXPECT_EQ(window->SEScanNumber->value(), 1);

    // The spin edit chooses the scan; a new code starts at its first scan.
    window->SEScanNumber->setValue(3);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Scan Reflectance Profile 3"));
    Code next(std::vector<Scan>(2));
    window->SetParams(next.list, 2.5, 10);
    EXPECT_EQ(window->SEScanNumber->value(), 1);
    EXPECT_EQ(window->LOfScans->text(), QStringLiteral("of 2"));
}

TEST_F(ProfileTest, TopAxisShowsMillimetresAndZoomStaysWithinTheProfile)
{
    Scan scan;
    Code code({scan});
    window->SetParams(code.list, 2.5, 10);
    EXPECT_TRUE(window->AxisTop->isVisible());
    EXPECT_EQ(window->AxisTop->titleText(), QStringLiteral("Millimetres"));
    EXPECT_DOUBLE_EQ(window->AxisTop->max(), 9.99);

    struct Case {
        double lo, hi;
        bool allowed;
    };
    const Case cases[] = {
        {100, 500, true}, {0, 999, true}, {-1, 500, false}, {500, 1000, false}, {500, 500, false}, {600, 400, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(window->SetExtent(250, 750));
        EXPECT_EQ(window->SetExtent(c.lo, c.hi), c.allowed) << c.lo << ".." << c.hi;
        const double lo = c.allowed ? c.lo : 250;
        const double hi = c.allowed ? c.hi : 750;
        EXPECT_EQ(window->AxisBottom->min(), lo);
        EXPECT_EQ(window->AxisBottom->max(), hi);
        // With 10 µm pixels sample 500 sits at 5 mm.
        EXPECT_DOUBLE_EQ(window->AxisTop->min(), lo / 100);
        EXPECT_DOUBLE_EQ(window->AxisTop->max(), hi / 100);
        EXPECT_EQ(window->AxisLeft->min(), 0);
        EXPECT_EQ(window->AxisLeft->max(), 100);
    }
    // Whatever else moves the axes beyond the profile, or vertically, is taken back.
    ASSERT_TRUE(window->SetExtent(100, 500));
    window->AxisBottom->setRange(-50, 500);
    EXPECT_EQ(window->AxisBottom->min(), 100);
    window->AxisLeft->setRange(20, 40);
    EXPECT_EQ(window->AxisLeft->min(), 0);
    EXPECT_EQ(window->AxisLeft->max(), 100);
}

TEST_F(ProfileTest, ElementsDefectsAndQuietZonesArePlacedInSamples)
{
    Scan scan;
    scan.samples = 2000;
    scan.start = 600;
    scan.elements = threeElements();
    scan.leftQz = 10;
    scan.rightQz = 7;
    Code code({scan}, 330);
    window->show(); // the legend lays out its entries when shown
    window->SetParams(code.list, 2.5, 10);
    QApplication::processEvents();

    // The first element ends at the start position: 33 + 66 + 33 samples from 567 to 699.
    const QList<QPointF> modulation = window->LSModulation->points();
    EXPECT_EQ(modulation, (QList<QPointF>{{567, 0}, {600, 0}, {666, 70}, {699, 60}}));
    const QColor pass(0, 0xC0, 0);
    const QColor fail(0xFF, 0, 0);
    const auto& bars = window->DefectBars();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_DOUBLE_EQ(bars[0].x, 583.5);
    EXPECT_DOUBLE_EQ(bars[0].value, 5);
    EXPECT_DOUBLE_EQ(bars[0].halfWidth, 16.5);
    EXPECT_EQ(bars[0].colour, hbx::ui::ScaleColour(pass, 0.75)); // a space: darker
    EXPECT_DOUBLE_EQ(bars[1].x, 633);
    EXPECT_EQ(bars[1].colour, hbx::ui::ScaleColour(fail, 1.33)); // a bar: lighter
    EXPECT_TRUE(window->BSDefects->isVisible());
    // One legend entry for the bars; none for the quiet zones.
    QStringList legend;
    for (const QLegendMarker* m : window->Chart1->legend()->markers())
        if (m->isVisible())
            legend << m->label();
    EXPECT_EQ(legend, (QStringList{QStringLiteral("Defects"), QStringLiteral("RMin"), QStringLiteral("Threshold"),
                                   QStringLiteral("RMax"), QStringLiteral("Modulation"),
                                   QStringLiteral("Reflectance Profile")}));
    // The scan has no defects parameter of its own: the legend shows grey.
    EXPECT_EQ(window->BSDefects->brush().color(), QColor(128, 128, 128));

    // Grey before start - L (600 - 10 x 33) and after end - W + R (699 - 33 + 7 x 33).
    const QList<QPointF> margins = window->ASMargins->upperSeries()->points();
    EXPECT_TRUE(window->ASMargins->isVisible());
    EXPECT_EQ(margins, (QList<QPointF>{{0, 100}, {270, 100}, {270, 0}, {897, 0}, {897, 100}, {1999, 100}}));

    // A quiet zone whose limit has no number leaves the grey areas out, and nothing else.
    hbx_param& stored = code.list[1].param.children[0];
    hbx_param_find(&stored, hbx_param_right_qz, 0)->p.dim.min.type = 9;
    window->ShowScan(1);
    EXPECT_FALSE(window->ASMargins->isVisible());
    EXPECT_TRUE(window->LSModulation->isVisible());
    EXPECT_EQ(window->DefectBars().size(), 2u);

    // The scan's own X dimension wins over the code's.
    scan.xdim = 165;
    Code own({scan}, 330);
    window->SetParams(own.list, 2.5, 10);
    EXPECT_EQ(window->ASMargins->upperSeries()->at(1).x(), 600 - 165);
    // A second scan shown replaces the bars.
    EXPECT_EQ(window->DefectBars().size(), 2u);
}

TEST_F(ProfileTest, CopyPutsThePngOnTheClipboard)
{
    Code code({Scan{}});
    window->resize(800, 500);
    window->SetParams(code.list, 2.5, 10);
    QApplication::clipboard()->clear();
    window->BCopyClick();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    const QImage image = QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), window->ChartView->grab().size());
}

TEST_F(ProfileTest, OverviewDragMovesTheExtent)
{
    Code code({Scan{}});
    window->resize(800, 500);
    window->show();
    window->SetParams(code.list, 2.5, 10);
    QApplication::processEvents();
    ASSERT_TRUE(window->SetExtent(0, 200));
    hbx::ui::ProfileNavPanel* nav = window->ChartNavPanel1;
    const QRectF plot = nav->chart()->plotArea();
    ASSERT_GT(plot.width(), 0);
    EXPECT_NEAR(nav->ExtentRect()->rect().width(), plot.width() * 200 / 999, 0.01);

    // A press at the middle of the overview centres the extent there, keeping its width.
    const QPointF middle = nav->mapFromScene(nav->chart()->mapToScene(plot.center()));
    QMouseEvent pressEvent(QEvent::MouseButtonPress, middle, nav->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                           Qt::NoModifier);
    QApplication::sendEvent(nav->viewport(), &pressEvent);
    EXPECT_NEAR(window->AxisBottom->min(), 399.5, 1.0);
    EXPECT_NEAR(window->AxisBottom->max(), 599.5, 1.0);
    EXPECT_NEAR(nav->ExtentRect()->rect().center().x(), plot.center().x(), 1.0);

    // Dragged to the right end, the extent stops at the last sample.
    const QPointF end(middle.x() + plot.width() / 2 + 20, middle.y());
    QMouseEvent moveEvent(QEvent::MouseMove, end, nav->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(nav->viewport(), &moveEvent);
    EXPECT_DOUBLE_EQ(window->AxisBottom->max(), 999);
    EXPECT_DOUBLE_EQ(window->AxisBottom->min(), 799);
}

TEST_F(ProfileTest, WheelZoomsAndDragPansWithinTheProfile)
{
    Code code({Scan{}});
    window->resize(800, 500);
    window->show();
    window->SetParams(code.list, 2.5, 10);
    QApplication::processEvents();
    hbx::ui::ProfileChartView* view = window->ChartView;
    const QRectF plot = window->Chart1->plotArea();
    ASSERT_GT(plot.width(), 0);
    const QPointF centre = view->mapFromScene(window->Chart1->mapToScene(plot.center()));
    const auto wheel = [&](int delta) {
        QWheelEvent event(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    };
    const auto mouse = [&](QEvent::Type type, const QPointF& at) {
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };

    // Around sample 499.5: each side shrinks to 0.8.
    wheel(120);
    EXPECT_NEAR(window->AxisBottom->min(), 99.9, 0.5);
    EXPECT_NEAR(window->AxisBottom->max(), 899.1, 0.5);

    // A drag to the right by a twentieth of the plot shows samples further left.
    mouse(QEvent::MouseButtonPress, centre);
    mouse(QEvent::MouseMove, centre + QPointF(plot.width() / 20, 0));
    EXPECT_NEAR(window->AxisBottom->min(), 99.9 - 39.96, 0.5);
    EXPECT_NEAR(window->AxisBottom->max(), 899.1 - 39.96, 0.5);
    // Beyond the first sample the drag is refused.
    mouse(QEvent::MouseMove, centre + QPointF(plot.width() / 4, 0));
    EXPECT_NEAR(window->AxisBottom->min(), 99.9 - 39.96, 0.5);
    mouse(QEvent::MouseButtonRelease, centre);

    // Zooming out stops at the whole profile.
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(window->AxisBottom->min(), 0);
    EXPECT_EQ(window->AxisBottom->max(), 999);
    EXPECT_EQ(window->AxisLeft->min(), 0);
    EXPECT_EQ(window->AxisLeft->max(), 100);
}
