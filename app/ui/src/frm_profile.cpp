/*
 * Draws the reflectance profile of one scan as a chart with threshold, modulation, defect and
 * quiet-zone overlays, above a small strip that shows and moves the visible part. SetParams picks
 * the list of scans out of a result and hands over to ShowScan, which rebuilds the series for one
 * scan. The views do not move the axes themselves: wheel and drag call back into the window, where
 * SetExtent checks the range, sets the axes and informs the strip through BottomRangeChanged.
 * SetExtent relies on fullMin_, fullMax_, leftMin_ and leftMax_, so ShowScan updates these first.
 * While adjusting_ is set, the axis handlers accept a range change as the window's own.
 */
#include "frm_profile.h"

#include "colours.h"
#include "settings_widgets.h"

#include "hbx/app/param_model.h"

#include <QAreaSeries>
#include <QBuffer>
#include <QChart>
#include <QClipboard>
#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace hbx::ui {

namespace {

// Colours as the settings file writes them ($00BBGGRR).
constexpr quint32 kCream = 0xF0FBFF;
constexpr quint32 kSkyBlue = 0xF0CAA6;
// In hex 0x151554, so blue and green are 0x15 and red is 0x54.
constexpr quint32 kProfileColour = 1381716; // a dark red
// Pure blue, not red: the highest of the three bytes is blue in this layout.
constexpr quint32 kDefectDefault = 0xFF0000;
constexpr quint32 kDefectLegendDefault = 0x808080;
const QColor kSilver(192, 192, 192);

// An id of -1 marks a parameter that is not there; results of FindChildParam are tested this way
// before use.
bool exists(const hbx_param& p)
{
    return p.id != -1;
}

// The number of a parameter of a numeric kind; nothing for an absent one or an array.
std::optional<double> numberOf(const hbx_param& p)
{
    if (!exists(p))
        return std::nullopt;
    // A ParamError becomes an empty result here, so callers can choose their own fallback, mostly
    // value_or(0), without a try block.
    try {
        return app::HBXParamGetVal(p);
    } catch (const app::ParamError&) {
        return std::nullopt;
    }
}

// The minimum of a quiet-zone "dim" in modules; nothing for another kind or a value without a number.
std::optional<double> requiredModules(const hbx_param& qz)
{
    // The kind decides which member of p may be read; p.dim has meaning only for this one.
    if (qz.kind != hbx_kind_dim)
        return std::nullopt;
    try {
        return app::HBXBaseParamGetVal(qz.p.dim.min);
    } catch (const app::ParamError&) {
        return std::nullopt;
    }
}

// Both the count and the pointer are tested because callers go on to index children[0] and
// children[child_count - 1].
bool hasChildren(const hbx_param& p)
{
    return p.child_count > 0 && p.children != nullptr;
}

// The series must already be in the chart, as the legend has markers only for series that were
// added.
void hideLegendMarker(QChart* chart, QAbstractSeries* series)
{
    for (QLegendMarker* m : chart->legend()->markers(series))
        m->setVisible(false);
}

// The new series has no owner until it is added to a chart, and no axes until the caller attaches
// them.
QLineSeries* lineSeries(const QString& name, const QColor& colour, int width)
{
    auto* s = new QLineSeries;
    s->setName(name);
    QPen pen(colour);
    pen.setWidth(width);
    s->setPen(pen);
    return s;
}

// A filled series over the horizontal axis; the fill reaches down to 0.
QAreaSeries* areaSeries(const QString& name, const QColor& colour)
{
    auto* s = new QAreaSeries(new QLineSeries);
    // QAreaSeries does not take ownership of its boundary line, so the line is made its child and
    // is deleted with it.
    s->upperSeries()->setParent(s);
    s->setName(name);
    s->setBrush(colour);
    s->setPen(Qt::NoPen);
    return s;
}

// Ticks at a 1, 2 or 5 times a power of ten that leaves 40 to 100 pixels between marks.
void setMarkSpacing(QValueAxis* axis, double lo, double hi, double pixels)
{
    const double span = hi - lo;
    // Written as negated comparisons so that NaN is turned away too; log10 below needs a positive
    // argument.
    if (!(span > 0) || !(pixels > 0))
        return;
    // Aims at 70 pixels per mark and takes the first step that reaches 60 % of that. With a span
    // of 1000 over 1000 pixels, wanted is 70 and power 10; 10 and 20 fall short of 42, so the step
    // is 50. With wanted at 90, even 50 is below 54 and the factor 10 gives 100.
    const double wanted = span * 70 / pixels;
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    double step = power;
    for (const double f : {1.0, 2.0, 5.0, 10.0}) {
        step = f * power;
        if (step >= wanted * 0.6)
            break;
    }
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    // Just enough decimals to tell neighbouring marks apart: a step of 0.5 gives 1, a step of 50
    // gives 0.
    const int decimals = std::max(0, int(-std::floor(std::log10(step))));
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
}

} // namespace

