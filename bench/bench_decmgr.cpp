// The decode manager's own cost: one 24x24 Data Matrix on a 1280 x 960 frame handed over, decoded and
// verified through the library, against the same work done by driving both plug-ins directly (QR
// search, then the Data Matrix decode and verification on a context the bench fills itself, with the
// same aperture blurs). Prints the library's time over the direct time. Then an EAN-13 on such a
// frame decoded through the library, which confirms the linear finder's read by the lines across the
// symbol, against the three searches driven directly (QR, Data Matrix, the linear finder), at 82.5
// and 10 um a pixel: the difference is the confirmation's cost. Beside it, loading a scan file, alone
// and with 6 MB of compressed text chunks that inflate to 6 GiB (a scan reads no text). Then the
// verification of large symbols with the longest wait of a host asked during it.
#include <hbx/decmgr.h>
#include <hbx/dmx_plugin.h>
#include <hbx/linear.h>
#include <hbx/linear_finder.h>
#include <hbx/linear_finder_entry.hpp>
#include <hbx/png_chunks.h>
#include <hbx/qr.h>
#include <hbx/symbol_render.h>

#include "bench_common.h"
#include "direct_plugins.h"

#include <benchmark/benchmark.h>
#include <zint.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ht = hbx::test;

namespace {

constexpr int kWidth = 1280, kHeight = 960;
constexpr double kPixelUm = 10;
constexpr int kApertureUm = 50;              // about 0.8 X for 6 pixels of 10 micrometres per module
constexpr int kDecodeApertureUm = 5 * 10;    // the decode manager's default: five pixels
const char *const kMessage = "HBX bench 24x24 decode manager 01234";

struct Frame {
    ht::Rendered rendered;
    hbxr_info info{};
};

const Frame &frame()
{
    static const Frame f = [] {
        Frame fr;
        const ht::Symbol s = ht::make_symbol(BARCODE_DATAMATRIX, kMessage, {.option_2 = 8}); // 24x24
        ht::Scene scene{.width = kWidth, .height = kHeight, .background = 50000, .blur_sigma = 0.7,
                        .noise_sigma = 500, .supersample = 2};
        fr.rendered = ht::render(scene, {{&s, ht::Placement{.cx = 600, .cy = 500, .ppm = 6, .angle_deg = 12}}});
        fr.info.width = kWidth;
        fr.info.height = kHeight;
        fr.info.pixel_size = kPixelUm;
        fr.info.pixel_max = 65535;
        return fr;
    }();
    return f;
}

// Through the library: hand-over, decode, verify, parameter list. Returns the overall grade.
double through_library(void *h)
{
    const Frame &f = frame();
    hbx_dec_mgr_clear_codes(h);
    hbx_dec_mgr_set_reader(h, &f.info);
    hbx_dec_mgr_update_scan_metadata(h);
    uint32_t n = 0;
    uint16_t *px = hbx_dec_mgr_get_image(h, &n);
    std::memcpy(px, f.rendered.image.get()->data, size_t(n) * sizeof *px);
    if (hbx_dec_mgr_decode(h, 0) != 1)
        return -1;
    TDecMgrDecodeInfo d{};
    hbx_dec_mgr_get_decode_info(h, &d, 0);
    std::string m(size_t(d.MessageLength) + 1, '\0');
    hbx_dec_mgr_get_transmitted_msg(h, m.data(), int32_t(m.size()), 0);
    hbx_dec_mgr_verify(h, 0, kApertureUm);
    std::vector<THBXTopLevelParam> list(size_t(hbx_dec_mgr_get_param_list(h, nullptr, 0)));
    hbx_dec_mgr_get_param_list(h, list.data(), 0);
    TDecMgrVerificationInfo v{};
    hbx_dec_mgr_get_verification_info(h, &v, 0);
    return v.Grade;
}

// Both plug-ins driven directly, doing what a host must: the image handed over into its context, the
// QR search, the decode blur, the Data Matrix decode, the aperture blur around the symbol, the
// verification and the parameter list.
struct Direct {
    decmgr_test::Module qr_module{"hbxqr.so"}, dmx_module{"hbxdmx.so"};
    decmgr_test::DirectContext dc{*frame().rendered.image.get(), frame().info};
    hbxqr_handle *qr = nullptr;
    DMXPluginHandle *dmx = nullptr;

    Direct()
    {
        DIRECT_FN(qr_module, hbxqr_init)(&qr);
        DIRECT_FN(qr_module, hbxqr_load_settings)(qr, nullptr, "qr");
        dmx = DIRECT_FN(dmx_module, hbxdmx_init)(&dc.ctx, 0, "dmx", nullptr);
        DIRECT_FN(dmx_module, hbxdmx_set_callbacks)(dmx, nullptr, decmgr_test::DirectContext::on_area);
    }
    ~Direct()
    {
        DIRECT_FN(dmx_module, hbxdmx_free)(dmx);
        DIRECT_FN(qr_module, hbxqr_exit)(qr);
    }

