// PDF417, MicroPDF417 and composite components through the exports: every row of a zint symbol is
// sampled as one scan line, the polyscan assembles the rows, corrects them and decodes the message;
// rows left out within the error-correction budget still decode, beyond it the symbol stays
// incomplete with a row dump, never with wrong data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <zint.h>

#include <hbx/sampling.h>

#include "pdf417_rows.h"
#include "support/line_decode.h"
#include "support/result_tree.h"
#include "support/verify.h"

using namespace lineartest;
using hbx::linear::Pdf417Info;

namespace {

constexpr double kX = 250; // micrometres per module

struct Read {
    PolyscanPtr ps;
    std::vector<LineResult> lines;
    std::vector<hbx::test::ElementRow> rows;
    double spm = 0;
};

hbx::test::ScanLineOptions line_options(double spm)
{
    hbx::test::ScanLineOptions o;
    o.samples_per_module = spm;
    o.phase = 0.3;
    return o;
}

// Samples the given rows of a symbol (all when empty), one line each, forced to PDF417.
Read read_rows(const hbx::test::Symbol &symbol, std::vector<int> which = {}, double spm = 4.5)
{
    if (which.empty())
        for (int r = 0; r < symbol.rows; ++r)
            which.push_back(r);
    Read rd;
    rd.ps = new_polyscan(int(which.size()) + 2);
    rd.spm = spm;
    for (int r : which) {
        hbx::test::ElementRow row = hbx::test::element_row(symbol, r);
        LineResult lr = decode_line(rd.ps.get(), hbx::test::sample_row(row, line_options(spm)), kX, 0,
                                    HBX_SYMBOLOGY_PDF417);
        if (lr.rc == 0) {
            rd.lines.push_back(std::move(lr));
            rd.rows.push_back(std::move(row));
        }
    }
    return rd;
}

// The rows of a read graded as the decode manager verifies them: each sampled again through the
// aperture asked for, as that scan's reference profile.
Verification graded(const Read &rd)
{
    return verify(rd.ps.get(), rd.lines, [&](std::size_t i, int aperture) {
        return resample(rd.rows[i], line_options(rd.spm), rd.lines[i].pitch_um)(i, aperture);
    });
}

Pdf417Info info_of(hbx_polyscan *ps)
{
    return Pdf417Info::of(combined_result(ps).chars->flags);
}

// The PDF417 rows of a zint symbol: zint draws each row once (its row heights may repeat a row).
int pdf417_rows(const hbx::test::Symbol &symbol)
{
    return symbol.rows;
}

std::string digits(std::size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += char('0' + rng() % 10);
    return s;
}

std::string all_bytes()
{
    std::string s;
    for (int b = 0; b < 256; ++b)
        s += char(b);
    return s;
}

} // namespace

// A seeded subset of the 30 columns x 9 levels, each with one of four kinds of data.
TEST(Pdf417Symbols, StandardSymbolsDecodeExactly)
{
    const std::vector<std::string> data{
        "PDF417 text: Hello, World! (mixed) & punctuation ~ {braces} 0123",
        all_bytes(),
        digits(120, 7),
        "Mixed 12345678901234567890 text\x01\x02 bytes \xE9\xFF and more 987654321098765",
    };
    std::mt19937 rng(46);
    std::vector<std::pair<int, int>> cases{{1, 0}, {30, 8}, {2, 5}, {17, 2}};
    for (int i = 0; i < 6; ++i) {
        // One draw per statement: the order of evaluation of arguments differs between compilers.
        const int columns = 1 + int(rng() % 30);
        cases.emplace_back(columns, int(rng() % 9));
    }
    int k = 0;
    for (const auto &[columns, level] : cases) {
        const std::string &message_bytes = data[std::size_t(k++) % data.size()];
        hbx::test::SymbolOptions so;
        so.option_1 = level;
        so.option_2 = columns;
        so.input_mode = DATA_MODE;
        hbx::test::Symbol symbol;
        try {
            symbol = hbx::test::make_symbol(BARCODE_PDF417, message_bytes, so);
        } catch (const std::exception &) {
            continue; // a level zint cannot fit at this width
        }
        SCOPED_TRACE(std::to_string(columns) + " columns, level " + std::to_string(level));
        Read rd = read_rows(symbol);
        ASSERT_EQ(int(rd.lines.size()), pdf417_rows(symbol));
        EXPECT_EQ(message(rd.ps.get()), escaped(message_bytes));
        EXPECT_EQ(hbx_linear_get_incomplete(rd.ps.get()), 0);
        EXPECT_EQ(hbx_linear_get_rowcount(rd.ps.get()), pdf417_rows(symbol));
        const Pdf417Info in = info_of(rd.ps.get());
        EXPECT_FALSE(in.micro);
        EXPECT_EQ(in.rows, pdf417_rows(symbol));
        // zint widens a symbol whose data would need more than 90 rows: its own width counts (start,
        // indicators and codewords of 17 modules, a stop of 18).
        EXPECT_EQ(in.columns, (symbol.cols - 1) / 17 - 4);
        EXPECT_GE(in.columns, columns);
        EXPECT_EQ(in.ec, 2 << level);
    }
}