// ---- The chart views ----

ProfileChartView::ProfileChartView(QChart* chart, const QValueAxis* bottom, std::function<void(double, double)> zoom,
                                   std::function<void(double, double)> pan, QWidget* parent)
    : QChartView(chart, parent), bottom_(bottom), zoom_(std::move(zoom)), pan_(std::move(pan))
{
    setRenderHint(QPainter::Antialiasing);
}

// Converts a position in the widget to a sample number by going through scene and chart
// coordinates to the plot area, then linearly along the axis. With the plot starting at 40 and 800
// wide, an axis from 0 to 1600 and the mouse at 240, the result is 200 / 800 * 1600 = 400. A plot
// without width yields the axis minimum instead of a division by zero.
double ProfileChartView::SampleAt(const QPointF& at) const
{
    const double px = chart()->mapFromScene(mapToScene(at.toPoint())).x();
    const QRectF plot = chart()->plotArea();
    if (plot.width() <= 0)
        return bottom_->min();
    return bottom_->min() + (px - plot.left()) / plot.width() * (bottom_->max() - bottom_->min());
}

void ProfileChartView::wheelEvent(QWheelEvent* event)
{
    // Zooms around the sample under the mouse; the window refuses what leaves the profile.
    const double factor = event->angleDelta().y() > 0 ? 0.8 : 1.25;
    const double c = SampleAt(event->position());
    // Both distances from c shrink by the same factor, so c keeps its place on the screen. For 0
    // to 1000 with c = 400 and factor 0.8 the new range is 80 to 880, and 400 is still 40 % of the
    // way along. The factors 0.8 and 1.25 cancel each other out.
    zoom_(c - (c - bottom_->min()) * factor, c + (bottom_->max() - c) * factor);
    event->accept();
}

