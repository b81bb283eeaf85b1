// Locating and decoding Data Matrix symbols: the plug-in through its stand-alone decode against
// zxing-cpp on the same images (symbols made by libzint). First a table per image class (seeded
// sets made by the test renderer: clean 1280 x 960 scenes, blank frames, several symbols, small
// modules of 2 to 3 pixels, photograph-like, perspective (far side 0.6 to 0.85 of the near one),
// dot-peened, and scenes without Data Matrix full of linear bar codes, PDF417 and text): the share
// of symbols each reads and our time over zxing-cpp's.
// Then, under Google Benchmark, one 24x24 symbol at 6 pixels per module, a blank image and four
// symbols in 1280 x 960 images. HBX_DMX_PHOTOS sets the images per class (default 40),
// HBX_DMX_CLASS picks the classes whose name holds it, HBX_DMX_MISSES lists what only zxing-cpp reads.
#include <hbx/dmx_plugin.h>
#include <hbx/photo_render.h>
#include <hbx/symbol_render.h>

#include "bench_common.h"

#include <benchmark/benchmark.h>
#include <zint.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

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
    const char *name;
    std::vector<std::string> data;
    ht::Rendered rendered;
    std::vector<uint8_t> grey8; // the same image in 8 bits for zxing-cpp
    hbxr_info info{};
};

constexpr int kWidth = 1280, kHeight = 960;
constexpr double kPpm = 6;

Sample make(const char *name, const std::vector<std::string> &data, const std::vector<ht::Placement> &places)
{
    Sample s;
    s.name = name;
    s.data = data;
    std::vector<ht::Symbol> symbols;
    for (const std::string &d : data)
        symbols.push_back(ht::make_symbol(BARCODE_DATAMATRIX, d, {.option_2 = 8})); // 24x24
    std::vector<std::pair<const ht::Symbol *, ht::Placement>> placed;
    for (size_t i = 0; i < symbols.size(); ++i)
        placed.emplace_back(&symbols[i], places[i]);
    ht::Scene scene{.width = kWidth, .height = kHeight, .background = 50000, .blur_sigma = 0.7,
                    .noise_sigma = 500, .supersample = 2};
    if (placed.empty()) {
        // A blank page: render a symbol outside the image so the scene has its size.
        static const ht::Symbol none = ht::make_symbol(BARCODE_DATAMATRIX, "x");
        placed.emplace_back(&none, ht::Placement{.cx = -500, .cy = -500, .ppm = 2});
    }
    s.rendered = ht::render(scene, placed);
    const img *im = s.rendered.image.get();
    s.info.width = uint16_t(im->width);
    s.info.height = uint16_t(im->height);
    s.info.pixel_size = 10;
    s.info.pixel_max = 65535;
    s.grey8 = to_grey8(*im);
    return s;
}

std::vector<Sample> &samples()
{
    static std::vector<Sample> all = [] {
        std::vector<Sample> v;
        v.push_back(make("one symbol", {"HBX bench 24x24 one symbol 0123456789"},
                         {ht::Placement{.cx = 600, .cy = 500, .ppm = kPpm, .angle_deg = 12}}));
        v.push_back(make("blank", {}, {}));
        v.push_back(make("four symbols",
                         {"first of four 0123456789 abc", "second of four 0123456789 ab",
                          "third of four 0123456789 abc", "fourth of four 0123456789 ab"},
                         {ht::Placement{.cx = 300, .cy = 250, .ppm = kPpm, .angle_deg = 0},
                          ht::Placement{.cx = 950, .cy = 250, .ppm = kPpm, .angle_deg = 30},
                          ht::Placement{.cx = 300, .cy = 700, .ppm = kPpm, .angle_deg = 90},
                          ht::Placement{.cx = 950, .cy = 700, .ppm = kPpm, .angle_deg = -15}}));
        return v;
    }();
    return all;
}

// Every message our stand-alone decode reads in `im`, with the aperture a station set up for
// modules of `ppm` pixels would use (10 um pixels).
std::vector<std::string> hbx_read_image(DMXPluginHandle *h, const img &im, double ppm)
{
    hbxr_info info{};
    info.width = uint16_t(im.width);
    info.height = uint16_t(im.height);
    info.pixel_size = 10;
    info.pixel_max = 65535;
    std::vector<std::string> out;
    hbxdmx_test_decode(h, std::max(10, int(0.8 * ppm * 10)), im.data, &info);
    for (int i = 0;; ++i) {
        TDecMgrDecodeInfo d{};
        if (hbxdmx_get_dec_info(h, &d, i) != 0)
            break;
        std::string m(size_t(d.MessageLength > 0 ? d.MessageLength : 0), '\0');
        hbxdmx_get_tx_msg(h, m.data(), i);
        out.push_back(m);
    }
    return out;
}

