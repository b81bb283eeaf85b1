/*
 * Merges rows read from several scans of one PDF417 or MicroPDF417 symbol into a cell matrix,
 * corrects its codewords and decodes them. pdf417_assemble_rows picks the micro or the standard
 * path by majority; either path votes the symbol's size, places the rows in the matrix, then calls
 * pdf417_correct_errors and the codeword decoder. The packed size word is kept in the matrix
 * flags, from which pdf417_chars_to_data can decode the same matrix again. The grading side fills
 * a matrix with one scan per row and runs it through the same correction to measure yield and
 * unused error correction.
 */
#include "pdf417_assembly.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <string>

#include <hbx/grading/iso15416.hpp>
#include <hbx/rs.h>

#include "context.h"
#include "pdf417_data.h"
#include "pdf417_read.h"
#include "pdf417_rows.h"
#include "symbology.h"

namespace hbx::linear {

namespace {

// Both unread markers are negative, so the tests for v >= 0 skip them; the two values differ so
// that the row dump can tell them apart.
constexpr int32_t kMicroCellUnread = -102;
constexpr int32_t kStandardCellUnread = -1;
// Codeword that marks a linked component; its presence at the front of the data sets bit 2 of the
// size word.
constexpr int kLinkage = 920;

// Packs one table entry at compile time. `first` is the left RAP of the top row and the following
// rows count up from it: micro_size(1, 14, 3, 0, 8, 7) has three items per row, left RAPs 8 to 21
// and 7 error correction codewords.
constexpr uint32_t micro_size(int columns, int rows, int row_length, int offset, int first, int ec)
{
    Pdf417Info i;
    i.micro = true;
    i.composite = offset == 32;
    i.columns = columns;
    i.rows = rows;
    i.row_length = row_length;
    i.rap_offset = offset;
    i.first_rap = first;
    i.ec = ec;
    return i.word();
}

// MicroPDF417 sizes of ISO/IEC 24728, then the CC-A sizes of ISO/IEC 24723.
constexpr std::array<uint32_t, 51> kMicroSizes{
    micro_size(1, 14, 3, 0, 8, 7),   micro_size(1, 17, 3, 0, 36, 7),  micro_size(1, 20, 3, 0, 19, 8),
    micro_size(2, 8, 4, 0, 1, 8),    micro_size(2, 14, 4, 0, 8, 9),   micro_size(2, 17, 4, 0, 36, 10),
    micro_size(2, 20, 4, 0, 19, 11), micro_size(3, 6, 6, 0, 1, 12),   micro_size(3, 8, 6, 0, 7, 14),
    micro_size(3, 10, 6, 0, 15, 16), micro_size(3, 12, 6, 0, 25, 18), micro_size(3, 15, 6, 0, 37, 21),
    micro_size(4, 6, 7, 0, 1, 12),   micro_size(4, 8, 7, 0, 7, 14),   micro_size(4, 10, 7, 0, 15, 16),
    micro_size(4, 12, 7, 0, 25, 18), micro_size(4, 15, 7, 0, 37, 21), micro_size(1, 11, 3, 8, 1, 7),
    micro_size(1, 24, 3, 8, 9, 8),   micro_size(1, 28, 3, 8, 25, 8),  micro_size(2, 11, 4, 8, 1, 9),
    micro_size(2, 23, 4, 8, 9, 13),  micro_size(2, 26, 4, 8, 27, 15), micro_size(3, 26, 6, 8, 1, 32),
    micro_size(3, 32, 6, 8, 21, 38), micro_size(4, 26, 7, 8, 1, 32),  micro_size(4, 32, 7, 8, 21, 38),
    micro_size(3, 20, 6, 16, 1, 26), micro_size(3, 38, 6, 16, 15, 44), micro_size(4, 20, 7, 16, 1, 26),
    micro_size(4, 38, 7, 16, 15, 44), micro_size(3, 44, 6, 24, 1, 50), micro_size(4, 44, 7, 24, 1, 50),
    micro_size(4, 4, 7, 24, 47, 8),
    micro_size(2, 5, 4, 32, 39, 4),  micro_size(2, 6, 4, 32, 1, 4),   micro_size(2, 7, 4, 32, 32, 5),
    micro_size(2, 8, 4, 32, 8, 5),   micro_size(2, 9, 4, 32, 14, 6),  micro_size(2, 10, 4, 32, 43, 6),
    micro_size(2, 12, 4, 32, 20, 7), micro_size(3, 4, 5, 32, 11, 4),  micro_size(3, 5, 5, 32, 1, 5),
    micro_size(3, 6, 5, 32, 5, 6),   micro_size(3, 7, 5, 32, 15, 7),  micro_size(3, 8, 5, 32, 21, 7),
    micro_size(4, 3, 7, 32, 40, 4),  micro_size(4, 4, 7, 32, 43, 5),  micro_size(4, 5, 7, 32, 46, 6),
    micro_size(4, 6, 7, 32, 34, 7),  micro_size(4, 7, 7, 32, 29, 8),
};

// Does no bounds check, so callers must have compared i with the row's count first.
int32_t item_at(const IntVector &v, int i)
{
    return v.items[static_cast<std::size_t>(i)];
}

// Rounds the RAP difference to the nearest multiple of 8, so RAPs that are a few rows apart still
// give the right offset: differences 4 to 11 all answer 8. RAPs 50 and 5 differ by 7 across the
// wrap and give 8 as well. Answers -1 if either RAP is unread.
int rap_step(int32_t a, int32_t b)
{
    if (!is_read_rap(a) || !is_read_rap(b))
        return -1;
    // % keeps the sign of the dividend in C++, hence the added 52 and the second modulo.
    const int d = ((rap_number(b) - rap_number(a)) % 52 + 52) % 52;
    return (d + 4) / 8 * 8;
}

// The cells of a matrix voted from rows: one vote list per cell.
class VoteMatrix {
public:
    explicit VoteMatrix(std::size_t cells) : cells_(cells) {}
    void vote(std::size_t cell, int32_t value, int weight)
    {
        // Votes beyond the matrix are dropped, and winner answers the fallback for such cells.
        if (cell < cells_.size())
            cells_[cell].add(value, weight);
    }
    int32_t winner(std::size_t cell, int32_t fallback) const
    {
        return cell < cells_.size() ? cells_[cell].winner(fallback) : fallback;
    }

private:
    std::vector<VoteList> cells_;
};

// Row dump of the first group and the line naming why the symbol is not complete.
void incomplete_text(ByteVector &data, const IntVector &row, const char *kind, int groups, int rows)
{
    // pdf417_row_text clears the text first, so the reason line has to be appended after it.
    pdf417_row_text(data, row);
    char line[96];
    std::snprintf(line, sizeof line, ":%d,%s,count=%d,rrc=%d\n", 0, kind, groups, rows);
    data.append(line);
}

// Works in three votes: row length and RAP offset first, then the table size, then each cell. Rows
// are filed under their absolute left RAP until the size is known, because only the size tells
// which RAP is the top row.
int assemble_micro(LinearResult &combined, int &row_count, std::span<int> row_numbers,
                   std::span<const LinearResult *const> groups, std::span<const int> weights)
{
    VoteList lengths, offsets;
    for (const LinearResult *g : groups) {
        if (*g->symbology != kPdf417 || !pdf417_is_micro_row(*g->chars))
            continue;
        lengths.vote(g->chars->count());
        if (const int off = pdf417_row_offset(*g->chars); off >= 0)
            offsets.vote(off);
    }
    // Every micro row has at least three items, and the offsets in the size table are multiples of
    // 8; -1 means that nothing was voted.
    const int f = lengths.winner(-1), g = offsets.winner(-1);
    if (f < 3 || g < 0 || g % 8 != 0)
        return kPdfMicroUnsized;

    // One row of cells for each possible left RAP, 1 to 52; the symbol's own rows are cut out
    // further down.
    VoteMatrix cells(static_cast<std::size_t>(52 * f));
    VoteList sizes;
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const IntVector &row = *groups[k]->chars;
        if (*groups[k]->symbology != kPdf417 || row.count() != f || pdf417_row_offset(row) != g)
            continue;
        // A five-item row carries no left RAP, so its number is derived from the RAP at item 1
        // less the offset: RAP 33 with offset 32 gives row RAP 1, and RAP 32 gives 0, which stands
        // for 52.
        int m = 0;
        if (f == 5) {
            if (!is_read_rap(item_at(row, 1)))
                continue;
            m = ((rap_number(item_at(row, 1)) - g) % 52 + 52) % 52;
            m = m == 0 ? 52 : m;
        } else {
            const int32_t left = item_at(row, 0);
            if (!is_side_rap(left) || rap_number(left) < 1 || rap_number(left) > 52)
                continue;
            m = rap_number(left);
        }
        // Holds the left RAP for now; it is turned into a row number counted from 1 once the size
        // has won.
        row_numbers[k] = m;
        int size = -1;
        // RAP ranges of sizes with equal length and offset can overlap, so the first match in
        // table order gets the vote. With length 3 and offset 0, RAP 20 lies in both 8 to 21 and
        // 19 to 38 and votes for the 14-row size; the majority over all rows settles it.
        for (std::size_t s = 0; s < kMicroSizes.size() && size < 0; ++s) {
            const Pdf417Info in = Pdf417Info::of(kMicroSizes[s]);
            if (in.row_length == f && in.rap_offset == g && in.first_rap <= m && m < in.first_rap + in.rows)
                size = static_cast<int>(s);
        }
        // A row that fits no size votes -1, and if that wins the symbol counts as unsized.
        sizes.vote(size);
        for (int j = 0; j < f; ++j)
            if (item_at(row, j) >= 0)
                cells.vote(static_cast<std::size_t>((m - 1) * f + j), item_at(row, j), weights[k]);
    }
    const int size = sizes.winner(-1);
    if (size < 0)
        return kPdfMicroUnsized;
    uint32_t info = kMicroSizes[static_cast<std::size_t>(size)];
    const Pdf417Info in = Pdf417Info::of(info);
    row_count = in.rows;
    // Row numbers count from the symbol's first row.
    for (int &r : row_numbers)
        if (r > 0)
            r = r >= in.first_rap && r < in.first_rap + in.rows ? r - in.first_rap + 1 : 0;