void ProfileChartView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Remembers the sample that was grabbed, not the pixel; mouseMoveEvent keeps that sample
        // under the mouse.
        dragFrom_ = SampleAt(event->position());
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void ProfileChartView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragFrom_) {
        // SampleAt reads the axis as earlier moves of this drag left it, so the shift is only what
        // is still missing. If the window refuses a pan, the axis stays put and the next move
        // measures again from there.
        const double shift = *dragFrom_ - SampleAt(event->position());
        pan_(bottom_->min() + shift, bottom_->max() + shift);
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void ProfileChartView::mouseReleaseEvent(QMouseEvent* event)
{
    dragFrom_.reset();
    QChartView::mouseReleaseEvent(event);
}

// Builds a bare chart without legend, labels or grid, holding the whole profile and a translucent
// rectangle for the visible part. The chart owns the series, the axes and the rectangle, so the
// member pointers need no delete.
ProfileNavPanel::ProfileNavPanel(std::function<void(double, double)> requestExtent, QWidget* parent)
    : QChartView(new QChart, parent), requestExtent_(std::move(requestExtent))
{
    QChart* c = chart();
    c->legend()->hide();
    c->setMargins(QMargins());
    c->setBackgroundBrush(ValueToColor(kCream));
    profile_ = lineSeries(QString(), ValueToColor(kProfileColour), 1);
    c->addSeries(profile_);
    x_ = new QValueAxis;
    y_ = new QValueAxis;
    for (QValueAxis* a : {x_, y_}) {
        a->setLabelsVisible(false);
        a->setGridLineVisible(false);
    }
    c->addAxis(x_, Qt::AlignBottom);
    c->addAxis(y_, Qt::AlignLeft);
    profile_->attachAxis(x_);
    profile_->attachAxis(y_);
    extent_ = new QGraphicsRectItem(c);
    extent_->setPen(QPen(QColor(0, 0, 255)));
    extent_->setBrush(QColor(0, 0, 255, 40));
    extent_->setZValue(100);
    // The rectangle is placed in pixels, so it has to be computed anew whenever the plot area
    // changes.
    connect(c, &QChart::plotAreaChanged, this, [this] { UpdateRect(); });
    setFixedHeight(90);
}

void ProfileNavPanel::SetProfile(const QList<QPointF>& points, double xMax, double yMin, double yMax)
{
    profile_->replace(points);
    x_->setRange(0, xMax);
    y_->setRange(yMin, yMax);
    UpdateRect();
}

// Only records and draws the range. It does not call requestExtent_, so the window can report its
// range here without starting a loop.
void ProfileNavPanel::SetExtent(double lo, double hi)
{
    lo_ = lo;
    hi_ = hi;
    UpdateRect();
}

// Turns lo_ and hi_ into pixels of the plot area. The rectangle is hidden while there is no
// profile, no plot width or no axis span, which also keeps the division by span valid.
void ProfileNavPanel::UpdateRect()
{
    const QRectF plot = chart()->plotArea();
    const double span = x_->max() - x_->min();
    if (plot.width() <= 0 || span <= 0 || profile_->count() == 0) {
        extent_->setVisible(false);
        return;
    }
    const auto px = [&](double x) { return plot.left() + (x - x_->min()) / span * plot.width(); };
    extent_->setRect(QRectF(QPointF(px(lo_), plot.top()), QPointF(px(hi_), plot.bottom())));
    extent_->setVisible(true);
}

void ProfileNavPanel::MoveExtentTo(double x)
{
    // The rectangle keeps its width and stays within the profile.
    const double width = hi_ - lo_;
    // Centres the extent on x and then pushes it back inside. On an axis from 0 to 999 with an
    // extent 200 wide, x = 950 asks for 850, which is limited to 799, giving 799 to 999. The inner
    // max keeps the upper bound from falling below the lower one, which std::clamp requires.
    const double lo = std::clamp(x - width / 2, x_->min(), std::max(x_->min(), x_->max() - width));
    requestExtent_(lo, lo + width);
}

void ProfileNavPanel::mousePressEvent(QMouseEvent* event)
{
    // A press counts as a first move, so a plain click already centres the extent on the mouse.
    mouseMoveEvent(event);
}

void ProfileNavPanel::mouseMoveEvent(QMouseEvent* event)
{
    const QRectF plot = chart()->plotArea();
    if (!(event->buttons() & Qt::LeftButton) || plot.width() <= 0 || profile_->count() == 0) {
        QChartView::mouseMoveEvent(event);
        return;
    }
    const QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    MoveExtentTo(x_->min() + (at.x() - plot.left()) / plot.width() * (x_->max() - x_->min()));
    event->accept();
}

void ProfileNavPanel::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    UpdateRect();
}

// ---- The window ----

