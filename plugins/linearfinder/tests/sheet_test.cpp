// Sheets of symbols as a print shop's sheet inspection photographs them (sheets.h): every symbol
// that reads alone reads among the others, at a cost in scan lines that grows with the symbols.
// At 3 pixels a module the Hough transform joins the edges of neighbouring bars into lines along
// the rows and columns of pixels, which take up the bars' own edge pixels; on a sheet the symbols
// beside one add to those lines' votes, and of a turned symbol, or of the bars of a PDF417 symbol
// (which its rows end every few modules), nothing but such lines may be left.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zint.h>

#include <hbx/linear.h>
#include <hbx/linear_finder_entry.hpp>

#include "finder.h"
#include "linear/src/polyscan.h" // a polyscan's room for scans
#include "finder_host.h"
#include "sheets.h"

namespace lf = hbx::linear_finder;
namespace ht = hbx::test;

namespace {

struct Search {
    std::vector<std::string> messages;
    std::vector<iquad> outlines; // of each message
    std::vector<int> scans, room; // of each message: scans its polyscan holds, and slots for scans
    lf::ScanCounts counts;
};

// The core's search of the sheet with the default settings (but for a list of `peaks` angle peaks
// where given), into `slots` result entries (the decode manager's 64).
Search search(const ht::Sheet &sheet, int slots = 64, int peaks = 0)
{
    lftest::default_settings(); // the linear decoding library initialised
    lf::read_linear_settings(lf::settings(), nullptr, "linear");
    if (peaks > 0)
        lf::settings().angle.n_distances = peaks;
    hbx::LinearEntries entries{static_cast<size_t>(slots)};
    const hbxl_image_input input{sheet.image.get(), linear_sheets::kPixelUm, 1, {}};
    Search out;
    const int n = lf::find_barcodes(entries.results.data(), slots, &input, nullptr, &out.counts);
    for (int i = 0; i < n; ++i)
        if (const hbx_linear_find_result &e = entries.results[size_t(i)]; e.message != nullptr) {
            out.messages.emplace_back(e.message, size_t(e.message_length));
            out.outlines.push_back(e.parts[0].quad);
            out.scans.push_back(e.polyscan != nullptr ? hbx_linear_get_numscans(e.polyscan) : 0);
            out.room.push_back(e.polyscan != nullptr ? e.polyscan->capacity : 0);
        }
    return out;
}

// The messages of the sheet's symbols that the search did not read.
std::vector<std::string> missed(const ht::Sheet &sheet, const Search &s)
{
    std::vector<std::string> out;
    for (const ht::SheetSymbol &sym : sheet.symbols)
        if (std::find(s.messages.begin(), s.messages.end(), sym.message) == s.messages.end())
            out.push_back(sym.message);
    return out;
}

} // namespace

// A PDF417 symbol is read along its rows until its message is whole, and once: its bars fall into
// neighbouring angle bins, and each of those peaks read it again with all 271 lines (every line a
// scan record of the symbol's result, some 56 MB a symbol).
TEST(Sheets, Pdf417SymbolsReadOnceWithTheLinesTheyNeed)
{
    const ht::Sheet sheet = linear_sheets::pdf417_sheet(1024);
    ASSERT_EQ(sheet.symbols.size(), 3u);
    const Search s = search(sheet);
    EXPECT_TRUE(missed(sheet, s).empty());
    EXPECT_EQ(s.messages.size(), sheet.symbols.size());
    EXPECT_LE(s.counts.decoded, 60 * long(sheet.symbols.size()));
}

