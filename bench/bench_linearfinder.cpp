// Finding and decoding linear symbols in 1280 x 960 images (symbols made by libzint, blurred and
// noisy): the finder plug-in's search against zxing-cpp on the same images, one symbol and four
// symbols, upright and turned; symbols of several rows (stacked DataBar, PDF417, MicroPDF417),
// upright and turned; two composite symbols, whose 2D components only we read (counted by their
// components; each gives two results); and the four turned symbols on a busy label (text-like lines,
// boxes, bars and blots around them), where every failed candidate is also retried in halves for a
// composite component. zxing-cpp reads linear symbols only near the image axes, so the turned sets
// show what it misses. Prints the reads of both, then our time over zxing-cpp's.
// Then scenes without a linear symbol, full of short edges that must not cost the search much:
// dense QR Code and Data Matrix symbols rendered alone, photographs of them (780 x 781, turned and
// tilted, unevenly lit, blurred, noisy and saved as JPEG), and photographs of a 2D symbol on a busy
// background (text, boxes, bars, blots). Any message read there is wrong.
#include <hbx/linear.h>
#include <hbx/linear_finder_entry.hpp>
#include <hbx/photo_render.h>
#include <hbx/symbol_render.h>

#include "bench_common.h"
#include "finder.h"

#include <benchmark/benchmark.h>
#include <zint.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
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
    const char *linear = nullptr; // composites: the linear component's message, a right read not counted
};

struct Sample {
    const char *name;
    std::vector<std::string> messages;
    std::vector<std::string> also; // right reads that are not counted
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
        if (it.linear != nullptr)
            s.also.push_back(it.linear);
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
        {BARCODE_GS1_128_CC, "[10]ABC123[21]SERIAL00012345", "10ABC123\\121SERIAL00012345", gs1(3, "[01]12345678901231"),
         "\\10112345678901231"},
        {BARCODE_DBAR_OMN_CC, "[10]ABC[21]XYZ98765", "10ABC\\121XYZ98765", gs1(1, "12345678901231"), "12345678901231"}};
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

// Scenes without a linear symbol: each class a few images.
struct Empty {
    const char *name;
    std::vector<ht::Image> images;
    double pixel_um = kPixelUm;
};

ht::Image dense(int barcode, const char *data, ht::SymbolOptions options, double cx, double cy, double angle,
                double ppm, uint32_t seed)
{
    const ht::Symbol sym = ht::make_symbol(barcode, data, options);
    ht::Placement p;
    p.cx = cx, p.cy = cy, p.angle_deg = angle, p.ppm = ppm, p.quiet_zone = 4;
    ht::Scene scene;
    scene.width = 1280, scene.height = 960, scene.blur_sigma = 0.8, scene.noise_sigma = 500, scene.supersample = 3;
    scene.seed = seed;
    return std::move(ht::render(scene, {{&sym, p}}).image);
}

// A dense symbol on paper, photographed by a hand-held camera: 780 x 781 as a phone crops it,
// turned, tilted, lit from one side, blurred, noisy and compressed.
ht::Image dense_photo(int barcode, size_t bytes, ht::SymbolOptions options, double ppm, double angle, double tilt_deg,
                      double light_low, int jpeg_quality, uint32_t seed)
{
    ht::Placement p;
    p.cx = 390, p.cy = 390, p.angle_deg = angle, p.ppm = ppm, p.quiet_zone = 4, p.dark = 7000, p.light = 50000;
    ht::Photo ph;
    ph.far_scale = 0.85, ph.tilt_deg = tilt_deg, ph.light_low = light_low, ph.light_angle_deg = 30 + angle;
    ph.blur_sigma = 0.8, ph.noise_sigma = 600, ph.jpeg_quality = jpeg_quality, ph.seed = seed;
    return std::move(ht::photograph_symbol(ht::make_symbol(barcode, ht::lot_text(bytes), options), p, 780, 781, ph).image);
}

