// The scan-line decode on a context of its own: growth of a full polyscan, the reference element
// positions, the direction word's parity bit, the fractional-grade flags, and a reused slot kept
// undecoded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

#include <zint.h>

#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

#include "context.h"
#include "scanline.h"
#include "scan_flags.h"

using namespace hbx::linear;

namespace {

struct Fixture {
    Context ctx;
    std::unique_ptr<Polyscan> ps;

    explicit Fixture(int capacity = 10)
    {
        Hooks hooks;
        hooks.keep_undecoded = [this](const ScanRecord &) { return ctx.keep_undecoded ? 1 : 0; };
        linear_init_ex(ctx, nullptr, std::move(hooks));
        ps = polyscan_for_caller(capacity);
    }

    int decode(const hbx::test::ScanLine &line, hbx_scanline_result &out, uint32_t flags = HBX_SCAN_GS1)
    {
        return decode_scanline(ctx, *ps, out, line.samples, 50, flags, -1, -1);
    }
};

hbx::test::ScanLine code128_line(const char *data, bool reversed = false)
{
    hbx::test::ScanLineOptions o;
    o.reversed = reversed;
    o.phase = 0.21;
    return hbx::test::sample_row(hbx::test::element_row(hbx::test::make_symbol(BARCODE_CODE128, data), 0), o);
}

} // namespace

TEST(Scanline, FullPolyscanDoubles)
{
    Fixture f(10);
    const hbx::test::ScanLine line = code128_line("GROW");
    hbx_scanline_result out{};
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(f.decode(line, out), 0);
    EXPECT_EQ(f.ps->capacity, 20);
    EXPECT_EQ(f.ps->scan_limit, 20);
    EXPECT_EQ(f.ps->scan_count, 11);
    // A polyscan without slots gets one.
    Fixture empty(0);
    ASSERT_EQ(empty.decode(line, out), 0);
    EXPECT_EQ(empty.ps->capacity, 1);
    EXPECT_EQ(empty.ps->scan_count, 1);
}

// Code 128 reference elements: 1 and 4 near the start, n - 5 and n - 6 near the end, each at its
// centre measured from the first edge in reading order.
TEST(Scanline, ReferenceElementPositions)
{
    for (bool reversed : {false, true}) {
        Fixture f;
        const hbx::test::ScanLine line = code128_line("REFERENCE", reversed);
        hbx_scanline_result out{};
        ASSERT_EQ(f.decode(line, out), 0);
        std::vector<double> edges = line.edges; // in reading order, from the first
        if (reversed)
            std::reverse(edges.begin(), edges.end());
        const int n = f.ps->slots[0].scan->element_count;
        auto centre = [&](int k) { return std::fabs((edges[std::size_t(k - 1)] + edges[std::size_t(k)]) / 2 - edges[0]); };
        SCOPED_TRACE(reversed ? "reversed" : "forward");
        EXPECT_NEAR(out.edge_position[0], centre(1), 0.5);
        EXPECT_NEAR(out.edge_position[1], centre(n - 5), 0.5);
        EXPECT_NEAR(out.edge_position[2], centre(4), 0.5);
        EXPECT_NEAR(out.edge_position[3], centre(n - 6), 0.5);
    }
}

TEST(Scanline, DirectionParityAndFractionalGrades)
{
    Fixture f;
    hbx_scanline_result out{};
    // A Code 128 has an even element count and starts with a bar: no parity bit.
    ASSERT_EQ(f.decode(code128_line("PARITY"), out), 0);
    EXPECT_EQ(out.direction & HBX_DIRECTION_PARITY, 0u);
    EXPECT_EQ(f.ps->flags & (kPolyscanFracGrades1 | kPolyscanFracGrades2), kPolyscanFracGrades1 | kPolyscanFracGrades2);
    f.ctx.settings[kFracgrades] = 1;
    ASSERT_EQ(f.decode(code128_line("PARITY"), out), 0);
    EXPECT_EQ(f.ps->flags & (kPolyscanFracGrades1 | kPolyscanFracGrades2), kPolyscanFracGrades1);
    f.ctx.settings[kFracgrades] = 0;
    ASSERT_EQ(f.decode(code128_line("PARITY"), out), 0);
    EXPECT_EQ(f.ps->flags & (kPolyscanFracGrades1 | kPolyscanFracGrades2), 0);
    // The GS1 bit of the flags becomes the process's "genspec".
    ASSERT_EQ(f.decode(code128_line("PARITY"), out, 0), 0);
    EXPECT_EQ(f.ctx.settings[kGenspec], 0);
}

