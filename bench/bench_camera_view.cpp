// The camera image view's work for one frame: a 1280 x 960 16-bit frame converted to grey and drawn
// with four code outlines into a 1000 x 750 view, beside Qt's own Grayscale16 conversion and scaled
// drawImage doing the same. A frame at 30 frames/s leaves 33 ms for everything; the view should
// take a small part of it.
#include "hbx/ui/camera_view.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench_widgets.h"

namespace {

constexpr int kWidth = 1280, kHeight = 960;
const QSize kView(1000, 750);

std::vector<uint16_t> frame()
{
    std::vector<uint16_t> px(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            px[size_t(y) * kWidth + size_t(x)] = uint16_t((x * 37 + y * 91) * 13);
    return px;
}

// Four tilted code outlines spread over the frame.
std::vector<hbx::app::IQuad> outlines()
{
    std::vector<hbx::app::IQuad> quads;
    for (int i = 0; i < 4; ++i) {
        const int x = 150 + 280 * i, y = 200 + 120 * i;
        quads.push_back({{{x, y}, {x + 200, y + 20}, {x + 180, y + 220}, {x - 20, y + 200}}});
    }
    return quads;
}

// A new frame arrives and is shown with its outlines.
void BM_CameraView_SetAndDraw(benchmark::State& state)
{
    const auto px = frame();
    hbx::ui::CameraView view;
    view.resize(kView);
    for (const auto& q : outlines())
        view.AddQuad(q, QColor(128, 0, 128), true, 127);
    QImage target(kView, QImage::Format_RGB32);
    for (auto _ : state) {
        view.SetImageData(px, kWidth, kHeight);
        QPainter painter(&target);
        view.Draw(painter, kView, std::nullopt, 96);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// The same shown again (a repaint without a new frame).
void BM_CameraView_Draw(benchmark::State& state)
{
    hbx::ui::CameraView view;
    view.SetImageData(frame(), kWidth, kHeight);
    for (const auto& q : outlines())
        view.AddQuad(q, QColor(128, 0, 128), true, 127);
    QImage target(kView, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        view.Draw(painter, kView, std::nullopt, 96);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// Qt alone: Grayscale16 to Grayscale8, then drawImage scaled without smoothing and the four
// outlines antialiased on top.
void BM_Qt_Grayscale16_DrawImage(benchmark::State& state)
{
    const auto px = frame();
    const auto quads = outlines();
    const double scale = double(kView.width()) / kWidth;
    QImage target(kView, QImage::Format_RGB32);
    for (auto _ : state) {
        const QImage wide(reinterpret_cast<const uchar*>(px.data()), kWidth, kHeight, kWidth * 2,
                          QImage::Format_Grayscale16);
        const QImage grey = wide.convertToFormat(QImage::Format_Grayscale8);
        QPainter painter(&target);
        painter.drawImage(QRect(QPoint(0, 0), kView), grey);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(128, 0, 128), 4);
        pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(QColor(128, 0, 128, 127));
        for (const auto& q : quads) {
            QPolygonF polygon;
            for (const ipoint& p : q.p)
                polygon << QPointF(p.x * scale, p.y * scale);
            painter.drawPolygon(polygon);
        }
        benchmark::DoNotOptimize(target.constBits());
    }
}

BENCHMARK(BM_CameraView_SetAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraView_Draw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qt_Grayscale16_DrawImage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return hbx::bench::run_widget_benchmarks(argc, argv, [](const hbx::bench::RatioReporter& reporter) {
        if (const auto r = reporter.ratio("BM_CameraView_SetAndDraw", "BM_Qt_Grayscale16_DrawImage"))
            std::printf("camera view time / Qt's own conversion and drawImage: %.2f\n", *r);
    });
}
