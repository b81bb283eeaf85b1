#include "image/transitions.h"

#include <algorithm>
#include <bit>

namespace hbx::dmx {

namespace {

// Writes base + the position of every set bit of `bits`, ascending; returns the end.
inline uint32_t *bitPositions(uint64_t bits, uint32_t base, uint32_t *out)
{
    for (; bits != 0; bits &= bits - 1)
        *out++ = base + uint32_t(std::countr_zero(bits));
    return out;
}

// The bits where a row's pixel differs from the one before it (never bit 0 of the row), word
// `i` of the row; `last` keeps the row's pixels only.
inline uint64_t rowDifferences(const uint64_t *row, size_t i, uint64_t last, size_t stride)
{
    const uint64_t w = row[i];
    const uint64_t before = (w << 1) | (i > 0 ? row[i - 1] >> 63 : w & 1u);
    return (w ^ before) & (i + 1 == stride ? last : ~uint64_t(0));
}

} // namespace

TransitionIndex::TransitionIndex(const uint64_t *words, size_t stride, int width, int height)
{
    const size_t w = size_t(width), h = size_t(height);
    const uint64_t last = w % 64 == 0 ? ~uint64_t(0) : (uint64_t(1) << (w % 64)) - 1;
    // Written through pointers into room kept for a whole row ahead, trimmed at the end.
    const auto room = [w](std::vector<uint32_t> &v, uint32_t *&at) {
        const size_t used = size_t(at - v.data());
        if (v.size() - used < w) {
            v.resize(std::max(2 * v.size(), used + w));
            at = v.data() + used;
        }
    };
    rowStarts_.resize(h + 1);
    // Columns: each row against the one above, gathered in memory order with their rows' starts,
    // then counted per column and placed.
    std::vector<uint32_t> below, belowStarts(h + 1, 0);
    uint32_t *r = rowChanges_.data(), *b = below.data();
    for (size_t y = 0; y < h; ++y) {
        const uint64_t *row = words + y * stride;
        room(rowChanges_, r);
        room(below, b);
        rowStarts_[y] = uint32_t(r - rowChanges_.data());
        belowStarts[y] = uint32_t(b - below.data());
        for (size_t i = 0; i < stride; ++i) {
            r = bitPositions(rowDifferences(row, i, last, stride), uint32_t(64 * i), r);
            if (y > 0)
                b = bitPositions(row[i] ^ row[i - stride], uint32_t(64 * i), b);
        }
    }
    rowChanges_.resize(size_t(r - rowChanges_.data()));
    below.resize(size_t(b - below.data()));
    rowStarts_[h] = uint32_t(rowChanges_.size());
    belowStarts[h] = uint32_t(below.size());

    std::vector<uint32_t> count(w + 1, 0);
    for (const uint32_t x : below)
        ++count[x + 1];
    for (size_t x = 0; x < w; ++x)
        count[x + 1] += count[x];
    columnStarts_ = count;
    columnChanges_.resize(count[w]);
    for (size_t y = 1; y < h; ++y)
        for (uint32_t i = belowStarts[y]; i < belowStarts[y + 1]; ++i)
            columnChanges_[count[below[i]]++] = uint32_t(y);
}

std::optional<int> TransitionIndex::next(const std::vector<uint32_t> &starts, const std::vector<uint32_t> &changes,
                                         int line, int from, int step)
{
    if (line < 0 || size_t(line) + 1 >= starts.size() || from < 0)
        return std::nullopt;
    const auto first = changes.begin() + starts[size_t(line)], last = changes.begin() + starts[size_t(line) + 1];
    // The first change after `from`.
    const auto it = std::upper_bound(first, last, uint32_t(from));
    if (step > 0)
        return it == last ? std::nullopt : std::optional<int>(int(*it));
    // Stepping back, pixel p differs from p + 1 where a change is recorded at p + 1 <= from.
    return it == first ? std::nullopt : std::optional<int>(int(*(it - 1)) - 1);
}

std::optional<int> TransitionIndex::nextInRow(int row, int from, int step) const
{
    return next(rowStarts_, rowChanges_, row, from, step);
}

std::optional<int> TransitionIndex::nextInColumn(int column, int from, int step) const
{
    return next(columnStarts_, columnChanges_, column, from, step);
}

} // namespace hbx::dmx