    double run()
    {
        const img *im = frame().rendered.image.get();
        std::memcpy(dc.raw.data(), im->data, dc.raw.size() * sizeof dc.raw[0]);
        const int located = DIRECT_FN(qr_module, hbxqr_locate)(qr, dc.raw.data(), &dc.ctx.reader, 0);
        for (int i = 0; i < located; ++i)
            DIRECT_FN(qr_module, hbxqr_decode)(qr, i);
        decmgr_test::aperture_blur(dc.filtered, dc.ctx.raw, kDecodeApertureUm, kPixelUm, nullptr);
        DIRECT_FN(dmx_module, hbxdmx_decode)(dmx, kDecodeApertureUm, nullptr);
        TDecMgrDecodeInfo d{};
        if (DIRECT_FN(dmx_module, hbxdmx_get_dec_info)(dmx, &d, 0) != 0)
            return -1;
        std::string m(size_t(d.MessageLength), '\0');
        DIRECT_FN(dmx_module, hbxdmx_get_tx_msg)(dmx, m.data(), 0);
        decmgr_test::aperture_blur(dc.filtered, dc.ctx.raw, kApertureUm, kPixelUm, &dc.host.outline);
        DIRECT_FN(dmx_module, hbxdmx_verify)(dmx, 0, kApertureUm, -1);
        THBXTopLevelParam *list = nullptr;
        const int n = DIRECT_FN(dmx_module, hbxdmx_get_param_list)(dmx, &list, 0);
        double grade = -1;
        for (int k = 0; k < n; ++k)
            if (list[k].param.id == hbx_param_overall && list[k].param.p.iso.has_grade)
                grade = list[k].param.p.iso.grade.u.d.value;
        DIRECT_FN(dmx_module, hbxdmx_free_param_list)(dmx, list, n, 0);
        return grade;
    }
};

// An EAN-13 at 4 pixels a module on a 1280 x 960 frame; the reader's pixel size in tenths of a
// micrometre is the benchmark's argument.
constexpr const char *kLinearMessage = "5901234123457";

const ht::Rendered &linear_frame()
{
    static const ht::Rendered r = [] {
        const ht::Symbol s = ht::make_symbol(BARCODE_EANX, "590123412345");
        ht::Scene scene{.width = kWidth, .height = kHeight, .background = 50000, .blur_sigma = 0.7,
                        .noise_sigma = 500, .supersample = 2};
        return ht::render(scene, {{&s, ht::Placement{.cx = 640, .cy = 480, .ppm = 4, .angle_deg = 3, .quiet_zone = 12}}});
    }();
    return r;
}

hbxr_info linear_reader(double pixel_um)
{
    hbxr_info info = frame().info;
    info.pixel_size = pixel_um;
    info.wavelength = 625;
    return info;
}

// Through the library: hand-over and decode. Returns the message.
std::string linear_through_library(void *h, const hbxr_info &info)
{
    hbx_dec_mgr_clear_codes(h);
    hbx_dec_mgr_set_reader(h, &info);
    hbx_dec_mgr_update_scan_metadata(h);
    uint32_t n = 0;
    uint16_t *px = hbx_dec_mgr_get_image(h, &n);
    std::memcpy(px, linear_frame().image.get()->data, size_t(n) * sizeof *px);
    if (hbx_dec_mgr_decode(h, 0) != 1)
        return {};
    TDecMgrDecodeInfo d{};
    hbx_dec_mgr_get_decode_info(h, &d, 0);
    std::string m(size_t(std::max(d.MessageLength, 0)) + 1, '\0');
    hbx_dec_mgr_get_transmitted_msg(h, m.data(), int32_t(m.size()), 0);
    m.pop_back();
    return m;
}

// The three searches of a decode driven directly, the linear finder's read taken as it comes.
struct DirectLinear {
    decmgr_test::Module qr_module{"hbxqr.so"}, dmx_module{"hbxdmx.so"}, linear_module{"hbxlinear.so"};
    hbxr_info info;
    decmgr_test::DirectContext dc;
    hbxqr_handle *qr = nullptr;
    DMXPluginHandle *dmx = nullptr;
    hbx::LinearEntries entries{64};