FrmProfile::FrmProfile(const FrmSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings)
{
    setObjectName(QStringLiteral("FrmProfile"));
    setWindowTitle(tr("Scan Reflectance Profile"));
    resize(1280, 720);

    auto* controls = new QWidget(this);
    controls->setObjectName(QStringLiteral("PProfileGraphControls"));
    auto* top = new QHBoxLayout(controls);
    LShowingScan = new QLabel(tr("Showing scan"), controls);
    SEScanNumber = new QSpinBox(controls);
    SEScanNumber->setObjectName(QStringLiteral("SEScanNumber"));
    LOfScans = new QLabel(tr("of none"), controls);
    LOfScans->setObjectName(QStringLiteral("LOfScans"));
    PEncodation = new QLabel(controls);
    PEncodation->setObjectName(QStringLiteral("PEncodation"));
    PEncodation->setWordWrap(true);
    BCopy = new QPushButton(tr("Copy"), controls);
    BCopy->setObjectName(QStringLiteral("BCopy"));
    top->addWidget(LShowingScan);
    top->addWidget(SEScanNumber);
    top->addWidget(LOfScans);
    top->addWidget(PEncodation, 1);
    top->addWidget(BCopy);

    Chart1 = new QChart;
    Chart1->setBackgroundBrush(ValueToColor(kCream));
    Chart1->setMargins(QMargins());
    Chart1->legend()->setVisible(true);
    AxisBottom = new QValueAxis;
    AxisBottom->setGridLineVisible(false);
    AxisLeft = new QValueAxis;
    AxisLeft->setGridLineColor(kSilver);
    AxisTop = new QValueAxis;
    AxisTop->setGridLineColor(kSilver);
    AxisTop->setTitleText(tr("Millimetres"));
    Chart1->addAxis(AxisBottom, Qt::AlignBottom);
    Chart1->addAxis(AxisLeft, Qt::AlignLeft);
    Chart1->addAxis(AxisTop, Qt::AlignTop);
    AxisLeft->setRange(0, 100);

    // Back to front; the defect bars come and go behind the lines (RaiseLines).
    ASMargins = areaSeries(tr("Quiet zones"), QColor(128, 128, 128));
    BSDefects = areaSeries(tr("Defects"), ValueToColor(kDefectLegendDefault));
    CLRMin = lineSeries(tr("RMin"), QColor(0, 128, 128), 1);
    CLThreshold = lineSeries(tr("Threshold"), QColor(0, 0, 255), 1);
    CLRMax = lineSeries(tr("RMax"), QColor(255, 0, 0), 1);
    LSModulation = lineSeries(tr("Modulation"), ValueToColor(kSkyBlue), 2);
    LSProfile = lineSeries(tr("Reflectance Profile"), ValueToColor(kProfileColour), 2);
    for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{ASMargins, BSDefects})
        Chart1->addSeries(s);
    for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{ASMargins, BSDefects}) {
        s->attachAxis(AxisBottom);
        s->attachAxis(AxisLeft);
    }
    hideLegendMarker(Chart1, ASMargins);
    RaiseLines();

    // Panning and the strip use SetExtent directly, which refuses a range that leaves the profile,
    // whereas the wheel goes through ZoomTo, which cuts it to fit.
    const auto request = [this](double lo, double hi) { SetExtent(lo, hi); };
    ChartView = new ProfileChartView(
        Chart1, AxisBottom, [this](double lo, double hi) { ZoomTo(lo, hi); }, request, this);
    // Both views have to exist before the connections below, because BottomRangeChanged uses
    // ChartView and ChartNavPanel1.
    ChartNavPanel1 = new ProfileNavPanel(request, this);
    // The marks keep their spacing in pixels when the window is resized.
    connect(Chart1, &QChart::plotAreaChanged, this, [this] { BottomRangeChanged(AxisBottom->min(), AxisBottom->max()); });
    connect(AxisBottom, &QValueAxis::rangeChanged, this, [this](double lo, double hi) { BottomRangeChanged(lo, hi); });
    connect(AxisLeft, &QValueAxis::rangeChanged, this, [this](double lo, double hi) {
        // Vertical zoom is not offered: whatever moved it, the profile's range comes back.
        if (!adjusting_ && (lo != leftMin_ || hi != leftMax_)) {
            adjusting_ = true;
            AxisLeft->setRange(leftMin_, leftMax_);
            adjusting_ = false;
        }
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(controls);
    layout->addWidget(ChartView, 1);
    layout->addWidget(ChartNavPanel1);

    connect(SEScanNumber, &QSpinBox::valueChanged, this, [this](int n) { ShowScan(n); });
    connect(BCopy, &QPushButton::clicked, this, [this] { BCopyClick(); });
    // The line edit inside the spin box is listed separately because a filter on the spin box does
    // not see events sent to its child.
    for (QWidget* w : std::initializer_list<QWidget*>{SEScanNumber, SEScanNumber->findChild<QLineEdit*>(), BCopy,
                                                      ChartView, ChartNavPanel1})
        if (w != nullptr)
            w->installEventFilter(this);

    // Comes last because it touches the series, the strip and the controls created above.
    ClearProfile();
}

FrmProfile::~FrmProfile() = default;

void FrmProfile::RaiseLines()
{
    // Series are drawn in the order they were added: the lines go on top of the bars.
    for (QLineSeries* s : {CLRMin, CLThreshold, CLRMax, LSModulation, LSProfile}) {
        // The visible state is carried across the removal and addition, so a line without data
        // stays hidden. Axes must be attached again each time, as removing a series from the chart
        // detaches them.
        const bool visible = s->isVisible();
        if (s->chart() != nullptr)
            Chart1->removeSeries(s);
        Chart1->addSeries(s);
        s->attachAxis(AxisBottom);
        s->attachAxis(AxisLeft);
        s->setVisible(visible);
    }
}

// Empties the chart for the next scan. removeSeries hands ownership back, so each defect bar is
// deleted here. The three constant lines keep their old points but are hidden; PlaceConstantLine
// replaces the points before showing them.
void FrmProfile::ClearSeries()
{
    for (QAreaSeries* s : defectSeries_) {
        Chart1->removeSeries(s);
        delete s;
    }
    defectSeries_.clear();
    defectBars_.clear();
    for (QLineSeries* s : {ASMargins->upperSeries(), BSDefects->upperSeries(), LSModulation, LSProfile})
        s->clear();
    for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{ASMargins, BSDefects, CLRMin, CLThreshold,
                                                                      CLRMax, LSModulation, LSProfile})
        s->setVisible(false);
}

