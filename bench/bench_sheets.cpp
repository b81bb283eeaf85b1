// Large frames through the decode manager, as the station decodes a scan. Sheets of one sample
// symbol: a station sample scene's symbol tiled over a large plain image, the QR Code sample at 2048
// x 2048 (36 symbols) and 4096 x 4096 (169), the Data Matrix sample at 2048 x 2048 (42) and 4096 x
// 4096 (182) and the GS1-128 sample at 2048 x 2048 (12), 3072 x 3072 (36) and 4096 x 4096 (72).
// Sheets of rendered symbols (each rendered alone and pasted, as a print shop's sheet inspection
// sees them, 110 um a pixel: a module of 330 um at 3 pixels):
// 40 Code 128 at 40 angles on 4096 x 3072 and the 2560 x 1842 crop of 15 of them. Frames without a
// symbol, the costliest content: seeded noise and checkerboards of 1 to 3 pixel cells, 2048 x 2048
// and 4096 x 4096.
//
// Per frame the CPU time of the whole process (every plug-in on the frame), the symbols read (each
// expected message counted once; `wrong`: messages read that are in no symbol), and the longest
// stretch in which the continue callback was not asked (from the start of the decode to its first
// call, between calls, from the last call to the end), in the decoding thread's CPU time and in
// wall time: how long a cancel can wait; and in the CPU time of every thread of the process, which
// bounds the wall time of a gap on an idle machine of any number of cores. OpenCV's parallel sections spend the CPU of worker threads
// the decoding thread's clock does not see; on an idle machine the wall time shows what they add. Beside them the QR plug-in alone on the QR sheets (its search and decode of every
// symbol), and the linear finder alone on the frames of rendered symbols and those without (its
// search, with the same gaps and the scan lines it decoded, and their samples): their shares of the station's time.
#include <hbx/decmgr.h>
#include <hbx/linear.h>
#include <hbx/linear_finder_entry.hpp>
#include <hbx/sheet.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.h"
#include "finder.h"
#include "qr_decode.h"
#include "qr_handle.h"
#include "sheets.h"

namespace {

namespace fs = std::filesystem;
namespace ht = hbx::test;
namespace lf = hbx::linear_finder;

// A frame as the decode manager gets it, with the message of each symbol on it.
struct Frame {
    hbxr_info info{};
    std::vector<uint16_t> pixels;
    std::vector<std::string> messages;
    std::string error; // why the frame could not be made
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
Frame make_sheet(const char *sample, int tile_w, int tile_h, int side)
{
    Frame sheet;
    const fs::path dir = fs::path(HBX_SOURCE_DIR) / "samples";
    const std::string message = first_line(dir / (std::string(sample) + ".txt"));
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
    sheet.messages.assign(size_t(across * down), message);
    sheet.info = info;
    sheet.info.width = uint16_t(side);
    sheet.info.height = uint16_t(side);
    hbx_dec_mgr_free(h);
    return sheet;
}

// A frame of the given pixels at the sheets' pixel size, calibrated 0..65535.
Frame frame_of(const ht::Image &image, std::vector<std::string> messages)
{
    Frame f;
    f.info.width = f.info.max_width = uint16_t(image.width());
    f.info.height = f.info.max_height = uint16_t(image.height());
    f.info.pixel_size = linear_sheets::kPixelUm;
    f.info.wavelength = 625;
    f.info.pixel_max = 65535;
    f.info.factory_time = 1;
    f.pixels.assign(image.get()->data, image.get()->data + size_t(image.width()) * size_t(image.height()));
    f.messages = std::move(messages);
    return f;
}

Frame frame_of(const ht::Sheet &sheet)
{
    std::vector<std::string> messages;
    for (const ht::SheetSymbol &s : sheet.symbols)
        messages.push_back(s.message);
    return frame_of(sheet.image, std::move(messages));
}

double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Every thread's: OpenCV's parallel sections between two asks, whatever the cores at hand.
double process_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double wall_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The continue callback's calls as the decoding thread's CPU time and the wall clock see them.
struct Gaps {
    double last = 0, longest = 0;
    double last_wall = 0, longest_wall = 0;
    double last_process = 0, longest_process = 0;
    long calls = 0;

