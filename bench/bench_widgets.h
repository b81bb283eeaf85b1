// Shared by the benchmarks of widgets: an application object on the offscreen platform unless one is
// named (no display is needed to draw into an image), then the runs with each one's time kept for the
// program's own summary.
#ifndef HBX_BENCH_WIDGETS_H
#define HBX_BENCH_WIDGETS_H

#include "bench_common.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>

namespace hbx::bench {

inline int run_widget_benchmarks(int argc, char **argv, const std::function<void(const RatioReporter &)> &summary)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summary(reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace hbx::bench

#endif
