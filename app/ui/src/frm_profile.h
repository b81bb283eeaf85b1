// The reflectance profile window: one scan line of a linear symbol at a time, with the modulation
// of each element, its defects coloured by status, the minimum and maximum reflectance and the
// threshold as horizontal lines, and grey areas outside the symbol's required quiet zones. A spin
// edit chooses the scan; an overview under the chart moves the visible extent, which the operator can
// only zoom and pan horizontally. Main thread only.
#pragma once

#include "hbx/app/decode_info.h"

#include <QChartView>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAreaSeries;
class QChart;
class QGraphicsRectItem;
class QLabel;
class QLineSeries;
class QPushButton;
class QSpinBox;
class QValueAxis;

namespace hbx::ui {

class FrmSettings;
class ProfileNavPanel;

// The main chart's view: the wheel zooms and a drag pans, horizontally only, through the window.
class ProfileChartView : public QChartView {
public:
    // zoom gets the wanted extent of a wheel step, pan that of a drag.
    ProfileChartView(QChart* chart, const QValueAxis* bottom, std::function<void(double, double)> zoom,
                     std::function<void(double, double)> pan, QWidget* parent);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The sample under a point of the view.
    double SampleAt(const QPointF& at) const;

    const QValueAxis* bottom_;
    std::function<void(double, double)> zoom_;
    std::function<void(double, double)> pan_;
    std::optional<double> dragFrom_; // the sample under the mouse where a drag began
};

class FrmProfile : public QWidget {
public:
    // settings: the operator's status colours; it outlives the window.
    explicit FrmProfile(const FrmSettings& settings, QWidget* parent = nullptr);
    ~FrmProfile() override;

    // A code's parameter list; pixelSize is the reader's in micrometres per profile sample. Shows the
    // first scan. The list's children must stay alive until the next call.
    void SetParams(const app::THBXParamArray& params, double passGrade, double pixelSize);
    // Plots scan n (1-based); nothing for a scan that does not exist.
    void ShowScan(int n);
    // Nothing plotted, no scan list, the spin edit disabled.
    void ClearProfile();

    // Whether a horizontal extent lies within the profile's samples.
    bool ExtentValidate(double lo, double hi) const;
    // The visible samples lo..hi, when valid; the vertical range stays the profile's.
    bool SetExtent(double lo, double hi);
    // A zoom step: the extent cut to the profile's samples.
    void ZoomTo(double lo, double hi);
    // Puts the chart as a PNG image on the clipboard.
    void BCopyClick();

    // The points each defect bar was placed at: the centre, the value, the half width, the colour.
    struct DefectBar {
        double x = 0;
        double value = 0;
        double halfWidth = 0;
        QColor colour;
    };
    const std::vector<DefectBar>& DefectBars() const { return defectBars_; }

    QLabel* LShowingScan = nullptr;
    QSpinBox* SEScanNumber = nullptr;
    QLabel* LOfScans = nullptr;
    QLabel* PEncodation = nullptr;
    QPushButton* BCopy = nullptr;
    QChart* Chart1 = nullptr;
    ProfileChartView* ChartView = nullptr;
    QValueAxis* AxisBottom = nullptr;
    QValueAxis* AxisLeft = nullptr;
    QValueAxis* AxisTop = nullptr; // "Millimetres"
    QAreaSeries* ASMargins = nullptr;
    QAreaSeries* BSDefects = nullptr; // the legend entry of the defect bars; holds no points
    QLineSeries* CLRMin = nullptr;
    QLineSeries* CLThreshold = nullptr;
    QLineSeries* CLRMax = nullptr;
    QLineSeries* LSModulation = nullptr;
    QLineSeries* LSProfile = nullptr;
    ProfileNavPanel* ChartNavPanel1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool HandleKey(int key);
    void ClearSeries();
    void RaiseLines();
    void PlaceConstantLine(QLineSeries* line, const hbx_param& scan, int32_t id);
    void PlotElements(const hbx_param& scan, const hbx_param& elements, int start, double xdim, double passGrade);
    void AddDefectBar(const DefectBar& bar);
    void BottomRangeChanged(double lo, double hi);

    const FrmSettings& settings_;
    std::optional<hbx_param> scansParam_; // the code's individual scans; children stay the caller's
    double passGrade_ = -1;
    double pixelSize_ = 0;
    double xdim_ = 0;
    double fullMin_ = 0; // the profile's samples: the widest extent allowed
    double fullMax_ = 0;
    double leftMin_ = 0;
    double leftMax_ = 100;
    double curLo_ = 0; // the extent last allowed
    double curHi_ = 1;
    bool adjusting_ = false; // the window itself sets the axes
    bool placed_ = false;
    std::vector<QAreaSeries*> defectSeries_;
    std::vector<DefectBar> defectBars_;
};

// The overview under the chart: the whole profile small, and a rectangle over the visible extent
// that the operator drags to move it.
class ProfileNavPanel : public QChartView {
public:
    ProfileNavPanel(std::function<void(double, double)> requestExtent, QWidget* parent);

    void SetProfile(const QList<QPointF>& points, double xMax, double yMin, double yMax);
    // The visible extent of the main chart, drawn as the rectangle.
    void SetExtent(double lo, double hi);
    QGraphicsRectItem* ExtentRect() const { return extent_; }
    QLineSeries* Profile() const { return profile_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void MoveExtentTo(double x);
    void UpdateRect();

    std::function<void(double, double)> requestExtent_;
    QLineSeries* profile_ = nullptr;
    QValueAxis* x_ = nullptr;
    QValueAxis* y_ = nullptr;
    QGraphicsRectItem* extent_ = nullptr;
    double lo_ = 0;
    double hi_ = 0;
};

} // namespace hbx::ui
