// Decoding one scan line of about 1,500 samples (EAN-13, Code 128, Code 39, ITF-14, Codabar, Code 93): the
// linear decoding library through its exports against zxing-cpp reading an 8-bit image of a few
// rows made of the same samples; prints our time over zxing-cpp's per symbology.
// Also the ISO/IEC 15416 verification of a 10-line polyscan (EAN-13, Code 128): ten reference
// profiles and one regrading. No open library grades linear symbols, so its time stands alone.
#include <hbx/linear.h>
#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

#include <benchmark/benchmark.h>
#include <zint.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.h"

namespace ht = hbx::test;

namespace {

constexpr int kRows = 4; // rows of the image zxing-cpp reads

struct Line {
    const char *name;
    std::string expected; // the message both readers give
    std::vector<double> samples;
    std::vector<uint8_t> grey8; // kRows copies of the samples
};

Line make_line(const char *name, int barcode, const char *data, std::string expected, double wide_ratio = 0)
{
    const ht::Symbol symbol = ht::make_symbol(barcode, data);
    ht::ElementRow row = ht::element_row(symbol, symbol.rows - 1);
    if (wide_ratio > 0)
        for (double &w : row.widths)
            if (w > 1.5)
                w = wide_ratio;
    ht::ScanLineOptions o;
    o.quiet_left = o.quiet_right = 12;
    o.samples_per_module = 1500 / (row.modules() + 24);
    o.blur_sigma = 0.25 * o.samples_per_module;
    o.noise_sigma = 0.01;
    o.phase = 0.3;
    Line line{name, std::move(expected), ht::sample_row(row, o).samples, {}};
    for (int r = 0; r < kRows; ++r)
        for (double v : line.samples)
            line.grey8.push_back(uint8_t(std::clamp(v, 0.0, 1.0) * 255));
    return line;
}

const std::vector<Line> &lines()
{
    static const std::vector<Line> all{
        make_line("EAN-13", BARCODE_EANX, "590123412345", "5901234123457"),
        make_line("Code 128", BARCODE_CODE128, "HBX-1500 line 42", "HBX-1500 line 42"),
        make_line("Code 39", BARCODE_CODE39, "CODE39 BENCH", "CODE39 BENCH"),
        make_line("ITF-14", BARCODE_ITF14, "1540014128876", "15400141288763"),
        make_line("Codabar", BARCODE_CODABAR, "A1234567890B", "A1234567890B", 2.5),
        make_line("Code 93", BARCODE_CODE93, "CODE93 BENCH", "CODE93 BENCH"),
    };
    return all;
}

struct Polyscan {
    hbx_polyscan *ps = hbx_linear_new_polyscan(10);
    ~Polyscan() { hbx_linear_free(ps); }
};

// The finder's call: flags GS1 rules and no PDF417, any symbology, the default methods.
int hbx_read(hbx_polyscan *ps, const Line &l, std::string *message)
{
    hbx_linear_reset_polyscan(ps);
    hbx_scanline_result out{};
    const int rc = hbx_linear_decode_scanline(ps, &out, l.samples.data(), int(l.samples.size()), 50,
                                              HBX_SCAN_GS1 | HBX_SCAN_NO_PDF417, -1, -1);
    if (rc == 0 && message) {
        hbx_linear_stitch_scans(ps);
        message->resize(std::size_t(std::max(hbx_linear_msglen(ps), 0)));
        int32_t n = 0;
        hbx_linear_msgstr(message->data(), &n, ps);
    }
    return rc;
}

ZXing::DecodeHints zxing_hints()
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
    hints.setTryRotate(false);
    return hints;
}

int zxing_read(const Line &l, std::string *message)
{
    const ZXing::ImageView view(l.grey8.data(), int(l.samples.size()), kRows, ZXing::ImageFormat::Lum);
    const ZXing::Result r = ZXing::ReadBarcode(view, zxing_hints());
    if (!r.isValid())
        return -1;
    if (message)
        *message = std::string(r.bytes().begin(), r.bytes().end());
    return 0;
}

void BM_hbx(benchmark::State &state)
{
    Polyscan p;
    const Line &l = lines()[std::size_t(state.range(0))];
    state.SetLabel(l.name);
    for (auto _ : state)
        benchmark::DoNotOptimize(hbx_read(p.ps, l, nullptr));
}

void BM_zxing(benchmark::State &state)
{
    const Line &l = lines()[std::size_t(state.range(0))];
    state.SetLabel(l.name);
    for (auto _ : state)
        benchmark::DoNotOptimize(zxing_read(l, nullptr));
}

