// Finding and decoding linear symbols in 1280 x 960 images (symbols made by libzint, blurred and
// noisy): the finder plug-in's search against zxing-cpp on the same images, one symbol and four
// symbols, upright and turned. zxing-cpp reads linear symbols only near the image axes, so the
// turned sets show what it misses. Prints the reads of both, then our time over zxing-cpp's.
#include <hbx/linear.h>
#include <hbx/linear_finder_entry.hpp>
#include <hbx/symbol_render.h>

#include "bench_common.h"
#include "finder.h"

#include <benchmark/benchmark.h>
#include <zint.h>
#include <ZXing/ReadBarcode.h>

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
    const char *message; // as both readers give it
};

struct Sample {
    const char *name;
    std::vector<std::string> messages;
    ht::Rendered rendered;
    std::vector<uint8_t> grey8; // the same image in 8 bits for zxing-cpp
};

constexpr double kPpm = 4, kPixelUm = 330 / kPpm;

Sample make(const char *name, const std::vector<Item> &items, const std::vector<ht::Placement> &places)
{
    Sample s;
    s.name = name;
    std::vector<ht::Symbol> symbols;
    for (const Item &it : items) {
        symbols.push_back(ht::make_symbol(it.barcode, it.data));
        s.messages.push_back(it.message);
    }
    std::vector<std::pair<const ht::Symbol *, ht::Placement>> placed;
    for (size_t i = 0; i < items.size(); ++i)
        placed.emplace_back(&symbols[i], places[i]);
    ht::Scene scene;
    scene.width = 1280, scene.height = 960, scene.blur_sigma = 0.8, scene.noise_sigma = 500, scene.supersample = 3;
    s.rendered = ht::render(scene, placed);
    const img *im = s.rendered.image.get();
    s.grey8.resize(size_t(im->width) * size_t(im->height));
    for (size_t i = 0; i < s.grey8.size(); ++i)
        s.grey8[i] = uint8_t(im->data[i] >> 8);
    return s;
}

ht::Placement at(double cx, double cy, double angle)
{
    ht::Placement p;
    p.cx = cx, p.cy = cy, p.angle_deg = angle, p.ppm = kPpm, p.quiet_zone = 12;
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

BENCHMARK(BM_hbx_linear)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zxing_linear)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    hbx_linear_init(nullptr);
    lf::read_linear_settings(lf::settings(), nullptr, "linear");
    // Both readers' reads first: a time says nothing without them.
    for (const Sample &s : samples()) {
        Entries entries;
        const auto ours = hbx_read(s, entries), theirs = zxing_read(s);
        std::printf("%-13s hbxlinear %d/%zu (%zu results)  zxing-cpp %d/%zu (%zu results)\n", s.name,
                    hbx::bench::count_right(ours, s.messages), s.messages.size(), ours.size(),
                    hbx::bench::count_right(theirs, s.messages),
                    s.messages.size(), theirs.size());
    }
    hbx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int i = 0; i < 4; ++i)
        if (const auto r = reporter.ratio("BM_hbx_linear/" + std::to_string(i), "BM_zxing_linear/" + std::to_string(i)))
            std::printf("%-13s hbxlinear time / zxing-cpp time (above 1: hbxlinear slower): %.2f\n",
                        samples()[size_t(i)].name, *r);
    benchmark::Shutdown();
    return 0;
}
