// One corrected 1280 x 960 frame through hbxr_getscan from the simulated reader, over the
// isochronous ring and over bulk chunks, with field and user calibration in force (virtual clock,
// no noise), beside a plain copy of the frame's 2,457,600 bytes. A frame at 30 frames/s leaves
// 33 ms; the driver's share should stay under 5 ms.
#include <hbx/reader.h>
#include <hbx/reader_sim.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_common.h"

namespace {

constexpr uint32_t kSerial = 0x01a2f;
constexpr size_t kPixels = 1280 * 960;

// A reader with the factory's field calibration and a user calibration from the reader INI,
// activated on the transport the INI selects. False when anything fails.
bool prepare(bool isochronous)
{
    const auto ini = std::filesystem::temp_directory_path() / "hbx_bench_reader.ini";
    std::ofstream(ini) << "[general]\nisochronous=" << (isochronous ? 1 : 0)
                       << "\n[01a2f]\ntime=1709000000\nexposure=480\ncalmin=3662\ncalmax=61487\n";
    hbxr_deactivate();
    hbxr_sim_reset();
    hbxr_sim_virtual_clock(1709294400000);
    const bool ok = hbxr_init(ini.c_str()) == 0 && hbxr_sim_attach(HBXR_SIM_FACTORY, kSerial) > 0 &&
                    hbxr_activate(kSerial) == 0;
    std::filesystem::remove(ini);
    hbxr_info info{};
    return ok && hbxr_get_info(&info) == 0 && info.user_time > 0 && info.width * info.height == kPixels &&
           hbxr_lights_on() == 0;
}

void getscan(benchmark::State &state, bool isochronous)
{
    if (!prepare(isochronous)) {
        state.SkipWithError("the simulated reader could not be set up");
        return;
    }
    std::vector<uint16_t> frame(kPixels);
    for (auto _ : state) {
        if (hbxr_getscan(frame.data(), uint32_t(kPixels * 2)) != 0) {
            state.SkipWithError("hbxr_getscan failed");
            break;
        }
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels * 2));
}

void BM_getscan_isochronous(benchmark::State &state) { getscan(state, true); }
void BM_getscan_bulk(benchmark::State &state) { getscan(state, false); }

void BM_memcpy_frame(benchmark::State &state)
{
    std::vector<uint16_t> from(kPixels, 12345), to(kPixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kPixels * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels * 2));
}

BENCHMARK(BM_getscan_isochronous)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_getscan_bulk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_memcpy_frame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    hbx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *name : {"BM_getscan_isochronous", "BM_getscan_bulk"})
        if (const auto r = reporter.ratio(name, "BM_memcpy_frame"))
            std::printf("%s time / memcpy time: %.1f\n", name, *r);
    hbxr_deactivate();
    hbxr_sim_reset();
    benchmark::Shutdown();
    return 0;
}