    // No size in the table runs past RAP 52 (36 + 17 - 1 = 52 is among the largest), so the
    // symbol's rows lie in one unbroken stretch of the voted cells.
    IntVector &matrix = *combined.chars;
    matrix.items.clear();
    for (int c = 0; c < f * in.rows; ++c)
        matrix.items.push_back(cells.winner(static_cast<std::size_t>((in.first_rap - 1) * f + c), kMicroCellUnread));
    matrix.aux = 0;

    ByteVector &data = *combined.data;
    // The micro path does not try correction with fewer groups than rows. Flags of 0 mark the
    // matrix as having no size, which makes pdf417_chars_to_data answer the plain row dump.
    if (static_cast<int>(groups.size()) < in.rows) {
        incomplete_text(data, *groups[0]->chars, "micro", static_cast<int>(groups.size()), in.rows);
        matrix.flags = 0;
        return kPdfRowsMissing;
    }
    std::vector<int> codewords;
    int rc = pdf417_correct_errors(codewords, nullptr, matrix, info);
    if (rc == 0) {
        // Micro symbols have no length codeword in front, so the linkage codeword is looked for at
        // index 0.
        if (!codewords.empty() && codewords[0] == kLinkage)
            info |= 2u;
        rc = pdf417_decode_codewords(&data, codewords, &info);
    } else {
        rc = kPdfUncorrectable;
    }
    if (rc != 0)
        pdf417_row_text(data, matrix);
    // Stored after decoding, since the decoder is given the address of info.
    matrix.flags = info;
    return rc;
}

// The four row-indicator votes of standard PDF417.
struct IndicatorVotes {
    // The row count is split over two indicators: high carries 3 * ((rows - 1) / 3) + 1 and low
    // carries (rows - 1) % 3 + 1. For 20 rows these are 19 and 2, and high + low - 1 gives 20
    // again.
    VoteList high, low, columns, level;

