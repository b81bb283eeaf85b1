// Test entry point for the decoder's parts: a context and polyscan of the test's own, a row of
// elements sampled as a scan line and decoded into the polyscan's first slot.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <hbx/scan_line.h>

#include "context.h"
#include "scanline.h"

namespace lineartest {

struct CoreDecode {
    hbx::linear::Context ctx;
    std::unique_ptr<hbx::linear::Polyscan> ps = hbx::linear::polyscan_for_caller(4);

    CoreDecode() { hbx::linear::linear_init_ex(ctx, nullptr, {}); }

    // The scan record of the row sampled with `options` (50 um a sample; `forced` a symbology or
    // -1 for all), or null when nothing was decoded.
    const hbx::linear::ScanRecord *decode(const hbx::test::ElementRow &row, const hbx::test::ScanLineOptions &options,
                                          int forced = -1)
    {
        const hbx::test::ScanLine line = hbx::test::sample_row(row, options);
        hbx::linear::polyscan_reset(*ps);
        hbx_scanline_result out{};
        if (hbx::linear::decode_scanline(ctx, *ps, out, line.samples, 50, 0, forced, -1) != 0)
            return nullptr;
        return ps->slots[0].scan.get();
    }

    const hbx::linear::ScanRecord *decode(const hbx::test::ElementRow &row, bool reversed = false)
    {
        hbx::test::ScanLineOptions o;
        o.reversed = reversed;
        return decode(row, o);
    }
};

inline std::string text_of(const hbx::linear::ScanRecord &s)
{
    return std::string(s.data.bytes.begin(), s.data.bytes.end());
}

inline hbx::linear::IntVector chars_of(std::vector<int32_t> v)
{
    hbx::linear::IntVector c;
    c.items = std::move(v);
    return c;
}

} // namespace lineartest
