// The shipped report scripts over large scans: a label of eight Code 128 symbols, the largest QR
// Code (version 40), the largest Data Matrix (144 x 144) and a large PDF417, each decoded and graded
// through the decode manager's C interface and saved once; the reports are made from the loaded scan
// file. Per report: the time (CPU) with the script limits out of the way, and as the counter
// `memory_mb` the least `[lua] max_memory_mb` under which it is made, the memory the script needs at
// its peak (the cap is 64 MB). The text report is one code's (each code in turn, the largest taken
// for the memory), the HTML report all codes'. With HBX_BENCH_REPORTS=<folder> the scans and the
// reports are kept there, for comparing the reports of two builds.
#include "large_scans.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

using decmgr_test::kLargeScans;

constexpr int kLargestCap = 4096; // MB

struct ReportCase {
    const char *name;
    const char *script;
    bool all_codes;
};

const ReportCase kReports[] = {{"text", "text-report.lua", false}, {"html", "html-report.lua", true}};

// Where the scans (and the reports when kept) go: a folder of the run's own, removed at the end,
// unless HBX_BENCH_REPORTS names one.
class Folder {
public:
    Folder()
    {
        const char *keep = std::getenv("HBX_BENCH_REPORTS");
        keep_ = keep && *keep;
        path_ = keep_ ? fs::path(keep)
                      : fs::temp_directory_path() / ("hbx-bench-reports-" + std::to_string(::getpid()));
        fs::create_directories(path_);
    }
    ~Folder()
    {
        std::error_code ec;
        if (!keep_)
            fs::remove_all(path_, ec);
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    const fs::path &path() const { return path_; }
    bool keep() const { return keep_; }

private:
    fs::path path_;
    bool keep_ = false;
};

const Folder &folder()
{
    static const Folder f;
    return f;
}

// The scene decoded, every code graded, saved as a scan file: its path, or nothing.
std::optional<fs::path> scan_file(int which)
{
    static std::optional<fs::path> made[std::size(kLargeScans)];
    static bool tried[std::size(kLargeScans)] = {};
    if (tried[which])
        return made[which];
    tried[which] = true;
    void *h = nullptr;
    hbx_dec_mgr_init(&h, nullptr);
    const fs::path file = folder().path() / (std::string(kLargeScans[which].name) + ".png");
    fs::remove(file);
    if (decmgr_test::decode_large_scan(h, which) == kLargeScans[which].codes && hbx_dec_mgr_save(h, file.c_str()) == 0)
        made[which] = file;
    hbx_dec_mgr_free(h);
    return made[which];
}

// A handle on the scan with the given memory cap, the other limits out of the way.
struct Loaded {
    void *h = nullptr;
    bool ok = false;
    Loaded(const fs::path &scan, int cap_mb)
    {
        const fs::path ini = folder().path() / ("decode-" + std::to_string(cap_mb) + ".ini");
        if (!fs::exists(ini))
            std::ofstream(ini) << "[lua]\nmax_memory_mb=" << cap_mb
                               << "\nmax_instructions=2147483647\nmax_milliseconds=2147483647\n";
        hbx_dec_mgr_init(&h, ini.c_str());
        hbx_dec_mgr_set_lua_common_dir(h, (fs::path(HBX_STAGE_DIR) / "scripts" / "common").c_str());
        ok = hbx_dec_mgr_load(h, scan.c_str(), 1) >= 1;
    }
    ~Loaded() { hbx_dec_mgr_free(h); }
    Loaded(const Loaded &) = delete;
    Loaded &operator=(const Loaded &) = delete;
};

bool make_report(void *h, const ReportCase &r, int code, std::string *text = nullptr)
{
    char *out = nullptr;
    const int rc = hbx_dec_mgr_str_report(h, &out, code, r.script, nullptr);
    if (rc == 0 && text)
        *text = out;
    hbx_dec_mgr_free_str_report(h, out);
    return rc == 0;
}

// The least cap in MB under which the report of the code is made (0: not even under the largest).
int least_cap(const fs::path &scan, const ReportCase &r, int code)
{
    if (!make_report(Loaded(scan, kLargestCap).h, r, code))
        return 0;
    int low = 0, high = kLargestCap; // fails at low (none), is made at high
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        (make_report(Loaded(scan, mid).h, r, code) ? high : low) = mid;
    }
    return high;
}

void BM_report(benchmark::State &state)
{
    const int which = int(state.range(0));
    const ReportCase &r = kReports[state.range(1)];
    state.SetLabel(std::string(kLargeScans[which].name) + " " + r.name);
    const auto scan = scan_file(which);
    if (!scan) {
        state.SkipWithError("the scene was not read and graded");
        return;
    }
    const int codes = r.all_codes ? 1 : kLargeScans[which].codes;
    const Loaded loaded(*scan, kLargestCap);
    if (!loaded.ok) {
        state.SkipWithError("the scan file did not load");
        return;
    }
    int cap = 0;
    for (int c = 0; c < codes; ++c) {
        const int code = r.all_codes ? -1 : c;
        std::string text;
        if (!make_report(loaded.h, r, code, &text)) {
            state.SkipWithError((std::string("no report: ") + hbx_dec_mgr_lua_error(loaded.h)).c_str());
            return;
        }
        if (folder().keep()) {
            const std::string name = std::string(kLargeScans[which].name) + "-" + std::to_string(code) + "." + r.name;
            std::ofstream(folder().path() / name, std::ios::binary) << text;
        }
        cap = std::max(cap, least_cap(*scan, r, code));
    }
    int next = 0;
    for (auto _ : state) {
        const int code = r.all_codes ? -1 : next;
        next = (next + 1) % codes;
        if (!make_report(loaded.h, r, code))
            state.SkipWithError("the report failed");
    }
    state.counters["memory_mb"] = cap;
}

BENCHMARK(BM_report)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(std::size(kLargeScans)) - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
