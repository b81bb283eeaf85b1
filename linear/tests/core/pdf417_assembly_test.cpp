// PDF417 row assembly, error correction and data decoding on crafted rows and codewords: the voting
// of skewed rows and row indicators, tied cells, the micro/standard choice, the capacity rules of
// the correction, the row dump text, and the compaction and composite cases that matter.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <hbx/rs.h>

#include "pdf417_assembly.h"
#include "pdf417_data.h"
#include "pdf417_rows.h"
#include "symbology.h"

using namespace hbx::linear;

namespace {

using Rows = std::vector<std::vector<int32_t>>;

// Error-correction codewords of a data word.
std::vector<int> with_parity(std::vector<int> data, int ec)
{
    const int n = int(data.size()) + ec;
    rs_codec *rs = nullptr;
    EXPECT_EQ(rs_init_pdf417(&rs, n, int(data.size())), RS_OK);
    std::vector<int> parity(std::size_t(ec), 0);
    rs_encode(rs, data.data(), parity.data());
    rs_free(rs);
    data.insert(data.end(), parity.begin(), parity.end());
    return data;
}

// The information word of a standard PDF417 of `rows` x `c` with `ec` error-correction codewords.
Pdf417Info standard_info(int rows, int c, int ec)
{
    Pdf417Info in;
    in.row_length = c + 4;
    in.columns = c;
    in.rows = rows;
    in.ec = ec;
    return in;
}

// The rows of a standard PDF417 of `rows` x `c` at `level` holding `data` (after the length
// descriptor, padded with 900) as clean scans read them.
Rows standard_rows(int rows, int c, int level, std::vector<int> data)
{
    const int ec = 2 << level, k = rows * c - ec;
    data.insert(data.begin(), k);
    data.resize(std::size_t(k), 900);
    const std::vector<int> word = with_parity(data, ec);
    Rows out;
    for (int r = 0; r < rows; ++r) {
        const int cluster = r % 3 * 3, base = 30 * (r / 3);
        const int rows_part = base + (rows - 1) / 3, level_part = base + level * 3 + (rows - 1) % 3,
                  cols_part = base + c - 1;
        const int left = cluster == 0 ? rows_part : cluster == 3 ? level_part : cols_part;
        const int right = cluster == 0 ? cols_part : cluster == 3 ? rows_part : level_part;
        std::vector<int32_t> items{929, cluster * 1024 + left};
        for (int j = 0; j < c; ++j)
            items.push_back(cluster * 1024 + word[std::size_t(r * c + j)]);
        items.push_back(cluster * 1024 + right);
        items.push_back(930);
        out.push_back(items);
    }
    return out;
}

struct Assembly {
    LinearResult combined;
    int rc = -99;
    int row_count = 0;
    std::vector<int> row_numbers;

    std::string text() const { return std::string(combined.data->bytes.begin(), combined.data->bytes.end()); }
    Pdf417Info info() const { return Pdf417Info::of(combined.chars->flags); }
    int32_t cell(int row, int j) const
    {
        return combined.chars->items[std::size_t((row - 1) * info().row_length + j)];
    }
};

Assembly assemble(const Rows &rows, std::vector<int> weights = {})
{
    std::vector<LinearResult> groups;
    for (const auto &r : rows) {
        groups.emplace_back();
        *groups.back().symbology = kPdf417;
        groups.back().chars->items = r;
    }
    std::vector<const LinearResult *> ptrs;
    for (const LinearResult &g : groups)
        ptrs.push_back(&g);
    if (weights.empty())
        weights.assign(rows.size(), 1);
    Assembly a;
    a.row_numbers.assign(rows.size(), -5);
    a.rc = pdf417_assemble_rows(a.combined, a.row_count, a.row_numbers, ptrs, weights);
    return a;
}

// "AB" in text compaction.
const std::vector<int> kAB{1};

} // namespace