    void vote(int32_t item, bool right)
    {
        if (!is_read_codeword(item))
            return;
        // An item holds the codeword value in its low ten bits and the cluster (0, 3 or 6) above
        // them.
        const int v = item & 0x3FF;
        // The right indicator carries the same three figures one cluster later, so its cluster is
        // shifted back: 3 becomes 0, 6 becomes 3 and 0 becomes 6.
        const int k = right ? ((item >> 10) + 6) % 9 : item >> 10;
        // v / 30 is the row triple and says nothing about the size; the remainder holds the
        // figure.
        const int x = v % 30;
        switch (k) {
        case 0: high.vote(3 * x + 1); break;
        case 3: low.vote(x % 3 + 1); level.vote(x / 3); break;
        default: columns.vote(x + 1); break;
        }
    }
};

// Votes rows, columns and level from the row indicators, then places each scan by its left
// indicator and follows it through the rows it crosses. Voted cells are corrected and decoded only
// if enough groups are present.
int assemble_standard(LinearResult &combined, int &row_count, std::span<int> row_numbers,
                      std::span<const LinearResult *const> groups, std::span<const int> weights)
{
    auto standard = [&](std::size_t k) {
        return *groups[k]->symbology == kPdf417 && !pdf417_is_micro_row(*groups[k]->chars);
    };
    IndicatorVotes votes;
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const IntVector &row = *groups[k]->chars;
        if (!standard(k) || row.count() <= 3)
            continue;
        votes.vote(item_at(row, 1), false);
        // The right row indicator stands before the stop; a row read without its stop (a damaged
        // stop, the line ending behind the last codeword) ends with it.
        const bool stop = item_at(row, row.count() - 1) == kPdfStop;
        votes.vote(item_at(row, row.count() - (stop ? 2 : 1)), true);
    }
    ByteVector &data = *combined.data;
    IntVector &matrix = *combined.chars;
    const int group_count = static_cast<int>(groups.size());
    // Each figure needs at least one vote. Without them the standard groups are all put in row 1
    // and the data receives the vote counts instead of a row dump.
    if (votes.high.count() == 0 || votes.low.count() == 0 || votes.columns.count() == 0 ||
        votes.level.count() == 0) {
        for (std::size_t k = 0; k < groups.size(); ++k)
            if (standard(k))
                row_numbers[k] = 1;
        data.bytes.clear();
        data.append("std,count:" + std::to_string(group_count) + ",r0:" + std::to_string(votes.high.count()) +
                    ",r3:" + std::to_string(votes.low.count()) + ",c:" + std::to_string(votes.columns.count()) +
                    ",s:" + std::to_string(votes.level.count()));
        data.link = -1;
        matrix.flags = 0;
        row_count = 1;
        return kPdfStandardUnsized;
    }
    const int high = votes.high.winner(-1), low = votes.low.winner(-1);
    const int c = votes.columns.winner(-1), s = votes.level.winner(-1);
    if (high < 0 || low < 0 || c < 0 || s < 0)
        return kPdfStandardUnsized;
    const int rows = high + low - 1;
    // Standard PDF417 has at least three rows; c above 0 is also needed for the division by c
    // below.
    if (rows <= 2 || c <= 0)
        return kPdfStandardUnsized;
    Pdf417Info in;
    // Start, left indicator, c data columns, right indicator and stop.
    in.row_length = c + 4;
    in.columns = c;
    in.rows = rows;
    // Level s has 2^(s + 1) error correction codewords, so level 2 gives 8.
    in.ec = 1 << (s + 1);
    const int f = c + 4;