// 15 Code 128 symbols of 3 px a module turned by 0 to 126 degrees in steps of 9 (the 2560 x 1842
// part of the sheet of 40), into 24 result slots: symbols crossed at an angle by lines along the
// pixel rows were lost, and symbols read again, by later peaks from the bars that fall into them
// and by candidates of one peak whose ends lie on the outline read before, took the slots of
// symbols still to read (40 symbols, 64 slots: 28 read through the decode manager). Into as many
// slots as symbols too: a line across a symbol read that runs on beyond its outline read it again
// from a later peak, and with the slots full the last symbol was lost (14 read).
TEST(Sheets, Code128AtEveryAngleAllReadOnce)
{
    const ht::Sheet sheet = linear_sheets::code128_sheet(2560, 1842);
    ASSERT_EQ(sheet.symbols.size(), 15u);
    for (const int slots : {24, 15}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        const Search s = search(sheet, slots);
        EXPECT_EQ(missed(sheet, s), std::vector<std::string>{});
        EXPECT_EQ(s.messages.size(), sheet.symbols.size());
    }
}

// Each symbol turned its own way makes a maximum of the angle histogram, and a sheet of them more
// than the list of peaks holds: a symbol whose maximum the list left out was read only where lines
// along the rows of pixels read it (a DataBar Stacked Omnidirectional turned by 67 degrees among 80
// DataBar of 3 px a module was lost). The maxima left out are searched once the list is, by what
// the symbols read leave of them: with lists of a few peaks, a row of that sheet and the 15 Code 128
// all read (before, the list of 1 or 2 lost that DataBar, of 1 to 3 a Code 128 at 108 degrees).
TEST(Sheets, SymbolsWhoseMaximaTheListLeavesOutRead)
{
    // DataBar, Stacked Omnidirectional and Limited in turn, packed in a row with 4 modules of quiet
    // zone, the k-th turned by 37k degrees (the 67-degree one last).
    ht::Sheet row = ht::blank_sheet(2968, 384, linear_sheets::kPaper);
    const int kinds[] = {BARCODE_DBAR_OMN, BARCODE_DBAR_OMNSTK, BARCODE_DBAR_LTD};
    for (int k = 24; k < 32; ++k) {
        const int j = k + k / 3;
        char digits[16];
        std::snprintf(digits, sizeof digits, "0%06d%06d", 952120 + j, 34500 + 7 * j);
        if (kinds[k % 3] == BARCODE_DBAR_LTD)
            digits[1] = '1';
        const std::string message = digits + std::string(1, linear_sheets::gs1_check_digit(digits));
        linear_sheets::place(row, ht::make_symbol(kinds[k % 3], digits),
                             {.ppm = 3, .angle_deg = double(k * 37 % 360), .quiet_zone = 4}, message,
                             20 + (k - 24 + 0.5) * 366, 192);
    }
    const ht::Sheet code128 = linear_sheets::code128_sheet(2560, 1842);
    struct Case {
        const char *what;
        const ht::Sheet &sheet;
        int peaks;
    };
    for (const Case &c : {Case{"DataBar row", row, 1}, Case{"DataBar row", row, 2}, Case{"Code 128", code128, 3}}) {
        SCOPED_TRACE(testing::Message() << c.what << ", a list of " << c.peaks << " peaks");
        const Search s = search(c.sheet, 24, c.peaks);
        EXPECT_EQ(missed(c.sheet, s), std::vector<std::string>{});
        EXPECT_EQ(s.messages.size(), c.sheet.symbols.size());
    }
}