// Returns to the state without scans: the spin box is disabled at 0, a number ShowScan refuses.
// Its signals are blocked so that the new range does not trigger ShowScan.
void FrmProfile::ClearProfile()
{
    ClearSeries();
    ChartNavPanel1->SetProfile({}, 1, 0, 100);
    scansParam_.reset();
    const QSignalBlocker block(SEScanNumber);
    SEScanNumber->setRange(0, 0);
    SEScanNumber->setEnabled(false);
    LOfScans->clear();
    PEncodation->clear();
}

// Starts over with a new result, always at scan 1, since ClearProfile has set the spin box to 0
// and the new range lifts it to 1. The X dimension from the general category is kept in xdim_ for
// scans without one of their own.
void FrmProfile::SetParams(const app::THBXParamArray& params, double passGrade, double pixelSize)
{
    ClearProfile();
    passGrade_ = passGrade;
    pixelSize_ = pixelSize;
    xdim_ = 0;
    for (const THBXTopLevelParam& top : params) {
        const hbx_param& p = top.param;
        if (top.category == hbx_category_details &&
            (p.kind == hbx_kind_param_loc_array || p.kind == hbx_kind_param_array) &&
            p.id == hbx_param_individual_scans && hasChildren(p)) {
            scansParam_ = p;
            // Raising the value from 0 to 1 would otherwise call ShowScan in the middle of the
            // loop, possibly before xdim_ is known. The explicit call at the end does it once.
            const QSignalBlocker block(SEScanNumber);
            SEScanNumber->setEnabled(true);
            SEScanNumber->setRange(1, p.child_count);
        } else if (top.category == hbx_category_general && p.kind == hbx_kind_dim && p.id == hbx_param_xdim) {
            xdim_ = numberOf(p).value_or(0);
        }
    }
    if (scansParam_)
        LOfScans->setText(tr("of %1").arg(scansParam_->child_count));
    // Without scans the value is 0 and scansParam_ is empty, so this call returns at once.
    ShowScan(SEScanNumber->value());
}