// Every MicroPDF417 size: data grows until zint has drawn each of the 34 sizes; messages start with
// digits, text or bytes. Under the sanitizers a seeded dozen of them are read (the reads are slow
// there), otherwise all.
TEST(Pdf417Symbols, AllMicroSizesDecodeExactly)
{
    auto columns_of = [](const hbx::test::Symbol &s) {
        // RAPs of 10 modules, codewords of 17 and the stop bar.
        switch (s.cols) {
        case 38: return 1;
        case 55: return 2;
        case 82: return 3;
        case 99: return 4;
        default: return 0;
        }
    };
    std::map<std::pair<int, int>, std::string> sizes;
    for (int columns = 1; columns <= 4; ++columns) {
        for (std::size_t n = 1; n < 400; n += 1 + n / 16) {
            const std::string body = digits(n, uint32_t(n));
            const std::string text = n % 3 == 0 ? body + "Ab" : n % 3 == 1 ? "Ab" + body : "\xE9" + body;
            hbx::test::SymbolOptions so;
            so.option_2 = columns;
            hbx::test::Symbol symbol;
            try {
                symbol = hbx::test::make_symbol(BARCODE_MICROPDF417, text, so);
            } catch (const std::exception &) {
                break;
            }
            sizes.emplace(std::make_pair(columns_of(symbol), symbol.rows), text);
        }
    }
    ASSERT_EQ(sizes.size(), 34u);
    std::vector<std::pair<std::pair<int, int>, std::string>> chosen(sizes.begin(), sizes.end());
#if defined(__SANITIZE_ADDRESS__)
    std::mt19937 rng(24728);
    std::shuffle(chosen.begin() + 1, chosen.end() - 1, rng);
    chosen.erase(chosen.begin() + 12, chosen.end() - 1);
#endif
    for (const auto &[size, text] : chosen) {
        const auto [columns, rows] = size;
        SCOPED_TRACE(std::to_string(columns) + " columns, " + std::to_string(rows) + " rows");
        hbx::test::SymbolOptions so;
        so.option_2 = columns;
        const hbx::test::Symbol symbol = hbx::test::make_symbol(BARCODE_MICROPDF417, text, so);
        Read rd = read_rows(symbol);
        ASSERT_EQ(int(rd.lines.size()), rows);
        EXPECT_EQ(message(rd.ps.get()), escaped(text));
        EXPECT_EQ(hbx_linear_get_incomplete(rd.ps.get()), 0);
        EXPECT_EQ(hbx_linear_get_rowcount(rd.ps.get()), rows);
        const Pdf417Info in = info_of(rd.ps.get());
        EXPECT_TRUE(in.micro);
        EXPECT_FALSE(in.composite);
        EXPECT_EQ(in.columns, columns);
        EXPECT_EQ(in.rows, rows);
    }
}