// Two DataBar symbols of 3 px a module side by side, each turned its own way, in cells as wide as
// the wider turned symbol: a DataBar Stacked whose segments, with the neighbour's edge pixels in the
// same band of the edge map, spread over neighbouring angle bins (none of which made a peak of its
// own, or whose bins lay beside a peak the neighbour's segments made) was lost, though it reads
// alone. Its segments outside the symbol read are searched by windows of three bins too.
TEST(Sheets, SmallStackedDataBarBesideAnotherRead)
{
    // (kind, number of the data, degrees turned) of each of the pair, from left to right: the
    // symbols of a sheet of 80 DataBar turned in steps of 9 degrees, which lost them.
    struct One {
        int kind, k, angle;
    };
    struct Case {
        One left, right;
    };
    for (const Case &c : {Case{{BARCODE_DBAR_OMNSTK, 45, 45}, {BARCODE_DBAR_STK, 46, 54}},
                          Case{{BARCODE_DBAR_OMNSTK, 5, 45}, {BARCODE_DBAR_STK, 6, 54}},
                          Case{{BARCODE_DBAR_OMNSTK, 77, 333}, {BARCODE_DBAR_STK, 78, 342}}}) {
        SCOPED_TRACE(testing::Message() << "turned by " << c.left.angle << " and " << c.right.angle);
        std::vector<ht::Rendered> rendered;
        std::vector<std::string> messages;
        int cell_w = 0, cell_h = 0;
        for (const One &o : {c.left, c.right}) {
            char digits[32];
            std::snprintf(digits, sizeof digits, "0%06d%06d", 952120 + o.k, 34500 + 7 * o.k);
            messages.push_back(digits + std::string(1, linear_sheets::gs1_check_digit(digits)));
            rendered.push_back(ht::render_single(ht::make_symbol(o.kind, digits),
                                                 {.ppm = 3, .angle_deg = double(o.angle), .quiet_zone = 10},
                                                 linear_sheets::symbol_scene()));
            cell_w = std::max(cell_w, rendered.back().image.width() + 8);
            cell_h = std::max(cell_h, rendered.back().image.height() + 8);
        }
        ht::Sheet sheet = ht::blank_sheet(2 * cell_w + 40, cell_h + 40, linear_sheets::kPaper);
        for (size_t k = 0; k < 2; ++k) {
            const ht::Rendered &r = rendered[k];
            const double cx = std::floor(20 + (double(k) + 0.5) * cell_w), cy = std::floor(20 + 0.5 * cell_h);
            ht::paste(sheet, r, messages[k], cx + (r.image.width() % 2) / 2.0, cy + (r.image.height() % 2) / 2.0);
        }
        const Search s = search(sheet);
        EXPECT_EQ(missed(sheet, s), std::vector<std::string>{});
        EXPECT_EQ(s.messages.size(), sheet.symbols.size());
    }
}

// The linear symbols of a label sheet of 24 (QR Code, Data Matrix, Code 128, Code 39, PDF417,
// EAN-13 and DataBar turned by -20 to 19 degrees): each reads as it reads alone, and nothing else
// is read. Two Code 39 and an EAN-13 were lost among the others, two PDF417 symbols of 3 columns
// read neither alone nor among them.
TEST(Sheets, EveryLinearSymbolOfAMixedSheetRead)
{
    const ht::Sheet sheet = linear_sheets::mixed_sheet();
    const Search s = search(sheet);
    std::vector<std::string> linear;
    for (const ht::SheetSymbol &sym : sheet.symbols)
        if (sym.message.rfind("HBX mixed QR", 0) != 0 && sym.message.rfind("HBX mixed DM", 0) != 0)
            linear.push_back(sym.message);
    ASSERT_EQ(linear.size(), 16u);
    EXPECT_EQ(s.messages.size(), linear.size());
    // Each outline holds its symbol from its first bar to its last across the middle of its height
    // (lines square with a candidate across bars a few degrees off square gave an outline slanted
    // against them and cut short along them).
    for (const ht::SheetSymbol &sym : sheet.symbols) {
        const auto at = std::find(s.messages.begin(), s.messages.end(), sym.message);
        if (std::find(linear.begin(), linear.end(), sym.message) == linear.end())
            continue;
        ASSERT_NE(at, s.messages.end()) << sym.message;
        const iquad &q = s.outlines[size_t(at - s.messages.begin())];
        const auto &o = sym.outline; // top-left, top-right, bottom-right, bottom-left
        for (const double u : {0.02, 0.98})
            for (const double v : {0.3, 0.5, 0.7}) {
                const double x = o[0].x + u * (o[1].x - o[0].x) + v * (o[3].x - o[0].x);
                const double y = o[0].y + u * (o[1].y - o[0].y) + v * (o[3].y - o[0].y);
                EXPECT_NE(xy_in_iquad(x, y, &q), 0) << sym.message << " at " << u << ", " << v;
            }
    }
}

