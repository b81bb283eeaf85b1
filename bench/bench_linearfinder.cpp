// Finding and decoding linear symbols in 1280 x 960 images (symbols made by libzint, blurred and
// noisy): the finder plug-in's search against zxing-cpp on the same images, one symbol and four
// symbols, upright and turned; symbols of several rows (stacked DataBar, PDF417, MicroPDF417),
// upright and turned; two composite symbols, whose 2D components only we read (counted by their
// components; each gives two results); and the four turned symbols on a busy label (text-like lines,
// boxes, bars and blots around them), where every failed candidate is also retried in halves for a
// composite component. zxing-cpp reads linear symbols only near the image axes, so the turned sets
// show what it misses. Prints the reads of both, then our time over zxing-cpp's.
#include <hbx/linear.h>
#include <hbx/linear_finder_entry.hpp>
#include <hbx/photo_render.h>
#include <hbx/symbol_render.h>

#include "bench_common.h"
#include "finder.h"

#include <benchmark/benchmark.h>
#include <zint.h>
#include <ZXing/ReadBarcode.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace ht = hbx::test;
namespace lf = hbx::linear_finder;

namespace {

struct Item {
    int barcode;
    const char *data;
    const char *message; // as both readers give it (composites: each component's message)
    ht::SymbolOptions options{};
};

struct Sample {
    const char *name;
    std::vector<std::string> messages;
    ht::Rendered rendered;
    std::vector<uint8_t> grey8; // the same image in 8 bits for zxing-cpp
};

constexpr double kPpm = 4, kPixelUm = 330 / kPpm;

Sample make(const char *name, const std::vector<Item> &items, const std::vector<ht::Placement> &places,
            int clutter = 0)
{
    Sample s;
    s.name = name;
    std::vector<ht::Symbol> symbols;
    for (const Item &it : items) {
        symbols.push_back(ht::make_symbol(it.barcode, it.data, it.options));
        s.messages.push_back(it.message);
    }
    std::vector<std::pair<const ht::Symbol *, ht::Placement>> placed;
    for (size_t i = 0; i < items.size(); ++i)
        placed.emplace_back(&symbols[i], places[i]);
    ht::Scene scene;
    scene.width = 1280, scene.height = 960, scene.blur_sigma = 0.8, scene.noise_sigma = 500, scene.supersample = 3;
    s.rendered = ht::render(scene, placed);
    if (clutter > 0)
        ht::print_clutter(s.rendered.image, s.rendered.geometry, 12, clutter, 5);
    const img *im = s.rendered.image.get();
    s.grey8.resize(size_t(im->width) * size_t(im->height));
    for (size_t i = 0; i < s.grey8.size(); ++i)
        s.grey8[i] = uint8_t(im->data[i] >> 8);
    return s;
}

ht::Placement at(double cx, double cy, double angle, double ppm = kPpm)
{
    ht::Placement p;
    p.cx = cx, p.cy = cy, p.angle_deg = angle, p.ppm = ppm, p.quiet_zone = 12;
    return p;
}

const std::vector<Item> &four()
{
    static const std::vector<Item> v{{BARCODE_EANX, "590123412345", "5901234123457"},
                                     {BARCODE_CODE128, "Hello, World!", "Hello, World!"},
                                     {BARCODE_ITF14, "1540014128876", "15400141288763"},
                                     {BARCODE_CODE39, "CODE 39", "CODE 39"}};
    return v;
}

ht::SymbolOptions gs1(int cc = -1, const char *primary = "")
{
    ht::SymbolOptions o;
    o.input_mode = GS1_MODE;
    o.option_1 = cc;
    o.primary = primary;
    return o;
}

// Symbols of several rows, each found as one result: stacked DataBar, PDF417 and MicroPDF417; and
// composite symbols, whose two components are two results.
const std::vector<Item> &rows()
{
    static const std::vector<Item> v{
        {BARCODE_DBAR_OMNSTK, "0952123454321", "09521234543213"},
        {BARCODE_DBAR_EXPSTK, "[01]98898765432106[10]ABCD1234[21]XYZ9", "019889876543210610ABCD1234\\121XYZ9",
         [] { ht::SymbolOptions o = gs1(); o.option_2 = 2; return o; }()},
        {BARCODE_PDF417, "PDF417 in the finder benchmark", "PDF417 in the finder benchmark"},
        {BARCODE_MICROPDF417, "MicroPDF417 bench", "MicroPDF417 bench"}};
    return v;
}

const std::vector<Item> &composites()
{
    static const std::vector<Item> v{
        {BARCODE_GS1_128_CC, "[10]ABC123[21]SERIAL00012345", "10ABC123\\121SERIAL00012345", gs1(3, "[01]12345678901231")},
        {BARCODE_DBAR_OMN_CC, "[10]ABC[21]XYZ98765", "10ABC\\121XYZ98765", gs1(1, "12345678901231")}};
    return v;
}

const std::vector<Sample> &samples()
{
    static const std::vector<Sample> s = [] {
        std::vector<Sample> v;
        v.push_back(make("one upright", {four()[0]}, {at(640, 480, 0)}));
        v.push_back(make("one turned", {four()[0]}, {at(640, 480, 35)}));
        // Each symbol with its quiet zone inside the image and clear of the others: a symbol cut by
        // the border or by another's quiet zone is no read for either reader, and overlapping
        // outlines leave one result of the two.
        v.push_back(make("four upright", four(), {at(820, 800, 0), at(760, 150, 0), at(190, 540, 90), at(800, 470, 180)}));
        v.push_back(make("four turned", four(), {at(610, 770, 25), at(650, 170, 6), at(175, 540, 100), at(1030, 420, 200)}));
        v.push_back(make("rows upright", rows(), {at(330, 250, 0), at(900, 270, 0), at(360, 720, 0), at(950, 720, 0)}));
        v.push_back(make("rows turned", rows(), {at(330, 250, 20), at(900, 300, 200), at(360, 720, 110), at(980, 740, 35)}));
        // The rows of a CC-A are two modules high: larger modules give its bars Hough segments.
        v.push_back(make("composites", composites(), {at(400, 480, 0, 6), at(950, 480, 180, 6)}));
        v.push_back(make("busy", four(), {at(610, 770, 25), at(650, 170, 6), at(175, 540, 100), at(1030, 420, 200)},
                         400));
        return v;
    }();
    return s;
}

// The caller's result entries, kept from one search to the next.
struct Entries : hbx::LinearEntries {
    Entries() : LinearEntries(16) {}
};

std::vector<std::string> hbx_read(const Sample &s, Entries &entries)
{
    const hbxl_image_input input{s.rendered.image.get(), kPixelUm, 1, {}};
    const int n = lf::find_barcodes(entries.results.data(), int32_t(entries.results.size()), &input, nullptr);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        const hbx_linear_find_result &e = entries.results[size_t(i)];
        if (e.message)
            out.emplace_back(e.message, size_t(e.message_length));
    }
    return out;
}