// Real symbols read row by row and graded: the result tree gives zint's rows, columns and level,
// the clean reads' full yield and unused error correction, and the row height of the given symbol
// height; a MicroPDF417 of 4 rows at X = 250 um, 2 mm high, has rows of 2.0 modules and passes.
TEST(Pdf417Symbols, ResultTreeFiguresOfRealSymbols)
{
    struct Case {
        int barcode;
        int columns;
        int level; // -1: MicroPDF417, no level
        std::string text;
    } cases[] = {
        {BARCODE_PDF417, 1, 0, "PDF417"},
        {BARCODE_PDF417, 4, 3, "Rows, columns and level of a PDF417 symbol " + digits(20, 1)},
        {BARCODE_PDF417, 9, 5, all_bytes()},
        {BARCODE_PDF417, 30, 8, digits(60, 2)},
        {BARCODE_MICROPDF417, 4, -1, "1234"},
        {BARCODE_MICROPDF417, 1, -1, "Micro " + digits(12, 3)},
        {BARCODE_MICROPDF417, 3, -1, digits(90, 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.barcode) + ", " + std::to_string(c.columns) + " columns, level " +
                     std::to_string(c.level));
        hbx::test::SymbolOptions so;
        so.option_1 = c.level;
        so.option_2 = c.columns;
        so.input_mode = DATA_MODE;
        const hbx::test::Symbol symbol = hbx::test::make_symbol(c.barcode, c.text, so);
        const bool micro = c.barcode == BARCODE_MICROPDF417;
        Read rd = read_rows(symbol);
        ASSERT_EQ(int(rd.lines.size()), symbol.rows);
        EXPECT_EQ(message(rd.ps.get()), escaped(c.text));
        EXPECT_EQ(hbx_linear_get_incomplete(rd.ps.get()), 0);
        EXPECT_EQ(hbx_linear_get_rowcount(rd.ps.get()), symbol.rows);
        ASSERT_EQ(graded(rd).avg_rc, 0);

        std::vector<double> scan_lines; // one horizontal line per row, 4 pixels apart
        for (std::size_t i = 0; i < rd.lines.size(); ++i) {
            const double y = 100.0 + 4.0 * double(i), n = double(rd.lines[i].line.samples.size());
            scan_lines.insert(scan_lines.end(), {20.0, y, 20.0 + n, y});
        }
        const double height_mm = symbol.height() * kX / 1000.0;
        Tree t;
        ASSERT_GT(hbx_linear_get_params(&t.root, rd.ps.get(), scan_lines.data(), nullptr,
                                        rd.lines.front().out.symbol_start, 0, height_mm, 0, 1), 0);
        ASSERT_NE(child(t.root, hbx_param_rows), nullptr);
        EXPECT_EQ(child(t.root, hbx_param_rows)->p.base.u.i, symbol.rows);
        EXPECT_EQ(child(t.root, hbx_param_columns)->p.base.u.i, c.columns);
        const hbx_param *level = child(t.root, hbx_param_qr_ecc_level);
        if (micro) {
            EXPECT_EQ(level, nullptr);
        } else {
            ASSERT_NE(level, nullptr);
            EXPECT_EQ(level->p.base.u.i, c.level);
        }
        for (int32_t id : {hbx_param_unused_error_correction, hbx_param_codeword_yield}) {
            const hbx_param *n = child(t.root, id);
            ASSERT_NE(n, nullptr) << id;
            EXPECT_DOUBLE_EQ(n->p.iso.value.u.d.value, 100.0) << id;
            EXPECT_DOUBLE_EQ(n->p.iso.grade.u.d.value, 4.0) << id;
        }
        // The rows as zint drew them: 2 modules in MicroPDF417, 3 in PDF417.
        const double drawn = symbol.height() / symbol.rows;
        EXPECT_DOUBLE_EQ(drawn, micro ? 2.0 : 3.0);
        if (micro && c.columns == 4) { // "1234": the 4-row size, 2 mm high
            ASSERT_EQ(symbol.rows, 4);
            EXPECT_DOUBLE_EQ(height_mm, 2.0);
        }
        const hbx_param *h = child(t.root, hbx_param_row_height);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->p.dim.unit, hbx_unit_modules);
        // As shown, with one decimal, through the X measured off the reads.
        EXPECT_EQ(h->p.dim.value.u.d.decimals, 1);
        EXPECT_DOUBLE_EQ(std::round(h->p.dim.value.u.d.value * 10) / 10, drawn) << h->p.dim.value.u.d.value;
        EXPECT_DOUBLE_EQ(h->p.dim.min.u.d.value, micro ? 2.0 : 3.0);
        EXPECT_EQ(h->p.dim.status, hbx_status_pass);
    }
}

