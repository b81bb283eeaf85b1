// The DataBar row on a context of its own: the items a scan line decodes to, the character
// arithmetic, the Expanded finder-sequence and data rules, and the joining of scans.
#include <gtest/gtest.h>

#include <zint.h>

#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

#include "context.h"
#include "databar.h"
#include "databar_values.h"
#include "scanline.h"

using namespace hbx::linear;

namespace {

struct Fixture {
    Context ctx;
    std::unique_ptr<Polyscan> ps;

    Fixture()
    {
        linear_init_ex(ctx, nullptr, Hooks{});
        ps = polyscan_for_caller(10);
    }

    // The items of the scan a line decodes to; empty when it decodes nothing.
    std::vector<int32_t> items(const hbx::test::ScanLine &line)
    {
        hbx_scanline_result out{};
        const int before = ps->scan_count;
        if (decode_scanline(ctx, *ps, out, line.samples, 50, HBX_SCAN_GS1, -1, -1) != 0 || ps->scan_count == before)
            return {};
        return ps->slots[std::size_t(ps->scan_count - 1)].scan->chars.items;
    }
};

hbx::test::ScanLine row_line(const hbx::test::Symbol &s, int row, bool reversed)
{
    hbx::test::ScanLineOptions o;
    o.samples_per_module = 5;
    o.reversed = reversed;
    return hbx::test::sample_row(hbx::test::element_row(s, row), o);
}

TEST(DataBarDebug, Print)
{
    hbx::test::SymbolOptions o;
    o.input_mode = GS1_MODE;
    for (const char *in : {"[01]98898765432106", "[01]90012345678908[3202]004152"}) {
        const auto s = hbx::test::make_symbol(BARCODE_DBAR_EXP, in, o);
        for (bool rev : {false, true}) {
            Fixture f;
            for (int32_t v : f.items(row_line(s, 0, rev)))
                printf("%08x ", uint32_t(v));
            printf("\n");
        }
    }
    const auto s = hbx::test::make_symbol(BARCODE_DBAR_STK, "0952123454321");
    for (int row : {0, 2})
        for (bool rev : {false, true}) {
            Fixture f;
            for (int32_t v : f.items(row_line(s, row, rev)))
                printf("%08x ", uint32_t(v));
            printf(" sym %d", f.ps->slots[0].scan->symbology);
            printf("\n");
        }
}

} // namespace