// A PDF417 symbol of 3 columns and 6 rows at 3 to 5 px a module, alone in its frame and with a
// second one 340 px away across its rows: each reads. At 3 px a module upright, lines along the
// pixel rows took every edge of its bars, and the symbol read only when a second one added to the
// votes of its start and stop patterns' edges.
TEST(Sheets, Pdf417OfSixRowsReadAloneAndBesideAnother)
{
    const std::string message = "HBX lone PDF";
    const ht::Symbol symbol = ht::make_symbol(BARCODE_PDF417, message, {.option_1 = 2, .option_2 = 3});
    ASSERT_EQ(symbol.rows, 6);
    for (const double ppm : {3.0, 4.0, 5.0})
        for (const double angle : {0.0, 7.0, 30.0, 180.0})
            for (const int count : {1, 2}) {
                SCOPED_TRACE(testing::Message() << ppm << " px a module, turned by " << angle << ", " << count);
                const double a = angle * std::acos(-1) / 180, apart = count == 2 ? 340 : 0;
                ht::Scene scene = linear_sheets::symbol_scene();
                scene.width = 1024, scene.height = 768, scene.background = linear_sheets::kPaper;
                std::vector<std::pair<const ht::Symbol *, ht::Placement>> placed;
                for (int k = 0; k < count; ++k) {
                    const double along = (k - (count - 1) / 2.0) * apart; // across the rows
                    placed.push_back({&symbol, {.cx = 512 + along * std::sin(a), .cy = 384 + along * std::cos(a),
                                                .ppm = ppm, .angle_deg = angle, .quiet_zone = 4}});
                }
                ht::Sheet sheet;
                sheet.image = ht::render(scene, placed).image;
                const Search s = search(sheet);
                EXPECT_EQ(std::count(s.messages.begin(), s.messages.end(), message), count);
            }
}

// Two MicroPDF417 symbols of 3 px a module (each rendered with no quiet zone of its own and pasted
// `gap` pixels apart, beside each other or one above the other): both read, each once. Beside each
// other the Hough transform joins their rows of pixels into lines across both, whose middle lies in
// the gap, and the outlines of two reads a few pixels apart met over a pixel, as if one symbol had
// been read twice: neither read at 6 to 12 px apart.
TEST(Sheets, MicroPdf417SideBySideBothRead)
{
    struct Case {
        int gap;
        bool beside;
    };
    for (const Case c : {Case{6, true}, Case{9, true}, Case{12, true}, Case{24, true}, Case{6, false}}) {
        SCOPED_TRACE(testing::Message() << c.gap << " px apart, " << (c.beside ? "beside" : "above"));
        ht::Sheet sheet = ht::blank_sheet(c.beside ? 640 : 400, c.beside ? 160 : 200, linear_sheets::kPaper);
        double x = 20, y = 20;
        for (const char *message : {"MPDF-A1", "MPDF-B2"}) {
            const ht::Symbol s = ht::make_symbol(BARCODE_MICROPDF417, message);
            const ht::Rendered r = ht::render_single(s, {.ppm = 3, .quiet_zone = 0}, linear_sheets::symbol_scene(), 0);
            ht::paste(sheet, r, message, x + r.image.width() / 2.0, y + r.image.height() / 2.0);
            (c.beside ? x : y) += (c.beside ? r.image.width() : r.image.height()) + c.gap;
        }
        const Search s = search(sheet);
        EXPECT_EQ(missed(sheet, s), std::vector<std::string>{});
        EXPECT_EQ(s.messages.size(), 2u);
    }
}