// Rows left out: within the error-correction budget the symbol decodes and its codeword grading
// counts the missing codewords; beyond it, or with too few rows, the polyscan stays incomplete with
// the row count and no message (a row dump kept for diagnosis, never data).
TEST(Pdf417Symbols, MissingRowsWithinAndBeyondTheBudget)
{
    hbx::test::SymbolOptions so;
    so.option_1 = 3; // E = 16: h = 13 erasures
    so.option_2 = 4;
    const std::string text = "Rows left out of a PDF417 symbol are erasures: " + digits(40, 3);
    const hbx::test::Symbol symbol = hbx::test::make_symbol(BARCODE_PDF417, text, so);
    const int rows = pdf417_rows(symbol);
    ASSERT_GE(rows, 10);
    auto without = [&](std::set<int> left_out) {
        std::vector<int> which;
        for (int r = 0; r < rows; ++r)
            if (!left_out.count(r))
                which.push_back(r);
        return read_rows(symbol, which);
    };

    // Three rows of four codewords: 12 erasures of 13.
    Read rd = without({1, 4, 7});
    EXPECT_EQ(message(rd.ps.get()), text);
    EXPECT_EQ(hbx_linear_get_incomplete(rd.ps.get()), 0);
    const Verification v = graded(rd);
    ASSERT_EQ(v.avg_rc, 0);
    EXPECT_NEAR(rd.ps->pdf417.unused_ec, 1.0f / 13.0f, 1e-6);
    EXPECT_NEAR(rd.ps->pdf417.codeword_yield, float(rows - 3) / float(rows), 1e-6);
    EXPECT_EQ(rd.ps->pdf417.level, 3);
    EXPECT_EQ(message(rd.ps.get()), text);

    // Four rows: 16 erasures, more than the correction can take. No message; the row dump stays
    // for diagnosis.
    Read beyond = without({1, 4, 7, 9});
    EXPECT_EQ(message(beyond.ps.get()), "<none>");
    const std::string dump = combined_text(beyond.ps.get());
    EXPECT_EQ(hbx_linear_get_incomplete(beyond.ps.get()), 1);
    EXPECT_EQ(hbx_linear_get_rowcount(beyond.ps.get()), rows);
    EXPECT_EQ(dump.rfind("START,", 0), 0u) << dump;
    EXPECT_NE(dump.find(",std,count=" + std::to_string(rows - 4) + ",rrc=" + std::to_string(rows)),
              std::string::npos) << dump;

    // Half the rows: too few to try.
    std::set<int> half;
    for (int r = 0; r < rows; r += 2)
        half.insert(r);
    Read few = without(half);
    ASSERT_EQ(int(few.lines.size()), rows - int(half.size()));
    EXPECT_EQ(message(few.ps.get()), "<none>");
    const std::string few_dump = combined_text(few.ps.get());
    EXPECT_EQ(hbx_linear_get_incomplete(few.ps.get()), 1);
    EXPECT_EQ(hbx_linear_get_rowcount(few.ps.get()), rows);
    EXPECT_NE(few_dump.find(":0,std,count=" + std::to_string(few.lines.size())), std::string::npos) << few_dump;
}