// Shows scan n, counted from 1, and ignores a number out of range. The order matters: ranges
// first, then the extent, then the overlays that are drawn across those ranges, and finally the
// lines raised above the new defect bars. Each call shows the full width again, so an earlier zoom
// is lost.
void FrmProfile::ShowScan(int n)
{
    if (!scansParam_ || !hasChildren(*scansParam_) || n < 1 || n > scansParam_->child_count ||
        n > SEScanNumber->maximum())
        return;
    const hbx_param& scan = scansParam_->children[n - 1];
    {
        // Callers such as HandleKey pass a number the spin box does not show yet; blocking its
        // signals keeps this from calling ShowScan again.
        const QSignalBlocker block(SEScanNumber);
        SEScanNumber->setValue(n);
    }
    ClearSeries();

    // The profile; its reference index is where the first element ends.
    int start = 0;
    const hbx_param srp = app::FindChildParam(scan, hbx_param_srp);
    QList<QPointF> points;
    if (srp.kind == hbx_kind_double_array && srp.p.double_array.count > 0 && srp.p.double_array.values != nullptr) {
        const int count = srp.p.double_array.count;
        points.reserve(count);
        for (int i = 0; i < count; ++i)
            points.append(QPointF(i, srp.p.double_array.values[i]));
        fullMin_ = 0;
        // At least 1, so that a profile of a single sample still has a range ExtentValidate
        // accepts.
        fullMax_ = std::max(count - 1, 1);
        leftMin_ = srp.p.double_array.low;
        // A high limit that is not above the low one would leave the vertical axis without height,
        // so 100 above the low limit is used instead.
        leftMax_ = srp.p.double_array.high > leftMin_ ? srp.p.double_array.high : leftMin_ + 100;
        LSProfile->replace(points);
        LSProfile->setVisible(true);
        setWindowTitle(app::ParamDisplayName(srp));
        start = srp.p.double_array.ref_index;
    }
    ChartNavPanel1->SetProfile(points, fullMax_, leftMin_, leftMax_);
    SetExtent(fullMin_, fullMax_);

    const hbx_param scanXdim = app::FindChildParam(scan, hbx_param_xdim);
    // The scan's own X dimension takes precedence. If it is present as a dim but has no number,
    // the result is 0, not xdim_.
    const double xdim = scanXdim.kind == hbx_kind_dim ? numberOf(scanXdim).value_or(0) : xdim_;

    const hbx_param encodation = app::FindChildParam(scan, hbx_param_encodation);
    if (exists(encodation) && hasChildren(encodation))
        PEncodation->setText(app::ParamValueText(encodation, passGrade_, true));
    else
        PEncodation->clear();

    PlaceConstantLine(CLRMin, scan, hbx_param_rmin);
    PlaceConstantLine(CLRMax, scan, hbx_param_rmax);
    PlaceConstantLine(CLThreshold, scan, hbx_param_threshold);

    const hbx_param defects = app::FindChildParam(scan, hbx_param_defects);
    const int defectStatus = exists(defects) ? app::ParamStatus(defects, passGrade_) : 0;

    // Elements and quiet zones are placed in samples: without a pixel size there is no scale.
    const hbx_param elements = app::FindChildParam(scan, hbx_param_element_width);
    if (exists(elements) && hasChildren(elements) && start != 0 && pixelSize_ > 0)
        PlotElements(scan, elements, start, xdim, passGrade_);
    BSDefects->setBrush(GetStatusColour(settings_, defectStatus, ValueToColor(kDefectLegendDefault)));
    RaiseLines();
    // A series made visible shows its legend entry again.
    hideLegendMarker(Chart1, ASMargins);
    for (QAreaSeries* s : defectSeries_)
        hideLegendMarker(Chart1, s);
    BottomRangeChanged(AxisBottom->min(), AxisBottom->max());
}

// Draws a horizontal line across the whole profile from two points. Without a value the line stays
// hidden, as ClearSeries left it.
void FrmProfile::PlaceConstantLine(QLineSeries* line, const hbx_param& scan, int32_t id)
{
    const std::optional<double> v = numberOf(app::FindChildParam(scan, id));
    if (!v)
        return;
    line->replace(QList<QPointF>{QPointF(fullMin_, *v), QPointF(fullMax_, *v)});
    line->setVisible(true);
}

