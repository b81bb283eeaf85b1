// Locating and decoding QR Code symbols: the QR plug-in's core against zxing-cpp on the same rendered
// images (symbols made by libzint, turned, blurred and noisy); prints our time over zxing-cpp's.
#include <hbx/symbol_render.h>

#include <benchmark/benchmark.h>
#include <zint.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.h"
#include "qr_decode.h"
#include "qr_handle.h"
#include "qr_tables.h"

namespace ht = hbx::test;

namespace {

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
            smp.grey8.resize(size_t(im->width) * size_t(im->height));
            for (size_t i = 0; i < smp.grey8.size(); ++i)
                smp.grey8[i] = uint8_t(im->data[i] >> 8);
            v.push_back(std::move(smp));
        }
        return v;
    }();
    return all;
}

// What the decode manager does per image: locate, then decode every symbol in ascending order.
int hbx_read(hbx::qr::Handle &h, const Sample &s, std::string *message)
{
    const int n = hbx::qr::locate(h, s.rendered.image.get()->data, s.info, false);
    int decoded = 0;
    for (int i = 0; i < n; ++i) {
        if (hbx::qr::decode(h, i) != 0 || h.symbols[size_t(i)].status != HBXQR_SUCCESS)
            continue;
        if (decoded++ == 0 && message != nullptr)
            *message = h.symbols[size_t(i)].message;
    }
    return decoded;
}

ZXing::DecodeHints zxing_hints()
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    return hints;
}

int zxing_read(const Sample &s, std::string *message)
{
    const img *im = s.rendered.image.get();
    const ZXing::ImageView view(s.grey8.data(), im->width, im->height, ZXing::ImageFormat::Lum);
    const ZXing::Results results = ZXing::ReadBarcodes(view, zxing_hints());
    int decoded = 0;
    for (const ZXing::Result &r : results) {
        if (!r.isValid())
            continue;
        if (decoded++ == 0 && message != nullptr)
            *message = std::string(r.bytes().begin(), r.bytes().end());
    }
    return decoded;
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

BENCHMARK(BM_hbx_qr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zxing_qr)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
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
    benchmark::Shutdown();
    return 0;
}
