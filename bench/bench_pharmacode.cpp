// Finding and reading Laetus pharmacodes in 1280 x 960 images (zint pharmacodes at a 0.5 mm module,
// 94 um pixels, blurred and noisy): one code upright, one turned, and four codes with an EAN-13 on
// a carton face. The reference decoder reads no pharmacodes, so only our reads and times are given.
// Then a microcode ("123", 0.25 mm narrow bars) at the sample scene's 15 um pixels, searched with
// Laetus apertures over the setting's range: the wider the aperture, the more pixels each sample of
// a Laetus line sums.
#include <hbx/linear.h>
#include <hbx/linear_finder_entry.hpp>
#include <hbx/symbol_render.h>

#include "finder.h"

#include <benchmark/benchmark.h>
#include <zint.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace ht = hbx::test;
namespace lf = hbx::linear_finder;

namespace {

constexpr double kPixelUm = 94;

struct Code {
    const char *value;
    double cx, cy, angle;
};

struct Sample {
    const char *name;
    std::vector<int32_t> values;
    int linear = 0; // linear symbols in the image besides the codes
    ht::Rendered rendered;
};

Sample make(const char *name, const std::vector<Code> &codes, bool with_ean)
{
    Sample s;
    s.name = name;
    std::vector<ht::Symbol> symbols;
    for (const Code &c : codes) {
        symbols.push_back(ht::make_symbol(BARCODE_PHARMA, c.value));
        s.values.push_back(std::stoi(c.value));
    }
    std::vector<std::pair<const ht::Symbol *, ht::Placement>> placed;
    for (size_t i = 0; i < codes.size(); ++i) {
        ht::Placement p;
        p.cx = codes[i].cx, p.cy = codes[i].cy, p.angle_deg = codes[i].angle;
        p.ppm = 500 / kPixelUm, p.quiet_zone = 14;
        placed.emplace_back(&symbols[i], p);
    }
    const ht::Symbol ean = ht::make_symbol(BARCODE_EANX, "590123412345");
    if (with_ean) {
        ht::Placement p;
        p.cx = 1120, p.cy = 500, p.angle_deg = 90, p.ppm = 3.5, p.quiet_zone = 12;
        placed.emplace_back(&ean, p);
        s.linear = 1;
    }
    ht::Scene scene;
    scene.width = 1280, scene.height = 960, scene.blur_sigma = 0.8, scene.noise_sigma = 500, scene.supersample = 3;
    s.rendered = ht::render(scene, placed);
    return s;
}

const std::vector<Sample> &samples()
{
    static const std::vector<Sample> s = [] {
        std::vector<Sample> v;
        v.push_back(make("one upright", {{"1234", 640, 480, 0}}, false));
        v.push_back(make("one turned", {{"1234", 640, 480, 160}}, false));
        v.push_back(make("four + EAN-13",
                         {{"1234", 250, 200, 3}, {"98765", 760, 160, 180}, {"131070", 330, 720, -4}, {"27", 800, 760, 90}},
                         true));
        return v;
    }();
    return s;
}

// The caller's result entries, kept from one search to the next.
struct Entries : hbx::LinearEntries {
    Entries() : LinearEntries(16) {}
};

int search(const Sample &s, Entries &entries)
{
    const hbxl_image_input input{s.rendered.image.get(), kPixelUm, 1, {}};
    return lf::find_barcodes(entries.results.data(), int32_t(entries.results.size()), &input, nullptr);
}

void BM_hbx_pharmacode(benchmark::State &state)
{
    const Sample &s = samples()[size_t(state.range(0))];
    Entries entries;
    // Timed from the second search on, as the decode manager searches image after image.
    search(s, entries);
    for (auto _ : state)
        benchmark::DoNotOptimize(search(s, entries));
    state.SetLabel(s.name);
}

BENCHMARK(BM_hbx_pharmacode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

constexpr double kMicroPixelUm = 15;
// Laetus apertures (micrometres): the default, and up to the top of the setting's range.
constexpr int kApertures[] = {150, 4000, 7000, 10000};

// The microcode of the sample scene, 880 x 260 pixels.
const ht::Rendered &microcode()
{
    static const ht::Rendered r = [] {
        ht::Symbol code = ht::make_symbol(BARCODE_PHARMA, "123");
        code.row_height = {3000.0 / 250};
        ht::Placement p;
        p.cx = 440, p.cy = 130, p.angle_deg = 2, p.ppm = 250 / kMicroPixelUm, p.quiet_zone = 3200.0 / 250;
        ht::Scene scene;
        scene.width = 880, scene.height = 260, scene.blur_sigma = 0.85, scene.noise_sigma = 500, scene.supersample = 3;
        return ht::render(scene, {{&code, p}});
    }();
    return r;
}

int search_microcode(double aperture_um, Entries &entries)
{
    lf::laetus_settings().aperture = aperture_um;
    const hbxl_image_input input{microcode().image.get(), kMicroPixelUm, 1, {}};
    const int n = lf::find_barcodes(entries.results.data(), int32_t(entries.results.size()), &input, nullptr);
    lf::laetus_settings() = lf::LaetusSettings{};
    return n;
}

void BM_hbx_pharmacode_aperture(benchmark::State &state)
{
    Entries entries;
    search_microcode(double(state.range(0)), entries);
    for (auto _ : state)
        benchmark::DoNotOptimize(search_microcode(double(state.range(0)), entries));
    state.SetLabel("microcode, aperture " + std::to_string(state.range(0)) + " um");
}

BENCHMARK(BM_hbx_pharmacode_aperture)->Arg(kApertures[0])->Arg(kApertures[1])->Arg(kApertures[2])->Arg(kApertures[3])
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    hbx_linear_init(nullptr);
    lf::read_linear_settings(lf::settings(), nullptr, "linear");
    // The reads first: a time says nothing without them.
    for (const Sample &s : samples()) {
        Entries entries;
        const int n = search(s, entries);
        int linear = 0;
        std::vector<int32_t> missed = s.values;
        for (int i = 0; i < n; ++i) {
            const hbx_linear_find_result &e = entries.results[size_t(i)];
            if (e.laetus == nullptr || e.parts[0].kind != HBXL_PART_LAETUS) {
                ++linear;
                continue;
            }
            std::erase_if(missed, [&](int32_t v) { return v == e.laetus->standard_read || v == e.laetus->inverted_read; });
        }
        std::string unread;
        for (int32_t v : missed)
            unread += " " + std::to_string(v);
        std::printf("%-14s hbxlinear %zu/%zu pharmacodes, %d/%d linear (%d results)%s%s\n", s.name,
                    s.values.size() - missed.size(), s.values.size(), linear, s.linear, n,
                    missed.empty() ? "" : "; not read:", unread.c_str());
    }
    for (int aperture : kApertures) {
        Entries entries;
        const int n = search_microcode(aperture, entries);
        std::string read;
        for (int i = 0; i < n; ++i) {
            const hbx_linear_find_result &e = entries.results[size_t(i)];
            read += e.laetus != nullptr ? " " + std::to_string(e.laetus->standard_read) : " (linear)";
        }
        std::printf("microcode, aperture %5d um: %d results%s\n", aperture, n, read.c_str());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