TEST(Pdf417Assembly, SmallestSymbolNeedsAllItsRows)
{
    // 3 rows, 3 columns, E = 2: E / c = 0, so every row must be read.
    const Rows rows = standard_rows(3, 3, 0, kAB);
    const Assembly full = assemble(rows);
    EXPECT_EQ(full.rc, 0);
    EXPECT_EQ(full.text(), "AB");
    EXPECT_EQ(full.row_count, 3);
    EXPECT_EQ(full.row_numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(full.info().ec, 2);

    // Two rows: incomplete, the row dump of the first row stands as the message, the rows counted.
    const Assembly two = assemble({rows[0], rows[2]});
    EXPECT_EQ(two.rc, kPdfRowsMissing);
    EXPECT_EQ(two.row_count, 3);
    EXPECT_EQ(two.text().rfind("START,0:000,", 0), 0u) << two.text();
    EXPECT_NE(two.text().find("STOP\n:0,std,count=2,rrc=3\n"), std::string::npos) << two.text();
    // One group is no symbol at all.
    EXPECT_EQ(assemble({rows[0]}).rc, kPdfOneGroup);
}

TEST(Pdf417Assembly, SkewedRowVotesIntoTheNextRow)
{
    // Row 4 (cluster 0) read as far as its first data codeword, then row 5 (cluster 3).
    const Rows rows = standard_rows(6, 4, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    std::vector<int32_t> skewed(rows[3].begin(), rows[3].begin() + 3);
    skewed.insert(skewed.end(), rows[4].begin() + 3, rows[4].end());
    const Assembly a = assemble({rows[0], rows[1], rows[2], rows[3], skewed, rows[5]});
    EXPECT_EQ(a.rc, 0) << a.text();
    EXPECT_EQ(a.row_numbers[4], 4);
    for (int j = 3; j < 8; ++j)
        EXPECT_EQ(a.cell(5, j), rows[4][std::size_t(j)]) << j;
    EXPECT_EQ(a.cell(5, 2), -1); // row 5's first data codeword was never read: an erasure
    EXPECT_EQ(a.cell(4, 5), rows[3][5]);
}

TEST(Pdf417Assembly, RightIndicatorInClusterZeroVotesColumns)
{
    // Row 3's left indicator (the only left one that gives columns) unread: the columns come from
    // row 1's right indicator, whose cluster 0 counts as 6.
    Rows rows = standard_rows(3, 4, 2, {1, 2, 3});
    rows[2][1] = -1;
    const Assembly a = assemble(rows);
    EXPECT_EQ(a.rc, 0) << a.text();
    EXPECT_EQ(a.info().columns, 4);
    EXPECT_EQ(a.info().rows, 3);
    EXPECT_EQ(a.text(), "ABACAD");
}

TEST(Pdf417Assembly, TiedVotesLeaveAnErasure)
{
    Rows rows = standard_rows(3, 4, 2, {1, 2, 3});
    std::vector<int32_t> other = rows[1];
    other[3] = 3 * 1024 + 77;
    const Assembly a = assemble({rows[0], rows[1], other, rows[2]});
    EXPECT_EQ(a.cell(2, 3), -1);
    EXPECT_EQ(a.rc, 0);
    // A weight of 2 wins the cell.
    const Assembly b = assemble({rows[0], rows[1], other, rows[2]}, {1, 2, 1, 1});
    EXPECT_EQ(b.cell(2, 3), rows[1][3]);
}

TEST(Pdf417Assembly, EqualMicroAndStandardCountsAssembleAsStandard)
{
    const Rows rows = standard_rows(3, 4, 2, {1, 2, 3});
    const Rows mixed{rows[0], rows[1], {0x2001, 5, 6, 0x2001}, {0x2002, 5, 6, 0x2002}};
    const Assembly a = assemble(mixed);
    EXPECT_EQ(a.rc, 0);
    EXPECT_FALSE(a.info().micro);
    EXPECT_EQ(a.row_count, 3);
    EXPECT_EQ(a.text(), "ABACAD"); // the third row's codewords are within the correction's reach
    // One micro row more and the micro assembly sizes the rows: 2 columns, RAPs from 1, 8 rows.
    const Assembly m = assemble({mixed[2], mixed[3], {0x2003, 5, 6, 0x2003}, rows[0]});
    EXPECT_EQ(m.rc, kPdfRowsMissing);
    EXPECT_EQ(m.row_count, 8);
    EXPECT_NE(m.text().find(":0,micro,count=4,rrc=8\n"), std::string::npos) << m.text();
}

TEST(Pdf417Assembly, UncorrectableMicroSymbolStaysIncomplete)
{
    // Eight rows of two columns with RAPs 1 to 8: the size of 8 rows, E = 8; codewords that are no
    // codeword of the code are not corrected, and the message is the matrix's row dump, not data.
    Rows rows;
    for (int m = 1; m <= 8; ++m)
        rows.push_back({0x2000 + m, 3 * 1024 + 100 + m, 3 * 1024 + 7 * m, 0x2000 + m});
    const Assembly a = assemble(rows);
    EXPECT_EQ(a.rc, kPdfUncorrectable);
    EXPECT_EQ(a.row_count, 8);
    EXPECT_EQ(a.row_numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(a.text().rfind("[01]3:101,3:007,[01]", 0), 0u) << a.text();
    EXPECT_TRUE(a.info().micro);
    EXPECT_EQ(a.info().rows, 8);
}

// Rows of the MicroPDF417 size of 2 columns and 8 rows (RAPs 1 to 8, E = 8) holding `data`.
Rows micro_rows(std::vector<int> data)
{
    data.resize(8, 900);
    const std::vector<int> word = with_parity(data, 8);
    Rows rows;
    for (int m = 1; m <= 8; ++m)
        rows.push_back({0x2000 + m, word[std::size_t(2 * m - 2)], word[std::size_t(2 * m - 1)], 0x2000 + m});
    return rows;
}

TEST(Pdf417Assembly, MicroSymbolDecodesOrStaysIncomplete)
{
    const Assembly ok = assemble(micro_rows({902, 1, 624}));
    EXPECT_EQ(ok.rc, 0) << ok.text();
    EXPECT_EQ(ok.text(), "524"); // 1 x 900 + 624 = 1524, its leading 1 dropped
    // Corrected codewords that no data decoding accepts (a first codeword not allowed first) are no
    // message either: the symbol stays incomplete with its row dump.
    const Assembly bad = assemble(micro_rows({906, 1, 2}));
    EXPECT_EQ(bad.rc, kPdfDataBadStart);
    EXPECT_EQ(bad.text().rfind("[01]0:906,0:001,[01]", 0), 0u) << bad.text();
}

TEST(Pdf417Correction, CapacityRules)
{
    // E = 2 (level 0): t <= 3 gives h = 0, so only an error-free word passes.
    const Rows rows = standard_rows(3, 3, 0, kAB);
    IntVector matrix;
    for (const auto &r : rows)
        matrix.items.insert(matrix.items.end(), r.begin(), r.end());
    Pdf417Info in = standard_info(3, 3, 2);
    std::vector<int> cw;
    Pdf417Quality q{};
    EXPECT_EQ(pdf417_correct_errors(cw, &q, matrix, in.word()), 0);
    EXPECT_FLOAT_EQ(q.unused_ec, 1.0f);
    EXPECT_FLOAT_EQ(q.codeword_yield, 1.0f);
    EXPECT_EQ(q.level, 0);
    EXPECT_EQ(q.recommended_level, 2);
    matrix.items[3] = -1;
    EXPECT_EQ(pdf417_correct_errors(cw, &q, matrix, in.word()), kPdfCorrectFailed);
    EXPECT_FLOAT_EQ(q.unused_ec, 0.0f);

    // E = 32: an erasure and an error use 3 of h = 29.
    const Rows big = standard_rows(12, 4, 4, {1, 2, 3});
    matrix.items.clear();
    for (const auto &r : big)
        matrix.items.insert(matrix.items.end(), r.begin(), r.end());
    in = standard_info(12, 4, 32);
    matrix.items[2] = -1;
    matrix.items[3] = 5; // an error: two of the capacity
    EXPECT_EQ(pdf417_correct_errors(cw, &q, matrix, in.word()), 0);
    EXPECT_FLOAT_EQ(q.unused_ec, (29.0f - 3.0f) / 29.0f);
    EXPECT_EQ(cw[0], 48 - 32);
    EXPECT_EQ(q.level, 4);
    // Mismatched matrix sizes and too few codewords.
    matrix.items.pop_back();
    EXPECT_EQ(pdf417_correct_errors(cw, &q, matrix, in.word()), kPdfMatrixMismatch);
    // An information word whose row length does not fit its columns reads no cell beyond a row.
    in.row_length = 5;
    in.columns = 10;
    matrix.items.assign(std::size_t(in.rows * in.row_length), 0);
    EXPECT_EQ(pdf417_correct_errors(cw, &q, matrix, in.word()), kPdfMatrixMismatch);
}

TEST(Pdf417Correction, NegativeValuesGradeMinusOne)
{
    Pdf417Quality q{};
    q.unused_ec = -0.5f;
    q.codeword_yield = 0.8f;
    pdf417_quality_grades(q, 0);
    EXPECT_EQ(q.unused_ec_grade, -1.0f);
    EXPECT_EQ(q.codeword_yield_grade, 4.0f);
}

TEST(Pdf417Assembly, RowDumpText)
{
    IntVector v;
    v.items = {929, 3 * 1024 + 5, 0x2007, 0x4000 + 12, -1, -103, -102, -101, -5, 930, 0x1234};
    ByteVector t;
    pdf417_row_text(t, v);
    EXPECT_EQ(std::string(t.bytes.begin(), t.bytes.end()), "START,3:005,[07]|12|???,[?],?U?,?M?,?04,STOP\n123408x(3)");
    EXPECT_EQ(t.link, -1);
}

TEST(Pdf417Assembly, MicroRowOffsets)
{
    auto v = [](std::vector<int32_t> items) {
        IntVector r;
        r.items = std::move(items);
        return r;
    };
    EXPECT_EQ(pdf417_row_offset(v({0x2001, 5, 0x2001})), 0);
    EXPECT_EQ(pdf417_row_offset(v({0x2033, 5, 6, 0x2007})), 8); // 51 -> 7 wraps
    EXPECT_EQ(pdf417_row_offset(v({0x2001, 5, 0x4011, 6, 7, 0x2021})), 16);
    EXPECT_EQ(pdf417_row_offset(v({-103, 5, 0x4011, 6, 7, 0x2021})), 16); // centre to right
    EXPECT_EQ(pdf417_row_offset(v({0x2001, 5, 0x2001, 6})), -1);
    // A four-column CC-A row: left 40, centre 20, right 52 (offset 32, twice 32 wraps to 12).
    EXPECT_EQ(pdf417_row_offset(v({0x2028, 5, 6, 0x4014, 7, 8, 0x2034})), 32);
    EXPECT_EQ(pdf417_row_offset(v({0x2028, 5, 6, -103, 7, 8, 0x2034})), 32);
}

namespace {

struct DataCase {
    const char *name;
    int kind;
    std::vector<int> cw;
    int rc;
    std::string bytes;
};

// The base-900 codewords of a decimal number (at most 45 digits).
std::vector<int> base900(std::string decimal)
{
    std::vector<int> out;
    while (decimal.find_first_not_of('0') != std::string::npos) {
        std::string q;
        int rem = 0;
        for (char ch : decimal) {
            const int cur = rem * 10 + (ch - '0');
            q += char('0' + cur / 900);
            rem = cur % 900;
        }
        out.insert(out.begin(), rem);
        decimal = q;
    }
    return out;
}

std::vector<int> cat(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(Pdf417Data, Cases)
{
    const std::string d44 = "12345678901234567890123456789012345678901234";
    const std::vector<int> n45 = base900("1" + d44);
    ASSERT_EQ(n45.size(), 15u);
    const std::vector<DataCase> cases{
        {"length descriptor differs", kPdfKindStandard, {5, 1, 2}, kPdfDataBadStart, ""},
        {"text, shifts and latches", kPdfKindStandard, {6, 1, 27 * 30 + 0, 28 * 30 + 1, 25 * 30 + 10, 29 * 30 + 29},
         0, "ABa1!"},
        {"45 digits starting with 1 give 44", kPdfKindStandard, cat({17, 902}, n45), 0, d44},
        {"a numeric group not starting with 1", kPdfKindStandard, cat({2 + int(base900("2123").size()), 902}, base900("2123")),
         kPdfDataBadCompaction, ""},
        {"901 with 6 codewords", kPdfKindStandard, cat({8, 901}, cat(base900("6618611909121"), {65})), 0,
         "\x06\x05\x04\x03\x02\x01" "A"},
        {"901 with 5 codewords", kPdfKindStandard, {7, 901, 65, 66, 67, 68, 69}, 0, "ABCDE"},
        {"924 with 7 codewords", kPdfKindStandard, {9, 924, 1, 2, 3, 4, 5, 6, 7}, kPdfDataBadCompaction, ""},
        {"ECI 926 with one parameter before a latch", kPdfKindStandard, {5, 926, 3, 900, 1}, 0,
         "\xFF\xFF" "AB"},
        {"913 shifts one byte in text", kPdfKindStandard, {4, 1, 913, 200}, 0, "AB\xC8"},
        {"reader initialisation and macro block", kPdfKindStandard, {6, 921, 1, 928, 5, 6}, 0,
         "\x82" "AB\x81\xFF\xFF"},
        {"micro 917 header", kPdfKindMicro, {917, 1 * 30 + 2, 900, 1}, 0,
         std::string("[)>\x1e" "06\x1d") + "12AB\x1e\x04"},
        {"micro single 916", kPdfKindMicro, {916}, 0, std::string("[)>\x1e" "05\x1d\x1e\x04")},
        {"micro 903 outside a micro symbol", kPdfKindStandard, {3, 903, 1}, kPdfDataBadControl, ""},
        {"micro first codeword not allowed", kPdfKindMicro, {906, 1}, kPdfDataBadStart, ""},
        {"micro starting with a data codeword", kPdfKindMicro, {1, 65}, 0, "\xFF" "A"},
    };
    for (const DataCase &c : cases) {
        SCOPED_TRACE(c.name);
        ByteVector out;
        EXPECT_EQ(pdf417_decode_data(out, c.cw, c.kind), c.rc);
        if (c.rc == 0)
            EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), c.bytes);
    }
}

TEST(Pdf417Data, CompositeComponents)
{
    // A CC-A of 20 data codewords: 69 + 69 + 59 bits.
    const std::vector<int> twenty(20, 927);
    EXPECT_EQ(pdf417_cca_bits(twenty).count(), 197);
    EXPECT_EQ(pdf417_cca_bits(std::vector<int>{1}).count(), 9);
    EXPECT_EQ(pdf417_cca_bits(std::vector<int>{1}).get(0, 9), 1);

    // A CC-C near its largest size: 860 byte codewords (the data of 1032 bytes) decode, and bytes
    // that make no element string are refused without writing.
    std::vector<int> ccc{0, 920, 924};
    while (ccc.size() < 3 + 860)
        ccc.push_back(int(ccc.size() * 37 % 900));
    ccc[0] = int(ccc.size());
    ByteVector work;
    EXPECT_EQ(pdf417_decode_data(work, ccc, kPdfKindCcC), 0);
    EXPECT_EQ(work.length(), 860 / 5 * 6);
    ByteVector data;
    data.append("kept");
    const int rc = pdf417_decode_composite(data, ccc, kPdfKindCcC);
    if (rc != 0)
        EXPECT_EQ(std::string(data.bytes.begin(), data.bytes.end()), "kept");
    // Composite structure: CC-B must start with 920 and a byte latch.
    EXPECT_EQ(pdf417_decode_data(work, std::vector<int>{920, 900, 1}, kPdfKindCcB), kPdfDataNoComposite);
    EXPECT_EQ(pdf417_decode_data(work, std::vector<int>{5, 1}, kPdfKindCcB), kPdfDataBadStart);
}

namespace {

// A fuzz seed: entry byte, information word, then the items or codewords as two bytes each.
void write_seed(const std::string &dir, const std::string &name, int entry, uint32_t info,
                const std::vector<int32_t> &items)
{
    std::string bytes{char(entry), char(info), char(info >> 8), char(info >> 16), char(info >> 24)};
    for (int32_t v : items) {
        bytes += char(v & 0xFF);
        bytes += char((v >> 8) & 0xFF);
    }
    std::FILE *f = std::fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace

// With HBX_PDF417_SEEDS naming a folder, writes the fuzz target's seed corpus from these cases.
TEST(Pdf417Data, WritesFuzzSeeds)
{
    const char *dir = std::getenv("HBX_PDF417_SEEDS");
    if (dir == nullptr)
        GTEST_SKIP() << "HBX_PDF417_SEEDS not set";
    const Pdf417Info in = standard_info(3, 3, 2);
    std::vector<int32_t> matrix;
    for (const auto &r : standard_rows(3, 3, 0, kAB))
        matrix.insert(matrix.end(), r.begin(), r.end());
    write_seed(dir, "correct_standard", 0, in.word(), matrix);
    matrix[3] = -1;
    write_seed(dir, "correct_erasure", 0, in.word(), matrix);
    write_seed(dir, "descriptor_standard", 2, in.word(), matrix);
    const uint32_t micro = pdf417_micro_sizes()[3];
    write_seed(dir, "data_micro_917", 1, micro | 1u, {917, 32, 900, 1, 902, 1, 2, 924, 1, 2, 3, 4, 5, 913, 65});
    write_seed(dir, "data_eci", 1, 0, {9, 926, 3, 900, 1, 921, 927, 5, 928});
    write_seed(dir, "data_cca", 1, 2, std::vector<int32_t>(20, 927));
    write_seed(dir, "data_ccb", 1, 3, {920, 901, 1, 2, 3, 4, 5, 6, 7});
}
