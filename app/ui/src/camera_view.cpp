#include "hbx/ui/camera_view.h"

#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hbx::ui {

namespace {

// Rounding to the nearest integer, halves to even, as every size and position of the view.
int roundEven(double v)
{
    return int(std::nearbyint(v));
}

// A box of image pixels, Right and Bottom exclusive.
struct Box {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

// What one drawing shows: the part of the image and the size it is stretched to.
struct Layout {
    Box Source;
    QSize Output;
    ViewTransform Transform;
};

// Grows the box by the margins on both sides; a side that would leave 0 .. max stops there and its
// shortfall goes to the opposite side, as far as that side can go.
void expandSide(int& low, int& high, int max, int margin)
{
    low -= margin;
    high += margin;
    if (low < 0) {
        high -= low;
        low = 0;
    }
    if (high > max) {
        low = std::max(low - (high - max), 0);
        high = max;
    }
}

void ExpandRect(Box& r, int maxW, int maxH, int marginX, int marginY)
{
    expandSide(r.Left, r.Right, maxW, marginX);
    expandSide(r.Top, r.Bottom, maxH, marginY);
}

// The whole image at the largest size of its own aspect that fits the view.
Layout fitLayout(QSize image, QSize view)
{
    const int64_t iw = image.width(), ih = image.height(), w = view.width(), h = view.height();
    Layout l;
    l.Source = {0, 0, int(iw), int(ih)};
    // Image aspect iw / ih against view aspect w / h, cross-multiplied so equal aspects compare equal.
    if (iw * h >= w * ih)
        l.Output = QSize(int(w), roundEven(double(w) * double(ih) / double(iw)));
    else
        l.Output = QSize(roundEven(double(h) * double(iw) / double(ih)), int(h));
    l.Output = l.Output.expandedTo(QSize(1, 1)); // a sliver of an image still shows one pixel
    l.Transform.Scale = l.Output.width() > l.Output.height() ? float(l.Output.width()) / float(iw)
                                                             : float(l.Output.height()) / float(ih);
    return l;
}

// The quad's bounding box widened to the view's aspect, keeping to the image.
Layout zoomLayout(QSize image, QSize view, const app::IQuad& quad)
{
    const int iw = image.width(), ih = image.height();
    Box r{quad.p[0].x, quad.p[0].y, quad.p[0].x, quad.p[0].y};
    for (const ipoint& p : quad.p) {
        r.Left = std::min(r.Left, p.x);
        r.Right = std::max(r.Right, p.x);
        r.Top = std::min(r.Top, p.y);
        r.Bottom = std::max(r.Bottom, p.y);
    }
    r.Left = std::clamp(r.Left, 0, iw - 1);
    r.Right = std::clamp(r.Right, 0, iw - 1);
    r.Top = std::clamp(r.Top, 0, ih - 1);
    r.Bottom = std::clamp(r.Bottom, 0, ih - 1);
    // A quad without width or height (a point, a straight line) would have no aspect: such a side
    // counts as one pixel.
    if (r.Width() == 0)
        r.Right = r.Left + 1;
    if (r.Height() == 0)
        r.Bottom = r.Top + 1;

    const int64_t w = view.width(), h = view.height();
    Layout l;
    if (int64_t(r.Width()) * h > w * int64_t(r.Height())) {
        // Wider than the view: show more rows.
        const int margin = roundEven((roundEven(double(r.Width()) * double(h) / double(w)) - r.Height()) * 0.5);
        ExpandRect(r, iw, ih, 0, margin);
        l.Output = QSize(int(w), roundEven(double(w) * r.Height() / r.Width()));
        l.Transform.Scale = float(l.Output.width()) / float(r.Width());
    } else {
        const int margin = roundEven((roundEven(double(r.Height()) * double(w) / double(h)) - r.Width()) * 0.5);
        ExpandRect(r, iw, ih, margin, 0);
        l.Output = QSize(roundEven(double(h) * r.Width() / r.Height()), int(h));
        l.Transform.Scale = float(l.Output.height()) / float(r.Height());
    }
    l.Output = l.Output.expandedTo(QSize(1, 1));
    l.Source = r;
    l.Transform.OffsetX = r.Left;
    l.Transform.OffsetY = r.Top;
    return l;
}

// The source box of the grey image stretched to the output size, nearest pixel (no smoothing: the
// operator judges the print at its real pixels), as opaque RGB that the overlays can be painted on.
QImage stretch(const QImage& grey, const Box& source, QSize output)
{
    QImage out(output, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const int ow = output.width(), oh = output.height();
    std::vector<int> column(static_cast<size_t>(ow));
    for (int x = 0; x < ow; ++x)
        column[size_t(x)] = source.Left + int((int64_t(2 * x + 1) * source.Width()) / (2 * int64_t(ow)));
    int lastRow = -1;
    for (int y = 0; y < oh; ++y) {
        const int row = source.Top + int((int64_t(2 * y + 1) * source.Height()) / (2 * int64_t(oh)));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (row == lastRow) { // enlarged: the row above is the same
            std::memcpy(dst, out.constScanLine(y - 1), size_t(ow) * sizeof(QRgb));
            continue;
        }
        const uchar* src = grey.constScanLine(row);
        for (int x = 0; x < ow; ++x)
            dst[x] = 0xFF000000u | (uint32_t(src[column[size_t(x)]]) * 0x010101u);
        lastRow = row;
    }
    return out;
}

QRgb withAlpha(const QColor& colour, int alpha)
{
    return qRgba(colour.red(), colour.green(), colour.blue(), std::clamp(alpha, 0, 255));
}

bool transparent(QRgb colour)
{
    return qAlpha(colour) == 0;
}

std::array<QPointF, 4> quadPoints(const app::IQuad& quad)
{
    std::array<QPointF, 4> points;
    for (size_t i = 0; i < 4; ++i)
        points[i] = QPointF(quad.p[i].x, quad.p[i].y);
    return points;
}

Qt::PenStyle penStyle(int32_t style)
{
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case PersistQuad::kFillOnly: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

} // namespace

CameraView::CameraView(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
}

void CameraView::SetSize(int width, int height)
{
    if (width <= 0 || height <= 0) {
        bitmap_ = QImage();
    } else if (bitmap_.width() != width || bitmap_.height() != height) {
        bitmap_ = QImage(width, height, QImage::Format_Grayscale8);
        bitmap_.fill(0); // stays null when the size cannot be held: no bitmap then
    }
    update();
}

void CameraView::SetImage(const app::ScanBuffer& frame)
{
    SetImageData(frame.Pixels(), frame.Width, frame.Height);
}

void CameraView::SetImageData(std::span<const uint16_t> pixels, int width, int height)
{
    SetSize(width, height);
    SetPixels(pixels);
}

void CameraView::SetPixels(std::span<const uint16_t> pixels)
{
    if (bitmap_.isNull() || pixels.size() != size_t(bitmap_.width()) * size_t(bitmap_.height()))
        return;
    const size_t w = size_t(bitmap_.width());
    const qsizetype stride = bitmap_.bytesPerLine();
    uchar* rows = bitmap_.bits();
    for (int y = 0; y < bitmap_.height(); ++y) {
        const uint16_t* src = pixels.data() + size_t(y) * w;
        uchar* dst = rows + y * stride;
        for (size_t x = 0; x < w; ++x)
            dst[x] = uchar(src[x] >> 8); // the high byte: no look-up table, gamma or stretch
    }
    update();
}

void CameraView::ClearOverlays()
{
    quads_.clear();
    lines_.clear();
    circles_.clear();
    update();
}

void CameraView::AddQuad(const app::IQuad& quad, const QColor& colour, bool dashed, int fillAlpha)
{
    quads_.push_back({dashed ? PersistQuad::kDashed : PersistQuad::kSolid, quadPoints(quad), withAlpha(colour, 255),
                      withAlpha(colour, fillAlpha)});
    update();
}

void CameraView::AddFilledQuad(const app::IQuad& quad, const QColor& colour, int alpha)
{
    quads_.push_back({PersistQuad::kFillOnly, quadPoints(quad), withAlpha(colour, 0), withAlpha(colour, alpha)});
    update();
}

void CameraView::AddCircle(const struct dpoint& centre, double radius, const QColor& colour)
{
    circles_.push_back({float(radius), float(centre.x), float(centre.y), withAlpha(colour, 255)});
    update();
}

void CameraView::AddLine(const dline& line, double width, const QColor& colour, int alpha)
{
    lines_.push_back({float(line.a.x), float(line.a.y), float(line.b.x), float(line.b.y), float(width),
                      withAlpha(colour, alpha)});
    update();
}

ViewTransform CameraView::Draw(QPainter& painter, QSize view, const std::optional<app::IQuad>& zoomQuad,
                               double pixelsPerInch) const
{
    if (bitmap_.isNull() || view.isEmpty())
        return {};
    const Layout layout = zoomQuad ? zoomLayout(bitmap_.size(), view, *zoomQuad) : fitLayout(bitmap_.size(), view);
    QImage shown = stretch(bitmap_, layout.Source, layout.Output);
    if (shown.isNull())
        return {};
    const ViewTransform t = layout.Transform;
    const auto toView = [&t](double x, double y) {
        return QPointF((x - t.OffsetX) * double(t.Scale), (y - t.OffsetY) * double(t.Scale));
    };
    const double dpi = std::max(pixelsPerInch, 96.0);

    if (!quads_.empty() || !lines_.empty() || !circles_.empty()) {
        QPainter p(&shown);
        p.setRenderHint(QPainter::Antialiasing);
        for (const PersistQuad& q : quads_) {
            QPolygonF polygon;
            for (const QPointF& c : q.Points)
                polygon << toView(c.x(), c.y());
            if (q.Style == PersistQuad::kFillOnly || transparent(q.Outline)) {
                if (transparent(q.Fill))
                    continue;
                p.setPen(Qt::NoPen);
            } else {
                QPen pen(QColor::fromRgba(q.Outline), dpi / 24);
                pen.setStyle(penStyle(q.Style));
                p.setPen(pen);
            }
            p.setBrush(transparent(q.Fill) ? QBrush(Qt::NoBrush) : QBrush(QColor::fromRgba(q.Fill)));
            p.drawPolygon(polygon);
        }
        p.setBrush(Qt::NoBrush);
        for (const PersistLine& l : lines_) {
            if (transparent(l.Colour))
                continue;
            p.setPen(QPen(QColor::fromRgba(l.Colour), double(l.Width) * double(t.Scale)));
            p.drawLine(toView(l.X1, l.Y1), toView(l.X2, l.Y2));
        }
        for (const PersistPoint& c : circles_) {
            if (transparent(c.Colour))
                continue;
            p.setPen(QPen(QColor::fromRgba(c.Colour), dpi / 48));
            const double r = double(c.Radius) * double(t.Scale);
            p.drawEllipse(toView(c.X, c.Y), r, r);
        }
    }
    painter.drawImage(QPoint(0, 0), shown);
    return t;
}

namespace {

// The whole-image fit's factor between view and image: the width's when the image fills the width.
struct Fit {
    double View, Image;
};

std::optional<Fit> wholeImageFit(QSize image, QSize view)
{
    if (image.isEmpty() || view.isEmpty())
        return std::nullopt;
    // view aspect <= image aspect, cross-multiplied
    if (int64_t(view.width()) * image.height() <= int64_t(image.width()) * view.height())
        return Fit{double(view.width()), double(image.width())};
    return Fit{double(view.height()), double(image.height())};
}

} // namespace

QPoint CameraView::ViewToImage(QPoint point) const
{
    const auto fit = wholeImageFit(bitmap_.size(), size());
    if (!fit)
        return point;
    return {roundEven(point.x() * fit->Image / fit->View), roundEven(point.y() * fit->Image / fit->View)};
}

QPoint CameraView::ImageToView(QPoint point) const
{
    const auto fit = wholeImageFit(bitmap_.size(), size());
    if (!fit)
        return point;
    return {roundEven(point.x() * fit->View / fit->Image), roundEven(point.y() * fit->View / fit->Image)};
}

void CameraView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Draw(painter, size(), zoomQuadSource_ ? zoomQuadSource_() : std::nullopt, logicalDpiX());
}

} // namespace hbx::ui
