// Sheets of symbols through the station (the decode manager with its plug-ins), as a print shop's
// sheet inspection sees them: every symbol that reads alone reads among the others, once, and no
// code located but not read lies inside a symbol that was read.
#include "scan_fixture.h"

#include <gtest/gtest.h>
#include <zint.h>

#include <hbx/sheet.h>
#include <hbx/symbol_render.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace decmgr_test;
namespace ht = hbx::test;

constexpr uint16_t kPaper = 52000;
constexpr double kPixelUm = 110; // a module of 330 um at 3 pixels

// What one decode of the sheet gave: how often each symbol's message, the messages of no symbol,
// and the codes located but not read whose middle lies inside a symbol that was.
struct SheetRead {
    std::vector<int> times; // per symbol of the sheet
    std::vector<std::string> wrong;
    int located_in_read = 0;
};

SheetRead decode_sheet(const ht::Sheet &sheet)
{
    SheetRead out;
    out.times.assign(sheet.symbols.size(), 0);
    Handle h;
    EXPECT_EQ(h.status(), 0);
    hand_over(h, *sheet.image.get(), kPixelUm);
    const int codes = hbx_dec_mgr_decode(h, 0);
    std::vector<struct dpoint> located;
    for (int code = 0; code < codes; ++code) {
        TDecMgrDecodeInfo d{};
        EXPECT_EQ(hbx_dec_mgr_get_decode_info(h, &d, code), 0);
        if (d.MessageLength <= 0) {
            if (d.QuadCount > 0) {
                const iquad &q = d.Quads[0];
                located.push_back({(q.p[0].x + q.p[1].x + q.p[2].x + q.p[3].x) / 4.0,
                                   (q.p[0].y + q.p[1].y + q.p[2].y + q.p[3].y) / 4.0});
            }
            continue;
        }
        const std::string m = message_of(h, code);
        const auto at = std::find_if(sheet.symbols.begin(), sheet.symbols.end(),
                                     [&](const ht::SheetSymbol &s) { return s.message == m; });
        if (at == sheet.symbols.end())
            out.wrong.push_back(m);
        else
            ++out.times[size_t(at - sheet.symbols.begin())];
    }
    for (const struct dpoint &p : located)
        for (size_t k = 0; k < sheet.symbols.size(); ++k)
            out.located_in_read += out.times[k] > 0 && sheet.symbols[k].contains(p.x, p.y);
    return out;
}

// Symbols rendered without a quiet zone of their own, each pasted `gap` pixels after the one
// before, along a row (beside) or down a column.
ht::Sheet row_of(int zint_barcode, const std::vector<std::string> &data, int gap, bool beside, int width, int height)
{
    ht::Sheet sheet = ht::blank_sheet(width, height, kPaper);
    double x = 20, y = 20;
    for (const std::string &d : data) {
        const ht::Symbol s = ht::make_symbol(zint_barcode, d);
        const ht::Rendered r = ht::render_single(
            s, {.ppm = 3, .quiet_zone = 0}, {.blur_sigma = 0.6, .noise_sigma = 300, .seed = 3, .supersample = 3}, 0);
        ht::paste(sheet, r, d, x + r.image.width() / 2.0, y + r.image.height() / 2.0);
        (beside ? x : y) += (beside ? r.image.width() : r.image.height()) + gap;
    }
    return sheet;
}

// A symbol of a sheet: what zint makes of its data, and the message it reads as.
struct Label {
    ht::Symbol symbol;
    std::string message;
};

ht::Scene camera()
{
    return {.blur_sigma = 0.6, .noise_sigma = 300, .seed = 3, .supersample = 3};
}

// How closely labels are packed: the quiet zone each is rendered with, in modules, the pixels
// between the largest labels' images, and the pixels a module.
struct Packing {
    double zone = 10;
    int gap = 8;
    double ppm = 3;
};

ht::Rendered render_label(const Label &l, double angle_deg, Packing p)
{
    return ht::render_single(l.symbol, {.ppm = p.ppm, .angle_deg = angle_deg, .quiet_zone = p.zone}, camera());
}

