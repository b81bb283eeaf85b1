// Candidate decoding on rendered Code 128 symbols with hand-placed candidate segments: a bar in
// the symbol decodes into a quadrilateral around it; a segment in the quiet zone decodes only while
// its crossing points lie within 10 samples of the symbol; a skewed quadrilateral and two lines
// reading in opposite directions are refused; a peak's segments inside a symbol it already gave are
// not decoded again. And a search before any settings were read finds nothing.
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zint.h>

#include "finder.h"
#include <hbx/linear_finder_entry.hpp>
#include <hbx/sampling.h>
#include "finder_host.h"

namespace lf = hbx::linear_finder;

namespace {

// A camera's view: slightly blurred, with sensor noise, area-sampled.
hbx::test::Scene camera(int width = 0, int height = 0, double blur = 0.6, double noise = 300)
{
    hbx::test::Scene sc;
    sc.width = width, sc.height = height;
    sc.blur_sigma = blur;
    sc.noise_sigma = noise;
    sc.supersample = 3;
    return sc;
}

hbx::test::Placement placed(double cx, double cy, double ppm, double quiet_zone, double angle = 0)
{
    hbx::test::Placement p;
    p.cx = cx, p.cy = cy;
    p.ppm = ppm;
    p.quiet_zone = quiet_zone;
    p.angle_deg = angle;
    return p;
}

struct Fixture {
    hbx::test::Symbol symbol = hbx::test::make_symbol(BARCODE_CODE128, "CANDIDATE");
    hbx::test::Rendered r;
    lf::Search in;
    explicit Fixture(double noise_sigma = 300)
    {
        r = hbx::test::render_single(symbol, placed(0, 0, 4, 20), camera(0, 0, 0.6, noise_sigma), 4);
        in = search_of(r, 80);
    }
    static lf::Search search_of(const hbx::test::Rendered &r, double pixel_size)
    {
        lf::Search s;
        s.image = r.image.get();
        s.pixel_size = pixel_size;
        s.bounds = iquad{{{0, 0}, {r.image.width(), 0}, {r.image.width(), r.image.height()}, {0, r.image.height()}}};
        return s;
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

lf::Segment segment(struct dpoint a, struct dpoint b)
{
    lf::Segment s;
    s.x0 = a.x, s.y0 = a.y, s.x1 = b.x, s.y1 = b.y;
    s.length = std::hypot(b.x - a.x, b.y - a.y);
    s.angle = std::atan2(b.y - a.y, b.x - a.x);
    return s;
}

// The drawing callbacks record the black edges of every quadrilateral a candidate reached.
struct Drawn {
    static inline std::vector<std::array<int32_t, 4>> quad_edges;
    static void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour)
    {
        if (colour == 0x000000)
            quad_edges.push_back({x0, y0, x1, y1});
    }
    static hbx_visual_cbs ops()
    {
        quad_edges.clear();
        hbx_visual_cbs o{};
        o.line = &Drawn::line;
        return o;
    }
    // The last quadrilateral drawn, from its four edges.
    static iquad last_quad()
    {
        iquad q{};
        const size_t first = quad_edges.size() - 4;
        for (int i = 0; i < 4; ++i)
            q.p[i] = ipoint{quad_edges[first + size_t(i)][0], quad_edges[first + size_t(i)][1]};
        return q;
    }
};

double degrees(double radians) { return radians * 180 / std::numbers::pi; }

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

TEST(Candidate, ASymbolEndingMoreThan10SamplesBeforeTheCrossingPointIsRefused)
{
    lftest::finder();
    const Fixture f(0); // without noise every row of the vertical bars samples alike
    const auto &g = f.r.geometry[0];
    // Where the library puts the symbol's end on the scan line a vertical candidate's crossing
    // points lie on (side 1 scans left to right from the image's left edge, one sample a pixel).
    const double y = g.to_image(0, 0.5 * g.height).y;
    const dline line = lf::scan_line_through(0, lf::Point{10, y}, f.in.bounds);
    ASSERT_DOUBLE_EQ(line.a.x, 0);
    const int n = int(line.b.x - line.a.x);
    std::vector<double> samples(static_cast<size_t>(n));
    ASSERT_EQ(get_scanline(samples.data(), n, f.in.image, &line.a, &line.b, 0), 0);
    hbx_polyscan *ps = hbx_linear_new_polyscan(10);
    hbx_scanline_result rec{};
    ASSERT_EQ(hbx_linear_decode_scanline(ps, &rec, samples.data(), n, f.in.pixel_size,
                                         HBX_SCAN_GS1 | HBX_SCAN_NO_PDF417, HBX_SYMBOLOGY_NONE, -1),
              0);
    hbx_linear_free(ps);
    const double end = rec.symbol_start + rec.symbol_length;
    struct Row {
        double past_end; // samples from the symbol's end to the crossing points
        int expected;
    } rows[] = {{9, 0}, {10, 0}, {11, -1}, {30, -1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.past_end);
        Entry entry;
        const double x = end + row.past_end;
        const lf::Segment c = segment({x, g.to_image(0, 0.1 * g.height).y}, {x, g.to_image(0, 0.9 * g.height).y});
        EXPECT_EQ(lf::decode_candidate(f.in, entry.e, c, 1, false, scan_defaults()), row.expected);
    }
}

TEST(Candidate, QuadrilateralsSkewedPastTheLimitAreRefused)
{
    lftest::finder();
    // A tall symbol, so that scan lines across its bars at a slant still cross all of them.
    hbx::test::Symbol symbol = hbx::test::make_symbol(BARCODE_CODE128, "SKEW");
    symbol.row_height.assign(size_t(symbol.rows), 160.0 / symbol.rows);
    const hbx::test::Placement p = placed(0, 0, 3, 12);
    const hbx::test::Rendered r = hbx::test::render_single(symbol, p, camera(), 4);
    const lf::Search in = Fixture::search_of(r, 110);
    const auto &g = r.geometry[0];
    const struct dpoint centre = g.to_image(symbol.cols / 2.0, g.height / 2);
    // A candidate turned `slant` degrees off the bars: its scan lines cross the bars as much off
    // square, and the quadrilateral between the two lines' symbol ends has the same skew.
    struct Row {
        double slant, max_skew;
        int expected;
    } rows[] = {{0, 30, 0}, {27, 30, 0}, {31, 30, -1}, {31, 33, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.slant);
        const double a = row.slant * std::numbers::pi / 180, half = 25 * p.ppm;
        const lf::Segment c = segment({centre.x - half * std::sin(a), centre.y - half * std::cos(a)},
                                      {centre.x + half * std::sin(a), centre.y + half * std::cos(a)});
        hbxl_scan_settings scan = scan_defaults();
        scan.max_skew = row.max_skew;
        const hbx_visual_cbs ops = Drawn::ops();
        lf::Search drawn = in;
        drawn.ops = &ops;
        Entry entry;
        EXPECT_EQ(lf::decode_candidate(drawn, entry.e, c, 0, false, scan), row.expected);
        ASSERT_GE(Drawn::quad_edges.size(), 4u);
        const iquad q = Drawn::last_quad();
        EXPECT_NEAR(std::fabs(degrees(furthest_from_right_angle(&q))), row.slant, 1.0);
    }
}

TEST(Candidate, LinesReadingInOppositeDirectionsAreRefused)
{
    lftest::finder();
    // Two symbols of the same data one above the other, the lower one upright or turned round; the
    // candidate runs from the bars of the upper one to those of the lower one.
    const hbx::test::Symbol symbol = hbx::test::make_symbol(BARCODE_CODE128, "AB12");
    for (const double lower_angle : {0.0, 180.0}) {
        SCOPED_TRACE(lower_angle);
        const hbx::test::Rendered r = hbx::test::render(
            camera(330, 820), {{&symbol, placed(165, 160, 3, 12)}, {&symbol, placed(165, 660, 3, 12, lower_angle)}});
        const lf::Search plain = Fixture::search_of(r, 110);
        const hbx_visual_cbs ops = Drawn::ops();
        lf::Search in = plain;
        in.ops = &ops;
        const lf::Segment c = segment({165, 110}, {165, 710});
        Entry entry;
        const int rc = lf::decode_candidate(in, entry.e, c, 0, false, scan_defaults());
        // Both lines read the symbol, and the quadrilateral passes the skew test either way: only
        // the reading directions tell the two apart.
        ASSERT_EQ(Drawn::quad_edges.size(), 4u);
        const iquad q = Drawn::last_quad();
        EXPECT_LT(std::fabs(degrees(furthest_from_right_angle(&q))), 30);
        EXPECT_EQ(rc, lower_angle == 0 ? 0 : -1);
    }
}

TEST(Candidate, SegmentsInsideASymbolThePeakGaveAreNotDecoded)
{
    lftest::finder();
    lf::read_linear_settings(lf::settings(), nullptr, "linear");
    // Two symbols side by side, bars parallel: one peak. Three bar segments of the left symbol
    // (longest first) and one of the right one.
    const hbx::test::Symbol left = hbx::test::make_symbol(BARCODE_CODE128, "LEFT");
    const hbx::test::Symbol right = hbx::test::make_symbol(BARCODE_CODE128, "RIGHT");
    const hbx::test::Rendered r =
        hbx::test::render(camera(760, 240), {{&left, placed(180, 120, 3, 10)}, {&right, placed(560, 120, 3, 10)}});
    std::vector<lf::Segment> segments;
    auto bar = [&](int which, double u, double from, double to) {
        const auto &g = r.geometry[size_t(which)];
        lf::Segment s = segment(g.to_image(u, from * g.height), g.to_image(u, to * g.height));
        s.index = int32_t(segments.size());
        s.peak_mask = 1;
        segments.push_back(s);
    };
    bar(0, left.cols / 2.0, 0.1, 0.9);
    bar(0, left.cols / 4.0, 0.2, 0.8);
    bar(0, 3 * left.cols / 4.0, 0.3, 0.7);
    bar(1, right.cols / 2.0, 0.25, 0.75);
    lf::AnglePeak peak;
    peak.members = uint32_t(segments.size());
    peak.direction = std::numbers::pi / 2;

    const hbx_visual_cbs ops = Drawn::ops();
    lf::Search in = Fixture::search_of(r, 110);
    in.ops = &ops;
    lftest::Results results(8);
    const int n = lf::decode_angle_peak(results.entries, peak, segments, in, lf::settings());
    ASSERT_EQ(n, 2);
    EXPECT_EQ(lftest::message_of(results.entries[0]), "LEFT");
    EXPECT_EQ(lftest::message_of(results.entries[1]), "RIGHT");
    // One quadrilateral for each symbol: the two shorter bars of the left one were never tried.
    EXPECT_EQ(Drawn::quad_edges.size(), 2 * 4u);
    EXPECT_EQ(results.entries[2].polyscan, nullptr);
}

TEST(Candidate, RefusingRepeatedFirstLinesChangesNoResult)
{
    lftest::finder();
    lf::read_linear_settings(lf::settings(), nullptr, "linear");
    // An ITF-14 symbol turned a quarter and cut by the image's lower border (its bar edges share
    // their ends, so many candidates give the same first line, and none decodes) beside an upright
    // EAN-13 symbol, and a QR Code symbol beside the EAN-13 symbol's lower half: the short edges of
    // its modules lay first lines a pixel apart, some within a pixel of the EAN-13 bars' ends.
    const hbx::test::Symbol itf = hbx::test::make_symbol(BARCODE_ITF14, "1540014128876");
    const hbx::test::Symbol ean = hbx::test::make_symbol(BARCODE_EANX, "590123412345");
    const hbx::test::Symbol qr = hbx::test::make_symbol(BARCODE_QRCODE, "RSTUVWXYZ 0123456789 ABCDEFGHIJKLMNOPQ");
    const hbx::test::Rendered r = hbx::test::render(
        camera(900, 400, 0.8, 400),
        {{&itf, placed(120, 330, 3, 12, 90)}, {&ean, placed(460, 200, 3, 12)}, {&qr, placed(760, 290, 3, 2)}});
    std::vector<lf::Segment> segments = lf::hough_segments(*r.image.get(), lf::settings(), 1);
    std::vector<lf::AnglePeak> peaks = lf::find_angle_peaks(segments, 24, lf::settings().angle);
    lf::sort_by_strength(peaks);
    ASSERT_GE(peaks.size(), 2u);

    lf::ScanMemo memo;
    lf::Search kept = Fixture::search_of(r, 110);
    kept.memo = &memo;
    const lf::Search afresh = Fixture::search_of(r, 110);
    std::vector<std::string> messages;
    for (const lf::AnglePeak &peak : peaks) {
        lftest::Results a(8), b(8);
        const int na = lf::decode_angle_peak(a.entries, peak, segments, kept, lf::settings());
        const int nb = lf::decode_angle_peak(b.entries, peak, segments, afresh, lf::settings());
        ASSERT_EQ(na, nb);
        for (int i = 0; i < na; ++i) {
            const auto &ea = a.entries[size_t(i)], &eb = b.entries[size_t(i)];
            EXPECT_EQ(lftest::message_of(ea), lftest::message_of(eb));
            EXPECT_EQ(ea.module_size, eb.module_size);
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(ea.parts[0].quad.p[k].x, eb.parts[0].quad.p[k].x);
                EXPECT_EQ(ea.parts[0].quad.p[k].y, eb.parts[0].quad.p[k].y);
            }
            messages.push_back(lftest::message_of(ea));
        }
    }
    EXPECT_NE(std::find(messages.begin(), messages.end(), "5901234123457"), messages.end());
    EXPECT_FALSE(memo.refused[0].empty());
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
