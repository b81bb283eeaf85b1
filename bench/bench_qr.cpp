// Locating and decoding QR Code symbols: the QR plug-in's core against zxing-cpp on the same images.
// First the photograph classes (seeded sets made by the test renderer: perspective, curvature, uneven
// light, inversion, clutter, several symbols, blank frames): per class the share of symbols each reads
// and our time over zxing-cpp's. Then the rendered set (turned, blurred and noisy symbols of versions
// 1 to 40) and a blank 1280 x 960 frame under Google Benchmark.
// HBX_QR_PHOTOS sets the photographs per class (default 200), HBX_QR_CLASS picks one class by name
// (for profiling one class at a time).
#include <hbx/photo_render.h>
#include <hbx/symbol_render.h>

#include <benchmark/benchmark.h>
#include <zint.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.h"
#include "qr_decode.h"
#include "qr_handle.h"
#include "qr_tables.h"

namespace ht = hbx::test;

namespace {

std::vector<uint8_t> to_grey8(const img &im)
{
    std::vector<uint8_t> g(size_t(im.width) * size_t(im.height));
    for (size_t i = 0; i < g.size(); ++i)
        g[i] = uint8_t(im.data[i] >> 8);
    return g;
}

struct Sample {
    std::string data;
    ht::Rendered rendered;
    std::vector<uint8_t> grey8; // the same image in 8 bits for zxing-cpp
    hbxr_info info{};
};

// Versions small to large at 4 to 5 pixels per module, the sizes a camera image of a label holds.
std::vector<Sample> &samples()
{
    static std::vector<Sample> all = [] {
        struct Spec {
            int version, level;
            double ppm, angle, blur, noise;
        };
        const Spec specs[] = {
            {1, 2, 5, 0, 0.6, 500},    {2, 1, 4.5, 12, 0.7, 800}, {3, 3, 4.2, -35, 0.6, 600},
            {5, 4, 5, 80, 0.8, 1000},  {7, 2, 4.4, 3, 0.6, 500},  {10, 1, 4, -17, 0.7, 700},
            {15, 3, 4.3, 44, 0.6, 600}, {20, 2, 4, 190, 0.6, 400}, {25, 4, 4, -8, 0.5, 600},
            {30, 1, 4, 27, 0.6, 500},  {40, 2, 4, -4, 0.5, 400},
        };
        std::vector<Sample> v;
        for (const Spec &s : specs) {
            Sample smp;
            // About 60 % of the data capacity, in mixed modes.
            constexpr int kLevelIndex[5] = {0, 1, 0, 3, 2}; // zint's 1 L, 2 M, 3 Q, 4 H
            const hbx::qr::LevelBlocks *lb = hbx::qr::level_blocks(s.version, kLevelIndex[s.level]);
            const size_t capacity = size_t(lb->group1.count * lb->group1.k + lb->group2.count * lb->group2.k);
            smp.data = "HBX bench " + std::to_string(s.version) + " ";
            while (smp.data.size() < capacity * 6 / 10)
                smp.data += "0123456789 ABCDEFGH abcdefgh ";
            smp.data.resize(std::max(capacity * 6 / 10, size_t(4)));
            const ht::Symbol z =
                ht::make_symbol(BARCODE_QRCODE, smp.data, {.option_1 = s.level, .option_2 = s.version});
            smp.rendered = ht::render_single(z, {.ppm = s.ppm, .angle_deg = s.angle, .quiet_zone = 4},
                                             {.blur_sigma = s.blur, .noise_sigma = s.noise, .supersample = 4}, 30);
            const img *im = smp.rendered.image.get();
            smp.info.width = uint16_t(im->width);
            smp.info.height = uint16_t(im->height);
            smp.info.pixel_size = 10;
            smp.grey8 = to_grey8(*im);
            v.push_back(std::move(smp));
        }
        return v;
    }();
    return all;
}

// What the decode manager does per image: locate, then decode every symbol in ascending order.
std::vector<std::string> hbx_read_all(hbx::qr::Handle &h, const img &im)
{
    hbxr_info info{};
    info.width = uint16_t(im.width);
    info.height = uint16_t(im.height);
    info.pixel_size = 10;
    const int n = hbx::qr::locate(h, im.data, info, false);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        if (hbx::qr::decode(h, i) == 0 && h.symbols[size_t(i)].status == HBXQR_SUCCESS)
            out.push_back(h.symbols[size_t(i)].message);
    return out;
}

int hbx_read(hbx::qr::Handle &h, const Sample &s, std::string *message)
{
    const std::vector<std::string> all = hbx_read_all(h, *s.rendered.image.get());
    if (!all.empty() && message != nullptr)
        *message = all.front();
    return int(all.size());
}

ZXing::DecodeHints zxing_hints()
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    return hints;
}