std::vector<std::string> zxing_read_grey8(const std::vector<uint8_t> &grey8, int width, int height)
{
    const ZXing::ImageView view(grey8.data(), width, height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::DataMatrix);
    std::vector<std::string> out;
    for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints))
        if (r.isValid())
            out.emplace_back(r.bytes().begin(), r.bytes().end());
    return out;
}

// Decoded messages of the plug-in's stand-alone decode.
std::vector<std::string> hbx_read(DMXPluginHandle *h, const Sample &s)
{
    return hbx_read_image(h, *s.rendered.image.get(), kPpm);
}

std::vector<std::string> zxing_read(const Sample &s)
{
    return zxing_read_grey8(s.grey8, s.rendered.image.width(), s.rendered.image.height());
}

// ---- The class table ----

enum class DmxClass { Clean, Blank, Several, SmallModules, PhotoLike, Perspective, DotPeened, NoDataMatrix };
constexpr DmxClass kDmxClasses[] = {DmxClass::Clean,       DmxClass::Blank,     DmxClass::Several,
                                    DmxClass::SmallModules, DmxClass::PhotoLike, DmxClass::Perspective,
                                    DmxClass::DotPeened,    DmxClass::NoDataMatrix};

const char *class_name(DmxClass c)
{
    switch (c) {
    case DmxClass::Clean: return "clean 1280x960";
    case DmxClass::Blank: return "blank 1280x960";
    case DmxClass::Several: return "2-4 symbols";
    case DmxClass::SmallModules: return "small 2-3 px";
    case DmxClass::PhotoLike: return "photograph-like";
    case DmxClass::Perspective: return "perspective";
    case DmxClass::DotPeened: return "dot-peened";
    case DmxClass::NoDataMatrix: return "no Data Matrix";
    }
    return "?";
}

struct ClassCase {
    ht::PhotoCase c;
    double ppm = 6; // the module size the station is set up for
    std::vector<uint8_t> grey8;
};

// A dot-peened mark on a grey part: round dots, low contrast, uneven light, no JPEG.
ht::PhotoCase dot_peened_case(int index)
{
    std::mt19937 rng(uint32_t(index) * 4099u + 5u);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    ht::PhotoCase out;
    std::string data = "DPM " + std::to_string(index * 7919 % 100000) + " LOT";
    const ht::Symbol s = ht::make_symbol(BARCODE_DATAMATRIX, data);
    const double ppm = uni(5, 9);
    const uint16_t light = uint16_t(uni(30000, 45000));
    ht::Placement p{.cx = uni(280, 360), .cy = uni(200, 280), .ppm = ppm, .angle_deg = uni(0, 360),
                    .quiet_zone = 3, .dark = uint16_t(light * uni(0.3, 0.6)), .light = light, .dots = true,
                    .dot_diameter = uni(0.6, 0.85)};
    p.inverted = index % 4 == 3; // shining dots in a dark part
    ht::Scene scene{.width = 640, .height = 480, .blur_sigma = 0, .noise_sigma = 0, .seed = uint32_t(index + 1),
                    .supersample = 3};
    ht::Rendered paper = ht::render(scene, {{&s, p}});
    ht::Photo ph{.blur_sigma = uni(0.5, 1.0), .noise_sigma = uni(400, 1200), .seed = uint32_t(index + 1)};
    ph.light_low = uni(0.6, 0.9);
    ph.light_angle_deg = uni(0, 360);
    out.image = ht::photograph(paper.image, ph);
    out.messages = {data};
    out.min_ppm = ppm;
    return out;
}