    VoteMatrix cells(static_cast<std::size_t>(rows * f));
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const IntVector &row = *groups[k]->chars;
        if (!standard(k) || row.count() <= 1 || !is_read_codeword(item_at(row, 1)))
            continue;
        const int lri = item_at(row, 1);
        // Row counted from 1: the triple comes from the value, the place within it from the
        // cluster. Value 65 in cluster 6 gives 3 * 2 + 2 + 1 = 9.
        int r = 3 * ((lri & 0x3FF) / 30) + (lri >> 10) / 3 + 1;
        if (r > rows)
            continue;
        row_numbers[k] = r;
        const int n = std::min(row.count(), f);
        int cluster = lri >> 10;
        for (int j = 0; j < n; ++j) {
            const int32_t item = item_at(row, j);
            // Clusters run 0, 3, 6, 0 down the symbol, so a change along the line shows that a
            // slanted scan has moved to another row: 6 to 0 is a step of -6 and means one row
            // down, 0 to 6 one row up. Unread items keep the last cluster. The first and last
            // items are left out, as start and stop carry no cluster.
            if (j > 0 && j < n - 1 && is_read_codeword(item)) {
                const int step = (item >> 10) - cluster;
                cluster = item >> 10;
                if (step == 3 || step == -6)
                    ++r;
                else if (step == -3 || step == 6)
                    --r;
                // Once the line has left the symbol the rest of it gets no vote, since its row is
                // no longer known.
                if (r < 1 || r > rows)
                    break;
            }
            if (item >= 0)
                cells.vote(static_cast<std::size_t>((r - 1) * f + j), item, weights[k]);
        }
    }
    matrix.items.clear();
    for (int cell = 0; cell < rows * f; ++cell)
        matrix.items.push_back(cells.winner(static_cast<std::size_t>(cell), kStandardCellUnread));
    matrix.aux = 0;
    row_count = rows;
    uint32_t info = in.word();
    // Set before the checks below, so an incomplete or uncorrectable matrix still carries its
    // size.
    matrix.flags = info;

    // Missing rows are accepted as long as error correction codewords could fill them: with 20
    // rows, 4 columns and 8 such codewords, 8 / 4 = 2 rows may be absent and 18 groups suffice.
    if (group_count < rows - in.ec / c) {
        incomplete_text(data, *groups[0]->chars, "std", group_count, rows);
        return kPdfRowsMissing;
    }
    std::vector<int> codewords;
    if (pdf417_correct_errors(codewords, nullptr, matrix, info) != 0) {
        incomplete_text(data, matrix, "std", group_count, rows);
        return kPdfUncorrectable;
    }
    // Index 0 is the symbol length descriptor, so the linkage codeword stands at index 1.
    if (codewords.size() > 1 && codewords[1] == kLinkage)
        info |= 2u;
    matrix.flags = info;
    const int rc = pdf417_decode_codewords(&data, codewords, &info);
    if (rc != 0)
        incomplete_text(data, matrix, "std", group_count, rows);
    return rc;
}

