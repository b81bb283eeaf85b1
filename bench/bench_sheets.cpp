// Sheets of one symbol: a station sample scene's symbol tiled over a large plain image and decoded
// through the decode manager, as the station decodes a scan. The QR Code sample at 2048 x 2048 (36
// symbols) and 4096 x 4096 (169), the Data Matrix sample at 2048 x 2048 (42) and the GS1-128
// sample at 2048 x 2048 (12) and 3072 x 3072 (36). Per sheet the CPU time of the whole process
// (every plug-in on the sheet), the symbols read, and the longest stretch of the decoding thread's
// CPU time in which the continue callback was not asked (from the start of the decode to its first
// call, between calls, from the last call to the end): how long a cancel can wait. Beside them the
// QR plug-in alone on the QR sheets (its search and decode of every symbol), whose share of the
// station's time they are.
#include <hbx/decmgr.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qr_decode.h"
#include "qr_handle.h"

namespace {

namespace fs = std::filesystem;

struct Sheet {
    hbxr_info info{};
    std::vector<uint16_t> pixels;
    int symbols = 0;
    std::string message;
    std::string error; // why the sheet could not be made
};

std::string first_line(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The sample's `tile_w` x `tile_h` centre tiled edge to edge from the sheet's top-left corner as
// often as it fits whole into `side` x `side`; the rest of the sheet is the grey of the tile's
// border (its mean), so that every symbol is whole and nothing else is on the sheet.
Sheet make_sheet(const char *sample, int tile_w, int tile_h, int side)
{
    Sheet sheet;
    const fs::path dir = fs::path(HBX_SOURCE_DIR) / "samples";
    sheet.message = first_line(dir / (std::string(sample) + ".txt"));
    void *h = nullptr;
    if (hbx_dec_mgr_init(&h, nullptr) != 0 || h == nullptr) {
        sheet.error = "no decode manager";
        return sheet;
    }
    hbxr_info info{};
    uint32_t n = 0;
    const std::string file = (dir / (std::string(sample) + ".png")).string();
    const uint16_t *px = nullptr;
    if (hbx_dec_mgr_load(h, file.c_str(), 0) < 0 || hbx_dec_mgr_get_reader(h, &info) != 0 ||
        (px = hbx_dec_mgr_get_image(h, &n)) == nullptr || info.width < tile_w || info.height < tile_h) {
        sheet.error = "cannot load " + file;
        hbx_dec_mgr_free(h);
        return sheet;
    }
    const int x0 = (info.width - tile_w) / 2, y0 = (info.height - tile_h) / 2;
    const auto at = [&](int x, int y) { return px[size_t(y0 + y) * info.width + size_t(x0 + x)]; };
    double sum = 0;
    int count = 0;
    for (int x = 0; x < tile_w; ++x, count += 2)
        sum += double(at(x, 0)) + at(x, tile_h - 1);
    for (int y = 0; y < tile_h; ++y, count += 2)
        sum += double(at(0, y)) + at(tile_w - 1, y);
    sheet.pixels.assign(size_t(side) * size_t(side), uint16_t(sum / count));
    const int across = side / tile_w, down = side / tile_h;
    for (int ty = 0; ty < down; ++ty)
        for (int tx = 0; tx < across; ++tx)
            for (int y = 0; y < tile_h; ++y)
                for (int x = 0; x < tile_w; ++x)
                    sheet.pixels[size_t(ty * tile_h + y) * size_t(side) + size_t(tx * tile_w + x)] = at(x, y);
    sheet.symbols = across * down;
    sheet.info = info;
    sheet.info.width = uint16_t(side);
    sheet.info.height = uint16_t(side);
    hbx_dec_mgr_free(h);
    return sheet;
}

double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The continue callback's calls as the decoding thread's CPU time sees them.
struct Gaps {
    double last = 0, longest = 0;
    long calls = 0;

    void start() { last = thread_cpu_seconds(); }
    void mark()
    {
        const double now = thread_cpu_seconds();
        longest = std::max(longest, now - last);
        last = now;
    }
    static int32_t on_continue(void *user)
    {
        auto *g = static_cast<Gaps *>(user);
        g->mark();
        ++g->calls;
        return 1;
    }
};

// Decodes the sheet once; the messages read that are the sample's.
int decode_sheet(void *h, const Sheet &sheet, Gaps &gaps)
{
    hbx_dec_mgr_set_reader(h, &sheet.info);
    hbx_dec_mgr_update_scan_metadata(h);
    uint32_t n = 0;
    uint16_t *px = hbx_dec_mgr_get_image(h, &n);
    if (px == nullptr || n != sheet.pixels.size())
        return -1;
    std::memcpy(px, sheet.pixels.data(), size_t(n) * sizeof *px);
    hbx_dec_mgr_set_continue_callback(h, Gaps::on_continue, &gaps);
    gaps.start();
    const int codes = hbx_dec_mgr_decode(h, 0);
    gaps.mark();
    hbx_dec_mgr_set_continue_callback(h, nullptr, nullptr);
    int read = 0;
    for (int i = 0; i < codes; ++i) {
        TDecMgrDecodeInfo d{};
        if (hbx_dec_mgr_get_decode_info(h, &d, i) != 0 || d.MessageLength < 0)
            continue;
        std::string m(size_t(d.MessageLength) + 1, '\0');
        if (hbx_dec_mgr_get_transmitted_msg(h, m.data(), int32_t(m.size()), i) != 0)
            continue;
        m.resize(std::strlen(m.c_str()));
        read += m == sheet.message;
    }
    return read;
}

void BM_sheet(benchmark::State &state, const char *sample, int tile_w, int tile_h, int side)
{
    const Sheet sheet = make_sheet(sample, tile_w, tile_h, side);
    if (!sheet.error.empty()) {
        state.SkipWithError(sheet.error.c_str());
        return;
    }
    void *h = nullptr;
    hbx_dec_mgr_init(&h, nullptr);
    Gaps gaps;
    int read = 0;
    for (auto _ : state)
        read = decode_sheet(h, sheet, gaps);
    hbx_dec_mgr_free(h);
    state.counters["symbols"] = sheet.symbols;
    state.counters["read"] = read;
    state.counters["longest gap ms"] = 1e3 * gaps.longest;
    state.counters["calls"] = benchmark::Counter(double(gaps.calls), benchmark::Counter::kAvgIterations);
}

// The QR plug-in's core alone: locate, then decode every symbol located.
void BM_qr_plugin(benchmark::State &state, int side)
{
    const Sheet sheet = make_sheet("qr", 315, 315, side);
    if (!sheet.error.empty()) {
        state.SkipWithError(sheet.error.c_str());
        return;
    }
    hbx::qr::Handle h;
    int read = 0;
    for (auto _ : state) {
        read = 0;
        const int n = hbx::qr::locate(h, sheet.pixels.data(), sheet.info, false);
        for (int i = 0; i < n; ++i)
            read += hbx::qr::decode(h, i) == 0 && h.symbols[size_t(i)].message == sheet.message;
    }
    state.counters["symbols"] = sheet.symbols;
    state.counters["read"] = read;
    state.counters["triples measured"] = double(h.triples_measured);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    struct Def {
        const char *name, *sample;
        int tile_w, tile_h, side;
    };
    // The QR sample's 320 x 320 less a few pixels of its quiet zone: 6 x 6 whole symbols on 2048,
    // 13 x 13 on 4096; the GS1-128 sample whole, 1 x 12 on 2048, 2 x 18 on 3072 (the decode manager
    // keeps 64 linear results: 3 x 24 on 4096 would not fit).
    const Def defs[] = {
        {"BM_sheet/qr/2048", "qr", 315, 315, 2048},
        {"BM_sheet/qr/4096", "qr", 315, 315, 4096},
        {"BM_sheet/datamatrix/2048", "datamatrix", 300, 280, 2048},
        {"BM_sheet/gs1-128/2048", "gs1-128", 1230, 170, 2048},
        {"BM_sheet/gs1-128/3072", "gs1-128", 1230, 170, 3072},
    };
    for (const Def &d : defs)
        benchmark::RegisterBenchmark(d.name, BM_sheet, d.sample, d.tile_w, d.tile_h, d.side)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->Iterations(1);
    for (const int side : {2048, 4096})
        benchmark::RegisterBenchmark(("BM_qr_plugin/" + std::to_string(side)).c_str(), BM_qr_plugin, side)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