std::vector<std::string> zxing_read(const Sample &s)
{
    const img *im = s.rendered.image.get();
    const ZXing::ImageView view(s.grey8.data(), im->width, im->height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    // Linear codes only: Debian's build asserts in its PDF417 search when it compares a read of
    // several lines with another read.
    hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
    // Asked for no more symbols than the image holds: Debian's build asserts when it merges a
    // further read of an EAN-13 symbol it already has.
    hints.setMaxNumberOfSymbols(uint8_t(s.messages.size()));
    std::vector<std::string> out;
    for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints))
        if (r.isValid())
            out.emplace_back(r.bytes().begin(), r.bytes().end());
    return out;
}

void BM_hbx_linear(benchmark::State &state)
{
    const Sample &s = samples()[size_t(state.range(0))];
    Entries entries;
    // Timed from the second search on, as the decode manager searches image after image: the first
    // search into fresh entries creates each slot's polyscan (printed with the reads).
    hbx_read(s, entries);
    for (auto _ : state)
        benchmark::DoNotOptimize(hbx_read(s, entries));
    state.SetLabel(s.name);
}

void BM_zxing_linear(benchmark::State &state)
{
    const Sample &s = samples()[size_t(state.range(0))];
    for (auto _ : state)
        benchmark::DoNotOptimize(zxing_read(s));
    state.SetLabel(s.name);
}

constexpr int kBusy = 7;
BENCHMARK(BM_hbx_linear)->DenseRange(0, kBusy)->Unit(benchmark::kMillisecond);
// zxing-cpp only on the sets of one-row symbols: on stacked DataBar, too, Debian's build asserts
// when it compares a read of several lines with another.
bool has_reference(int set) { return set < 4 || set == kBusy; }
BENCHMARK(BM_zxing_linear)->DenseRange(0, 3)->Arg(kBusy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    hbx_linear_init(nullptr);
    lf::read_linear_settings(lf::settings(), nullptr, "linear");
    // Both readers' reads first: a time says nothing without them.
    for (const Sample &s : samples()) {
        Entries entries;
        const bool reference = has_reference(int(&s - samples().data()));
        const auto start = std::chrono::steady_clock::now();
        const auto ours = hbx_read(s, entries);
        const std::chrono::duration<double, std::milli> first = std::chrono::steady_clock::now() - start;
        const auto theirs = reference ? zxing_read(s) : std::vector<std::string>{};
        std::printf("%-13s hbxlinear %d/%zu (%zu results, first search %.0f ms)", s.name,
                    hbx::bench::count_right(ours, s.messages), s.messages.size(), ours.size(), first.count());
        if (reference)
            std::printf("  zxing-cpp %d/%zu (%zu results)", hbx::bench::count_right(theirs, s.messages),
                        s.messages.size(), theirs.size());
        std::printf("\n");
    }
    hbx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int i = 0; i < int(samples().size()); ++i)
        if (const auto r = reporter.ratio("BM_hbx_linear/" + std::to_string(i), "BM_zxing_linear/" + std::to_string(i)))
            std::printf("%-13s hbxlinear time / zxing-cpp time (above 1: hbxlinear slower): %.2f\n",
                        samples()[size_t(i)].name, *r);
    benchmark::Shutdown();
    return 0;
}