std::vector<std::string> zxing_read_all(const std::vector<uint8_t> &grey8, int width, int height)
{
    const ZXing::ImageView view(grey8.data(), width, height, ZXing::ImageFormat::Lum);
    std::vector<std::string> out;
    for (const ZXing::Result &r : ZXing::ReadBarcodes(view, zxing_hints()))
        if (r.isValid())
            out.emplace_back(r.bytes().begin(), r.bytes().end());
    return out;
}

int zxing_read(const Sample &s, std::string *message)
{
    const std::vector<std::string> all = zxing_read_all(s.grey8, s.info.width, s.info.height);
    if (!all.empty() && message != nullptr)
        *message = all.front();
    return int(all.size());
}

// What a speed change must leave as it was: every located and decoded symbol's geometry, levels,
// status and message, folded into one number (HBX_QR_DIGEST prints it per class).
struct Digest {
    uint64_t value = 1469598103934665603ull;

    void add(const void *p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            value = (value ^ static_cast<const unsigned char *>(p)[i]) * 1099511628211ull;
    }
    template <class T>
    void add(const T &x)
    {
        add(&x, sizeof x);
    }
    void add(const hbx::qr::Geometry &g)
    {
        for (const hbx::qr::Point p : {g.ul, g.ur, g.dl}) {
            add(p.x);
            add(p.y);
        }
        for (const double m : {g.module_x, g.module_y, g.mod_ul_ur, g.mod_ul_dl, g.mod_ur_ul, g.mod_ur_dr,
                               g.mod_dl_dr, g.mod_dl_ul})
            add(m);
        for (const iquad *q : {&g.quad, &g.outline})
            for (const ipoint &p : q->p) {
                add(p.x);
                add(p.y);
            }
        add(g.finder_threshold);
        add(g.slanted);
    }
    void add(const hbx::qr::Handle &h)
    {
        add(h.symbols.size());
        for (const hbx::qr::Symbol &s : h.symbols) {
            add(s.geo);
            add(s.located);
            add(s.status);
            add(s.version);
            add(s.message.data(), s.message.size());
            for (const uint16_t v : {s.dark_level, s.light_level, s.global_threshold, s.local_threshold,
                                     s.binary_threshold})
                add(v);
            for (const hbxqr_module &m : s.grid)
                add(m.grey);
        }
    }
};

struct Photo {
    ht::PhotoCase c;
    std::vector<uint8_t> grey8;
};

int photos_per_class()
{
    const char *env = std::getenv("HBX_QR_PHOTOS");
    const int n = env != nullptr ? std::atoi(env) : 200;
    return std::max(1, n);
}

// The seeded set of one class, made on up to four threads.
std::vector<Photo> make_photos(ht::PhotoClass c, int n)
{
    std::vector<Photo> v(static_cast<size_t>(n));
    const ht::PhotoSetOptions options{.zint_barcode = BARCODE_QRCODE};
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (size_t i = t; i < v.size(); i += threads) {
                v[i].c = ht::make_photo_case(c, int(i), options);
                v[i].grey8 = to_grey8(*v[i].c.image.get());
            }
        });
    for (std::thread &t : pool)
        t.join();
    return v;
}

// Every photograph of every class through both readers, one after the other on one thread.
void photo_table()
{
    const int n = photos_per_class();
    std::printf("%-17s %6s %9s %9s %7s %7s %11s\n", "class", "symbols", "hbxqr", "zxing", "wrong", "zx wrong",
                "time ratio");
    hbx::qr::Handle h;
    const char *dump = std::getenv("HBX_QR_MISSES"); // list the cases hbxqr misses and zxing-cpp reads
    const char *only = std::getenv("HBX_QR_CLASS");
    const bool digest = std::getenv("HBX_QR_DIGEST") != nullptr;
    for (const ht::PhotoClass c : ht::kPhotoClasses) {
        if (only != nullptr && std::string(only) != ht::photo_class_name(c))
            continue;
        const std::vector<Photo> photos = make_photos(c, n);
        hbx::bench::Tally ours, theirs;
        Digest located;
        for (size_t i = 0; i < photos.size(); ++i) {
            const Photo &p = photos[i];
            const img &im = *p.c.image.get();
            const auto t0 = std::chrono::steady_clock::now();
            std::vector<std::string> a = hbx_read_all(h, im);
            const auto t1 = std::chrono::steady_clock::now();
            std::vector<std::string> b = zxing_read_all(p.grey8, im.width, im.height);
            const auto t2 = std::chrono::steady_clock::now();
            if (digest)
                located.add(h);
            ours.seconds += std::chrono::duration<double>(t1 - t0).count();
            theirs.seconds += std::chrono::duration<double>(t2 - t1).count();
            const int before = ours.read, before_z = theirs.read;
            hbx::bench::tally(ours, p.c.messages, std::move(a));
            hbx::bench::tally(theirs, p.c.messages, std::move(b));
            if (dump != nullptr && ours.read - before < theirs.read - before_z)
                std::printf("  miss %s %zu (ppm %.1f)\n", ht::photo_class_name(c), i, p.c.min_ppm);
        }
        std::printf("%-17s %6d %8.1f%% %8.1f%% %7d %7d %11.2f", ht::photo_class_name(c), ours.symbols, ours.share(),
                    theirs.share(), ours.wrong, theirs.wrong, ours.seconds / theirs.seconds);
        std::printf("   (%.2f ms vs %.2f ms a photograph)", 1e3 * ours.seconds / n, 1e3 * theirs.seconds / n);
        if (digest)
            std::printf("  digest %016llx", static_cast<unsigned long long>(located.value));
        std::printf("\n");
        std::fflush(stdout);
    }
}

