// Gaussian blur and Sauvola binarisation of hbximg against OpenCV's GaussianBlur and
// adaptiveThreshold on the same 1280 x 960 16-bit camera-like image, in one run; prints the ratios.
// OpenCV runs on one thread, as our filters do. adaptiveThreshold only takes 8-bit images, so its
// timing includes the 16-to-8-bit conversion a caller with our images would need.
#include <hbx/blur.h>
#include <hbx/threshold.h>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "bench_common.h"

namespace {

// Both libraries are measured with this one size, sigma and window. A change here reaches each
// benchmark, so the printed ratios still compare like with like.
constexpr int kWidth = 1280, kHeight = 960;
constexpr double kSigma = 2.0;
constexpr int kWindow = 31;

// Dark square modules on a light ground under uneven light, with sensor noise.
struct Scene {
    img im{};
    Scene()
    {
        img_alloc(&im, kWidth, kHeight);
        // The fixed seed gives the same noise each time the scene is built, so runs of one build
        // can be compared.
        std::mt19937 rng(1);
        std::normal_distribution<double> noise(0, 500);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Modules are 12 pixels wide. In the top row the sums modulo 5 run 0, 2, 4, 1, 3,
                // so modules 0 and 3 of each five are dark. In the next row (3, 0, 2, 4, 1)
                // modules 1 and 4 are.
                const bool dark = ((x / 12) * 7 + (y / 12) * 13) % 5 < 2;
                // Falls from 1.0 at the left edge to about 0.7 at the right.
                const double light = 1.0 - 0.3 * x / kWidth;
                // Light ground goes from about 52428 on the left to 36700 on the right, dark
                // modules from about 6554 to 4587.
                const double v = 65535 * (dark ? 0.1 : 0.8) * light + noise(rng);
                // Clamped before the cast, because converting a double outside the range of
                // uint16_t is undefined.
                im.data[x + y * kWidth] = uint16_t(std::clamp(v, 0.0, 65535.0));
            }
    }
    ~Scene() { img_free(&im); }
    // Wraps the pixels without copying them, so the Mat must not outlive the scene.
    cv::Mat mat() const { return cv::Mat(kHeight, kWidth, CV_16U, im.data); }
};

const Scene &scene()
{
    // Built on the first call and shared from then on, so every benchmark reads the same pixels.
    static const Scene s;
    return s;
}

void hbx_gauss_blur(benchmark::State &state)
{
    img dst{};
    for (auto _ : state) {
        gauss_blur(&scene().im, &dst, nullptr, kSigma);
        // Makes the result count as used, so the optimiser cannot drop the work.
        benchmark::DoNotOptimize(dst.data);
    }
    img_free(&dst);
}

void cv_gaussian_blur(benchmark::State &state)
{
    cv::setNumThreads(1);
    // Three sigmas each way: r = 6, which gives a 13 x 13 kernel.
    const int r = int(std::ceil(3 * kSigma));
    cv::Mat dst;
    for (auto _ : state) {
        cv::GaussianBlur(scene().mat(), dst, cv::Size(2 * r + 1, 2 * r + 1), kSigma, kSigma, cv::BORDER_REFLECT_101);
        benchmark::DoNotOptimize(dst.data);
    }
}

void hbx_sauvola(benchmark::State &state)
{
    img dst{};
    for (auto _ : state) {
        sauvola(&dst, &scene().im, kWindow, 0.2);
        benchmark::DoNotOptimize(dst.data);
    }
    img_free(&dst);
}

void hbx_sauvola2(benchmark::State &state)
{
    img dst{}, inv{};
    for (auto _ : state) {
        // Fills two output images per pass, yet its ratio is taken against the single-output
        // adaptiveThreshold.
        sauvola2(&dst, &inv, &scene().im, kWindow, 0.2);
        benchmark::DoNotOptimize(dst.data);
    }
    img_free(&dst);
    img_free(&inv);
}

void cv_adaptive_threshold(benchmark::State &state)
{
    cv::setNumThreads(1);
    cv::Mat grey, dst;
    for (auto _ : state) {
        // 65535 / 257 is exactly 255, so the full 16-bit range maps onto the full 8-bit range.
        scene().mat().convertTo(grey, CV_8U, 1.0 / 257);
        // A pixel turns 255 when it is above the mean of its 31 x 31 neighbourhood minus 5.
        cv::adaptiveThreshold(grey, dst, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, kWindow, 5);
        benchmark::DoNotOptimize(dst.data);
    }
}

// The function names registered here are the keys main uses to look up times, so rename both
// together.
BENCHMARK(hbx_gauss_blur)->Unit(benchmark::kMillisecond);
BENCHMARK(cv_gaussian_blur)->Unit(benchmark::kMillisecond);
BENCHMARK(hbx_sauvola)->Unit(benchmark::kMillisecond);
BENCHMARK(hbx_sauvola2)->Unit(benchmark::kMillisecond);
BENCHMARK(cv_adaptive_threshold)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    hbx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char *ours, const char *theirs) {
        // Without a ratio for the pair, the line is left out.
        if (const auto r = reporter.ratio(ours, theirs))
            std::printf("%-14s / %-22s = %.2f\n", ours, theirs, *r);
    };
    std::printf("\nTime ratios (ours / OpenCV, below 1 = faster):\n");
    ratio("hbx_gauss_blur", "cv_gaussian_blur");
    ratio("hbx_sauvola", "cv_adaptive_threshold");
    ratio("hbx_sauvola2", "cv_adaptive_threshold");
    benchmark::Shutdown();
    return 0;
}
