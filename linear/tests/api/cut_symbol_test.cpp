// Lines that end inside a symbol (a symbol cut by the edge of the image, as the linear finder sees
// it): read right or not at all (no message). Such lines were read as a part of the message, or as another
// symbology inside the data: Code 128 "Hello, World!" as "Hello, World", as Codabar "A$+.A",
// ITF-14 as 12 of its 14 digits, ITF as a shorter one, Code 39 from a cut first character on.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include <zint.h>

#include "support/line_decode.h"

using namespace lineartest;

namespace {

// The row cut `cut` modules before its last bar's end, the line ending there; `from_front` cuts
// the symbol's start instead (the line then begins inside it).
struct CutRow {
    hbx::test::ElementRow row;
    double light_after = 0; // the cut space that ends the line, in modules
};

CutRow cut_row(const hbx::test::ElementRow &full, double cut, bool from_front)
{
    std::vector<double> widths = full.widths;
    if (from_front)
        std::reverse(widths.begin(), widths.end());
    const double keep = full.modules() - cut;
    CutRow out;
    double at = 0;
    for (double w : widths) {
        if (at + w >= keep) {
            out.row.widths.push_back(keep - at);
            break;
        }
        out.row.widths.push_back(w);
        at += w;
    }
    if (out.row.widths.size() % 2 == 0) { // the line ends in a space
        out.light_after = out.row.widths.back();
        out.row.widths.pop_back();
    }
    return out;
}

} // namespace

TEST(CutSymbols, AreReadRightOrNotAtAll)
{
    ASSERT_EQ(hbx_linear_init(nullptr), 0);
    PolyscanPtr ps = new_polyscan();
    struct Case {
        const char *name;
        int barcode;
        const char *data;
        const char *expected;
        int symbology = HBX_SYMBOLOGY_NONE; // the only one tried, when set
    } cases[] = {
        {"Code 128", BARCODE_CODE128, "Hello, World!", "Hello, World!"},
        {"ITF-14", BARCODE_ITF14, "1540014128876", "15400141288763"},
        {"Codabar", BARCODE_CODABAR, "A40156-$:/.+B", "A40156-$:/.+B"},
        // Their own decoders alone (a cut line holds a short MSI or Code 93 read of its own).
        {"ITF", BARCODE_C25INTER, "0123456789", "0123456789", HBX_SYMBOLOGY_ITF},
        {"Code 39", BARCODE_CODE39, "HBX-42 $/+", "HBX-42 $/+", HBX_SYMBOLOGY_CODE39},
    };
    for (const Case &c : cases) {
        const hbx::test::Symbol symbol = hbx::test::make_symbol(c.barcode, c.data);
        const hbx::test::ElementRow full = hbx::test::element_row(symbol, symbol.rows - 1);
        // The whole symbol reads (the lines below differ from these only by the cut).
        for (bool reversed : {false, true}) {
            hbx::test::ScanLineOptions o;
            o.samples_per_module = 4, o.blur_sigma = 0.8, o.noise_sigma = 0.01, o.reversed = reversed;
            hbx_linear_reset_polyscan(ps.get());
            ASSERT_EQ(decode_line(ps.get(), hbx::test::sample_row(full, o), 330).rc, 0) << c.name;
            EXPECT_EQ(message(ps.get()), c.expected) << c.name;
        }
        // As the finder samples them: 4 pixels a module, a blur of 0.8 pixel, noise; cut at every
        // half module up to 20 modules from either end, read both ways.
        std::map<std::string, int> wrong;
        for (bool from_front : {false, true}) {
            for (int half_modules = 0; half_modules <= 40; ++half_modules) {
                const CutRow cut = cut_row(full, 0.5 * half_modules, from_front);
                for (int k = 0; k < 4; ++k) {
                    hbx::test::ScanLineOptions o;
                    o.samples_per_module = 4, o.blur_sigma = 0.8, o.noise_sigma = 0.01;
                    o.phase = 0.25 * k, o.seed = uint32_t(100 * half_modules + k + 1);
                    o.reversed = (k % 2 == 1) != from_front;
                    o.quiet_right = cut.light_after;
                    hbx_linear_reset_polyscan(ps.get());
                    const LineResult r =
                        decode_line(ps.get(), hbx::test::sample_row(cut.row, o), 330, kFinderFlags, c.symbology);
                    if (r.rc != 0)
                        continue;
                    // A read without its stop or start is a scan with that fault and no message.
                    const std::string m = message(ps.get());
                    if (m != c.expected && m != "<none>")
                        ++wrong[escaped(m) + " (symbology " + std::to_string(r.out.symbology) + ")"];
                }
            }
        }
        for (const auto &[m, n] : wrong)
            ADD_FAILURE() << c.name << " cut by the line's end read as \"" << m << "\" " << n << " times";
    }
}