// Ten lines of one symbol at different phases, decoded into a polyscan once; each iteration loads
// their reference profiles and regrades, as a verification does.
struct GradedSymbol {
    Polyscan p;
    std::vector<std::vector<double>> profiles;
    std::vector<hbx_scanline_result> outs;
    int aperture = 0;
    bool decoded = true;

    explicit GradedSymbol(const Line &l)
    {
        for (int i = 0; i < 10; ++i) {
            // The same line shifted by a tenth of a sample per scan.
            std::vector<double> shifted(l.samples.size());
            for (std::size_t k = 0; k < shifted.size(); ++k)
                shifted[k] = k + 1 < l.samples.size() ? l.samples[k] * (1 - 0.1 * i) + l.samples[k + 1] * 0.1 * i
                                                      : l.samples[k];
            hbx_scanline_result out{};
            decoded = decoded && hbx_linear_decode_scanline(p.ps, &out, shifted.data(), int(shifted.size()), 50,
                                                            HBX_SCAN_GS1 | HBX_SCAN_NO_PDF417, -1, -1) == 0;
            profiles.push_back(std::move(shifted));
            outs.push_back(out);
        }
        aperture = hbx_linear_get_desired_aperture(p.ps);
    }

    int verify()
    {
        for (std::size_t i = 0; i < profiles.size(); ++i)
            hbx_linear_ref(p.ps, profiles[i].data(), int(profiles[i].size()), int(i), outs[i].symbol_start,
                           outs[i].symbol_start + outs[i].symbol_length, 660);
        return hbx_linear_avg(p.ps, aperture, nullptr, 0);
    }
};

void BM_hbx_grade(benchmark::State &state)
{
    const Line &l = lines()[std::size_t(state.range(0))];
    GradedSymbol g(l);
    state.SetLabel(l.name);
    if (!g.decoded) {
        state.SkipWithError("a line did not decode");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(g.verify());
}

BENCHMARK(BM_hbx_grade)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_hbx)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_zxing)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// One row of an 8-column PDF417 symbol (about 1,500 samples), ours only: the row reader with its
// start hypotheses at every element.
void BM_hbx_pdf417_row(benchmark::State &state)
{
    ht::SymbolOptions so;
    so.option_2 = 8;
    const ht::Symbol symbol = ht::make_symbol(BARCODE_PDF417, "PDF417 row bench", so);
    const ht::ElementRow row = ht::element_row(symbol, 1);
    ht::ScanLineOptions o;
    o.samples_per_module = 1500 / (row.modules() + 24);
    o.blur_sigma = 0.25 * o.samples_per_module;
    o.noise_sigma = 0.01;
    const std::vector<double> samples = ht::sample_row(row, o).samples;
    Polyscan p;
    for (auto _ : state) {
        hbx_linear_reset_polyscan(p.ps);
        hbx_scanline_result out{};
        const int rc = hbx_linear_decode_scanline(p.ps, &out, samples.data(), int(samples.size()), 50, 0, -1, -1);
        if (rc != 0 || out.symbology != 8)
            state.SkipWithError("the PDF417 row was not read");
    }
}
BENCHMARK(BM_hbx_pdf417_row)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    hbx_linear_init(nullptr);
    // Both readers must read every line right, or the times say nothing. zxing-cpp gives Codabar
    // without its start and stop characters, and ITF-14 as its digits.
    Polyscan p;
    for (const Line &l : lines()) {
        std::string ours, theirs;
        const int a = hbx_read(p.ps, l, &ours), b = zxing_read(l, &theirs);
        const bool zx_ok = b == 0 && (theirs == l.expected || l.expected.find(theirs) != std::string::npos);
        std::printf("%-9s %5zu samples  hbxlineardecode %s  zxing-cpp %s\n", l.name, l.samples.size(),
                    a == 0 && ours == l.expected ? "ok  " : "FAIL", zx_ok ? "ok" : "FAIL");
        if (!zx_ok)
            std::printf("  zxing-cpp read \"%s\"\n", theirs.c_str());
    }
    hbx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nhbxlineardecode time / zxing-cpp time (above 1: ours slower)\n");
    for (std::size_t i = 0; i < lines().size(); ++i) {
        char ours[32], theirs[32];
        std::snprintf(ours, sizeof ours, "BM_hbx/%zu", i);
        std::snprintf(theirs, sizeof theirs, "BM_zxing/%zu", i);
        if (const auto r = reporter.ratio(ours, theirs))
            std::printf("  %-9s %.2f\n", lines()[i].name, *r);
    }
    benchmark::Shutdown();
    return 0;
}