// A 1280 x 960 label without Data Matrix: linear bar codes and PDF417 among printed text, every
// other one photographed.
ht::PhotoCase no_data_matrix_case(int index)
{
    std::mt19937 rng(uint32_t(index) * 6151u + 11u);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const int kinds[] = {BARCODE_CODE128, BARCODE_EANX, BARCODE_CODABAR, BARCODE_PDF417, BARCODE_CODE39, BARCODE_ITF14};
    const char *datas[] = {"HBX-0123456789-ABC", "4006381333931", "A40156B", "PDF417 label text 0123456789 HBX",
                           "CODE39 HBX", "1540014128876"};
    std::vector<ht::Symbol> symbols;
    std::vector<ht::Placement> places;
    const int n = 3 + index % 4;
    for (int k = 0; k < n; ++k) {
        const int which = (index + k) % 6;
        symbols.push_back(ht::make_symbol(kinds[which], datas[which]));
        const bool stacked = kinds[which] == BARCODE_PDF417;
        places.push_back(ht::Placement{.cx = 200 + (k % 3) * 420 + uni(-20, 20), .cy = 200 + (k / 3) * 480 + uni(-20, 20),
                                       .ppm = stacked ? uni(2, 3) : uni(2, 4), .angle_deg = uni(-10, 10) + (k % 2) * 90 * (index % 3 == 0),
                                       .quiet_zone = 10});
    }
    std::vector<std::pair<const ht::Symbol *, ht::Placement>> drawn;
    for (size_t k = 0; k < symbols.size(); ++k)
        drawn.emplace_back(&symbols[k], places[k]);
    ht::Scene scene{.width = 1280, .height = 960, .background = 52000, .seed = uint32_t(index + 1), .supersample = 2};
    ht::Rendered paper = ht::render(scene, drawn);
    ht::print_clutter(paper.image, paper.geometry, 10, 150, uint32_t(index + 3));
    ht::PhotoCase out;
    if (index % 2 == 0) {
        out.image = std::move(paper.image);
    } else {
        ht::Photo ph{.far_scale = uni(0.75, 0.95), .tilt_deg = uni(0, 360), .light_low = uni(0.5, 0.9),
                     .light_angle_deg = uni(0, 360), .blur_sigma = uni(0.4, 0.9), .noise_sigma = uni(200, 800),
                     .jpeg_quality = 85, .seed = uint32_t(index + 1)};
        out.image = ht::photograph(paper.image, ph);
    }
    return out;
}

ClassCase make_class_case(DmxClass c, int index)
{
    ClassCase out;
    const ht::PhotoSetOptions base{.zint_barcode = BARCODE_DATAMATRIX, .max_version = 30, .min_ppm = 4, .max_ppm = 8,
                                   .width = 1280, .height = 960};
    switch (c) {
    case DmxClass::Clean: out.c = ht::make_photo_case(ht::PhotoClass::Clean, index, base); break;
    case DmxClass::Blank: out.c = ht::make_photo_case(ht::PhotoClass::Blank, index, base); break;
    case DmxClass::Several: out.c = ht::make_photo_case(ht::PhotoClass::Several, index, base); break;
    case DmxClass::SmallModules: {
        ht::PhotoSetOptions o = base;
        o.min_ppm = 2;
        o.max_ppm = 3;
        o.width = 640;
        o.height = 480;
        out.c = ht::make_photo_case(ht::PhotoClass::Clean, index, o);
        break;
    }
    case DmxClass::PhotoLike: {
        const ht::PhotoClass kinds[] = {ht::PhotoClass::Slanted, ht::PhotoClass::Curved, ht::PhotoClass::UnevenLight,
                                        ht::PhotoClass::Inverted, ht::PhotoClass::BusyBackground};
        ht::PhotoSetOptions o = base;
        o.width = 800;
        o.height = 600;
        out.c = ht::make_photo_case(kinds[index % 5], index, o);
        break;
    }
    case DmxClass::Perspective: {
        // Every one slanted: the photograph-like class has one in five, and its share hides them.
        ht::PhotoSetOptions o = base;
        o.width = 800;
        o.height = 600;
        out.c = ht::make_photo_case(ht::PhotoClass::Slanted, index, o);
        break;
    }
    case DmxClass::DotPeened: out.c = dot_peened_case(index); break;
    case DmxClass::NoDataMatrix: out.c = no_data_matrix_case(index); break;
    }
    out.ppm = c == DmxClass::SmallModules ? 2 : c == DmxClass::DotPeened ? 5 : 4;
    out.grey8 = to_grey8(*out.c.image.get());
    return out;
}

int cases_per_class()
{
    const char *env = std::getenv("HBX_DMX_PHOTOS");
    return std::max(1, env != nullptr ? std::atoi(env) : 40);
}

// The seeded set of one class, made on up to four threads.
std::vector<ClassCase> make_class_cases(DmxClass c, int n)
{
    std::vector<ClassCase> v(static_cast<size_t>(n));
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (size_t i = t; i < v.size(); i += threads)
                v[i] = make_class_case(c, int(i));
        });
    for (std::thread &t : pool)
        t.join();
    return v;
}

