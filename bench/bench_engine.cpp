// One 1280 x 960 frame showing a GS1 Data Matrix through the verifier engine on one core, stage by
// stage: capture and correction by the reader driver (simulated reader, full resolution), hand-over
// to the decode manager, decode (thread start, decode, code records) and verification, then the
// whole path from starting a scan to the graded code. Aim: under 50 ms in all.
#include "hbx/app/hbx_verifier.h"

#include <hbx/reader.h>
#include <hbx/reader_sim.h>
#include <hbx/symbol_render.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <zint.h>

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace hbx::app;

constexpr uint32_t kSerial = 0x0BE7C;
constexpr int kWidth = 1280, kHeight = 960;

// The decode thread's end, for the main thread to wait on.
struct DecodeEnd {
    std::mutex mutex;
    std::condition_variable cv;
    int ends = 0;
    void locate(int32_t index, const IQuad*)
    {
        if (index != -1)
            return;
        std::lock_guard lock(mutex);
        ++ends;
        cv.notify_all();
    }
    void waitFor(int n)
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return ends >= n; });
    }
};

struct Frames {
    std::atomic<int> count{0};
    void image(const ScanBuffer&, bool) { ++count; }
};

// The engine on a simulated reader that shows one GS1 Data Matrix of 255 micrometre modules.
struct Station {
    void* decMgr = nullptr;
    DecodeEnd decodeEnd;
    Frames frames;
    std::unique_ptr<HbxVerifier> engine;
    bool ok = false;

    Station()
    {
        hbxr_sim_reset();
        hbxr_sim_virtual_clock(1709294400000);
        const int id = hbxr_sim_attach(HBXR_SIM_FACTORY, kSerial);
        namespace ht = hbx::test;
        const ht::Symbol dm =
            ht::make_symbol(BARCODE_DATAMATRIX, "[01]09506000134352[17]491231[10]ABC123", {.input_mode = GS1_MODE});
        ht::Scene scene;
        scene.width = kWidth;
        scene.height = kHeight;
        scene.supersample = 3;
        ht::Placement p;
        p.cx = kWidth / 2.0;
        p.cy = kHeight / 2.0;
        p.ppm = 17;
        p.dark = 4000;
        p.light = 52000;
        const ht::Rendered r = ht::render(scene, {{&dm, p}});
        if (id <= 0 || hbxr_sim_set_scene_image(id, r.image.get()->data, kWidth, kHeight) != 0)
            return;
        DecMgrApi api;
        api.init = [this, real = api.init](void** h, const char* ini) {
            const int rc = real(h, ini);
            decMgr = *h;
            return rc;
        };
        engine = std::make_unique<HbxVerifier>(QString(), QString(), QString(),
                                               HbxVerifier::Options{api, QStringLiteral(HBX_STAGE_DIR)});
        engine->SetOnLocate(LocateEvent::bind<&DecodeEnd::locate>(&decodeEnd));
        engine->SetOnImage(ImageEvent::bind<&Frames::image>(&frames));
        engine->Activate(kSerial);
        ok = true;
    }
    ~Station()
    {
        engine.reset();
        hbxr_sim_reset();
    }

    // Scans one frame (a preview frame, then the full-resolution final image) and hands it over.
    bool scan()
    {
        const int before = frames.count;
        engine->StartScanning();
        while (frames.count == before && engine->Scanning())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        engine->StopScanning(true);
        return engine->HaveScan();
    }
    int decode()
    {
        const int before = decodeEnd.ends;
        engine->Decode(0, false);
        decodeEnd.waitFor(before + 1);
        return engine->EndDecode();
    }
};

Station& station()
{
    static Station s;
    return s;
}

void BM_capture_and_correction(benchmark::State& state)
{
    if (!station().ok || hbxr_preview_mode(0) != 0) {
        state.SkipWithError("the simulated reader could not be set up");
        return;
    }
    std::vector<uint16_t> frame(size_t(kWidth) * kHeight);
    for (auto _ : state)
        if (hbxr_getscan(frame.data(), uint32_t(frame.size() * 2)) != 0) {
            state.SkipWithError("hbxr_getscan failed");
            break;
        }
}

void BM_hand_over(benchmark::State& state)
{
    Station& s = station();
    if (!s.ok || !s.scan()) {
        state.SkipWithError("no scan");
        return;
    }
    const hbxr_info info = s.engine->DecMgrReaderInfo();
    const ScanBuffer& scan = s.engine->CurrentScan();
    for (auto _ : state) {
        hbx_dec_mgr_set_reader(s.decMgr, &info);
        hbx_dec_mgr_update_scan_metadata(s.decMgr);
        uint32_t count = 0;
        uint16_t* px = hbx_dec_mgr_get_image(s.decMgr, &count);
        std::copy_n(scan.Pixels().data(), std::min<size_t>(count, scan.Length()), px);
        benchmark::DoNotOptimize(px);
    }
}

void BM_decode(benchmark::State& state)
{
    Station& s = station();
    if (!s.ok || !s.scan()) {
        state.SkipWithError("no scan");
        return;
    }
    for (auto _ : state)
        if (s.decode() != 1) {
            state.SkipWithError("the symbol was not decoded");
            break;
        }
}

void BM_verify(benchmark::State& state)
{
    Station& s = station();
    if (!s.ok || !s.scan() || s.decode() != 1) {
        state.SkipWithError("the symbol was not decoded");
        return;
    }
    int aperture = 200;
    for (auto _ : state) {
        aperture = aperture == 200 ? 250 : 200; // the same aperture again would not verify
        s.engine->Verify(0, aperture);
    }
    if (s.engine->Codes[0].Grade < 0)
        state.SkipWithError("not graded");
}

void BM_scan_to_graded_code(benchmark::State& state)
{
    Station& s = station();
    if (!s.ok) {
        state.SkipWithError("the simulated reader could not be set up");
        return;
    }
    for (auto _ : state) {
        if (!s.scan() || s.decode() != 1) {
            state.SkipWithError("no code");
            break;
        }
        s.engine->Verify(0, s.engine->Codes[0].RecommendedAperture);
    }
}

BENCHMARK(BM_capture_and_correction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hand_over)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_verify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scan_to_graded_code)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // One core, as a small station has: the engine's threads share it.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
