// The joining of stacked rows and the linking of composite partners on hand-placed entries whose
// polyscans hold real reads of zint rows: the nearest neighbour beyond each end of a row, three
// rows joined into one entry, rows that only touch left apart, and the two links of a composite.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zint.h>

#include "finder.h"
#include "stacked.h"
#include "finder_host.h"
#include <hbx/scan_line.h>
#include <hbx/symbol_render.h>

namespace lf = hbx::linear_finder;

namespace {

lf::Span span(double bar0, double bar1, double lo = 0, double hi = 100, int owner = 0)
{
    return lf::Span{{bar0, bar1}, {lo, hi}, owner};
}

// An entry over a box (bars vertical, scan direction 0, corners 0 and 1 on the right) with a new
// polyscan, answered.
hbx_polyscan *place(lftest::Results &es, size_t i, irect r)
{
    hbx_linear_find_result &x = es.entries[i];
    lf::reserve_parts(x, 1);
    x.part_count = 1;
    x.parts[0] = hbx_linear_find_part{HBXL_PART_LINEAR, iquad{{{r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}, {r.x0, r.y0}}}, -1};
    x.polyscan = hbx_linear_new_polyscan(4);
    return x.polyscan;
}

// Reads module row `row` of the symbol into ps as a finder scan line does, and combines.
void read_row(hbx_polyscan *ps, const hbx::test::Symbol &s, int row, int symbology)
{
    hbx::test::ScanLineOptions o;
    o.samples_per_module = 5;
    const hbx::test::ScanLine line = hbx::test::sample_row(hbx::test::element_row(s, row), o);
    hbx_scanline_result rec{};
    hbx_linear_decode_scanline(ps, &rec, line.samples.data(), int(line.samples.size()), 330, HBX_SCAN_GS1, symbology,
                               -1);
    hbx_linear_stitch_scans(ps);
}

std::vector<int> bar_rows(const hbx::test::Symbol &s)
{
    std::vector<int> rows;
    for (int r = 0; r < s.rows; ++r)
        if (s.row_height[size_t(r)] > 2)
            rows.push_back(r);
    return rows;
}

// A DataBar Expanded Stacked of three rows; its message "019889876543210610ABCD1234\121XYZ9".
hbx::test::Symbol expanded_stacked_of_three_rows()
{
    hbx::test::SymbolOptions o;
    o.input_mode = GS1_MODE;
    o.option_2 = 3;
    return hbx::test::make_symbol(BARCODE_DBAR_EXPSTK, "[01]98898765432106[10]ABCD1234[21]XYZ9", o);
}

struct StackedEntries : ::testing::Test {
    static void SetUpTestSuite() { ASSERT_EQ(hbx_linear_init(nullptr), 0); }
};

} // namespace

TEST(StackedRows, NearestNeighbourBeyondEachEnd)
{
    struct Case {
        const char *what;
        std::vector<lf::Span> spans;
        int side;
        int expected;
    } cases[] = {
        {"beyond bar[0]", {span(100, 0), span(210, 110, 0, 100, 1), span(-20, -120, 0, 100, 2)}, 0, 1},
        {"beyond bar[1]", {span(100, 0), span(210, 110, 0, 100, 1), span(-20, -120, 0, 100, 2)}, 1, 2},
        {"the nearer of two", {span(100, 0), span(330, 230, 0, 100, 1), span(210, 110, 0, 100, 2)}, 0, 2},
        {"a neighbour drawn the other way round", {span(100, 0), span(110, 210, 0, 100, 1)}, 0, 1},
        {"orientation taken from the row itself", {span(0, 100), span(-10, -110, 0, 100, 1)}, 0, 1},
        {"gap 0: touching is no neighbour", {span(100, 0), span(200, 100, 0, 100, 1)}, 0, -1},
        {"apart across the bars", {span(100, 0), span(210, 110, 150, 250, 1)}, 0, -1},
        {"a dropped row", {span(100, 0), span(210, 110, 0, 100, -1)}, 0, -1},
        {"a row joined into another", {span(100, 0), span(210, 110, 0, 100, 0)}, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lf::find_stacked_neighbour(c.spans, 0, c.side), c.expected);
    }
}