// The data cells of a matrix row by row (standard: the columns between the row indicators).
std::vector<int> data_cells(const Pdf417Info &in)
{
    std::vector<int> cells;
    // A row length without a layout yields no micro cells at all, which pdf417_correct_errors
    // rejects.
    const MicroLayout *layout = in.micro ? micro_layout(in.row_length) : nullptr;
    for (int r = 0; r < in.rows; ++r) {
        if (!in.micro) {
            // The 2 skips the start and the left row indicator.
            for (int j = 0; j < in.columns; ++j)
                cells.push_back(r * in.row_length + 2 + j);
        } else if (layout) {
            for (int j : layout->data)
                if (j >= 0)
                    cells.push_back(r * in.row_length + j);
        }
    }
    return cells;
}

// Read data codewords of the rows that count towards the yield, over rows x columns.
float codeword_yield(const Pdf417Info &in, const IntVector &matrix)
{
    int counted = 0;
    for (int r = 0; r < in.rows; ++r) {
        auto cell = [&](int j) { return item_at(matrix, r * in.row_length + j); };
        int read = 0, structure = 0;
        if (!in.micro) {
            for (int j = 0; j < in.columns; ++j)
                read += cell(2 + j) >= 0 ? 1 : 0;
            structure = (cell(0) == kPdfStart ? 1 : 0) + (cell(in.row_length - 1) == kPdfStop ? 1 : 0);
        } else {
            for (int j = 0; j < in.row_length; ++j) {
                const int32_t v = cell(j);
                // The RAP test must come first, otherwise a RAP would count as a read codeword.
                if (is_read_rap(v))
                    ++structure;
                else if (v >= 0)
                    ++read;
            }
        }
        // The first and last rows need two structure marks (start and stop, or two RAPs), inner
        // rows only one. In a 10 by 4 symbol whose first row lacks its stop, those 4 codewords are
        // lost and the yield is at most 36 / 40 = 0.9.
        const bool inner = r > 0 && r < in.rows - 1;
        if ((inner && structure >= 1) || structure >= 2)
            counted += read;
    }
    const int cells = in.rows * in.columns;
    return cells > 0 ? static_cast<float>(counted) / static_cast<float>(cells) : 0.0f;
}