// A 512 x 512 crop of ten MicroPDF417 packed 6 px apart, the left five cut by the frame's edge
// (no quiet zone there: they read neither here nor alone). Each symbol gives candidates all over it,
// the pieces of the lines across a row of them more still, and each candidate scanned its rows
// again, up to 271 lines each: 23,000 lines for ten symbols, more than a sheet of 150 of them took.
// A place whose rows gave no message is scanned twice at most; the symbols with a quiet zone all
// read. Such a place keeps some 250 rows that give no message, and the slot it was scanned in kept
// room for them into the symbol it read next (320 scans of some 340 kB for a symbol of 19, seven
// such slots in the crop): a symbol read holds room for its own scans only.
TEST(Sheets, PackedMicroPdf417CropScansEachSymbolAFewTimes)
{
    const ht::Sheet sheet = linear_sheets::micropdf417_sheet(2, 5, 6, 512, 512, 0, 0);
    ASSERT_EQ(sheet.symbols.size(), 10u);
    const Search s = search(sheet);
    for (const ht::SheetSymbol &sym : sheet.symbols)
        if (std::min({sym.outline[0].x, sym.outline[1].x, sym.outline[2].x, sym.outline[3].x}) > 1)
            EXPECT_EQ(std::count(s.messages.begin(), s.messages.end(), sym.message), 1) << sym.message;
    EXPECT_LE(s.counts.decoded, 3 * 272 * long(sheet.symbols.size()));
    for (size_t i = 0; i < s.messages.size(); ++i) {
        EXPECT_GT(s.scans[i], 2) << s.messages[i]; // its rows, read
        EXPECT_LE(s.room[i], std::max(2 * s.scans[i], lf::kKeptScans)) << s.messages[i];
    }
}

// MicroPDF417 packed 6 px apart in a column, in rows of four and in rows of eight: each reads
// once. Stacked, their bars line up from one symbol to the next, and a candidate along them crossed
// several: its two lines read rows of two symbols, and the rows between read as one symbol of them
// all, which read nothing and covered them all (a column of ten: none read). In rows, the longest
// lines are the edges along the tops and bottoms of the rows of symbols, across no bars, whose
// pieces ended the peak's tries before a piece across a symbol's rows came (ten rows of four: none
// read; four rows of eight: none).
TEST(Sheets, MicroPdf417PackedInColumnsAndRowsEachReadOnce)
{
    struct Case {
        int across, down, width, height;
    };
    for (const Case c : {Case{1, 10, 300, 500}, Case{4, 10, 1060, 500}, Case{8, 4, 2048, 220}}) {
        SCOPED_TRACE(testing::Message() << c.across << " x " << c.down);
        const ht::Sheet sheet = linear_sheets::micropdf417_sheet(c.across, c.down, 6, c.width, c.height);
        ASSERT_EQ(sheet.symbols.size(), size_t(c.across * c.down));
        const Search s = search(sheet);
        for (const ht::SheetSymbol &sym : sheet.symbols)
            EXPECT_EQ(std::count(s.messages.begin(), s.messages.end(), sym.message), 1) << sym.message;
        EXPECT_EQ(s.messages.size(), sheet.symbols.size());
    }
}