const std::vector<Empty> &empties()
{
    static const std::vector<Empty> e = [] {
        std::vector<Empty> v;
        Empty qr{"dense QR", {}};
        qr.images.push_back(dense(BARCODE_QRCODE, ht::lot_text(1200).c_str(), {.option_1 = 2, .option_2 = 40}, 640, 480, 0, 4.8, 1));
        qr.images.push_back(dense(BARCODE_QRCODE, ht::lot_text(600).c_str(), {.option_1 = 2, .option_2 = 25}, 640, 480, 20, 5.5, 2));
        qr.images.push_back(dense(BARCODE_QRCODE, ht::lot_text(900).c_str(), {.option_1 = 1, .option_2 = 30}, 600, 470, 45, 4.5, 3));
        // The same at 10 um a pixel, as the decode manager takes a photograph that gives no
        // resolution: the Laetus reader's aperture spans 15 pixels there, and every bar of a
        // pharmacode is 20 pixels wide or more.
        Empty fine{"dense QR 10um", {}, 10};
        for (const ht::Image &image : qr.images)
            fine.images.push_back(ht::Image::copy_of(image.view()));
        v.push_back(std::move(qr));
        v.push_back(std::move(fine));
        Empty dm{"dense DM", {}};
        dm.images.push_back(dense(BARCODE_DATAMATRIX, ht::lot_text(1200).c_str(), {.option_2 = 24}, 640, 480, 0, 5.5, 4));
        dm.images.push_back(dense(BARCODE_DATAMATRIX, ht::lot_text(700).c_str(), {.option_2 = 21}, 640, 480, 30, 6, 5));
        dm.images.push_back(dense(BARCODE_DATAMATRIX, ht::lot_text(1000).c_str(), {.option_2 = 23}, 650, 470, 80, 5, 6));
        v.push_back(std::move(dm));
        for (const int barcode : {BARCODE_QRCODE, BARCODE_DATAMATRIX}) {
            Empty busy{barcode == BARCODE_QRCODE ? "busy QR photo" : "busy DM photo", {}};
            ht::PhotoSetOptions o;
            o.zint_barcode = barcode;
            o.width = 1280, o.height = 960;
            for (int i = 0; i < 3; ++i)
                busy.images.push_back(std::move(ht::make_photo_case(ht::PhotoClass::BusyBackground, i, o).image));
            v.push_back(std::move(busy));
        }
        // Photographs of dense symbols (the QR Code of versions 22 to 27).
        Empty qr_photo{"dense QR photo", {}};
        qr_photo.images.push_back(dense_photo(BARCODE_QRCODE, 800, {.option_1 = 2, .option_2 = 25}, 5, 8, 200, 0.4, 80, 7));
        qr_photo.images.push_back(dense_photo(BARCODE_QRCODE, 600, {.option_1 = 2, .option_2 = 22}, 5, -25, 20, 0.5, 75, 8));
        qr_photo.images.push_back(dense_photo(BARCODE_QRCODE, 900, {.option_1 = 2, .option_2 = 27}, 4.5, 12, 120, 0.35, 85, 9));
        v.push_back(std::move(qr_photo));
        Empty dm_photo{"dense DM photo", {}};
        dm_photo.images.push_back(dense_photo(BARCODE_DATAMATRIX, 700, {.option_2 = 23}, 5, 12, 250, 0.4, 80, 10));
        dm_photo.images.push_back(dense_photo(BARCODE_DATAMATRIX, 500, {.option_2 = 21}, 5.5, -40, 60, 0.5, 75, 11));
        dm_photo.images.push_back(dense_photo(BARCODE_DATAMATRIX, 900, {.option_2 = 24}, 4.2, 75, 160, 0.35, 85, 12));
        v.push_back(std::move(dm_photo));
        return v;
    }();
    return e;
}

// The caller's result entries, kept from one search to the next.
struct Entries : hbx::LinearEntries {
    Entries() : LinearEntries(16) {}
};

std::vector<std::string> hbx_read(const img *image, Entries &entries, double pixel_um = kPixelUm,
                                  lf::ScanCounts *counts = nullptr)
{
    const hbxl_image_input input{image, pixel_um, 1, {}};
    const int n = lf::find_barcodes(entries.results.data(), int32_t(entries.results.size()), &input, nullptr, counts);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        const hbx_linear_find_result &e = entries.results[size_t(i)];
        if (e.parts[0].kind == HBXL_PART_LAETUS)
            out.push_back("pharmacode " + std::to_string(e.laetus->standard_read)); // none is in these images
        else if (e.message)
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

std::vector<std::string> hbx_read(const Sample &s, Entries &entries) { return hbx_read(s.rendered.image.get(), entries); }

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

// One image of a class without a linear symbol.
void BM_hbx_no_linear(benchmark::State &state)
{
    const Empty &c = empties()[size_t(state.range(0))];
    const img *image = c.images[size_t(state.range(1))].get();
    Entries entries;
    hbx_read(image, entries, c.pixel_um);
    for (auto _ : state)
        benchmark::DoNotOptimize(hbx_read(image, entries, c.pixel_um));
    state.SetLabel(c.name);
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
BENCHMARK(BM_hbx_no_linear)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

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
        std::vector<std::string> counted = ours;
        for (const std::string &m : s.also)
            if (const auto it = std::find(counted.begin(), counted.end(), m); it != counted.end())
                counted.erase(it);
        hbx::bench::Tally t;
        hbx::bench::tally(t, s.messages, counted);
        std::printf("%-13s hbxlinear %d/%zu (%zu results, %d wrong, first search %.0f ms)", s.name,
                    hbx::bench::count_right(ours, s.messages), s.messages.size(), ours.size(), t.wrong, first.count());
        for (const std::string &m : counted)
            if (std::find(s.messages.begin(), s.messages.end(), m) == s.messages.end())
                std::printf(" [%s]", m.c_str());
        if (reference)
            std::printf("  zxing-cpp %d/%zu (%zu results)", hbx::bench::count_right(theirs, s.messages),
                        s.messages.size(), theirs.size());
        std::printf("\n");
    }
    // Scenes without a linear symbol: nothing to read, in little time.
    for (const Empty &c : empties()) {
        std::vector<std::string> wrong;
        double worst = 0;
        lf::ScanCounts most;
        for (const ht::Image &image : c.images) {
            Entries entries;
            lf::ScanCounts counts;
            const auto start = std::chrono::steady_clock::now();
            const auto got = hbx_read(image.get(), entries, c.pixel_um, &counts);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            wrong.insert(wrong.end(), got.begin(), got.end());
            worst = std::max(worst, took.count());
            most.sampled = std::max(most.sampled, counts.sampled);
            most.decoded = std::max(most.decoded, counts.decoded);
            most.laetus = std::max(most.laetus, counts.laetus);
        }
        std::printf("%-13s hbxlinear %zu wrong messages in %zu images (first search at most %.0f ms; at most %ld lines "
                    "sampled, %ld decoded, %ld Laetus lines)",
                    c.name, wrong.size(), c.images.size(), worst, most.sampled, most.decoded, most.laetus);
        for (const std::string &m : wrong)
            std::printf(" [%s]", m.c_str());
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