// Leaves both levels as they were for micro symbols, which have none, and for counts that are no
// power of two.
void quality_levels(Pdf417Quality &q, const Pdf417Info &in)
{
    if (in.micro || in.ec < 2 || !std::has_single_bit(static_cast<unsigned>(in.ec)))
        return;
    q.level = std::countr_zero(static_cast<unsigned>(in.ec)) - 1;
    // Data codewords without the length descriptor: 20 rows by 4 columns with 8 for correction
    // leave 80 - 8 - 1 = 71, which recommends level 3 against an actual level of 2.
    const int N = in.rows * in.columns - in.ec - 1;
    q.recommended_level = N <= 40 ? 2 : N <= 160 ? 3 : N <= 320 ? 4 : 5;
}

// The codec of a word; freed on leaving.
struct Codec {
    // Owned by this struct alone; a copy would free the same codec twice.
    rs_codec *rs = nullptr;
    ~Codec() { rs_free(rs); }
};

// The row a scan reads: standard from its left row indicator, micro from its left RAP.
int scan_row(const IntVector &chars, const Pdf417Info &in)
{
    if (!in.micro) {
        if (chars.count() < 2 || !is_read_codeword(item_at(chars, 1)))
            return -1;
        const int lri = item_at(chars, 1);
        // Counted from 0, unlike the row numbers of the assembly functions: value 65 in cluster 6
        // is row 8 here.
        return 3 * ((lri & 0x3FF) / 30) + (lri >> 10) / 3;
    }
    if (chars.count() != in.row_length)
        return -1;
    int m = -1;
    if (in.row_length == 5 && is_read_rap(item_at(chars, 1)))
        m = ((rap_number(item_at(chars, 1)) - in.rap_offset) % 52 + 52) % 52;
    else if (in.row_length != 5 && is_side_rap(item_at(chars, 0)))
        m = rap_number(item_at(chars, 0));
    if (m == 0)
        m = 52;
    // Can be negative or past the last row for a RAP outside the symbol, so the caller has to
    // check the range.
    return m > 0 ? m - in.first_rap : -1;
}

} // namespace

std::span<const uint32_t> pdf417_micro_sizes()
{
    return kMicroSizes;
}

// The row's length decides which items are RAPs. Answers a multiple of 8, or -1 if too few RAPs
// were read or the length is no micro length.
int pdf417_row_offset(const IntVector &row)
{
    switch (row.count()) {
    case 3: return rap_step(item_at(row, 0), item_at(row, 2));
    case 4: return rap_step(item_at(row, 0), item_at(row, 3));
    case 5: return rap_step(item_at(row, 1), item_at(row, 4));
    case 6: case 7: {
        const int32_t L = item_at(row, 0), C = item_at(row, row.count() == 6 ? 2 : 3), R = item_at(row, row.count() - 1);
        // Left to right spans the offset twice. Halving the rounded step cannot give the CC-A
        // offset (2 x 32 wraps to 12), so the offset whose double matches the difference is taken.
        if (is_read_rap(L) && is_read_rap(R)) {
            const int d = ((rap_number(R) - rap_number(L)) % 52 + 52) % 52;
            // The doubled offsets modulo 52 are 0, 16, 32, 48 and 12, all different, so a match is
            // unique. It must be exact; any other difference falls through to the rounded steps by
            // way of the centre RAP.
            for (int offset : {0, 8, 16, 24, 32})
                if (2 * offset % 52 == d)
                    return offset;
        }
        if (const int cr = rap_step(C, R); cr >= 0)
            return cr;
        return rap_step(L, C);
    }
    default: return -1;
    }
}

