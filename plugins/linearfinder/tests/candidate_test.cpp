// Candidate decoding on a rendered Code 128 symbol with hand-placed candidate segments: a bar in
// the symbol decodes into a quadrilateral around it; a segment in the quiet zone decodes only while
// its crossing points lie within 10 samples of the symbol. And a search before any settings were
// read finds nothing.
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>
#include <zint.h>

#include "finder.h"
#include <hbx/linear_finder_entry.hpp>
#include "finder_host.h"

namespace lf = hbx::linear_finder;

namespace {

struct Fixture {
    hbx::test::Symbol symbol = hbx::test::make_symbol(BARCODE_CODE128, "CANDIDATE");
    hbx::test::Rendered r;
    lf::Search in;
    Fixture()
    {
        hbx::test::Placement p;
        p.ppm = 4;
        p.quiet_zone = 20;
        hbx::test::Scene sc;
        sc.blur_sigma = 0.6;
        sc.noise_sigma = 300;
        sc.supersample = 3;
        r = hbx::test::render_single(symbol, p, sc, 4);
        in.image = r.image.get();
        in.pixel_size = 80;
        in.bounds = iquad{{{0, 0}, {r.image.width(), 0}, {r.image.width(), r.image.height()}, {0, r.image.height()}}};
    }
    // A vertical segment at module column u (the bars are vertical), over the middle 80 % of the height.
    lf::Segment at_column(double u) const
    {
        const auto &g = r.geometry[0];
        const struct dpoint top = g.to_image(u, 0.1 * g.height), bottom = g.to_image(u, 0.9 * g.height);
        lf::Segment s;
        s.x0 = top.x, s.y0 = top.y, s.x1 = bottom.x, s.y1 = bottom.y;
        s.length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
        return s;
    }
};

struct Entry {
    hbx_linear_find_result e{};
    ~Entry() { hbx::free_linear_entry(e); }
};

hbxl_scan_settings scan_defaults()
{
    lf::read_linear_settings(lf::settings(), nullptr, "linear");
    return lf::settings().scan;
}

} // namespace

TEST(Candidate, ABarDecodesIntoItsSymbol)
{
    lftest::finder(); // the linear decoding library initialised
    const Fixture f;
    Entry entry;
    ASSERT_EQ(lf::decode_candidate(f.in, entry.e, f.at_column(f.symbol.cols / 2.0), 0, false, scan_defaults()), 0);
    EXPECT_EQ(entry.e.symbology, HBX_SYMBOLOGY_CODE128);
    EXPECT_NEAR(entry.e.module_size, 4, 0.2);
    ASSERT_EQ(entry.e.part_count, 1u);
    const iquad &q = entry.e.parts[0].quad;
    const auto &g = f.r.geometry[0];
    for (double u : {1.0, f.symbol.cols - 1.0}) {
        const struct dpoint p = g.to_image(u, g.height / 2);
        EXPECT_TRUE(xy_in_iquad(p.x, p.y, &q));
    }
    // Corners 0 and 1 lie at the symbol's end: to the right of an upright symbol read forwards.
    EXPECT_GT(q.p[0].x, q.p[2].x);
    // The same slot again: its polyscan is reset and reused.
    hbx_polyscan *before = entry.e.polyscan;
    ASSERT_EQ(lf::decode_candidate(f.in, entry.e, f.at_column(f.symbol.cols / 3.0), 1, false, scan_defaults()), 0);
    EXPECT_EQ(entry.e.polyscan, before);
}

TEST(Candidate, CrossingPointsMustLieWithin10SamplesOfTheSymbol)
{
    lftest::finder();
    const Fixture f;
    // Distance in pixels past the last bar's outer edge; the symbol is cols modules wide.
    struct Row {
        double px_past_end;
        int expected;
    } rows[] = {{8, 0}, {14, -1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.px_past_end);
        Entry entry;
        const double u = f.symbol.cols + row.px_past_end / 4;
        int rc = -1;
        for (int side = 0; side < 2 && rc != 0; ++side)
            rc = lf::decode_candidate(f.in, entry.e, f.at_column(u), side, false, scan_defaults());
        EXPECT_EQ(rc, row.expected);
    }
}

TEST(Candidate, SearchBeforeAnySettingsFindsNothing)
{
    lftest::finder();
    const Fixture f;
    lf::settings() = hbxl_settings{}; // as before the first hbxl_initialise
    lftest::Results r(4);
    const hbxl_image_input input{f.r.image.get(), 80, 1, {}};
    EXPECT_EQ(lf::find_barcodes(r.entries.data(), 4, &input, nullptr), 0);
    // Read, the same image gives its symbol.
    lf::read_linear_settings(lf::settings(), nullptr, "linear");
    EXPECT_EQ(lf::find_barcodes(r.entries.data(), 4, &input, nullptr), 1);
    EXPECT_EQ(lftest::message_of(r.entries[0]), "CANDIDATE");
}
