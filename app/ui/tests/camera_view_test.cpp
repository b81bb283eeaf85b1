// The camera image view as the operator sees it: the widget's grabbed pixels for the grey mapping, the
// fit, the zoom and the overlays, and its conversions between widget and image positions.
#include "hbx/ui/camera_view.h"

#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

using hbx::app::IQuad;
using hbx::ui::CameraView;

namespace {

const QColor kBackground(0, 0, 255); // outside the image: never a grey

// A view of the given size painting a blue background where the image does not reach.
struct View {
    CameraView widget;

    View(int w, int h)
    {
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window, kBackground);
        widget.setPalette(palette);
        widget.setAutoFillBackground(true);
        widget.resize(w, h);
    }
    QImage grab() { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// Frames whose grey level says where a pixel came from.
std::vector<uint16_t> uniform(int w, int h, uint8_t grey)
{
    return std::vector<uint16_t>(size_t(w) * size_t(h), uint16_t(grey << 8));
}
// Grey = x mod 256 across the columns, or y mod 256 down the rows.
enum class Along { Columns, Rows };
std::vector<uint16_t> ramp(int w, int h, Along along)
{
    std::vector<uint16_t> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y * w + x)] = uint16_t(((along == Along::Columns ? x : y) & 0xFF) << 8);
    return px;
}

// The grey level at a pixel, or -1 when it is not grey (background or overlay).
int greyAt(const QImage& im, int x, int y)
{
    const QRgb c = im.pixel(x, y);
    return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) ? qRed(c) : -1;
}

// The stored grey of an image pixel.
int greyOf(const QImage& grey, int x, int y)
{
    return grey.constScanLine(y)[x];
}

// Antialiased edges of the approximated shapes may miss a full pixel's colour by a little.
bool near(QRgb got, const QColor& want)
{
    return std::abs(qRed(got) - want.red()) <= 8 && std::abs(qGreen(got) - want.green()) <= 8 &&
           std::abs(qBlue(got) - want.blue()) <= 8;
}

IQuad rectQuad(int left, int top, int right, int bottom)
{
    return IQuad{{{left, top}, {right, top}, {right, bottom}, {left, bottom}}};
}

} // namespace

// Each 16-bit value is shown by its high byte: no look-up table, gamma or contrast stretch.
TEST(CameraView, GreyIsTheHighByte)
{
    const std::vector<uint16_t> values{0x0000, 0x00FF, 0x0100, 0x01FF, 0x7F80, 0x8000, 0xFF00, 0xFFFF};
    const std::vector<int> greys{0, 0, 1, 1, 127, 128, 255, 255};
    View v(800, 100); // each value 100 x 100 view pixels
    v.widget.SetImageData(values, int(values.size()), 1);
    ASSERT_EQ(v.widget.ImageWidth(), 8);
    ASSERT_EQ(v.widget.ImageHeight(), 1);
    const QImage shot = v.grab();
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i]);
        EXPECT_EQ(greyAt(shot, int(i) * 100 + 50, 50), greys[i]);
        EXPECT_EQ(greyOf(v.widget.Bitmap(), int(i), 0), greys[i]);
    }
}

// A frame of the wrong size, or pixels without a bitmap, change nothing; without a bitmap nothing is
// painted over the background.
TEST(CameraView, WrongPixelCountAndNoBitmap)
{
    View v(100, 100);
    EXPECT_EQ(v.widget.ImageWidth(), 0);
    EXPECT_EQ(v.widget.ImageHeight(), 0);
    v.widget.SetPixels(uniform(2, 2, 9)); // no bitmap yet
    v.widget.AddCircle({50, 50}, 10, Qt::red);
    const QImage empty = v.grab();
    EXPECT_EQ(empty.pixel(50, 50), kBackground.rgb());
    EXPECT_EQ(empty.pixel(0, 0), kBackground.rgb());
    EXPECT_EQ(empty.pixel(99, 99), kBackground.rgb());
    EXPECT_EQ(v.widget.ViewToImage({30, 40}), QPoint(30, 40));

    v.widget.ClearOverlays();
    v.widget.SetImageData(uniform(4, 4, 60), 4, 4);
    const QImage before = v.grab();
    v.widget.SetPixels(uniform(4, 3, 200)); // too few
    v.widget.SetPixels(uniform(5, 4, 200)); // too many
    v.widget.SetPixels({});
    EXPECT_EQ(v.grab(), before);
    EXPECT_EQ(greyAt(before, 50, 50), 60);

    // A frame of another size replaces the bitmap; the engine's frame record is taken as it is.
    hbx::app::ScanBuffer frame;
    frame.Resize(2, 1);
    frame.Pixels()[0] = 0x1000;
    frame.Pixels()[1] = 0x2000;
    v.widget.SetImage(frame);
    EXPECT_EQ(v.widget.ImageWidth(), 2);
    const QImage shot = v.grab();
    EXPECT_EQ(greyAt(shot, 25, 25), 0x10);
    EXPECT_EQ(greyAt(shot, 75, 25), 0x20);
    EXPECT_EQ(shot.pixel(50, 75), kBackground.rgb());
}