// Sheets of MicroPDF417 (each reads alone) whose edge maps are searched in strips of columns, a
// few hundred wide and as tall as the sheet. Where a symbol fell against the strips decided its
// read: in a strip holding a column of symbols and no whole row, the lines along the pixel columns
// gathered the votes of every symbol in the column and took most edge pixels (such a strip is now
// searched again in pieces about as tall as it is wide: the same sheet moved by 70 px and 3 px
// lost two). What was left of a symbol were lines along the rows of pixels on the edges between its
// rows, where the image changes across the line as much as along it (84 with 40 px gaps: a column
// of six lost), now judged again beside the edge; lines along the rows of symbols side by side that
// ended in a symbol an earlier angle peak had read, passed over for it (their pieces read the
// symbols between); and lines along a column of stacked symbols from one found to another, passed
// over as that symbol's bars (the stretch between holds the one between). A short row's row
// address patterns and codewords give a square of the edge map or two whose edges agree less than
// texture's, between squares of its bars, and cleared as texture they cut its rows (the sheet of
// 84 from 180, 17, from 7, 33 and from 3, 3: one lost).
TEST(Sheets, MicroPdf417SheetsReadWhereverTheStripsFall)
{
    struct Case {
        int across, down, gap, left, top;
    };
    for (const Case c : {Case{6, 14, 40, 20, 20}, Case{6, 14, 40, 90, 17}, Case{6, 14, 40, 180, 17},
                         Case{6, 14, 40, 7, 33}, Case{6, 14, 40, 3, 3}, Case{8, 19, 6, 20, 20}}) {
        SCOPED_TRACE(testing::Message() << c.across << " x " << c.down << ", " << c.gap << " px apart from " << c.left
                                        << ", " << c.top);
        const ht::Sheet sheet =
            linear_sheets::micropdf417_sheet(c.across, c.down, c.gap, 2048, 2048, c.left, c.top);
        ASSERT_EQ(sheet.symbols.size(), size_t(c.across * c.down));
        const Search s = search(sheet, 256);
        EXPECT_EQ(missed(sheet, s), std::vector<std::string>{});
        EXPECT_EQ(s.messages.size(), sheet.symbols.size());
    }
}

// A column of MicroPDF417 alone on a frame: the lines along the pixel columns through the bars of
// every symbol in it gather votes over the threshold, though each symbol's piece of them is shorter
// than a segment, and take the edge pixels of the lines along the rows of pixels that read the
// symbols (14 symbols 40 pixels apart read 7 to 10, wherever the column stood), on a frame searched
// by one transform and in a tile of a larger one alike. Two columns side by side share those
// lines' votes where their rows line up, and not where the second stands half a symbol lower.
TEST(Sheets, MicroPdf417ColumnsAloneReadWhole)
{
    struct Case {
        int across, left, top, stagger, side;
    };
    for (const Case c : {Case{1, 20, 20, 0, 2048}, Case{1, 180, 17, 0, 2048}, Case{1, 1790, 40, 0, 2048},
                         Case{2, 20, 20, 35, 2048}, Case{1, 2000, 300, 0, 4096}}) {
        SCOPED_TRACE(testing::Message() << c.across << " column(s) from " << c.left << ", " << c.top << ", staggered "
                                        << c.stagger << ", on " << c.side);
        const ht::Sheet sheet =
            linear_sheets::micropdf417_sheet(c.across, 14, 40, c.side, c.side, c.left, c.top, c.stagger);
        ASSERT_EQ(sheet.symbols.size(), size_t(c.across * 14));
        const Search s = search(sheet);
        EXPECT_EQ(missed(sheet, s), std::vector<std::string>{});
        EXPECT_EQ(s.messages.size(), sheet.symbols.size());
    }
}