    explicit DirectLinear(const hbxr_info &i) : info(i), dc(*linear_frame().image.get(), i)
    {
        hbx_linear_init(nullptr);
        DIRECT_FN(qr_module, hbxqr_init)(&qr);
        DIRECT_FN(qr_module, hbxqr_load_settings)(qr, nullptr, "qr");
        dmx = DIRECT_FN(dmx_module, hbxdmx_init)(&dc.ctx, 0, "dmx", nullptr);
        DIRECT_FN(dmx_module, hbxdmx_set_callbacks)(dmx, nullptr, decmgr_test::DirectContext::on_area);
        DIRECT_FN(linear_module, hbxl_initialise)(nullptr, "linear");
    }
    ~DirectLinear()
    {
        DIRECT_FN(dmx_module, hbxdmx_free)(dmx);
        DIRECT_FN(qr_module, hbxqr_exit)(qr);
    }

    std::string run()
    {
        const img *im = linear_frame().image.get();
        std::memcpy(dc.raw.data(), im->data, dc.raw.size() * sizeof dc.raw[0]);
        const int located = DIRECT_FN(qr_module, hbxqr_locate)(qr, dc.raw.data(), &dc.ctx.reader, 0);
        for (int i = 0; i < located; ++i)
            DIRECT_FN(qr_module, hbxqr_decode)(qr, i);
        decmgr_test::aperture_blur(dc.filtered, dc.ctx.raw, int(5 * info.pixel_size), info.pixel_size, nullptr);
        DIRECT_FN(dmx_module, hbxdmx_decode)(dmx, int(5 * info.pixel_size), nullptr);
        const hbxl_image_input input{&dc.ctx.raw, info.pixel_size, 1, {}};
        const int found = DIRECT_FN(linear_module, hbxl_find_barcodes)(entries.results.data(), 64, &input, nullptr);
        for (int i = 0; i < found; ++i)
            if (const hbx_linear_find_result &e = entries.results[size_t(i)]; e.message != nullptr)
                return std::string(e.message, size_t(e.message_length));
        return {};
    }
};

void BM_decmgr_linear(benchmark::State &state)
{
    const hbxr_info info = linear_reader(double(state.range(0)) / 10);
    void *h = nullptr;
    hbx_dec_mgr_init(&h, nullptr);
    for (auto _ : state)
        if (linear_through_library(h, info) != kLinearMessage)
            state.SkipWithError("the decode manager did not transmit the symbol's message");
    hbx_dec_mgr_free(h);
}

void BM_plugins_direct_linear(benchmark::State &state)
{
    DirectLinear d(linear_reader(double(state.range(0)) / 10));
    for (auto _ : state)
        if (d.run() != kLinearMessage)
            state.SkipWithError("the finder did not read the symbol");
}

void BM_decmgr(benchmark::State &state)
{
    void *h = nullptr;
    hbx_dec_mgr_init(&h, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(through_library(h));
    hbx_dec_mgr_free(h);
}

void BM_plugins_direct(benchmark::State &state)
{
    Direct d;
    for (auto _ : state)
        benchmark::DoNotOptimize(d.run());
}

// The stored scan of the tests (200 x 200, one graded Data Matrix); /1 with 24 zTXt chunks of 256 KB,
// each inflating to 256 MiB, after its header.
void BM_load_scan(benchmark::State &state)
{
    namespace fs = std::filesystem;
    std::ifstream in(fs::path(HBX_SOURCE_DIR) / "decmgr/tests/data/gs1-scan.png", std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (state.range(0) == 1) {
        std::vector<ht::Chunk> chunks = ht::chunks_of(png);
        const ht::Chunk text{"zTXt", std::string("Comment\0\0", 9) + ht::deflated_zeros(size_t{256} << 20)};
        chunks.insert(chunks.begin() + 1, 24, text);
        png = ht::png_of(chunks);
    }
    const fs::path file = fs::temp_directory_path() / ("hbx_bench_scan_" + std::to_string(state.range(0)) + ".png");
    std::ofstream(file, std::ios::binary) << png;
    void *h = nullptr;
    hbx_dec_mgr_init(&h, nullptr);
    for (auto _ : state)
        if (hbx_dec_mgr_load(h, file.c_str(), 1) != 1)
            state.SkipWithError("the scan did not load");
    hbx_dec_mgr_free(h);
    fs::remove(file);
    state.counters["file MB"] = double(png.size()) / 1e6;
}

// Verification of large symbols, each alone on its frame at 25 um a pixel, and how long the host
// waits between two asks of the continue callback set around hbx_dec_mgr_verify (thread CPU): the
// largest Data Matrix (144 x 144) and QR Code (version 40), a PDF417 of 600 characters and a Code
// 128 of 60, at 4 and 12 pixels a module, graded at 100, 500 and 2500 um (the blur around a large
// symbol under a wide aperture is made in bands).
double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct VerifyGaps {
    double last = 0, longest = 0;
    long asks = 0;
    static int32_t on_continue(void *user)
    {
        auto *g = static_cast<VerifyGaps *>(user);
        const double now = thread_cpu_seconds();
        g->longest = std::max(g->longest, now - g->last);
        g->last = now;
        ++g->asks;
        return 1;
    }
};

const char *const kVerifyKinds[] = {"datamatrix-144", "qr-40", "pdf417-600", "code128-60"};

void BM_verify(benchmark::State &state, int kind, int ppm, int aperture_um)
{
    ht::Scene scene;
    scene.blur_sigma = 0.6, scene.noise_sigma = 300, scene.supersample = 2;
    ht::Placement p;
    p.quiet_zone = 10, p.ppm = ppm;
    ht::Symbol s;
    if (kind == 0)
        s = ht::make_symbol(BARCODE_DATAMATRIX, ht::lot_text(1200), {.option_2 = 24});
    else if (kind == 1)
        s = ht::make_symbol(BARCODE_QRCODE, ht::lot_text(1200), {.option_1 = 2, .option_2 = 40});
    else if (kind == 2)
        s = ht::make_symbol(BARCODE_PDF417, ht::lot_text(600), {.option_2 = 12});
    else
        s = ht::make_symbol(BARCODE_CODE128, ht::lot_text(60));
    const ht::Rendered r = ht::render_single(s, p, scene, 20);
    hbxr_info info{};
    info.width = info.max_width = uint16_t(r.image.width());
    info.height = info.max_height = uint16_t(r.image.height());
    info.pixel_size = 25, info.wavelength = 625, info.pixel_max = 65535, info.factory_time = 1;
    void *h = nullptr;
    hbx_dec_mgr_init(&h, nullptr);
    hbx_dec_mgr_set_reader(h, &info);
    uint32_t count = 0;
    std::memcpy(hbx_dec_mgr_get_image(h, &count), r.image.get()->data, size_t(r.image.width()) * size_t(r.image.height()) * 2);
    hbx_dec_mgr_update_scan_metadata(h);
    if (hbx_dec_mgr_decode(h, 0) != 1) {
        hbx_dec_mgr_free(h);
        state.SkipWithError("the symbol was not found once");
        return;
    }
    VerifyGaps gaps;
    double cpu = 0;
    TDecMgrVerificationInfo v{};
    for (auto _ : state) {
        hbx_dec_mgr_set_continue_callback(h, VerifyGaps::on_continue, &gaps);
        const double start = thread_cpu_seconds();
        gaps.last = start;
        hbx_dec_mgr_verify(h, 0, aperture_um);
        VerifyGaps::on_continue(&gaps);
        --gaps.asks;
        cpu += thread_cpu_seconds() - start;
        hbx_dec_mgr_set_continue_callback(h, nullptr, nullptr);
        hbx_dec_mgr_get_verification_info(h, &v, 0);
    }
    hbx_dec_mgr_free(h);
    state.counters["graded"] = v.Graded;
    state.counters["pixels k"] = double(info.width) * info.height / 1e3;
    state.counters["verify cpu ms"] = benchmark::Counter(1e3 * cpu, benchmark::Counter::kAvgIterations);
    state.counters["longest gap ms"] = 1e3 * gaps.longest;
    state.counters["asks"] = benchmark::Counter(double(gaps.asks), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_decmgr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plugins_direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decmgr_linear)->Arg(825)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plugins_direct_linear)->Arg(825)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_load_scan)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    for (int kind = 0; kind < 4; ++kind)
        for (const int ppm : {4, 12})
            for (const int aperture : {100, 500, 2500})
                benchmark::RegisterBenchmark((std::string("BM_verify/") + kVerifyKinds[kind] + "/ppm" +
                                              std::to_string(ppm) + "/" + std::to_string(aperture) + "um")
                                                 .c_str(),
                                             BM_verify, kind, ppm, aperture)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
    // Both paths must read and grade the symbol, or the times say nothing.
    void *h = nullptr;
    hbx_dec_mgr_init(&h, nullptr);
    const double ours = through_library(h);
    hbx_dec_mgr_free(h);
    double direct = -1;
    {
        Direct d;
        direct = d.run();
    }
    std::printf("overall grade: decode manager %.1f, plug-ins directly %.1f\n", ours, direct);
    hbx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const auto r = reporter.ratio("BM_decmgr", "BM_plugins_direct"))
        std::printf("decode manager time / plug-ins directly (aim: 1.2 or less): %.2f\n", *r);
    for (const char *pixel : {"825", "100"})
        if (const auto r = reporter.ratio(std::string("BM_decmgr_linear/") + pixel,
                                          std::string("BM_plugins_direct_linear/") + pixel))
            std::printf("EAN-13 at %s: decode manager time / plug-ins directly: %.2f\n",
                        pixel[0] == '8' ? "82.5 um" : "10 um", *r);
    benchmark::Shutdown();
    return 0;
}