// The whole image at the largest size of its own aspect, at the top-left corner; sizes round halves
// to even.
TEST(CameraView, FitsTheWholeImage)
{
    struct Case {
        const char* name;
        int iw, ih, vw, vh;
        QSize drawn;
    };
    const Case cases[] = {
        {"wider image: fills the width", 640, 480, 400, 400, {400, 300}},
        {"taller image: fills the height", 480, 640, 400, 400, {300, 400}},
        {"same aspect", 320, 240, 200, 150, {200, 150}},
        {"height 2.5 rounds to 2", 4, 1, 10, 10, {10, 2}},
        {"height 3.5 rounds to 4", 4, 1, 14, 14, {14, 4}},
        {"width 2.5 rounds to 2", 1, 4, 10, 10, {2, 10}},
        {"enlarged", 10, 10, 300, 200, {200, 200}},
        {"a sliver keeps one row", 1000, 1, 100, 100, {100, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View v(c.vw, c.vh);
        v.widget.SetImageData(uniform(c.iw, c.ih, 77), c.iw, c.ih);
        const QImage shot = v.grab();
        EXPECT_EQ(greyAt(shot, 0, 0), 77);
        EXPECT_EQ(greyAt(shot, c.drawn.width() - 1, c.drawn.height() - 1), 77);
        if (c.drawn.width() < c.vw) {
            EXPECT_EQ(shot.pixel(c.drawn.width(), 0), kBackground.rgb());
        }
        if (c.drawn.height() < c.vh) {
            EXPECT_EQ(shot.pixel(0, c.drawn.height()), kBackground.rgb());
        }
    }
}

// Every image pixel gets its share of view pixels: a ramp shrunk or enlarged keeps its order and
// its ends.
TEST(CameraView, StretchesWithoutSmoothing)
{
    View v(400, 400);
    v.widget.SetImageData(ramp(200, 100, Along::Columns), 200, 100); // drawn 400 x 200: two view pixels each
    const QImage shot = v.grab();
    for (int x = 0; x < 400; ++x)
        ASSERT_EQ(greyAt(shot, x, 10), x / 2) << x;

    v.widget.SetImageData(ramp(256, 256, Along::Columns), 256, 256); // drawn 128 x 128 of a 128 x 128 view
    v.widget.resize(128, 128);
    const QImage small = v.grab();
    for (int x = 0; x < 128; ++x)
        ASSERT_EQ(greyAt(small, x, 64), 2 * x + 1) << x; // the centre of each pair, no mean of two
}

// Widget and image positions convert through the whole-image fit, halves to even.
TEST(CameraView, ConvertsPositions)
{
    enum Way { Both, ToViewOnly, ToImageOnly }; // halves rounded one way do not come back
    struct Case {
        const char* name;
        int iw, ih, vw, vh;
        QPoint image, view;
        Way way;
    };
    const Case cases[] = {
        {"640 x 480 in 400 x 400", 640, 480, 400, 400, {320, 240}, {200, 150}, Both},
        {"taller image by the height", 480, 640, 400, 400, {240, 320}, {150, 200}, Both},
        {"enlarged", 100, 100, 200, 300, {3, 7}, {6, 14}, Both},
        {"2.5 and 7.5 to even", 640, 480, 400, 400, {4, 12}, {2, 8}, ToViewOnly},
        {"0.5 and 1.5 to even", 100, 100, 200, 300, {0, 2}, {1, 3}, ToImageOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View v(c.vw, c.vh);
        v.widget.SetSize(c.iw, c.ih);
        if (c.way != ToImageOnly) {
            EXPECT_EQ(v.widget.ImageToView(c.image), c.view);
        }
        if (c.way != ToViewOnly) {
            EXPECT_EQ(v.widget.ViewToImage(c.view), c.image);
        }
    }
}

// The zoom shows the quad's box widened to the view's aspect; a margin that would leave the image goes
// to the other side.
TEST(CameraView, ZoomsToTheQuad)
{
    struct Case {
        const char* name;
        IQuad quad;
        int offsetX, offsetY;
        float scale;
        int firstColumn, lastColumn; // image columns at the view's left and right edge
    };
    // 640 x 480 image, 400 x 400 view.
    const Case cases[] = {
        // 100 x 200 box: 50 more columns on each side.
        {"inside: margin on both sides", rectQuad(300, 100, 400, 300), 250, 100, 2.0f, 250, 449},
        // Touching the left edge: all 100 columns go to the right.
        {"left edge: margin on the right", rectQuad(0, 100, 100, 300), 0, 100, 2.0f, 0, 199},
        {"beyond the left edge: clamped first", rectQuad(-40, 100, 100, 300), 0, 100, 2.0f, 0, 199},
        // Touching the right edge (clamped to 639): the margin moves left.
        {"right edge: margin on the left", rectQuad(539, 100, 700, 300), 440, 100, 2.0f, 440, 639},
        // 200 x 100 box: 50 more rows above and below.
        {"wide box: rows added", rectQuad(100, 200, 300, 300), 100, 150, 2.0f, 100, 299},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View v(400, 400);
        v.widget.SetImageData(ramp(640, 480, Along::Columns), 640, 480);
        v.widget.SetZoomQuadSource([q = c.quad] { return std::optional<IQuad>(q); });
        const QImage shot = v.grab();
        EXPECT_EQ(greyAt(shot, 0, 200), c.firstColumn & 0xFF);
        EXPECT_EQ(greyAt(shot, 399, 200), c.lastColumn & 0xFF);

        QImage target(400, 400, QImage::Format_RGB32);
        QPainter painter(&target);
        const auto t = v.widget.Draw(painter, {400, 400}, c.quad, 96);
        EXPECT_EQ(t.OffsetX, c.offsetX);
        EXPECT_EQ(t.OffsetY, c.offsetY);
        EXPECT_FLOAT_EQ(t.Scale, c.scale);
    }

    // Rows: the wide box shows rows 150 .. 349 top to bottom.
    View v(400, 400);
    v.widget.SetImageData(ramp(640, 480, Along::Rows), 640, 480);
    v.widget.SetZoomQuadSource([] { return std::optional<IQuad>(rectQuad(100, 200, 300, 300)); });
    const QImage shot = v.grab();
    EXPECT_EQ(greyAt(shot, 200, 0), 150);
    EXPECT_EQ(greyAt(shot, 200, 399), 349 & 0xFF);

    // No zoom source answer: the whole image.
    v.widget.SetZoomQuadSource([] { return std::optional<IQuad>(); });
    EXPECT_EQ(greyAt(v.grab(), 200, 299), 479 & 0xFF);
}

// A zoom quad without width or height (a point, a straight outline) has no aspect to divide by: such a
// side counts as one pixel, and the view shows that pixel's surroundings instead of failing.
TEST(CameraView, ZoomQuadWithoutWidthOrHeight)
{
    struct Case {
        const char* name;
        IQuad quad;
        int offsetX, offsetY;
        float scale;
    };
    // 640 x 480 image, 400 x 400 view.
    const Case cases[] = {
        // Box 1 x 1: the pixel alone fills the view.
        {"point", rectQuad(320, 240, 320, 240), 320, 240, 400.0f},
        // Box 200 x 1: 100 rows above and below (99.5 rounds to even).
        {"horizontal line", rectQuad(100, 200, 300, 200), 100, 100, 2.0f},
        // Box 1 x 200: 100 columns on each side.
        {"vertical line", rectQuad(300, 100, 300, 300), 200, 100, 2.0f},
        {"point on the last pixel", rectQuad(639, 479, 700, 500), 639, 479, 400.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View v(400, 400);
        v.widget.SetImageData(ramp(640, 480, Along::Columns), 640, 480);
        QImage target(400, 400, QImage::Format_RGB32);
        target.fill(kBackground);
        QPainter painter(&target);
        const auto t = v.widget.Draw(painter, {400, 400}, c.quad, 96);
        EXPECT_EQ(t.OffsetX, c.offsetX);
        EXPECT_EQ(t.OffsetY, c.offsetY);
        EXPECT_FLOAT_EQ(t.Scale, c.scale);
        EXPECT_EQ(greyAt(target, 0, 0), c.offsetX & 0xFF);
        EXPECT_EQ(greyAt(target, 399, 399), int(c.offsetX + 399.5f / c.scale) & 0xFF);
    }
}

// Overlays go on the drawn copy, never on the stored image: quads, then lines, then circles; a colour
// of alpha 0 draws nothing.
TEST(CameraView, Overlays)
{
    View v(200, 200);
    v.widget.SetImageData(uniform(100, 100, 100), 100, 100); // 2 view pixels per image pixel
    const QImage plain = v.grab();

    // Alpha 0: nothing drawn, though the marks are kept.
    v.widget.AddFilledQuad(rectQuad(10, 10, 90, 90), Qt::red, 0);
    v.widget.AddLine({{10, 50}, {90, 50}}, 4, Qt::green, 0);
    EXPECT_EQ(v.grab(), plain);
    EXPECT_EQ(v.widget.Quads().size(), 1u);
    EXPECT_EQ(v.widget.Lines().size(), 1u);

    // Fill alpha 0: the outline only (4 view pixels wide at 96 dots per inch).
    v.widget.ClearOverlays();
    v.widget.AddQuad(rectQuad(10, 10, 90, 90), Qt::red, false, 0);
    QImage shot = v.grab();
    EXPECT_TRUE(near(shot.pixel(100, 20), Qt::red)); // on the top edge, y = 20
    EXPECT_EQ(shot.pixel(100, 17), plain.pixel(100, 17));  // beyond the pen's half width
    EXPECT_EQ(greyAt(shot, 100, 100), 100);               // inside: not filled
    EXPECT_EQ(v.widget.Quads()[0].Outline, qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(v.widget.Quads()[0].Fill), 0);

    // Fill alpha 127: the grey shows through the fill.
    v.widget.ClearOverlays();
    v.widget.AddQuad(rectQuad(10, 10, 90, 90), Qt::red, true, 127);
    shot = v.grab();
    const QRgb inside = shot.pixel(100, 100);
    EXPECT_NEAR(qRed(inside), (255 * 127 + 100 * 128) / 255, 2);
    EXPECT_NEAR(qGreen(inside), 100 * 128 / 255, 2);

    // Drawing order: a line over a filled quad, a circle over the line.
    v.widget.ClearOverlays();
    v.widget.AddCircle({50, 50}, 20, Qt::blue);             // ring 2 wide: view x 139 .. 141 at y = 100
    v.widget.AddLine({{10, 50}, {90, 50}}, 4, Qt::green, 255); // 8 view pixels wide along y = 100
    v.widget.AddFilledQuad(rectQuad(30, 30, 70, 70), Qt::red, 255);
    shot = v.grab();
    EXPECT_TRUE(near(shot.pixel(100, 70), Qt::red));
    EXPECT_TRUE(near(shot.pixel(100, 100), Qt::green));
    EXPECT_TRUE(near(shot.pixel(139, 100), Qt::blue));
    EXPECT_EQ(greyAt(shot, 100, 170), 100);
    EXPECT_TRUE(near(shot.pixel(20, 100), Qt::green));

    // The stored image keeps its grey; clearing the marks shows it plain again.
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 100; x += 7)
            ASSERT_EQ(greyOf(v.widget.Bitmap(), x, y), 100);
    v.widget.ClearOverlays();
    EXPECT_EQ(v.grab(), plain);
}

// Marks follow the zoom: a mark at an image point is drawn where the transform puts that point.
TEST(CameraView, OverlaysFollowTheZoom)
{
    View v(400, 400);
    v.widget.SetImageData(uniform(640, 480, 100), 640, 480);
    v.widget.AddFilledQuad(rectQuad(330, 150, 340, 160), Qt::red, 255);
    v.widget.SetZoomQuadSource([] { return std::optional<IQuad>(rectQuad(300, 100, 400, 300)); });
    const QImage shot = v.grab(); // offset (250, 100), scale 2: the mark spans view (160..180, 100..120)
    EXPECT_TRUE(near(shot.pixel(170, 110), Qt::red));
    EXPECT_EQ(greyAt(shot, 170, 125), 100);
    EXPECT_EQ(greyAt(shot, 155, 110), 100);
}