// The labels in a grid `across` wide, the k-th turned by angle(k), each pasted as rendered in a cell
// as large as the largest turned label's image.
template <class Angle>
ht::Sheet grid_of(const std::vector<Label> &labels, int across, Angle angle, Packing p = {})
{
    std::vector<ht::Rendered> rendered;
    int cell_w = 0, cell_h = 0;
    for (size_t k = 0; k < labels.size(); ++k) {
        rendered.push_back(render_label(labels[k], angle(int(k)), p));
        cell_w = std::max(cell_w, rendered.back().image.width() + p.gap);
        cell_h = std::max(cell_h, rendered.back().image.height() + p.gap);
    }
    const int down = (int(labels.size()) + across - 1) / across;
    ht::Sheet sheet = ht::blank_sheet(across * cell_w + 40, down * cell_h + 40, kPaper);
    for (size_t k = 0; k < labels.size(); ++k) {
        const ht::Rendered &r = rendered[k];
        const int cx = 20 + int(k % size_t(across)) * cell_w + cell_w / 2, cy = 20 + int(k / size_t(across)) * cell_h + cell_h / 2;
        ht::paste(sheet, r, labels[k].message, cx + (r.image.width() % 2) / 2.0, cy + (r.image.height() % 2) / 2.0);
    }
    return sheet;
}

// Each label rendered alone at its angle on a sheet of its own reads once.
template <class Angle>
void expect_each_reads_alone(const std::vector<Label> &labels, Angle angle, Packing p = {})
{
    for (size_t k = 0; k < labels.size(); ++k)
        EXPECT_EQ(decode_sheet(grid_of({labels[k]}, 1, [&](int) { return angle(int(k)); }, p)).times, std::vector<int>{1})
            << labels[k].message << " alone";
}

// The GS1 check digit of a string of digits (weights 3 and 1 from its right end).
std::string check_digit(const std::string &digits)
{
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i)
        sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return std::string(1, char('0' + (10 - sum % 10) % 10));
}

// GS1 data of the k-th label: a GTIN of its own and a lot.
struct Gs1Label {
    std::string gtin, lot;
    explicit Gs1Label(int k)
    {
        char digits[16];
        std::snprintf(digits, sizeof digits, "0195212345%03d", k);
        gtin = digits + check_digit(digits);
        std::snprintf(digits, sizeof digits, "LOT%03d", k);
        lot = digits;
    }
};

} // namespace

// The k-th DataBar Expanded label (every other one Expanded Stacked of two or three segments a row).
Label expanded_label(int k)
{
    const Gs1Label g(k);
    const bool stacked = k % 2 != 0;
    return {ht::make_symbol(stacked ? BARCODE_DBAR_EXPSTK : BARCODE_DBAR_EXP, "[01]" + g.gtin + "[10]" + g.lot,
                            gs1_columns(stacked ? 2 + (k / 2) % 2 : 0)),
            "01" + g.gtin + "10" + g.lot};
}

// DataBar Expanded and Expanded Stacked turned by -20 to 19 degrees: the rows of a stacked symbol
// fall into neighbouring angle bins, and rows read in different bins stayed apart as located-only
// pieces of a symbol that read alone.
TEST(Sheets, DataBarExpandedAtAnglesEachReadOnce)
{
    std::vector<Label> labels;
    for (int k = 0; k < 12; ++k)
        labels.push_back(expanded_label(k));
    const auto angle = [](int k) { return double((k * 13) % 40 - 20); };
    expect_each_reads_alone(labels, angle);
    const SheetRead r = decode_sheet(grid_of(labels, 3, angle));
    EXPECT_EQ(r.times, std::vector<int>(labels.size(), 1));
    EXPECT_EQ(r.wrong, std::vector<std::string>{});
    EXPECT_EQ(r.located_in_read, 0);
}