// Walks the elements from left to right, adding a defect bar where an element has defects and one
// modulation point at each right edge. The caller must make sure that there is at least one child
// and that pixelSize_ is above 0, since every width is divided by it.
void FrmProfile::PlotElements(const hbx_param& scan, const hbx_param& elements, int start, double xdim,
                              double passGrade)
{
    const int count = elements.child_count;
    // The first element ends at the start position.
    double x = start - numberOf(elements.children[0]).value_or(0) / pixelSize_;
    double m = 0;
    QList<QPointF> modulation;
    for (int i = 0; i < count; ++i) {
        const hbx_param& element = elements.children[i];
        const double half = numberOf(element).value_or(0) / (pixelSize_ * 2);
        const hbx_param mod = app::FindChildParam(element, hbx_param_modulation);
        const hbx_param defects = app::FindChildParam(element, hbx_param_defects);
        // Bars (with a maximum reflectance) lighter, spaces darker.
        double factor = 1.0;
        if (exists(app::FindChildParam(element, hbx_param_rmax)))
            factor = 1.33;
        else if (exists(app::FindChildParam(element, hbx_param_rmin)))
            factor = 0.75;
        // An element without a modulation value keeps the one before it, so the line runs on
        // level; until the first value it is 0.
        if (const std::optional<double> v = numberOf(mod))
            m = *v;
        // The extra point at the left edge makes the line begin with the first element rather than
        // at its end.
        if (i == 0)
            modulation.append(QPointF(x, m));
        x += half;
        if (exists(defects)) {
            const QColor status =
                GetStatusColour(settings_, app::ParamStatus(defects, passGrade), ValueToColor(kDefectDefault));
            AddDefectBar({x, numberOf(defects).value_or(0), half, ScaleColour(status, factor)});
        }
        x += half;
        modulation.append(QPointF(x, m));
    }
    LSModulation->replace(modulation);
    LSModulation->setVisible(true);
    BSDefects->setVisible(true);
    const double end = x;

    const std::optional<double> leftModules = requiredModules(app::FindChildParam(scan, hbx_param_left_qz));
    const std::optional<double> rightModules = requiredModules(app::FindChildParam(scan, hbx_param_right_qz));
    if (!leftModules || !rightModules)
        return;
    // The required quiet zones in samples; grey covers what lies outside them.
    const double l = *leftModules * xdim / pixelSize_;
    const double r = *rightModules * xdim / pixelSize_;
    const double w = numberOf(elements.children[count - 1]).value_or(0) / pixelSize_;
    // The left zone is measured back from the end of the first element, the right one forward from
    // the beginning of the last. With start 150, end 1000, a last element 200 samples wide and
    // both zones 100 samples, a is 50 and b is 900. The outline drops to 0 between them, leaving
    // grey from 0 to 50 and from 900 to the end.
    const double a = start - l;
    const double b = end - w + r;
    ASMargins->upperSeries()->replace(QList<QPointF>{QPointF(0, 100), QPointF(a, 100), QPointF(a, 0),
                                                     QPointF(b, 0), QPointF(b, 100), QPointF(fullMax_, 100)});
    ASMargins->setVisible(true);
}

// The top of a bar is a level line from x - halfWidth to x + halfWidth, so bar.x is the centre.
// The chart owns the series until ClearSeries takes it out. defectSeries_ and defectBars_ grow
// together and are cleared together.
void FrmProfile::AddDefectBar(const DefectBar& bar)
{
    QAreaSeries* s = areaSeries(QStringLiteral("Def"), bar.colour);
    s->upperSeries()->replace(
        QList<QPointF>{QPointF(bar.x - bar.halfWidth, bar.value), QPointF(bar.x + bar.halfWidth, bar.value)});
    Chart1->addSeries(s);
    s->attachAxis(AxisBottom);
    s->attachAxis(AxisLeft);
    hideLegendMarker(Chart1, s);
    defectSeries_.push_back(s);
    defectBars_.push_back(bar);
}

bool FrmProfile::ExtentValidate(double lo, double hi) const
{
    // Allows for rounding in the computed limits: for a profile 1000 samples long the slack is
    // 0.000001 samples.
    const double slack = (fullMax_ - fullMin_) * 1e-9;
    return lo < hi && lo >= fullMin_ - slack && hi <= fullMax_ + slack;
}