// Every image of every class through both readers, one after the other on one thread.
void class_table()
{
    const int n = cases_per_class();
    std::printf("%-16s %7s %8s %8s %6s %8s %10s %22s %10s\n", "class", "symbols", "hbxdmx", "zxing", "wrong",
                "zx wrong", "time ratio", "ms an image (ours/zx)", "worst ms");
    DMXPluginHandle *h = hbxdmx_test_init();
    const char *dump = std::getenv("HBX_DMX_MISSES"); // list the cases we miss and zxing-cpp reads
    const char *only = std::getenv("HBX_DMX_CLASS");  // only the classes whose name holds this
    for (const DmxClass c : kDmxClasses) {
        if (only != nullptr && std::string(class_name(c)).find(only) == std::string::npos)
            continue;
        const std::vector<ClassCase> cases = make_class_cases(c, n);
        hbx::bench::Tally ours, theirs;
        for (size_t i = 0; i < cases.size(); ++i) {
            const ClassCase &k = cases[i];
            const img &im = *k.c.image.get();
            const auto t0 = std::chrono::steady_clock::now();
            std::vector<std::string> a = hbx_read_image(h, im, k.ppm);
            const auto t1 = std::chrono::steady_clock::now();
            std::vector<std::string> b = zxing_read_grey8(k.grey8, im.width, im.height);
            const auto t2 = std::chrono::steady_clock::now();
            const double ta = std::chrono::duration<double>(t1 - t0).count();
            ours.seconds += ta;
            ours.worst = std::max(ours.worst, ta);
            theirs.seconds += std::chrono::duration<double>(t2 - t1).count();
            const int before = ours.read, before_z = theirs.read;
            hbx::bench::tally(ours, k.c.messages, std::move(a));
            hbx::bench::tally(theirs, k.c.messages, std::move(b));
            if (dump != nullptr && ours.read - before < theirs.read - before_z)
                std::printf("  miss %s %zu (ppm %.1f)\n", class_name(c), i, k.c.min_ppm);
        }
        std::printf("%-16s %7d %7.1f%% %7.1f%% %6d %8d %10.2f %12.2f / %7.2f %10.1f\n", class_name(c), ours.symbols,
                    ours.share(), theirs.share(), ours.wrong, theirs.wrong, ours.seconds / theirs.seconds,
                    1e3 * ours.seconds / n, 1e3 * theirs.seconds / n, 1e3 * ours.worst);
        std::fflush(stdout);
    }
    hbxdmx_free(h);
}

// ---- Google Benchmark ----

void BM_hbx_dmx(benchmark::State &state)
{
    const Sample &s = samples()[size_t(state.range(0))];
    DMXPluginHandle *h = hbxdmx_test_init();
    for (auto _ : state)
        benchmark::DoNotOptimize(hbx_read(h, s));
    hbxdmx_free(h);
    state.SetLabel(s.name);
}

void BM_zxing_dmx(benchmark::State &state)
{
    const Sample &s = samples()[size_t(state.range(0))];
    for (auto _ : state)
        benchmark::DoNotOptimize(zxing_read(s));
    state.SetLabel(s.name);
}

BENCHMARK(BM_hbx_dmx)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zxing_dmx)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    class_table();
    std::printf("\n");
    // Both readers must read the images right, or the times say nothing.
    DMXPluginHandle *h = hbxdmx_test_init();
    for (const Sample &s : samples()) {
        const auto ours = hbx_read(h, s), theirs = zxing_read(s);
        std::printf("%-13s hbxdmx %d/%zu (%zu results)  zxing-cpp %d/%zu (%zu results)\n", s.name,
                    hbx::bench::count_right(ours, s.data), s.data.size(), ours.size(),
                    hbx::bench::count_right(theirs, s.data),
                    s.data.size(), theirs.size());
    }
    hbxdmx_free(h);
    hbx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int i = 0; i < 3; ++i)
        if (const auto r = reporter.ratio("BM_hbx_dmx/" + std::to_string(i), "BM_zxing_dmx/" + std::to_string(i)))
            std::printf("%-13s hbxdmx time / zxing-cpp time (above 1: hbxdmx slower): %.2f\n",
                        samples()[size_t(i)].name, *r);
    benchmark::Shutdown();
    return 0;
}