// Replaces the text with one short piece per item: cluster 3 with value 5 prints as "3:005,". The
// named kinds are tested before the general v >= 0 and negative cases, which would otherwise take
// them. Only a stop ends a line.
void pdf417_row_text(ByteVector &text, const IntVector &row)
{
    text.bytes.clear();
    char piece[40];
    for (int32_t v : row.items) {
        if (v == kPdfStart)
            std::snprintf(piece, sizeof piece, "START,");
        else if (v == kPdfStop)
            std::snprintf(piece, sizeof piece, "STOP\n");
        else if (is_read_codeword(v))
            std::snprintf(piece, sizeof piece, "%1d:%03d,", v >> 10, v & 0x3FF);
        else if (is_side_rap(v))
            std::snprintf(piece, sizeof piece, "[%02d]", rap_number(v));
        else if (is_centre_rap(v))
            std::snprintf(piece, sizeof piece, "|%02d|", rap_number(v));
        else if (v >= 0)
            std::snprintf(piece, sizeof piece, "%0x08x(%d)", static_cast<unsigned>(v), 3);
        else if (v == -1)
            std::snprintf(piece, sizeof piece, "???,");
        else if (v == kPdfNoRap)
            std::snprintf(piece, sizeof piece, "[?],");
        else if (v == kMicroCellUnread)
            std::snprintf(piece, sizeof piece, "?U?,");
        else if (v == -101)
            std::snprintf(piece, sizeof piece, "?M?,");
        else
            std::snprintf(piece, sizeof piece, "?%02d,", -v - 1);
        text.append(piece);
    }
    text.link = -1;
}

// row_numbers and weights are indexed by group, so both must be at least as long as groups. Groups
// left at 0 were not placed in any row.
int pdf417_assemble_rows(LinearResult &combined, int &row_count, std::span<int> row_numbers,
                         std::span<const LinearResult *const> groups, std::span<const int> weights)
{
    std::fill(row_numbers.begin(), row_numbers.end(), 0);
    if (groups.size() <= 1)
        return kPdfOneGroup;
    auto micro = [&](const LinearResult *g) { return *g->symbology == kPdf417 && pdf417_is_micro_row(*g->chars); };
    // Two groups of different kinds cannot belong to one symbol.
    if (groups.size() == 2) {
        row_count = 1;
        if (micro(groups[0]) != micro(groups[1]))
            return kPdfOneGroup;
    }
    long micros = 0, standards = 0;
    for (const LinearResult *g : groups) {
        if (*g->symbology != kPdf417)
            continue;
        (micro(g) ? micros : standards) += 1;
    }
    // A tie, including no PDF417 group at all, goes to the standard path.
    return micros > standards ? assemble_micro(combined, row_count, row_numbers, groups, weights)
                              : assemble_standard(combined, row_count, row_numbers, groups, weights);
}

// Answers 0 with all codewords, data and error correction, in reading order. Yield and levels are
// filled before correction starts, so they stand even when it fails, while unused_ec then stays 0.
int pdf417_correct_errors(std::vector<int> &codewords, Pdf417Quality *quality, const IntVector &matrix, uint32_t info)
{
    const Pdf417Info in = Pdf417Info::of(info);
    codewords.clear();
    if (quality)
        quality->unused_ec = 0;
    // This check and the count below guarantee that every cell index used later lies inside the
    // matrix.
    const bool layout_fits = in.micro ? micro_layout(in.row_length) != nullptr : in.row_length == in.columns + 4;
    if (in.rows <= 0 || in.columns <= 0 || !layout_fits || matrix.count() != in.rows * in.row_length)
        return kPdfMatrixMismatch;
    if (quality) {
        quality->codeword_yield = codeword_yield(in, matrix);
        quality_levels(*quality, in);
    }
    int erasures = 0;
    for (int cell : data_cells(in)) {
        const int32_t v = item_at(matrix, cell);
        // A cell that holds no codeword (unread, or a start, stop or RAP voted there) is an erasure.
        const bool usable = is_read_codeword(v);
        codewords.push_back(usable ? (v & 0x3FF) : -1);
        erasures += usable ? 0 : 1;
    }
    const int n = static_cast<int>(codewords.size());
    if (n != in.rows * in.columns)
        return kPdfMatrixMismatch;
    if (n < in.ec)
        return kPdfTooFewCodewords;
    if (in.ec < 2)
        return kPdfCorrectFailed;
    Codec codec;
    if (rs_init_pdf417(&codec.rs, n, n - in.ec) != RS_OK)
        return kPdfCorrectFailed;
    // The result counts erasures as well as errors, so anything below the number of erasures,
    // negative codes included, is a failure.
    const int r = rs_decode(codec.rs, codewords.data());
    if (r < erasures)
        return kPdfCorrectFailed;
    // An erasure uses up one error correction codeword and an error two, because its position has
    // to be found as well.
    const int e = erasures, t = r - erasures, used = e + 2 * t;
    float unused = 1.0f;
    // With only four codewords in a micro symbol, a single erasure and no error is the most
    // accepted, and it leaves nothing unused.
    if (in.micro && in.ec == 4 && e > 0) {
        if (used != 1)
            return kPdfCorrectFailed;
        unused = 0.0f;
    } else {
        // Holds back some capacity so that a miscorrection is noticed: 3 codewords up to three
        // errors, 2 beyond. With ec 16, one erasure and two errors, used is 5 and h is 13, so
        // unused is 8 / 13, about 0.62.
        const int h = in.micro && in.ec == 4 ? 2 : t <= 3 ? std::max(in.ec, 3) - 3 : in.ec - 2;
        if (used > h)
            return kPdfCorrectFailed;
        // used above 0 and not above h implies h above 0, so the division is defined; with nothing
        // used the value stays 1.
        if (used > 0)
            unused = static_cast<float>(h - used) / static_cast<float>(h);
    }
    if (r > 0) {
        std::vector<int> positions(static_cast<std::size_t>(r)), values(static_cast<std::size_t>(r));
        rs_get_corrections(codec.rs, positions.data(), values.data());
        // The values replace the codewords at their positions, erased ones included, rather than
        // being added to them.
        for (int i = 0; i < r; ++i)
            codewords[static_cast<std::size_t>(positions[static_cast<std::size_t>(i)])] =
                values[static_cast<std::size_t>(i)];
    }
    if (quality)
        quality->unused_ec = unused;
    return 0;
}