// Every accepted change of the visible range goes through here; a refused one returns false and
// leaves the axes and the stored extent as they were. The vertical axis is set as well, so a new
// scan's limits take effect.
bool FrmProfile::SetExtent(double lo, double hi)
{
    if (!ExtentValidate(lo, hi))
        return false;
    curLo_ = lo;
    curHi_ = hi;
    adjusting_ = true;
    AxisBottom->setRange(lo, hi);
    AxisLeft->setRange(leftMin_, leftMax_);
    adjusting_ = false;
    // Called directly because the axis sends no rangeChanged when the range is the same, while a
    // new scan or pixel size still needs fresh marks.
    BottomRangeChanged(lo, hi);
    return true;
}

// Cuts the range to the profile instead of refusing it, so zooming out near an end still works:
// -100 to 1100 on a profile from 0 to 999 becomes 0 to 999.
void FrmProfile::ZoomTo(double lo, double hi)
{
    SetExtent(std::max(lo, fullMin_), std::min(hi, fullMax_));
}

// Brings the millimetre axis, the marks and the strip in line with the bottom axis. It runs after
// a range change and after a change of the plot area. During SetExtent the check is skipped, as
// the range has already passed it.
void FrmProfile::BottomRangeChanged(double lo, double hi)
{
    if (!adjusting_ && !ExtentValidate(lo, hi)) {
        // Something other than the window moved the axis beyond the profile: back to the last extent.
        SetExtent(curLo_, curHi_);
        return;
    }
    // Millimetres on top: a sample times the pixel size in micrometres, over 1000.
    AxisTop->setVisible(pixelSize_ > 0);
    // Before the chart has been laid out the plot area may have no width; the width of the view
    // serves as an estimate.
    const double pixels = Chart1->plotArea().width() > 0 ? Chart1->plotArea().width() : ChartView->width();
    setMarkSpacing(AxisBottom, lo, hi, pixels);
    if (pixelSize_ > 0) {
        // With a pixel size of 10, sample 2000 lies at 2000 * 10 / 1000 = 20 mm.
        AxisTop->setRange(lo * pixelSize_ / 1000, hi * pixelSize_ / 1000);
        setMarkSpacing(AxisTop, AxisTop->min(), AxisTop->max(), pixels);
    }
    ChartNavPanel1->SetExtent(lo, hi);
}

void FrmProfile::BCopyClick()
{
    // Takes the chart view only, as it looks on screen with its current zoom; the strip and the
    // controls are not in the picture.
    const QImage image = ChartView->grab().toImage();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), png);
    mime->setImageData(image);
    // The clipboard takes ownership of mime, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
}

// Changes the scan with End, Home, Up and Down, stopping at the limits instead of wrapping round.
// These four keys count as handled even when the number stays the same; any other key returns
// false and goes its normal way.
bool FrmProfile::HandleKey(int key)
{
    int n = SEScanNumber->value();
    switch (key) {
    case Qt::Key_End: n = SEScanNumber->maximum(); break;
    case Qt::Key_Home: n = SEScanNumber->minimum(); break;
    case Qt::Key_Up: n = std::min(n + 1, SEScanNumber->maximum()); break;
    case Qt::Key_Down: n = std::max(n - 1, SEScanNumber->minimum()); break;
    default: return false;
    }
    ShowScan(n);
    return true;
}

void FrmProfile::keyPressEvent(QKeyEvent* event)
{
    if (HandleKey(event->key()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

// Returning true keeps the key from the control; otherwise the spin box would step by itself on
// top of the change made by HandleKey.
bool FrmProfile::eventFilter(QObject* watched, QEvent* event)
{
    // The window sees these keys before its controls do.
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QWidget::eventFilter(watched, event);
}

void FrmProfile::showEvent(QShowEvent* event)
{
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // Centres the window only the first time it is shown, so a position chosen by the user
    // survives hiding and showing it again.
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QWidget::showEvent(event);
}

} // namespace hbx::ui