    void start()
    {
        last = thread_cpu_seconds();
        last_wall = wall_seconds();
        last_process = process_cpu_seconds();
    }
    void mark()
    {
        const double now = thread_cpu_seconds(), now_wall = wall_seconds();
        longest = std::max(longest, now - last);
        longest_wall = std::max(longest_wall, now_wall - last_wall);
        last = now;
        last_wall = now_wall;
        const double now_process = process_cpu_seconds();
        longest_process = std::max(longest_process, now_process - last_process);
        last_process = now_process;
    }
    static int32_t on_continue(void *user)
    {
        auto *g = static_cast<Gaps *>(user);
        g->mark();
        ++g->calls;
        return 1;
    }
};

void count_reads(benchmark::State &state, const Frame &frame, const std::vector<std::string> &got, const Gaps &gaps)
{
    hbx::bench::Tally t;
    hbx::bench::tally(t, frame.messages, got);
    state.counters["symbols"] = t.symbols;
    state.counters["read"] = t.read;
    state.counters["wrong"] = t.wrong;
    state.counters["longest gap ms"] = 1e3 * gaps.longest;
    state.counters["longest wall gap ms"] = 1e3 * gaps.longest_wall;
    state.counters["longest process gap ms"] = 1e3 * gaps.longest_process;
    state.counters["calls"] = benchmark::Counter(double(gaps.calls), benchmark::Counter::kAvgIterations);
}

// Decodes the frame once; the messages read.
std::vector<std::string> decode_frame(void *h, const Frame &frame, Gaps &gaps)
{
    hbx_dec_mgr_set_reader(h, &frame.info);
    hbx_dec_mgr_update_scan_metadata(h);
    uint32_t n = 0;
    uint16_t *px = hbx_dec_mgr_get_image(h, &n);
    if (px == nullptr || n != frame.pixels.size())
        return {};
    std::memcpy(px, frame.pixels.data(), size_t(n) * sizeof *px);
    hbx_dec_mgr_set_continue_callback(h, Gaps::on_continue, &gaps);
    gaps.start();
    const int codes = hbx_dec_mgr_decode(h, 0);
    gaps.mark();
    hbx_dec_mgr_set_continue_callback(h, nullptr, nullptr);
    std::vector<std::string> got;
    for (int i = 0; i < codes; ++i) {
        TDecMgrDecodeInfo d{};
        if (hbx_dec_mgr_get_decode_info(h, &d, i) != 0 || d.MessageLength < 0)
            continue;
        std::string m(size_t(d.MessageLength) + 1, '\0');
        if (hbx_dec_mgr_get_transmitted_msg(h, m.data(), int32_t(m.size()), i) != 0)
            continue;
        m.resize(std::strlen(m.c_str()));
        if (!m.empty())
            got.push_back(m);
    }
    return got;
}

using MakeFrame = std::function<Frame()>;

void BM_frame(benchmark::State &state, const MakeFrame &make)
{
    const Frame frame = make();
    if (!frame.error.empty()) {
        state.SkipWithError(frame.error.c_str());
        return;
    }
    void *h = nullptr;
    hbx_dec_mgr_init(&h, nullptr);
    Gaps gaps;
    std::vector<std::string> got;
    for (auto _ : state)
        got = decode_frame(h, frame, gaps);
    hbx_dec_mgr_free(h);
    count_reads(state, frame, got, gaps);
}

// The linear finder's search alone, with the defaults of its settings (as the decode manager
// without a settings file).
void BM_linear_finder(benchmark::State &state, const MakeFrame &make)
{
    const Frame frame = make();
    const img image{const_cast<uint16_t *>(frame.pixels.data()), frame.info.width, frame.info.height};
    lf::read_linear_settings(lf::settings(), nullptr, "linear");
    Gaps gaps;
    lf::settings().continue_cb = Gaps::on_continue;
    lf::settings().continue_user = &gaps;
    hbx::LinearEntries entries(64);
    const hbxl_image_input input{&image, frame.info.pixel_size, 1, {}};
    lf::ScanCounts counts;
    std::vector<std::string> got;
    for (auto _ : state) {
        gaps.start();
        const int n = lf::find_barcodes(entries.results.data(), int32_t(entries.results.size()), &input, nullptr,
                                        &counts);
        gaps.mark();
        got.clear();
        for (int i = 0; i < n; ++i)
            if (const hbx_linear_find_result &e = entries.results[size_t(i)]; e.message != nullptr)
                got.emplace_back(e.message, size_t(e.message_length));
    }
    lf::settings().continue_cb = nullptr;
    lf::settings().continue_user = nullptr;
    count_reads(state, frame, got, gaps);
    state.counters["lines sampled"] = double(counts.sampled);
    state.counters["lines decoded"] = double(counts.decoded);
    state.counters["samples decoded M"] = double(counts.samples) / 1e6;
}

// The QR plug-in's core alone: locate, then decode every symbol located.
void BM_qr_plugin(benchmark::State &state, int side)
{
    const Frame sheet = make_sheet("qr", 315, 315, side);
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
            read += hbx::qr::decode(h, i) == 0 && h.symbols[size_t(i)].message == sheet.messages.front();
    }
    state.counters["symbols"] = double(sheet.messages.size());
    state.counters["read"] = read;
    state.counters["triples measured"] = double(h.triples_measured);
}

void add(const std::string &name, void (*fn)(benchmark::State &, const MakeFrame &), MakeFrame make)
{
    benchmark::RegisterBenchmark(name.c_str(), fn, std::move(make))
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->Iterations(1);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    hbx_linear_init(nullptr); // the finder alone; the decode manager initialises the library itself
    struct Def {
        const char *name, *sample;
        int tile_w, tile_h, side;
    };
    // The QR sample's 320 x 320 less a few pixels of its quiet zone: 6 x 6 whole symbols on 2048,
    // 13 x 13 on 4096; the GS1-128 sample whole, 1 x 12 on 2048, 2 x 18 on 3072, 3 x 24 on 4096.
    const Def defs[] = {
        {"qr/2048", "qr", 315, 315, 2048},
        {"qr/4096", "qr", 315, 315, 4096},
        {"datamatrix/2048", "datamatrix", 300, 280, 2048},
        {"datamatrix/4096", "datamatrix", 300, 280, 4096},
        {"gs1-128/2048", "gs1-128", 1230, 170, 2048},
        {"gs1-128/3072", "gs1-128", 1230, 170, 3072},
        {"gs1-128/4096", "gs1-128", 1230, 170, 4096},
    };
    for (const Def &d : defs)
        add(std::string("BM_sheet/") + d.name, BM_frame, [d] { return make_sheet(d.sample, d.tile_w, d.tile_h, d.side); });
    for (const int side : {2048, 4096})
        benchmark::RegisterBenchmark(("BM_qr_plugin/" + std::to_string(side)).c_str(), BM_qr_plugin, side)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->Iterations(1);
    // Rendered sheets and frames without a symbol: through the decode manager, then the linear
    // finder alone.
    std::vector<std::pair<std::string, MakeFrame>> frames = {
        {"code128-40-angles/4096x3072", [] { return frame_of(linear_sheets::code128_sheet()); }},
        {"code128-40-angles/2560x1842", [] { return frame_of(linear_sheets::code128_sheet(2560, 1842)); }},
        {"pdf417/2048", [] { return frame_of(linear_sheets::pdf417_sheet()); }},
        {"mixed-24/3072x2048", [] { return frame_of(linear_sheets::mixed_sheet()); }},
    };
    for (const int side : {2048, 4096}) {
        const std::string at = "/" + std::to_string(side);
        frames.emplace_back("noise" + at, [side] { return frame_of(ht::noise_frame(side, side, 1), {}); });
        for (const int cell : {1, 2, 3})
            frames.emplace_back("checkerboard-" + std::to_string(cell) + at,
                                [side, cell] { return frame_of(ht::checkerboard_frame(side, side, cell), {}); });
    }
    // MicroPDF417 packed 6 px apart (a 512 x 512 crop of 10, sheets of 25 and 150, the 25 alone
    // in a blank 4096 x 4096 frame) and vertical stripes of 3 px: cost against pixels and symbols.
    frames.emplace_back("micropdf417-crop-10/512", [] { return frame_of(linear_sheets::micropdf417_sheet(2, 5, 6, 512, 512, 0, 0)); });
    frames.emplace_back("micropdf417-25/2048", [] { return frame_of(linear_sheets::micropdf417_sheet(5, 5, 6, 2048, 2048)); });
    frames.emplace_back("micropdf417-25/4096", [] { return frame_of(linear_sheets::micropdf417_sheet(5, 5, 6, 4096, 4096)); });
    frames.emplace_back("micropdf417-150/2048", [] { return frame_of(linear_sheets::micropdf417_sheet(8, 19, 6, 2048, 2048)); });
    for (const int side : {1024, 2048, 4096})
        frames.emplace_back("stripes-3/" + std::to_string(side),
                            [side] { return frame_of(linear_sheets::stripes_frame(side, side, 3), {}); });
    // The same stripes turned a quarter: their edges run along rows, across the strips of columns
    // a large edge map is searched in.
    for (const int side : {1024, 4096})
        frames.emplace_back("stripes-3-across/" + std::to_string(side), [side] {
            ht::Image turned(side, side);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    turned.get()->data[size_t(y) * size_t(side) + size_t(x)] = (y / 3) % 2 == 0 ? 6000 : linear_sheets::kPaper;
            return frame_of(turned, {});
        });
    for (const auto &[name, make] : frames)
        add("BM_frame/" + name, BM_frame, make);
    for (const auto &[name, make] : frames)
        add("BM_linear_finder/" + name, BM_linear_finder, make);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