TEST_F(StackedEntries, ThreeStackedRowsJoinIntoTheFirstEntry)
{
    const hbx::test::Symbol s = expanded_stacked_of_three_rows();
    const std::vector<int> rows = bar_rows(s);
    ASSERT_EQ(rows.size(), 3u);
    for (int gap : {20, 0}) {
        SCOPED_TRACE("gap " + std::to_string(gap));
        lftest::Results es(3);
        // Found in the order middle, top, bottom.
        const int order[] = {1, 0, 2};
        for (size_t i = 0; i < 3; ++i) {
            const int y = order[i] * (80 + gap);
            hbx_polyscan *ps = place(es, i, irect{0, y, 400, y + 80});
            read_row(ps, s, rows[size_t(order[i])], HBX_SYMBOLOGY_DATABAR);
            ASSERT_EQ(hbx_linear_get_linktype(ps), HBX_LINK_EXPANDED_PART);
            ASSERT_EQ(hbx_linear_get_incomplete(ps), 1);
        }
        if (gap == 0) {
            // The middle row and the top row touch: not joined.
            EXPECT_EQ(lf::combine_results(es.entries, 2, 0), 2);
            EXPECT_EQ(es.entries[0].part_count, 1u);
            continue;
        }
        const int count = lf::combine_results(es.entries, 3, 0);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(es.entries[0].part_count, 3u);
        EXPECT_EQ(lftest::message_of(es.entries[0]), "019889876543210610ABCD1234\\121XYZ9");
        // Side 0 (beyond corners 1 and 2, here the larger y) first: the bottom row, then the top.
        EXPECT_EQ(es.entries[0].parts[1].quad.p[3].y, 200);
        EXPECT_EQ(es.entries[0].parts[2].quad.p[3].y, 0);
        EXPECT_EQ(es.entries[1].polyscan, nullptr);
    }
}

// Rows of one symbol joined within a peak and across peaks, where the bar heights measured fall
// short (10 modules between the rows measured, as on a sheet of turned symbols read along their
// bars) and never with a row far off, which is another symbol's: a row 1,500 pixels away joined a
// row of another symbol into a piece of neither, which then won over a read of that symbol.
TEST_F(StackedEntries, RowsJoinOnlyWithinAStepOfARow)
{
    const hbx::test::Symbol s = expanded_stacked_of_three_rows();
    const std::vector<int> rows = bar_rows(s);
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        int gap;
        bool joined;
    } cases[] = {{30, true}, {1500, false}};
    for (const auto &c : cases) {
        for (const bool across_peaks : {false, true}) {
            SCOPED_TRACE(testing::Message() << "gap " << c.gap << (across_peaks ? ", across peaks" : ", in a peak"));
            lftest::Results es(3);
            const int order[] = {1, 0, 2};
            for (size_t i = 0; i < 3; ++i) {
                const int y = order[i] * (80 + c.gap);
                read_row(place(es, i, irect{0, y, 400, y + 80}), s, rows[size_t(order[i])], HBX_SYMBOLOGY_DATABAR);
                es.entries[i].module_size = 3;
            }
            const int count = across_peaks ? lf::join_rows_across_peaks(es.entries.data(), 3)
                                           : lf::combine_results(es.entries, 3, 0);
            EXPECT_EQ(count, c.joined ? 1 : 3);
            EXPECT_EQ(es.entries[0].part_count, c.joined ? 3u : 1u);
            EXPECT_EQ(lftest::message_of(es.entries[0]), c.joined ? "019889876543210610ABCD1234\\121XYZ9" : "");
        }
    }
}