// Takes no votes: the first scan that lands in a row supplies the whole row and later ones are
// ignored. The row comes from the scan's characters, the cell values from its decodability
// records.
int pdf417_grade_codewords(Pdf417Quality &q, uint32_t info, std::span<const ScanSlot> scans)
{
    q = Pdf417Quality{};
    // -1 means no level; quality_levels overwrites it for standard symbols only.
    q.recommended_level = q.level = -1;
    const Pdf417Info in = Pdf417Info::of(info);
    if (info == 0 || in.row_length == 0 || in.rows == 0)
        return -1;
    IntVector matrix;
    matrix.items.assign(static_cast<std::size_t>(in.rows * in.row_length), -1);
    std::vector<bool> filled(static_cast<std::size_t>(in.rows), false);
    for (const ScanSlot &s : scans) {
        const int r = scan_row(s.scan->chars, in);
        if (r < 0 || r >= in.rows || filled[static_cast<std::size_t>(r)])
            continue;
        filled[static_cast<std::size_t>(r)] = true;
        const DecodabilityList &list = *s.decodability;
        // Clipped to the row length so that a longer list cannot spill into the next row.
        for (int j = 0; j < std::min<int>(list.count, in.row_length); ++j)
            matrix.items[static_cast<std::size_t>(r * in.row_length + j)] = list.records[static_cast<std::size_t>(j)].value;
    }
    if (in.columns == 0)
        return -1;
    std::vector<int> codewords;
    return pdf417_correct_errors(codewords, &q, matrix, info);
}

// Needs the yield and unused correction already measured by pdf417_grade_codewords.
void pdf417_quality_grades(Pdf417Quality &q, int fracgrades)
{
    namespace iso = hbx::grading::iso15416;
    const iso::Fractions f = iso::fractions_of(fracgrades);
    q.codeword_yield_grade = iso::codeword_yield_grade(q.codeword_yield, f);
    q.unused_ec_grade = iso::unused_error_correction_grade(q.unused_ec, f);
}

int pdf417_chars_to_data(const Context &, ByteVector &data, const IntVector &chars)
{
    // Without a usable size word the items can only be listed, not decoded.
    if (chars.flags == 0 || chars.flags == 0xFFFFFFFFu) {
        pdf417_row_text(data, chars);
        return 0;
    }
    std::vector<int> codewords;
    // An uncorrectable matrix also answers 0, with data left as it was.
    if (pdf417_correct_errors(codewords, nullptr, chars, chars.flags) != 0)
        return 0;
    // A copy, because chars is const and the decoder takes the word by pointer.
    uint32_t info = chars.flags;
    return pdf417_decode_codewords(&data, codewords, &info);
}

} // namespace hbx::linear
