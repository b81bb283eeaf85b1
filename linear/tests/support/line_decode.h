// Test entry point over the exports: a row of a zint symbol sampled as a scan line (the sampler of
// the test support) and decoded into a polyscan, with the message and sub-symbology read back.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <hbx/linear.h>
#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

namespace lineartest {

struct PolyscanDeleter {
    void operator()(hbx_polyscan *ps) const { hbx_linear_free(ps); }
};
using PolyscanPtr = std::unique_ptr<hbx_polyscan, PolyscanDeleter>;

inline PolyscanPtr new_polyscan(int capacity = 10)
{
    return PolyscanPtr(hbx_linear_new_polyscan(capacity));
}

// The finder's flags: GS1 rules, PDF417 left out.
inline constexpr uint32_t kFinderFlags = HBX_SCAN_GS1 | HBX_SCAN_NO_PDF417;

struct LineResult {
    int rc = -2;
    hbx_scanline_result out{};
    hbx::test::ScanLine line;
    double pitch_um = 0; // micrometres per sample
};

// Decodes one scan line into ps; the line's X dimension is `x_um`.
inline LineResult decode_line(hbx_polyscan *ps, const hbx::test::ScanLine &line, double x_um,
                              uint32_t flags = kFinderFlags, int symbology = -1, int methods = -1)
{
    LineResult r;
    r.line = line;
    r.pitch_um = x_um / line.samples_per_module;
    r.rc = hbx_linear_decode_scanline(ps, &r.out, line.samples.data(), int(line.samples.size()), r.pitch_um, flags,
                                      symbology, methods);
    return r;
}

// Initialises the library with a parameter file of these sections (after its version section).
inline int init_with_settings(const std::string &sections)
{
    // Each test program writes its own file: ctest runs them side by side.
    const auto path = std::filesystem::temp_directory_path() /
                      ("hbx_linear_test_settings_" + std::to_string(::getpid()) + ".ini");
    std::ofstream(path) << "[Version]\nfileformat=4\n" << sections;
    const int rc = hbx_linear_init(path.c_str());
    std::filesystem::remove(path);
    return rc;
}

// Initialises the library with one symbology's "flags" setting (symbology settings stay for the
// process, so a test that changes them sets them back).
inline int init_with_flags(const char *section, int flags)
{
    return init_with_settings("[" + std::string(section) + "]\nflags=" + std::to_string(flags) + "\n");
}

// A two-width row (narrow 1, wide 2 modules as zint draws Codabar) with its wide elements at
// `ratio` modules.
inline hbx::test::ElementRow with_wide_ratio(hbx::test::ElementRow row, double ratio)
{
    for (double &w : row.widths)
        if (w > 1.5)
            w = ratio;
    return row;
}

// The lines a symbol is read from: each sampling density, forwards and reversed, clean and blurred
// (sigma 0.3 module) with noise; each with its name for the test's trace.
struct LineVariant {
    hbx::test::ScanLineOptions options;
    std::string name;
};

inline std::vector<LineVariant> line_variants(std::initializer_list<double> samples_per_module, double phase)
{
    std::vector<LineVariant> v;
    for (double spm : samples_per_module) {
        for (bool reversed : {false, true}) {
            for (bool rough : {false, true}) {
                LineVariant l;
                l.options.samples_per_module = spm;
                l.options.reversed = reversed;
                l.options.phase = phase;
                if (rough) {
                    l.options.blur_sigma = 0.3 * spm;
                    l.options.noise_sigma = 0.02;
                    l.options.seed = uint32_t(spm * 10) + (reversed ? 7 : 0);
                }
                l.name = std::to_string(spm) + " samples per module" + (reversed ? ", reversed" : "") +
                         (rough ? ", blurred and noisy" : "");
                v.push_back(std::move(l));
            }
        }
    }
    return v;
}

// Samples row `row` of a zint symbol and decodes it into ps.
inline LineResult decode_symbol(hbx_polyscan *ps, const hbx::test::Symbol &symbol,
                                const hbx::test::ScanLineOptions &options, double x_um = 330,
                                uint32_t flags = kFinderFlags, int row = 0)
{
    return decode_line(ps, hbx::test::sample_row(hbx::test::element_row(symbol, row), options), x_um, flags);
}

// The combined message as hbx_linear_msgstr writes it, after combining the scans; "<none>" when
// there is no combined decode.
inline std::string message(hbx_polyscan *ps)
{
    hbx_linear_stitch_scans(ps);
    const int n = hbx_linear_msglen(ps);
    if (n < 0)
        return "<none>";
    std::string text(std::size_t(n), '\0');
    int32_t written = -1;
    if (hbx_linear_msgstr(text.data(), &written, ps) != 0 || written != n)
        return "<msgstr failed>";
    return text;
}

// The escaped form of message bytes (FNC1 to FNC4 given as 0x80 to 0x83).
inline std::string escaped(const std::string &bytes)
{
    std::string out;
    for (unsigned char b : bytes) {
        switch (b) {
        case '\\': out += "\\\\"; break;
        case 0x80: out += "\\1"; break;
        case 0x81: out += "\\2"; break;
        case 0x82: out += "\\3"; break;
        case 0x83: out += "\\4"; break;
        case 0xFF: out += "\\?"; break;
        default: out += char(b); break;
        }
    }
    return out;
}

} // namespace lineartest