// Fields of fine stripes hold no symbol, yet every row of pixels gives candidates across them in
// every strip of columns the Hough search is done in, each read with lines across the whole frame a
// little apart in place and direction: the samples decoded grew faster than the pixels (1.4 a pixel
// at 1024 x 1024, 2.5 at 4096 x 4096). A line whose samples repeat with one period from end to end
// is not decoded: the stripes decode next to nothing at any size. Each line so refused was still
// sampled across the whole frame, and row after row the next candidates' lines, tilted a little
// otherwise, left it at one end: more than two lines a row of the stripes were sampled.
TEST(Sheets, StripesDecodeNoLinesAcrossThem)
{
    struct Case {
        int width, height, stripe;
        bool vertical, noisy;
    };
    for (const Case c : {Case{1024, 512, 3, true, false}, Case{2048, 512, 3, true, false},
                         Case{1024, 512, 4, true, true}, Case{512, 1024, 3, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", stripes of " << c.stripe << " px"
                                        << (c.vertical ? "" : " along the rows") << (c.noisy ? ", noisy" : ""));
        const Search s = search(ht::Sheet{linear_sheets::stripes_frame(c.width, c.height, c.stripe, c.vertical, c.noisy), {}});
        EXPECT_TRUE(s.messages.empty());
        EXPECT_GT(s.counts.sampled, 0); // the candidates were there, and their lines looked at
        const double pixels = double(c.width) * c.height;
        EXPECT_LE(double(s.counts.samples), pixels / 20) << s.counts.decoded << " lines decoded";
        // Each line sampled runs across the whole field of stripes.
        const double across = c.vertical ? c.width : c.height;
        EXPECT_LE(double(s.counts.sampled) * across, 1.75 * pixels) << s.counts.sampled << " lines sampled";
    }
}

// A line across stripes and a symbol does not repeat from end to end: a symbol printed on a field of
// stripes, its quiet zones about it, reads; so does one beside a field of stripes whose run of
// alike bars and alike spaces (an MSI's zeros: narrow bars, wide spaces) is longer than the stripes
// its lines cross.
TEST(Sheets, SymbolsAmongStripesRead)
{
    struct Case {
        int barcode;
        const char *data, *message;
        double ppm, x;  // the symbol's middle
        int stripes_to; // the stripes' right end
    };
    for (const Case c : {Case{BARCODE_CODE128, "STRIPES-128", "STRIPES-128", 3, 512, 1024},
                         Case{BARCODE_MSI_PLESSEY, "1000000000000000000008", "100000000000000000000", 2.5, 640, 160}}) {
        SCOPED_TRACE(c.message);
        ht::Sheet sheet{linear_sheets::stripes_frame(1024, 384, 3), {}};
        for (int y = 0; y < 384; ++y)
            std::fill_n(sheet.image.get()->data + size_t(y) * 1024 + size_t(c.stripes_to), 1024 - c.stripes_to,
                        linear_sheets::kPaper);
        const ht::Symbol symbol = ht::make_symbol(c.barcode, c.data);
        linear_sheets::place(sheet, symbol, {.ppm = c.ppm, .quiet_zone = 12}, c.message, c.x, 192);
        const Search s = search(sheet);
        EXPECT_EQ(std::count(s.messages.begin(), s.messages.end(), std::string(c.message)), 1);
    }
}

// A MicroPDF417 of 3 px a module turned by 15 degrees beside a QR Code and a Data Matrix of 5 px (a
// piece of a mixed sheet, 395 px apart), at ten places of the frame: it reads alone, and reads
// beside them. Its few short segments spread over the bins of its angle, where the edges of the
// matrix symbols' modules outvote them in the histogram of the whole frame: it read at five places
// of the ten.
TEST(Sheets, MicroPdf417BesideMatrixSymbolsReads)
{
    const ht::Symbol micro = ht::make_symbol(BARCODE_MICROPDF417, "MPDF15");
    const ht::Symbol qr = ht::make_symbol(BARCODE_QRCODE, "HBX mixed QR 16");
    const ht::Symbol dm = ht::make_symbol(BARCODE_DATAMATRIX, "HBX mixed DM 17");
    for (int dx = 1890; dx <= 1908; dx += 2) {
        SCOPED_TRACE(testing::Message() << "moved by " << dx);
        ht::Sheet sheet = ht::blank_sheet(1400, 500, linear_sheets::kPaper);
        linear_sheets::place(sheet, micro, {.ppm = 3, .angle_deg = 15, .quiet_zone = 10}, "MPDF15", 2275 - dx, 245);
        linear_sheets::place(sheet, qr, {.ppm = 5, .angle_deg = 12, .quiet_zone = 10}, "HBX mixed QR 16", 2670 - dx, 245);
        linear_sheets::place(sheet, dm, {.ppm = 5, .angle_deg = 9, .quiet_zone = 10}, "HBX mixed DM 17", 3065 - dx, 245);
        const Search s = search(sheet);
        EXPECT_EQ(s.messages, std::vector<std::string>{"MPDF15"});
    }
}
