// Bilinear point sampling and area resampling of hbximg against OpenCV's remap and resize on the
// same 16-bit data; prints our time over OpenCV's for each pair after the runs.
#include <hbx/interp.h>
#include <hbx/sampling.h>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"

namespace {

constexpr int src_w = 2048, src_h = 1536;
constexpr int points = 1000000;

struct Data {
    img im{};
    cv::Mat mat;
    std::vector<struct dpoint> pts;
    cv::Mat map_x, map_y; // the same points as a 1000 x 1000 remap grid
    Data()
    {
        img_alloc(&im, src_w, src_h);
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> noise(0, 4000);
        for (int y = 0; y < src_h; ++y)
            for (int x = 0; x < src_w; ++x)
                im.data[x + y * src_w] = uint16_t(((x / 7 + y / 5) % 2 ? 50000 : 8000) + noise(rng));
        mat = cv::Mat(src_h, src_w, CV_16UC1, im.data);
        std::uniform_real_distribution<double> ux(0, src_w - 1), uy(0, src_h - 1);
        pts.resize(points);
        map_x.create(1000, 1000, CV_32FC1);
        map_y.create(1000, 1000, CV_32FC1);
        for (int i = 0; i < points; ++i) {
            // Points on a float grid so that both sides sample exactly the same positions.
            const float x = float(ux(rng)), y = float(uy(rng));
            pts[i] = {x, y};
            map_x.at<float>(i / 1000, i % 1000) = x;
            map_y.at<float>(i / 1000, i % 1000) = y;
        }
    }
    ~Data() { img_free(&im); }
};

Data &data()
{
    static Data d;
    return d;
}

void BM_hbx_bilinear_points(benchmark::State &state)
{
    Data &d = data();
    for (auto _ : state) {
        long long sum = 0;
        for (const auto &p : d.pts)
            sum += bilinear_interp(&d.im, &p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * points);
}

void BM_cv_remap_points(benchmark::State &state)
{
    Data &d = data();
    cv::Mat out;
    for (auto _ : state) {
        cv::remap(d.mat, out, d.map_x, d.map_y, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * points);
}

void BM_hbx_scanline_points(benchmark::State &state)
{
    // The same number of bilinear samples read as 1000 scan lines of 1000 samples.
    Data &d = data();
    std::vector<double> out(1000);
    for (auto _ : state) {
        for (int k = 0; k < 1000; ++k) {
            struct dpoint from{0.5, 0.3 + k * 1.5}, to{2000.5, 10.0 + k * 1.5};
            get_scanline(out.data(), 1000, &d.im, &from, &to, 0.5);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * points);
}

// Area resampling: state.range(0) is the output width (height in the same proportion).
void BM_hbx_resample_area(benchmark::State &state)
{
    Data &d = data();
    const int w = int(state.range(0)), h = w * src_h / src_w;
    img out{};
    irect area{0, 0, src_w - 1, src_h - 1};
    for (auto _ : state) {
        resample_area(&out, &d.im, &area, w, h, bilinear_interp);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
    img_free(&out);
}

void BM_cv_resize(benchmark::State &state)
{
    Data &d = data();
    const int w = int(state.range(0)), h = w * src_h / src_w;
    cv::Mat out;
    for (auto _ : state) {
        cv::resize(d.mat, out, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}

BENCHMARK(BM_hbx_bilinear_points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hbx_scanline_points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cv_remap_points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hbx_resample_area)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cv_resize)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Both sides on one thread: the library starts no threads of its own.
    cv::setNumThreads(1);
    hbx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char *, const char *> pairs[] = {
        {"BM_hbx_bilinear_points", "BM_cv_remap_points"},
        {"BM_hbx_scanline_points", "BM_cv_remap_points"},
        {"BM_hbx_resample_area/512", "BM_cv_resize/512"},
        {"BM_hbx_resample_area/4096", "BM_cv_resize/4096"},
    };
    std::printf("\nhbximg time / OpenCV time (above 1: hbximg slower)\n");
    for (const auto &[ours, theirs] : pairs) {
        if (const auto r = reporter.ratio(ours, theirs))
            std::printf("  %-28s vs %-20s %8.2f\n", ours, theirs, *r);
    }
    benchmark::Shutdown();
    return 0;
}
