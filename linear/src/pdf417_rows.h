// What the rest of the library asks of a PDF417 row scan before the PDF417 decoder reads it, and
// the symbol information word the row assembly writes.
#pragma once

#include <array>
#include <cstdint>

#include "char_vectors.h"

namespace hbx::linear {

// Items of a PDF417 row: a row address pattern read as such has bit 13 (left or right RAP) or bit
// 14 (centre RAP) set; bit 31 marks an item that was not read.
constexpr bool is_read_rap(int32_t item)
{
    return item >= 0 && (item & 0x6000) != 0;
}
constexpr bool is_side_rap(int32_t item)
{
    return (item & static_cast<int32_t>(0x80006000u)) == 0x2000;
}
constexpr bool is_centre_rap(int32_t item)
{
    return (item & static_cast<int32_t>(0x80006000u)) == 0x4000;
}
constexpr int rap_number(int32_t item)
{
    return item & 0xFF;
}
// A read codeword item: cluster x 1024 + value, cluster 0, 3 or 6.
constexpr bool is_read_codeword(int32_t item)
{
    return item >= 0 && (item & 0x6000) == 0 && (item & 0x3FF) < 929 && (item >> 10) <= 6 && (item >> 10) % 3 == 0;
}

// A MicroPDF417 (or CC-A) row: 3, 4, 6 or 7 items beginning with a read RAP, or 5 items whose
// second is one.
bool pdf417_is_micro_row(const IntVector &items);

// Positions of the RAPs and data codewords in micro rows of 3 to 7 items.
struct MicroLayout {
    std::array<int, 3> raps;  // left (first), centre (-1 without), right (last)
    std::array<int, 4> data;  // -1 past the end
};
// The layout of a row of n items; null outside 3..7.
const MicroLayout *micro_layout(int n);

// The symbol information word: what the assembly found of the symbol's size and kind. It rides in
// the second extra word of the combined character values and of every scan's.
struct Pdf417Info {
    bool micro = false;
    bool composite = false; // CC-A sizes, or a first data codeword 920 (CC-B, CC-C)
    int row_length = 0;     // items of a row: standard columns + 4, micro 3 to 7
    int columns = 0;
    int rows = 0;
    int rap_offset = 0;     // micro: 0, 8, 16, 24 or 32 (CC-A)
    int first_rap = 0;      // micro: left RAP number of the first row
    int ec = 0;             // error-correction codewords

    static constexpr Pdf417Info of(uint32_t w)
    {
        Pdf417Info i;
        i.micro = (w & 1u) != 0;
        i.composite = (w & 2u) != 0;
        if (i.micro) {
            i.row_length = static_cast<int>((w >> 2) & 7u);
            i.columns = static_cast<int>((w >> 5) & 7u);
            i.rows = static_cast<int>((w >> 8) & 0x3Fu);
            i.rap_offset = static_cast<int>((w >> 14) & 0x3Fu);
            i.first_rap = static_cast<int>((w >> 20) & 0x3Fu);
            i.ec = static_cast<int>((w >> 26) & 0x3Fu);
        } else {
            i.row_length = static_cast<int>((w >> 2) & 0x3Fu);
            i.columns = static_cast<int>((w >> 8) & 0x1Fu);
            i.rows = static_cast<int>((w >> 13) & 0x7Fu);
            i.ec = static_cast<int>((w >> 20) & 0x3FFu);
        }
        return i;
    }

    constexpr uint32_t word() const
    {
        auto u = [](int v, uint32_t mask, int shift) { return (static_cast<uint32_t>(v) & mask) << shift; };
        const uint32_t kinds = (micro ? 1u : 0u) | (composite ? 2u : 0u);
        if (micro)
            return kinds | u(row_length, 7u, 2) | u(columns, 7u, 5) | u(rows, 0x3Fu, 8) | u(rap_offset, 0x3Fu, 14) |
                   u(first_rap, 0x3Fu, 20) | u(ec, 0x3Fu, 26);
        return kinds | u(row_length, 0x3Fu, 2) | u(columns, 0x1Fu, 8) | u(rows, 0x7Fu, 13) | u(ec, 0x3FFu, 20);
    }
};

} // namespace hbx::linear
