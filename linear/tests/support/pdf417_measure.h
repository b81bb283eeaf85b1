// Test entry point and table tool: the PDF417 codeword patterns and the MicroPDF417 row address
// patterns measured off symbols that zint (an encoder independent of ours) draws.
//
// Codewords: byte compaction of bytes 0x80..0xFF (latch 924, six bytes to five base-900 codewords)
// puts known codewords into a symbol; its Reed-Solomon codewords (GF(929), generator roots 3^1 ..
// 3^k) and row indicators are computed as the standard defines them, so every codeword of every row
// is known, and its 17 modules in the row give its pattern in the row's cluster (row mod 3).
// Row address patterns: consecutive rows carry consecutive RAP numbers, so the rows of many
// symbols chain the 52 patterns of each kind into a cycle; the cycle of left/right patterns is
// numbered from the first row of the 1-column 11-row symbol, which carries RAP 1, the centre cycle
// by the rule that the RAPs of one row differ by multiples of 8.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <zint.h>

#include <hbx/symbol_render.h>

namespace lineartest {

// Widths of the runs of `n` modules of a row from column `from`, packed one per nibble, the first
// highest.
inline uint32_t packed_runs(const hbx::test::Symbol &s, int row, int from, int n)
{
    uint32_t packed = 0;
    int width = 1;
    for (int c = from + 1; c < from + n; ++c) {
        if (s.dark(row, c) == s.dark(row, c - 1)) {
            ++width;
        } else {
            packed = packed << 4 | uint32_t(width);
            width = 1;
        }
    }
    return packed << 4 | uint32_t(width);
}

// The k Reed-Solomon codewords of PDF417 over `data`, highest degree first.
inline std::vector<int> pdf417_ec_codewords(const std::vector<int> &data, int k)
{
    // Generator: the product of (x - 3^i), i = 1..k; g[j] the coefficient of x^j.
    std::vector<int> g{1};
    int root = 1;
    for (int i = 1; i <= k; ++i) {
        root = root * 3 % 929;
        std::vector<int> next(g.size() + 1, 0);
        for (std::size_t j = 0; j < g.size(); ++j) {
            next[j + 1] = (next[j + 1] + g[j]) % 929;
            next[j] = (next[j] + 929 - root * g[j] % 929) % 929;
        }
        g = next;
    }
    // Remainder of data(x) x^k by g(x); the codewords are its negation.
    std::vector<int> r(std::size_t(k), 0); // r[0] highest degree
    for (int d : data) {
        const int t = (d + r[0]) % 929;
        for (int j = 0; j < k - 1; ++j)
            r[std::size_t(j)] = (r[std::size_t(j) + 1] + 929 - t * g[std::size_t(k - 1 - j)] % 929) % 929;
        r[std::size_t(k - 1)] = (929 - t * g[0] % 929) % 929;
    }
    for (int &v : r)
        v = (929 - v) % 929;
    return r;
}

// The left and right row indicator values of row r.
inline std::pair<int, int> pdf417_row_indicators(int r, int rows, int columns, int level)
{
    const int base = 30 * (r / 3);
    const int a = (rows - 1) / 3, b = level * 3 + (rows - 1) % 3, c = columns - 1;
    switch (r % 3) {
    case 0: return {base + a, base + c};
    case 1: return {base + b, base + a};
    default: return {base + c, base + b};
    }
}

struct PdfSymbol {
    hbx::test::Symbol symbol;
    int columns = 0;
    int level = 0;
    std::vector<int> codewords; // data, padding and error correction, in symbol order
};

// A PDF417 symbol of `groups` x 6 random bytes of 0x80..0xFF with its codewords.
inline PdfSymbol pdf417_symbol(uint32_t seed, int groups, int columns, int level)
{
    std::mt19937 rng(seed);
    std::string bytes;
    std::vector<int> data{0, 924};
    for (int g = 0; g < groups; ++g) {
        uint64_t n = 0;
        for (int i = 0; i < 6; ++i) {
            const int b = 0x80 + int(rng() % 128);
            bytes += char(b);
            n = n << 8 | uint64_t(b);
        }
        std::array<int, 5> cw{};
        for (int i = 4; i >= 0; --i) {
            cw[std::size_t(i)] = int(n % 900);
            n /= 900;
        }
        data.insert(data.end(), cw.begin(), cw.end());
    }
    hbx::test::SymbolOptions o;
    o.input_mode = DATA_MODE;
    o.option_1 = level;
    o.option_2 = columns;
    PdfSymbol p;
    p.symbol = hbx::test::make_symbol(BARCODE_PDF417, bytes, o);
    p.columns = (p.symbol.cols - 69) / 17;
    p.level = level;
    const int k = 2 << level;
    const int total = p.symbol.rows * p.columns;
    while (int(data.size()) < total - k)
        data.push_back(900);
    data[0] = int(data.size());
    const std::vector<int> ec = pdf417_ec_codewords(data, k);
    p.codewords = data;
    p.codewords.insert(p.codewords.end(), ec.begin(), ec.end());
    return p;
}

// One measured codeword: its value, cluster index (0, 1, 2 for clusters 0, 3, 6) and pattern.
struct MeasuredCodeword {
    int value;
    int cluster;
    uint32_t pattern;
};

// Every codeword of a symbol with its row indicators.
inline std::vector<MeasuredCodeword> measured_codewords(const PdfSymbol &p)
{
    std::vector<MeasuredCodeword> out;
    const int rows = p.symbol.rows;
    for (int r = 0; r < rows; ++r) {
        const int cluster = r % 3;
        const auto [left, right] = pdf417_row_indicators(r, rows, p.columns, p.level);
        out.push_back({left, cluster, packed_runs(p.symbol, r, 17, 17)});
        for (int j = 0; j < p.columns; ++j)
            out.push_back({p.codewords[std::size_t(r * p.columns + j)], cluster,
                           packed_runs(p.symbol, r, 34 + 17 * j, 17)});
        out.push_back({right, cluster, packed_runs(p.symbol, r, 34 + 17 * p.columns, 17)});
    }
    return out;
}

// Module columns of the RAPs of a MicroPDF417 row of c columns: left, centre (-1 without), right.
inline std::array<int, 3> micro_rap_columns(int c)
{
    switch (c) {
    case 1: return {0, -1, 27};
    case 2: return {0, -1, 44};
    case 3: return {0, 27, 71};
    default: return {0, 44, 88};
    }
}

inline int micro_columns(const hbx::test::Symbol &s)
{
    switch (s.cols) {
    case 38: return 1;
    case 55: return 2;
    case 82: return 3;
    default: return 4;
    }
}

// A MicroPDF417 symbol of `n` bytes in `columns` columns.
inline hbx::test::Symbol micro_symbol(int columns, int n)
{
    hbx::test::SymbolOptions o;
    o.input_mode = DATA_MODE;
    o.option_2 = columns;
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes += char(0x80 + (i * 37) % 128);
    return hbx::test::make_symbol(BARCODE_MICROPDF417, bytes, o);
}

// The symbols the RAP tables are measured off: every column count, many sizes.
inline std::vector<hbx::test::Symbol> micro_symbols()
{
    std::vector<hbx::test::Symbol> out;
    const int most[] = {0, 20, 60, 100, 150};
    for (int c = 1; c <= 4; ++c)
        for (int n = 1; n <= most[c]; n += 3)
            out.push_back(micro_symbol(c, n));
    return out;
}

// The RAP cycles: pattern -> number 1..52, for the left/right and the centre patterns; empty maps
// when the rows do not close a cycle of 52.
struct RapNumbers {
    std::map<uint32_t, int> side;
    std::map<uint32_t, int> centre;
};

inline RapNumbers measure_raps(const std::vector<hbx::test::Symbol> &symbols)
{
    std::map<uint32_t, uint32_t> next_side, next_centre;
    std::optional<uint32_t> rap1;
    std::vector<std::array<uint32_t, 3>> rows_seen; // left, centre (0 without), right
    for (const hbx::test::Symbol &s : symbols) {
        const int c = micro_columns(s);
        const std::array<int, 3> at = micro_rap_columns(c);
        std::array<uint32_t, 3> previous{};
        for (int r = 0; r < s.rows; ++r) {
            std::array<uint32_t, 3> rap{};
            for (std::size_t k = 0; k < 3; ++k)
                rap[k] = at[k] < 0 ? 0 : packed_runs(s, r, at[k], 10);
            if (r > 0) {
                next_side[previous[0]] = rap[0];
                next_side[previous[2]] = rap[2];
                if (rap[1] != 0)
                    next_centre[previous[1]] = rap[1];
            }
            previous = rap;
            rows_seen.push_back(rap);
        }
        if (c == 1 && s.rows == 11 && !rap1)
            rap1 = packed_runs(s, 0, 0, 10);
    }
    auto number = [](const std::map<uint32_t, uint32_t> &next, uint32_t first) {
        std::map<uint32_t, int> n;
        uint32_t p = first;
        for (int k = 1; k <= 52; ++k) {
            if (n.count(p) != 0 || next.count(p) == 0)
                return std::map<uint32_t, int>{};
            n[p] = k;
            p = next.at(p);
        }
        return p == first ? n : std::map<uint32_t, int>{};
    };
    RapNumbers out;
    if (!rap1 || next_centre.empty())
        return out;
    out.side = number(next_side, *rap1);
    // The centre cycle's numbering: the one shift that puts every centre 8k from its row's RAPs.
    const std::map<uint32_t, int> centre = number(next_centre, next_centre.begin()->first);
    if (out.side.empty() || centre.empty())
        return out;
    int found = 0;
    for (int shift = 0; shift < 52; ++shift) {
        bool ok = true;
        for (const auto &row : rows_seen) {
            if (row[1] == 0)
                continue;
            const int l = out.side.at(row[0]), r = out.side.at(row[2]);
            const int m = (centre.at(row[1]) - 1 + shift) % 52 + 1;
            ok = ok && ((m - l + 52) % 52) % 8 == 0 && ((r - m + 52) % 52) % 8 == 0;
        }
        if (ok) {
            ++found;
            out.centre.clear();
            for (const auto &[p, k] : centre)
                out.centre[p] = (k - 1 + shift) % 52 + 1;
        }
    }
    if (found != 1)
        out.centre.clear();
    return out;
}

} // namespace lineartest
