// The camera image view of the main window: an 8-bit copy of the latest 16-bit grey frame, fitted to
// the widget or zoomed to a code, with symbol outlines, marks, lines and circles drawn over it.
// Main thread only: frames from the scan thread reach SetImage through calls queued to that thread.
#pragma once

#include "hbx/app/scan_buffer.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRgb>
#include <QSize>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace hbx::ui {

// Overlay records: coordinates in image pixels; a colour whose alpha is 0 is never drawn.
struct PersistQuad {
    static constexpr int32_t kSolid = 0, kDashed = 1, kFillOnly = 7;
    int32_t Style = kSolid;
    std::array<QPointF, 4> Points;
    QRgb Outline = 0;
    QRgb Fill = 0;
};

struct PersistLine {
    float X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    float Width = 0; // image pixels
    QRgb Colour = 0;
};

// A circle.
struct PersistPoint {
    float Radius = 0; // image pixels
    float X = 0, Y = 0;
    QRgb Colour = 0;
};

// Where a drawing put the image: image point (x, y) is at ((x - OffsetX) * Scale, (y - OffsetY) * Scale).
struct ViewTransform {
    int32_t OffsetX = 0, OffsetY = 0;
    float Scale = 0; // view pixels per image pixel; 0 when nothing was drawn
};

// The widget paints itself with Draw over its own size, zoomed to the quad its zoom source gives.
// It paints no background of its own: outside the image the parent shows through (set
// autoFillBackground and a palette to have one). Mouse tracking is on, so an event filter sees
// every move; positions convert to image pixels with ViewToImage.
class CameraView : public QWidget {
public:
    explicit CameraView(QWidget* parent = nullptr);

    // The bitmap at W x H (a size that is not positive leaves no bitmap). A bitmap that changes
    // size starts black; one of the same size keeps its pixels.
    void SetSize(int width, int height);
    // An engine frame: SetImageData over its pixels.
    void SetImage(const app::ScanBuffer& frame);
    // SetSize, then SetPixels.
    void SetImageData(std::span<const uint16_t> pixels, int width, int height);
    // 16-bit grey pixels, row-major, row 0 first; grey is each value's high byte. Does nothing
    // without a bitmap or when the count is not width x height.
    void SetPixels(std::span<const uint16_t> pixels);
    // The bitmap's size, 0 without a bitmap.
    int ImageWidth() const { return bitmap_.width(); }
    int ImageHeight() const { return bitmap_.height(); }
    // The stored image (Format_Grayscale8, null without a bitmap); drawing never changes it.
    const QImage& Bitmap() const { return bitmap_; }

    void ClearOverlays();
    // An outline in the opaque colour, solid or dashed; filled with the colour at fillAlpha (0 to
    // 255), not filled at 0.
    void AddQuad(const app::IQuad& quad, const QColor& colour, bool dashed, int fillAlpha);
    // A fill without outline, the colour at alpha; nothing is drawn at alpha 0.
    void AddFilledQuad(const app::IQuad& quad, const QColor& colour, int alpha);
    void AddCircle(const struct dpoint& centre, double radius, const QColor& colour);
    // A line of the width (image pixels), the colour at alpha; kept but not drawn at alpha 0.
    void AddLine(const dline& line, double width, const QColor& colour, int alpha);
    const std::vector<PersistQuad>& Quads() const { return quads_; }
    const std::vector<PersistLine>& Lines() const { return lines_; }
    const std::vector<PersistPoint>& Circles() const { return circles_; }

    // Asked at each paint for the quadrilateral (image pixels) to zoom to; none, or no source,
    // shows the whole image.
    using ZoomQuadSource = std::function<std::optional<app::IQuad>()>;
    void SetZoomQuadSource(ZoomQuadSource source) { zoomQuadSource_ = std::move(source); }

    // Paints the image, fitted to a view of the given size or zoomed to zoomQuad, with its overlays,
    // at the painter's (0, 0); pixelsPerInch sets the pen widths (96 and below: outlines 4, circles
    // 2). Nothing is painted without a bitmap or with an empty view. Returns where the image went.
    ViewTransform Draw(QPainter& painter, QSize view, const std::optional<app::IQuad>& zoomQuad,
                       double pixelsPerInch) const;

    // Widget position to image pixel and back, for the whole image fitted to the widget (the zoom is
    // not taken into account). Without a bitmap or with an empty widget the point comes back as given.
    QPoint ViewToImage(QPoint point) const;
    QPoint ImageToView(QPoint point) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage bitmap_;
    std::vector<PersistQuad> quads_;
    std::vector<PersistLine> lines_;
    std::vector<PersistPoint> circles_;
    ZoomQuadSource zoomQuadSource_;
};

} // namespace hbx::ui
