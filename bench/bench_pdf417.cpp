// A PDF417 symbol of 10 columns at level 4 (about 300 characters): every row sampled as one scan
// line, decoded into a polyscan and assembled (voting, GF(929) correction, data decoding) through
// the linear decoding library's exports, against zxing-cpp reading an 8-bit image stacked from the
// same lines. Also the assembly alone, and the same for a 4-column MicroPDF417 (ours only: the
// zxing-cpp of Debian 12 reads no MicroPDF417).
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

constexpr int kLinesPerRow = 3; // image rows per symbol row for zxing-cpp

struct Symbol {
    const char *name;
    std::string text;
    std::vector<std::vector<double>> lines; // one per row, the same length
    std::vector<uint8_t> grey8;
    ZXing::BarcodeFormat format; // None: no reference reader
};

Symbol make(const char *name, int barcode, int columns, int level, std::string text, ZXing::BarcodeFormat format)
{
    ht::SymbolOptions so;
    so.option_1 = level;
    so.option_2 = columns;
    const ht::Symbol symbol = ht::make_symbol(barcode, text, so);
    Symbol s{name, std::move(text), {}, {}, format};
    for (int r = 0; r < symbol.rows; ++r) {
        ht::ElementRow row = ht::element_row(symbol, r);
        // Every row the same width: the offset zint gave the row becomes quiet zone.
        ht::ScanLineOptions o;
        o.samples_per_module = 4;
        o.quiet_left = 12 + row.offset;
        o.quiet_right = 12 + (symbol.cols - row.offset - row.modules());
        o.blur_sigma = 1;
        o.noise_sigma = 0.01;
        o.seed = uint32_t(r + 1);
        s.lines.push_back(ht::sample_row(row, o).samples);
    }
    const std::size_t width = s.lines.front().size();
    for (const auto &line : s.lines)
        for (int k = 0; k < kLinesPerRow; ++k)
            for (std::size_t i = 0; i < width; ++i)
                s.grey8.push_back(uint8_t(std::clamp(i < line.size() ? line[i] : 0.85, 0.0, 1.0) * 255));
    return s;
}

const std::vector<Symbol> &symbols()
{
    static const std::vector<Symbol> all{
        make("PDF417 10x4", BARCODE_PDF417, 10, 4,
             "PDF417 bench: 300 characters of text, digits 0123456789012345678901234567890123456789 and "
             "punctuation (!?%&) to make the compaction switch modes; lower case too. abcdefghijklmnopqrstuvwxyz "
             "ABCDEFGHIJKLMNOPQRSTUVWXYZ 98765432109876543210987654321098765432109876543210 the end.",
             ZXing::BarcodeFormat::PDF417),
        make("MicroPDF417 4 columns", BARCODE_MICROPDF417, 4, -1, "MicroPDF417 bench 0123456789012345678901234",
             ZXing::BarcodeFormat::None),
    };
    return all;
}

struct Polyscan {
    hbx_polyscan *ps = hbx_linear_new_polyscan(64);
    ~Polyscan() { hbx_linear_free(ps); }
};

std::string message(hbx_polyscan *ps)
{
    hbx_linear_stitch_scans(ps);
    std::string m(std::size_t(std::max(hbx_linear_msglen(ps), 0)), '\0');
    int32_t n = 0;
    hbx_linear_msgstr(m.data(), &n, ps);
    return m;
}

int hbx_decode_rows(hbx_polyscan *ps, const Symbol &s)
{
    hbx_linear_reset_polyscan(ps);
    int read = 0;
    for (const auto &line : s.lines) {
        hbx_scanline_result out{};
        read += hbx_linear_decode_scanline(ps, &out, line.data(), int(line.size()), 62.5, 0, HBX_SYMBOLOGY_PDF417,
                                           -1) == 0;
    }
    return read;
}

int zxing_read(const Symbol &s, std::string *message)
{
    if (s.format == ZXing::BarcodeFormat::None)
        return -1;
    const int width = int(s.lines.front().size());
    const ZXing::ImageView view(s.grey8.data(), width, int(s.grey8.size()) / width, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(s.format);
    hints.setTryRotate(false);
    const ZXing::Result r = ZXing::ReadBarcode(view, hints);
    if (!r.isValid())
        return -1;
    if (message)
        *message = std::string(r.bytes().begin(), r.bytes().end());
    return 0;
}

void BM_hbx(benchmark::State &state)
{
    const Symbol &s = symbols()[std::size_t(state.range(0))];
    state.SetLabel(s.name);
    Polyscan p;
    for (auto _ : state) {
        hbx_decode_rows(p.ps, s);
        benchmark::DoNotOptimize(hbx_linear_stitch_scans(p.ps));
    }
}

// The rows are read once; each iteration assembles, corrects and decodes them.
void BM_hbx_assembly(benchmark::State &state)
{
    const Symbol &s = symbols()[std::size_t(state.range(0))];
    state.SetLabel(s.name);
    Polyscan p;
    hbx_decode_rows(p.ps, s);
    for (auto _ : state)
        benchmark::DoNotOptimize(hbx_linear_stitch_scans(p.ps));
}

void BM_zxing(benchmark::State &state)
{
    const Symbol &s = symbols()[std::size_t(state.range(0))];
    state.SetLabel(s.name);
    for (auto _ : state)
        benchmark::DoNotOptimize(zxing_read(s, nullptr));
}

BENCHMARK(BM_hbx)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_hbx_assembly)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_zxing)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    hbx_linear_init(nullptr);
    // Both readers must read every symbol right, or the times say nothing.
    for (const Symbol &s : symbols()) {
        Polyscan p;
        const int read = hbx_decode_rows(p.ps, s);
        std::string theirs;
        const bool ours_ok = message(p.ps) == s.text && hbx_linear_get_incomplete(p.ps) == 0;
        const bool zx_ok = zxing_read(s, &theirs) == 0 && theirs == s.text;
        std::printf("%-22s %2zu rows (%d read)  hbxlineardecode %s  zxing-cpp %s\n", s.name, s.lines.size(), read,
                    ours_ok ? "ok  " : "FAIL",
                    s.format == ZXing::BarcodeFormat::None ? "-" : zx_ok ? "ok" : "FAIL");
    }
    hbx::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nhbxlineardecode time / zxing-cpp time (above 1: ours slower)\n");
    for (std::size_t i = 0; i < symbols().size(); ++i) {
        char ours[32], theirs[32];
        std::snprintf(ours, sizeof ours, "BM_hbx/%zu", i);
        std::snprintf(theirs, sizeof theirs, "BM_zxing/%zu", i);
        if (const auto r = reporter.ratio(ours, theirs))
            std::printf("  %-22s %.2f\n", symbols()[i].name, *r);
    }
    benchmark::Shutdown();
    return 0;
}