// A slot that held a decode of an earlier candidate lends nothing to a line kept undecoded.
TEST(Scanline, ReusedSlotKeptUndecoded)
{
    Fixture f;
    hbx_scanline_result out{};
    ASSERT_EQ(f.decode(code128_line("EARLIER"), out), 0);
    polyscan_reset(*f.ps);
    hbx::test::ScanLine blank;
    blank.samples.assign(500, 0.8);
    EXPECT_EQ(f.decode(blank, out, HBX_SCAN_KEEP_UNDECODED), -1);
    const ScanRecord &scan = *f.ps->slots[0].scan;
    EXPECT_EQ(f.ps->scan_count, 1);
    EXPECT_EQ(scan.symbology, kNoSymbology);
    EXPECT_EQ(scan.flags, kFlagDecodeFail);
    EXPECT_EQ(scan.chars.count(), 0);
    EXPECT_EQ(f.ps->slots[0].result->size.gain_tolerance, -1);
    EXPECT_EQ(out.symbology, kNoSymbology);
}

// A line reads the same whatever lines the context decoded before it: a line whose start failed to
// decode at its end (a cut Code 128, pharmacode bars that start as MSI) must not block the next
// one, and a line ending on a bar must not give the next one an edge at its start.
TEST(Scanline, ALineReadsTheSameWhateverCameBefore)
{
    hbx::test::ScanLineOptions o;
    o.phase = 0.37;
    o.blur_sigma = 1.1;
    o.noise_sigma = 0.01;
    const hbx::test::ScanLine probe =
        hbx::test::sample_row(hbx::test::element_row(hbx::test::make_symbol(BARCODE_CODE128, "AFTER"), 0), o);

    hbx::test::ScanLine cut = code128_line("CUT SHORT HERE");
    cut.samples.resize(cut.samples.size() / 2);
    hbx::test::ScanLineOptions wide;
    wide.samples_per_module = 3;
    const hbx::test::ScanLine pharma =
        hbx::test::sample_row(hbx::test::element_row(hbx::test::make_symbol(BARCODE_PHARMA, "131070"), 0), wide);
    hbx::test::ScanLine dark_end = code128_line("DARK");
    dark_end.samples.resize(dark_end.samples.size() - 62); // ends inside the stop pattern's bars
    const std::pair<const char *, const hbx::test::ScanLine *> before[] = {
        {"cut Code 128", &cut}, {"pharmacode", &pharma}, {"ending on a bar", &dark_end}};

    Fixture fresh;
    hbx_scanline_result expected{};
    ASSERT_EQ(fresh.decode(probe, expected), 0);
    const ScanRecord &want = *fresh.ps->slots[0].scan;
    for (const auto &[name, line] : before) {
        SCOPED_TRACE(name);
        Fixture f;
        hbx_scanline_result out{};
        f.decode(*line, out);
        f.decode(*line, out); // and once more, as a candidate's second line
        polyscan_reset(*f.ps);
        out = hbx_scanline_result{};
        ASSERT_EQ(f.decode(probe, out), 0);
        const ScanRecord &got = *f.ps->slots[0].scan;
        EXPECT_EQ(got.method_bit, want.method_bit);
        EXPECT_EQ(got.element_count, want.element_count);
        EXPECT_EQ(got.chars.items, want.chars.items);
        EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0);
    }
}