void BM_hbx_qr(benchmark::State &state)
{
    hbx::qr::Handle h;
    int decoded = 0;
    for (auto _ : state) {
        decoded = 0;
        for (const Sample &s : samples())
            decoded += hbx_read(h, s, nullptr) > 0;
    }
    state.counters["decoded"] = decoded;
}

void BM_zxing_qr(benchmark::State &state)
{
    int decoded = 0;
    for (auto _ : state) {
        decoded = 0;
        for (const Sample &s : samples())
            decoded += zxing_read(s, nullptr) > 0;
    }
    state.counters["decoded"] = decoded;
}

// An empty 1280 x 960 frame: what a live reader spends on every frame without a symbol.
const Photo &blank_frame()
{
    static const Photo p = [] {
        Photo b;
        b.c = ht::make_photo_case(ht::PhotoClass::Blank, 0, {.zint_barcode = BARCODE_QRCODE});
        b.grey8 = to_grey8(*b.c.image.get());
        return b;
    }();
    return p;
}

void BM_hbx_blank(benchmark::State &state)
{
    hbx::qr::Handle h;
    for (auto _ : state)
        benchmark::DoNotOptimize(hbx_read_all(h, *blank_frame().c.image.get()));
}

void BM_zxing_blank(benchmark::State &state)
{
    const img &im = *blank_frame().c.image.get();
    for (auto _ : state)
        benchmark::DoNotOptimize(zxing_read_all(blank_frame().grey8, im.width, im.height));
}

// With HBX_QR_CLASS: that class's photographs (HBX_QR_PHOTOS of them, default 20) timed by Google
// Benchmark, which repeats them and so gives steadier times than the table on a busy machine.
const std::vector<Photo> &class_photos()
{
    static const std::vector<Photo> photos = [] {
        const char *only = std::getenv("HBX_QR_CLASS");
        const char *count = std::getenv("HBX_QR_PHOTOS");
        for (const ht::PhotoClass c : ht::kPhotoClasses)
            if (only != nullptr && std::string(only) == ht::photo_class_name(c))
                return make_photos(c, count != nullptr ? photos_per_class() : 20);
        return std::vector<Photo>{};
    }();
    return photos;
}

void BM_hbx_class(benchmark::State &state)
{
    hbx::qr::Handle h;
    for (auto _ : state)
        for (const Photo &p : class_photos())
            benchmark::DoNotOptimize(hbx_read_all(h, *p.c.image.get()));
}

void BM_zxing_class(benchmark::State &state)
{
    for (auto _ : state)
        for (const Photo &p : class_photos())
            benchmark::DoNotOptimize(zxing_read_all(p.grey8, p.c.image.get()->width, p.c.image.get()->height));
}

BENCHMARK(BM_hbx_qr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zxing_qr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hbx_blank)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zxing_blank)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (std::getenv("HBX_QR_CLASS") != nullptr) {
        class_photos(); // made before the clock runs
        benchmark::RegisterBenchmark("BM_hbx_class", BM_hbx_class)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_zxing_class", BM_zxing_class)->Unit(benchmark::kMillisecond);
    }
    photo_table();
    std::printf("\n");
    // Both readers must read every image right, or the times say nothing.
    hbx::qr::Handle h;
    for (const Sample &s : samples()) {
        std::string ours, theirs;
        const int a = hbx_read(h, s, &ours), b = zxing_read(s, &theirs);
        std::printf("%4dx%-4d  hbxqr %s  zxing-cpp %s\n", s.info.width, s.info.height,
                    a > 0 && ours == s.data ? "ok  " : "FAIL", b > 0 && theirs == s.data ? "ok" : "FAIL");
    }
    hbx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const auto r = reporter.ratio("BM_hbx_qr", "BM_zxing_qr"))
        std::printf("\nhbxqr time / zxing-cpp time (above 1: hbxqr slower): %.2f\n", *r);
    if (const auto r = reporter.ratio("BM_hbx_class", "BM_zxing_class"))
        std::printf("%s photographs, hbxqr time / zxing-cpp time: %.2f\n", std::getenv("HBX_QR_CLASS"), *r);
    if (const auto r = reporter.ratio("BM_hbx_blank", "BM_zxing_blank"))
        std::printf("blank 1280x960 frame, hbxqr time / zxing-cpp time: %.2f\n", *r);
    benchmark::Shutdown();
    return 0;
}