// A line taken from a rendered, slightly turned symbol, from the start of one row to the end of the
// next, votes its left part into the first row and, once its codewords change cluster, the rest into
// the next; the row it enters is never read straight, so its left half stays unread. The codeword
// it crosses the row boundary in reads as neither row's: the reader is set to go on past it.
TEST(Pdf417Symbols, RenderedLineCrossingRows)
{
    struct Tolerant {
        Tolerant() { EXPECT_EQ(init_with_settings("[PDF417]\nstruc=0,0,0,1,0\n"), 0); }
        ~Tolerant() { EXPECT_EQ(init_with_settings("[PDF417]\nstruc=1,0,0,1,0\n"), 0); }
    } tolerant;
    hbx::test::SymbolOptions so;
    so.option_1 = 2; // E = 8: h = 5
    so.option_2 = 5;
    const std::string text = "Skewed lines cross rows of a PDF417 symbol: " + digits(30, 5);
    const hbx::test::Symbol symbol = hbx::test::make_symbol(BARCODE_PDF417, text, so);
    ASSERT_GE(symbol.rows, 6);
    hbx::test::Placement place;
    place.ppm = 4.5;
    place.angle_deg = 2;
    place.quiet_zone = 4;
    hbx::test::Scene scene;
    scene.blur_sigma = 0.6;
    scene.noise_sigma = 300;
    scene.supersample = 4;
    const hbx::test::Rendered rendered = hbx::test::render_single(symbol, place, scene);
    const hbx::test::Geometry &g = rendered.geometry.front();
    std::vector<double> centre; // of each row, in modules from the top
    double top = 0;
    for (double h : symbol.row_height) {
        centre.push_back(top + h / 2);
        top += h;
    }

    // The line through the symbol's left edge at height v0 and its right edge at v1, run on through
    // the quiet zones, one sample per pixel.
    auto read_line = [&](hbx_polyscan *ps, double v0, double v1) {
        const double margin = 3, slope = (v1 - v0) / symbol.cols;
        const struct dpoint from = g.to_image(-margin, v0 - margin * slope);
        const struct dpoint to = g.to_image(symbol.cols + margin, v1 + margin * slope);
        hbx::test::ScanLine line;
        line.samples.resize(std::size_t(std::hypot(to.x - from.x, to.y - from.y)));
        line.samples_per_module = double(line.samples.size()) / (symbol.cols + 2 * margin);
        EXPECT_EQ(get_scanline(line.samples.data(), int(line.samples.size()), rendered.image.get(), &from, &to, 0),
                  0);
        return decode_line(ps, line, kX, 0, HBX_SYMBOLOGY_PDF417).rc;
    };

    const int skipped = 3; // read only by the skewed line, from row 2
    PolyscanPtr straight = new_polyscan(symbol.rows + 2), skewed = new_polyscan(symbol.rows + 2);
    for (int r = 0; r < symbol.rows; ++r) {
        ASSERT_EQ(read_line(straight.get(), centre[std::size_t(r)], centre[std::size_t(r)]), 0) << "row " << r;
        if (r != skipped) {
            ASSERT_EQ(read_line(skewed.get(), centre[std::size_t(r)], centre[std::size_t(r)]), 0) << "row " << r;
        }
    }
    ASSERT_EQ(read_line(skewed.get(), centre[skipped - 1], centre[skipped]), 0);
    ASSERT_EQ(message(straight.get()), text);
    EXPECT_EQ(message(skewed.get()), text);
    EXPECT_EQ(hbx_linear_get_incomplete(skewed.get()), 0);
    EXPECT_EQ(hbx_linear_get_rowcount(skewed.get()), symbol.rows);

    const Pdf417Info in = info_of(skewed.get());
    ASSERT_EQ(in.columns, 5);
    const auto &truth = combined_result(straight.get()).chars->items;
    const auto &cells = combined_result(skewed.get()).chars->items;
    auto cell = [&](const auto &m, int row, int item) { return m[std::size_t(row * in.row_length + item)]; };
    // Row 2 whole; in row 3 nothing but what the line read after crossing, which holds its right
    // indicator and stop, and never a codeword of another row.
    for (int j = 0; j < in.row_length; ++j) {
        EXPECT_EQ(cell(cells, skipped - 1, j), cell(truth, skipped - 1, j)) << "row 2, item " << j;
        const int v = cell(cells, skipped, j);
        EXPECT_TRUE(v < 0 || v == cell(truth, skipped, j)) << "row 3, item " << j << ": " << v;
    }
    for (int j : {0, 1, 2})
        EXPECT_LT(cell(cells, skipped, j), 0) << "row 3, item " << j;
    for (int j : {in.row_length - 3, in.row_length - 2, in.row_length - 1})
        EXPECT_EQ(cell(cells, skipped, j), cell(truth, skipped, j)) << "row 3, item " << j;
}

