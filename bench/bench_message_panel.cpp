// The general page's decoded message: its items made, laid out at a panel width of 400 pixels and
// the first 300 pixel rows of it drawn (what a page shows), for the longest message a symbol holds (7089 characters, QR Code version 40) of digits, of
// control characters (each an item on its colour with its hint) and of GS1 data, and for a message
// of ordinary length; beside one QLabel per item, as the page made them before. Showing a code
// should take no time an operator notices.
#include "message_panel.h"

#include <QImage>
#include <QLabel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "bench_widgets.h"

namespace {

constexpr int kWidth = 400;
const QRegion kShown(0, 0, kWidth, 300);

QByteArray message(int kind)
{
    const QByteArray gs1 = "\\1010950600013435217491231" "10ABC123";
    switch (kind) {
    case 0: return QByteArray(7089, '7');
    case 1: return QByteArray(7089, '\x1d');
    case 2: return gs1.repeated(7089 / gs1.size());
    default: return gs1;
    }
}

void label(benchmark::State& state, const hbx::ui::MessagePanel& panel)
{
    static const char* const kinds[] = {"7089 digits", "7089 control characters", "GS1 data, 7000 bytes",
                                        "GS1 message, 35 bytes"};
    state.SetLabel(kinds[state.range(0)]);
    state.counters["items"] = double(panel.Items().size());
}

void BM_MessagePanel_Show(benchmark::State& state)
{
    const QByteArray msg = message(int(state.range(0)));
    hbx::ui::MessagePanel panel;
    for (auto _ : state) {
        panel.ShowMessage(msg, false);
        panel.resize(kWidth, std::max(panel.heightForWidth(kWidth), 1));
        QImage target(kShown.boundingRect().size(), QImage::Format_RGB32);
        panel.render(&target, QPoint(), kShown);
        benchmark::DoNotOptimize(target.constBits());
    }
    label(state, panel);
}

// The same items as labels, laid out the way the flow of labels was (two pixels apart).
void BM_LabelPerItem_Show(benchmark::State& state)
{
    hbx::ui::MessagePanel items;
    items.ShowMessage(message(int(state.range(0))), false);
    for (auto _ : state) {
        QWidget panel;
        int x = 0, y = 0, line = 0;
        for (const hbx::ui::MessagePanel::Item& item : items.Items()) {
            auto* l = new QLabel(&panel);
            l->setTextFormat(Qt::PlainText);
            l->setText(item.text);
            l->setMargin(1);
            if (item.background.isValid()) {
                l->setAutoFillBackground(true);
                QPalette p = l->palette();
                p.setColor(QPalette::Window, item.background);
                p.setColor(QPalette::WindowText, item.font);
                l->setPalette(p);
                l->setToolTip(item.hint);
            }
            const QSize size = l->sizeHint();
            if (x + size.width() > kWidth && line > 0) {
                x = 0;
                y += line + 2;
                line = 0;
            }
            l->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + 2;
            line = std::max(line, size.height());
        }
        panel.resize(kWidth, std::max(y + line, 1));
        QImage target(kShown.boundingRect().size(), QImage::Format_RGB32);
        panel.render(&target, QPoint(), kShown);
        benchmark::DoNotOptimize(target.constBits());
    }
    label(state, items);
}

BENCHMARK(BM_MessagePanel_Show)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelPerItem_Show)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return hbx::bench::run_widget_benchmarks(argc, argv, [](const hbx::bench::RatioReporter& reporter) {
        if (const auto r = reporter.ratio("BM_LabelPerItem_Show/1", "BM_MessagePanel_Show/1"))
            std::printf("7089 control characters: a label per item takes %.0f times the panel's time\n", *r);
    });
}