// Rows of DataBar Expanded at 2.5 px a module turned in steps of 9 degrees: the lines along the
// rows of pixels across the symbols of a row give pieces of a stacked symbol turned well off them,
// which joined into more parts than the read of the whole symbol in its own angle peak and won over
// it, leaving the symbol located only (labels 27 and 29, at 243 and 261 degrees).
TEST(Sheets, DataBarExpandedReadsOverItsPiecesAlongThePixelRows)
{
    struct Labels {
        int first, count, across;
    };
    for (const Labels c : {Labels{24, 6, 6}, Labels{21, 9, 3}}) {
        SCOPED_TRACE(testing::Message() << "labels " << c.first << " to " << c.first + c.count - 1);
        std::vector<Label> labels;
        for (int k = c.first; k < c.first + c.count; ++k)
            labels.push_back(expanded_label(k));
        const auto angle = [&](int k) { return 9.0 * (c.first + k); };
        const Packing p{.ppm = 2.5};
        const SheetRead r = decode_sheet(grid_of(labels, c.across, angle, p));
        EXPECT_EQ(r.times, std::vector<int>(labels.size(), 1));
        EXPECT_EQ(r.wrong, std::vector<std::string>{});
        EXPECT_EQ(r.located_in_read, 0);
    }
}

// Two labels of that sheet side by side: a DataBar Expanded turned by 180 degrees, its bars square
// with the rows of pixels, after an Expanded Stacked turned by 171 or by 153 degrees. The lines
// across the first one's bars run on across its neighbour's, and a DataBar decode takes the
// characters of every symbol along its line: each line read a piece of the neighbour beyond the
// candidate, or nothing, and the first one was lost though it reads alone. Beside the one at 153
// degrees the lines along the rows of pixels across the flat one lay along the ends of its bars,
// at its top and bottom, and of the two lines read 25 px to either side of such a line, one ran
// beyond the bars: it was lost, nothing located. Beside those turned by 117, 225 and 297 degrees
// the lines across its middle read nothing and located nothing, so that no piece of them was read
// again; they are read up to the quiet zones between the two.
TEST(Sheets, DataBarExpandedBesideATurnedNeighbourReadsAlongItsLines)
{
    for (const int neighbour : {19, 17, 13, 25, 33}) {
        SCOPED_TRACE(testing::Message() << "beside label " << neighbour);
        const std::vector<Label> labels{expanded_label(neighbour), expanded_label(20)};
        const auto angle = [&](int k) { return k == 0 ? 9.0 * neighbour : 180; };
        const Packing p{.ppm = 2.5};
        expect_each_reads_alone(labels, angle, p);
        const SheetRead r = decode_sheet(grid_of(labels, 2, angle, p));
        EXPECT_EQ(r.times, std::vector<int>(labels.size(), 1));
        EXPECT_EQ(r.wrong, std::vector<std::string>{});
        EXPECT_EQ(r.located_in_read, 0);
    }
}

// DataBar, DataBar Stacked Omnidirectional and DataBar Limited in turn, the k-th with thirteen
// digits of its own (a Limited's starting with 01) and the check digit its message ends in.
std::vector<Label> databar_labels(int count)
{
    const int kinds[] = {BARCODE_DBAR_OMN, BARCODE_DBAR_OMNSTK, BARCODE_DBAR_LTD};
    std::vector<Label> labels;
    for (int k = 0; k < count; ++k) {
        const int j = k + k / 3;
        char digits[16];
        std::snprintf(digits, sizeof digits, "0%06d%06d", 952120 + j, 34500 + 7 * j);
        if (kinds[k % 3] == BARCODE_DBAR_LTD)
            digits[1] = '1';
        labels.push_back({ht::make_symbol(kinds[k % 3], digits), digits + check_digit(digits)});
    }
    return labels;
}

// DataBar, DataBar Stacked Omnidirectional and DataBar Limited packed with 4 modules of quiet zone
// and turned every way: the finder joined a row of one symbol to a row of another far off into a
// piece of neither, which then won over a read of the symbol it overlapped.
TEST(Sheets, DataBarTurnedEveryWayEachReadOnce)
{
    const std::vector<Label> labels = databar_labels(24);
    const auto angle = [](int k) { return double((k * 37) % 360); };
    const Packing packed{.zone = 4, .gap = 0};
    expect_each_reads_alone(labels, angle, packed);
    const SheetRead r = decode_sheet(grid_of(labels, 8, angle, packed));
    EXPECT_EQ(r.times, std::vector<int>(labels.size(), 1));
    EXPECT_EQ(r.wrong, std::vector<std::string>{});
    EXPECT_EQ(r.located_in_read, 0);
}

