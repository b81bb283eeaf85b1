/*
 * Turns each of the two format copies into an error correction level and a data mask. A reader
 * lists fifteen module positions in bit order, the shared helper packs the dark ones into a raw
 * word, and the matcher picks the nearest table code, whose index yields both values. An empty
 * matrix gives a default record before any module is read.
 */
#include "format_info.h"

#include "qr_tables.h"

#include <bit>
#include <utility>

namespace hbx::qr {

void rebuild_wrong_bits(FormatInfo &f, uint16_t code)
{
    f.wrong_bits.clear();
    const unsigned diff = unsigned(f.raw ^ code) & 0x7FFFu;
    for (int bit = 0; bit < 15; ++bit)
        if (diff & (1u << bit))
            f.wrong_bits.push_back(bit);
}

void match_format(FormatInfo &f)
{
    f.valid = 0;
    f.wrong_bits.clear();
    int best = -1;
    // Starting one above the limit makes the strict comparison below accept distances 1 to 3 and
    // refuse 4, leaving best at -1.
    int best_distance = kFormatMaxWrongBits + 1;
    for (int i = 0; i < int(kFormatCodes.size()); ++i) {
        const int d = std::popcount(unsigned(f.raw ^ kFormatCodes[i]) & 0x7FFFu);
        if (d == 0) {
            best = i;
            break;
        }
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    if (best < 0)
        return;
    f.valid = 1;
    // The index counts masks within levels: 13 gives ec_level 1 and mask 5.
    f.ec_level = best / 8;
    f.mask = uint8_t(best % 8);
    f.code = kFormatCodes[size_t(best)];
    rebuild_wrong_bits(f, f.code);
}

namespace {

FormatInfo read_copy(const ModuleMatrix &m, bool mirrored, std::span<const std::pair<int, int>> positions)
{
    FormatInfo f;
    for (size_t i = 0; i < positions.size(); ++i) {
        const auto [c, r] = positions[i];
        if (m.dark(c, r, mirrored))
            f.raw = uint16_t(f.raw | (1u << i));
        // Stored unswapped, even when the module was read transposed.
        f.modules.push_back({double(c), double(r)});
    }
    match_format(f);
    return f;
}

} // namespace

FormatInfo read_format_ul(const ModuleMatrix &m, bool mirrored)
{
    static constexpr std::array<std::pair<int, int>, 15> kPositions{{
        {8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
        {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}}};
    if (m.empty())
        return {};
    return read_copy(m, mirrored, kPositions);
}

FormatInfo read_format_urlb(const ModuleMatrix &m, bool mirrored)
{
    if (m.empty())
        return {};
    const int s = m.size;
    std::array<std::pair<int, int>, 15> positions{};
    for (int i = 0; i < 8; ++i)
        positions[size_t(i)] = {s - 1 - i, 8};
    // Starts below the dark module at row size - 8, so size 21 uses rows 14 to 20.
    for (int i = 0; i < 7; ++i)
        positions[size_t(8 + i)] = {8, s - 7 + i};
    return read_copy(m, mirrored, positions);
}

} // namespace hbx::qr
