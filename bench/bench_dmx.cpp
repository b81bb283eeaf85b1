// Locating and decoding Data Matrix symbols: the plug-in through its stand-alone decode against
// zxing-cpp on the same 1280 x 960 images (symbols made by libzint): one 24x24 symbol at 6 pixels
// per module, a blank image, and four symbols. Prints our time over zxing-cpp's per image kind.
#include <hbx/dmx_plugin.h>
#include <hbx/symbol_render.h>

#include "bench_common.h"

#include <benchmark/benchmark.h>
#include <zint.h>
#include <ZXing/ReadBarcode.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ht = hbx::test;

namespace {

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
    s.grey8.resize(size_t(im->width) * size_t(im->height));
    for (size_t i = 0; i < s.grey8.size(); ++i)
        s.grey8[i] = uint8_t(im->data[i] >> 8);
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

// Decoded messages of the plug-in's stand-alone decode.
std::vector<std::string> hbx_read(DMXPluginHandle *h, const Sample &s)
{
    std::vector<std::string> out;
    hbxdmx_test_decode(h, int(0.8 * kPpm * 10), s.rendered.image.get()->data, &s.info);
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

std::vector<std::string> zxing_read(const Sample &s)
{
    const img *im = s.rendered.image.get();
    const ZXing::ImageView view(s.grey8.data(), im->width, im->height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::DataMatrix);
    std::vector<std::string> out;
    for (const ZXing::Result &r : ZXing::ReadBarcodes(view, hints))
        if (r.isValid())
            out.emplace_back(r.bytes().begin(), r.bytes().end());
    return out;
}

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