TEST_F(StackedEntries, CompositePartnersLink)
{
    hbx::test::SymbolOptions o;
    o.input_mode = GS1_MODE;
    o.option_1 = 1;
    o.primary = "12345678901231";
    const auto s = hbx::test::make_symbol(BARCODE_DBAR_OMN_CC, "[10]ABC[21]XYZ98765", o);
    struct Case {
        const char *what;
        int component_y; // the linear symbol spans y 0..80; its side 0 lies at larger y
        bool linear_links, component_links;
    } cases[] = {
        {"component beyond the linear symbol's side 0", 100, true, true},
        {"component on the other side", -100, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lftest::Results es(2);
        hbx_polyscan *linear = place(es, 0, irect{0, 0, 400, 80});
        read_row(linear, s, s.rows - 1, HBX_SYMBOLOGY_DATABAR);
        ASSERT_EQ(hbx_linear_get_linktype(linear), HBX_LINK_DATABAR_LINKED);
        hbx_polyscan *component = place(es, 1, irect{20, c.component_y, 380, c.component_y + 60});
        for (int r = 0; r < s.rows - 1; ++r)
            if (s.row_height[size_t(r)] == 2)
                read_row(component, s, r, HBX_SYMBOLOGY_PDF417);
        const int link = hbx_linear_get_linktype(component);
        ASSERT_GE(link, 10);
        ASSERT_LE(link, 12);
        ASSERT_EQ(lf::combine_results(es.entries, 2, 0), 2);
        EXPECT_EQ(es.entries[0].linked, c.linear_links ? &es.entries[1] : nullptr);
        EXPECT_EQ(es.entries[1].linked, c.component_links ? &es.entries[0] : nullptr);
        EXPECT_EQ(lftest::message_of(es.entries[1]), "10ABC\\121XYZ98765");
        // The overlap resolution keeps both partners.
        if (c.linear_links) {
            EXPECT_EQ(lf::resolve_overlaps(es.entries.data(), 2), 2);
        }
    }
}

// The bars of a stacked DataBar row that did not read as a row (covered in part, blurred) can read
// as a short symbol of another symbology or as a pharmacode. Beyond a row that awaits its other
// row, within a separator's reach and in line with it, such a read is that symbol's own bars and is
// dropped; further off, beside the row, mostly outside its extent, or beyond a symbol whose rows
// all read, it stands.
TEST_F(StackedEntries, ReadsOnTheBarsOfAnUnjoinedRowAreDropped)
{
    const auto s = hbx::test::make_symbol(BARCODE_DBAR_OMNSTK, "0952123454321");
    const auto itf = hbx::test::make_symbol(BARCODE_C25INTER, "1234");
    const std::vector<int> rows = bar_rows(s);
    ASSERT_EQ(rows.size(), 2u);
    struct Case {
        const char *what;
        irect other;      // the row spans x 0..400, y 0..80; its modules are 5 pixels
        bool both_rows;   // the row's polyscan holds both rows: the whole symbol
        bool laetus;      // the other read is a pharmacode
        bool stands;
    } cases[] = {
        {"beyond the row, across its separator", {100, 86, 300, 130}, false, false, false},
        {"a pharmacode beyond the row", {40, 86, 360, 140}, false, true, false},
        {"beyond the row, overlapping its end", {100, 70, 300, 120}, false, false, false},
        {"beyond the row, past a separator's reach", {100, 150, 300, 200}, false, false, true},
        {"beside the row", {450, 0, 600, 80}, false, false, true},
        {"beyond the row, mostly outside its extent", {300, 86, 700, 130}, false, false, true},
        {"beyond a symbol whose rows both read", {100, 86, 300, 130}, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        lftest::Results es(2);
        hbx_linear_find_result &row = es.entries[0];
        hbx_polyscan *ps = place(es, 0, irect{0, 0, 400, 80});
        row.symbology = HBX_SYMBOLOGY_DATABAR;
        row.module_size = 5;
        read_row(ps, s, rows[1], HBX_SYMBOLOGY_DATABAR);
        if (c.both_rows)
            read_row(ps, s, rows[0], HBX_SYMBOLOGY_DATABAR);
        ASSERT_EQ(hbx_linear_get_incomplete(ps), c.both_rows ? 0 : 1);
        hbx_linear_find_result &other = es.entries[1];
        if (c.laetus) {
            lf::reserve_parts(other, 1);
            other.part_count = 1;
            const irect &r = c.other;
            other.parts[0] = hbx_linear_find_part{
                HBXL_PART_LAETUS, iquad{{{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}}}, 0};
            other.symbology = HBX_SYMBOLOGY_NONE;
        } else {
            hbx_polyscan *read = place(es, 1, c.other);
            read_row(read, itf, 0, HBX_SYMBOLOGY_ITF);
            ASSERT_EQ(hbx_linear_msglen(read), 4);
            other.symbology = HBX_SYMBOLOGY_ITF;
        }
        EXPECT_EQ(lf::combine_results(es.entries, 2, 0), c.stands ? 2 : 1);
        EXPECT_EQ(es.entries[0].symbology, HBX_SYMBOLOGY_DATABAR);
    }
}