// Composite components: their element strings, linked by column count (CC-C: 13).
TEST(Pdf417Symbols, CompositeComponents)
{
    std::string big;
    for (int ai = 91; ai <= 99; ++ai) {
        big += "[" + std::to_string(ai) + "]";
        // Lower case and punctuation take the most bits per character.
        for (int i = 0; i < 90; ++i)
            big += i % 3 == 0 ? '!' : char('a' + (i * 7 + ai) % 26);
    }
    for (const char *ai : {"240", "241", "250", "251"}) {
        big += std::string("[") + ai + "]";
        for (int i = 0; i < 30; ++i)
            big += i % 3 == 0 ? '%' : char('z' - i % 26);
    }
    auto element_string = [](const std::string &gs1) {
        std::string out;
        for (std::size_t i = 0; i < gs1.size(); ++i) {
            if (gs1[i] == '[') {
                if (!out.empty())
                    out += "\\1"; // the FNC1 after a variable-length field, escaped
                continue;
            }
            if (gs1[i] != ']')
                out += gs1[i];
        }
        return out;
    };
    struct Case {
        int barcode;
        int cc;
        const char *primary;
        std::string data;
    } cases[] = {
        {BARCODE_EANX_CC, 1, "331234567890", "[21]A12345678"},
        {BARCODE_EANX_CC, 2, "331234567890", "[21]A12345678[10]ABCDEFGHIJKLMNOPQRST"},
        {BARCODE_UPCA_CC, 1, "12345678901", "[10]LOT42"},
        {BARCODE_GS1_128_CC, 1, "[01]12345678901231", "[10]ABC123"},
        {BARCODE_GS1_128_CC, 2, "[01]12345678901231", "[10]ABC123[21]SERIAL00012345"},
        {BARCODE_GS1_128_CC, 3, "[01]12345678901231", "[10]ABC123[21]SERIAL00012345"},
        {BARCODE_GS1_128_CC, 3, "[01]12345678901231", big},
        {BARCODE_DBAR_OMN_CC, 1, "12345678901231", "[10]ABC"},
        {BARCODE_DBAR_LTD_CC, 2, "12345678901231", "[21]XYZ9876543210"},
        {BARCODE_DBAR_EXP_CC, 1, "[01]12345678901231", "[10]EXP1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.barcode) + " CC " + std::to_string(c.cc) + " " + c.data.substr(0, 20));
        hbx::test::SymbolOptions so;
        so.option_1 = c.cc;
        so.primary = c.primary;
        so.input_mode = GS1_MODE;
        const hbx::test::Symbol symbol = hbx::test::make_symbol(c.barcode, c.data, so);
        Read rd = read_rows(symbol);
        ASSERT_GE(rd.lines.size(), 3u);
        EXPECT_EQ(message(rd.ps.get()), element_string(c.data));
        EXPECT_EQ(hbx_linear_get_incomplete(rd.ps.get()), 0);
        const Pdf417Info in = info_of(rd.ps.get());
        EXPECT_TRUE(in.composite);
        EXPECT_EQ(in.micro, c.cc != 3);
        EXPECT_EQ(hbx_linear_get_linktype(rd.ps.get()), c.cc == 3 ? 13 : 8 + in.columns);
        EXPECT_EQ(hbx_linear_get_desired_aperture(rd.ps.get()), 150);
        if (c.data.size() > 500) { // a CC-C near its largest size
            EXPECT_GT(in.rows * in.columns - in.ec, 740) << in.rows << " x " << in.columns;
        }
    }
}

// A MicroPDF417 read in part: within its budget it decodes; with rows missing it stays incomplete
// with its row count and a row dump.
TEST(Pdf417Symbols, MicroRowsMissing)
{
    hbx::test::SymbolOptions so;
    so.option_2 = 3;
    const std::string text = "MicroPDF417 rows " + digits(20, 11);
    const hbx::test::Symbol symbol = hbx::test::make_symbol(BARCODE_MICROPDF417, text, so);
    ASSERT_GE(symbol.rows, 8);
    std::vector<int> all_but_one, half;
    for (int r = 0; r < symbol.rows; ++r) {
        if (r != 2)
            all_but_one.push_back(r);
        if (r % 2 == 0)
            half.push_back(r);
    }
    Read most = read_rows(symbol, all_but_one);
    // One row of three codewords missing is within the correction's reach, but the rows read are
    // fewer than the symbol's: the symbol is not taken as complete, and has no message.
    EXPECT_EQ(message(most.ps.get()), "<none>");
    const std::string m = combined_text(most.ps.get());
    EXPECT_EQ(hbx_linear_get_rowcount(most.ps.get()), symbol.rows);
    EXPECT_EQ(hbx_linear_get_incomplete(most.ps.get()), 1);
    EXPECT_NE(m.find(",micro,count=" + std::to_string(symbol.rows - 1)), std::string::npos) << m;

    Read few = read_rows(symbol, half);
    EXPECT_EQ(message(few.ps.get()), "<none>");
    const std::string f = combined_text(few.ps.get());
    EXPECT_EQ(hbx_linear_get_incomplete(few.ps.get()), 1);
    EXPECT_EQ(hbx_linear_get_rowcount(few.ps.get()), symbol.rows);
    EXPECT_EQ(f.rfind("[", 0), 0u) << f;
    EXPECT_EQ(f.find(text), std::string::npos);
}