// 80 of them at 2.5 px a module, 10 a row (3100 x 2488 pixels). Lines along the bars of a Limited
// turned by 104 degrees read it twice, each a strip of its bars, whose outlines lay side by side
// without overlapping, and the station sent it twice. The lines along the rows of pixels across
// the sheet make a steep maximum of the angle histogram, on whose flank lay the segments of a
// DataBar turned by 87 degrees, in no peak: it was never searched at its angle.
TEST(Sheets, DataBarTurnedEveryWayAtTwoAndAHalfPixelsEachReadOnce)
{
    const std::vector<Label> labels = databar_labels(80);
    const auto angle = [](int k) { return double((k * 37) % 360); };
    const SheetRead r = decode_sheet(grid_of(labels, 10, angle, {.zone = 4, .gap = 0, .ppm = 2.5}));
    EXPECT_EQ(r.times, std::vector<int>(labels.size(), 1));
    EXPECT_EQ(r.wrong, std::vector<std::string>{});
    EXPECT_EQ(r.located_in_read, 0);
}

// MicroPDF417 symbols of 3 px a module a few pixels apart (their quiet zone is one module): side by
// side at 6 to 12 px neither read, as the lines along the rows of pixels run across both and were
// judged in the gap between them, and two reads whose outlines met over a pixel counted as one.
TEST(Sheets, MicroPdf417AFewPixelsApartEachReadOnce)
{
    struct Case {
        int gap;
        bool beside;
        int count;
    };
    for (const Case c : {Case{6, true, 2}, Case{9, true, 3}, Case{12, true, 2}, Case{24, true, 2}, Case{6, false, 3}}) {
        SCOPED_TRACE(testing::Message() << c.count << " symbols " << c.gap << " px apart, "
                                        << (c.beside ? "side by side" : "one above the other"));
        std::vector<std::string> data;
        for (int k = 0; k < c.count; ++k)
            data.push_back("MPDF-0" + std::to_string(k + 1));
        const int width = c.beside ? 1024 : 400, height = c.beside ? 160 : 240;
        for (const std::string &d : data)
            ASSERT_EQ(decode_sheet(row_of(BARCODE_MICROPDF417, {d}, c.gap, c.beside, width, height)).times,
                      std::vector<int>{1}) << d << " alone";
        const SheetRead r = decode_sheet(row_of(BARCODE_MICROPDF417, data, c.gap, c.beside, width, height));
        EXPECT_EQ(r.times, std::vector<int>(size_t(c.count), 1));
        EXPECT_EQ(r.wrong, std::vector<std::string>{});
        EXPECT_EQ(r.located_in_read, 0);
    }
}

// A rectangular Data Matrix of 12 x 26 modules at 5 px turned by -7 degrees, alone in a frame at two
// places: its L was found at both, but at one of them the probes across its long track gave runs
// too uneven to count, and the turned open sides that saw the track (13 and 11 transitions) ended
// with a pass of the square shape, which counted nothing. The candidate kept that nought as what it
// had seen: its legs were not fitted again, and as a failed L it kept the Ls about it untried. It
// read at one place only (on a 4096 x 4096 sheet of 100 mixed symbols, lost at one of four places).
TEST(Sheets, SmallRectangularDataMatrixReadsWhereverItLies)
{
    const std::string message = "HBX probe DM 89";
    const ht::Symbol s = ht::make_symbol(BARCODE_DATAMATRIX, message);
    ASSERT_EQ(s.rows, 12);
    const ht::Rendered r = ht::render_single(s, {.ppm = 5, .angle_deg = -7, .quiet_zone = 10}, camera());
    for (const auto &[x, y] : {std::pair{743, 564}, std::pair{487, 308}}) {
        SCOPED_TRACE(testing::Message() << "at " << x << ", " << y);
        ht::Sheet sheet = ht::blank_sheet(1024, 1024, kPaper);
        ht::paste(sheet, r, message, x + (r.image.width() % 2) / 2.0, y + (r.image.height() % 2) / 2.0);
        const SheetRead got = decode_sheet(sheet);
        EXPECT_EQ(got.times, std::vector<int>{1});
        EXPECT_EQ(got.wrong, std::vector<std::string>{});
    }
}
