#include "image/transitions.h"

#include <algorithm>
#include <bit>

namespace hbx::dmx {

TransitionIndex::TransitionIndex(const uint64_t *words, size_t stride, int width, int height)
    : words_(words), stride_(stride), width_(width), height_(height), rows_(size_t(height)),
      columns_(size_t(width))
{
}

const std::vector<uint32_t> &TransitionIndex::rowChanges(int row) const
{
    Line &line = rows_[size_t(row)];
    if (line.read)
        return line.changes;
    line.read = true;
    const uint64_t *words = words_ + size_t(row) * stride_;
    const size_t w = size_t(width_);
    const uint64_t last = w % 64 == 0 ? ~uint64_t(0) : (uint64_t(1) << (w % 64)) - 1;
    // Pixel p differs from p - 1 (bit 0 of the row compared with itself, never a change).
    uint64_t carry = words[0] & 1u;
    for (size_t i = 0; i < stride_; ++i) {
        const uint64_t word = words[i];
        uint64_t changes = word ^ ((word << 1) | carry);
        carry = word >> 63;
        if (i + 1 == stride_)
            changes &= last;
        for (; changes != 0; changes &= changes - 1)
            line.changes.push_back(uint32_t(64 * i) + uint32_t(std::countr_zero(changes)));
    }
    return line.changes;
}

const std::vector<uint32_t> &TransitionIndex::columnChanges(int column) const
{
    Line &line = columns_[size_t(column)];
    if (line.read)
        return line.changes;
    line.read = true;
    const uint64_t *word = words_ + size_t(column) / 64;
    const unsigned bit = unsigned(column) % 64;
    uint64_t above = (*word >> bit) & 1u;
    for (size_t y = 1; y < size_t(height_); ++y) {
        const uint64_t here = (word[y * stride_] >> bit) & 1u;
        if (here != above)
            line.changes.push_back(uint32_t(y));
        above = here;
    }
    return line.changes;
}

std::optional<int> TransitionIndex::next(const std::vector<uint32_t> &changes, int from, int step)
{
    if (from < 0)
        return std::nullopt;
    // The first change after `from`.
    const auto it = std::upper_bound(changes.begin(), changes.end(), uint32_t(from));
    if (step > 0)
        return it == changes.end() ? std::nullopt : std::optional<int>(int(*it));
    // Stepping back, pixel p differs from p + 1 where a change is recorded at p + 1 <= from.
    return it == changes.begin() ? std::nullopt : std::optional<int>(int(*(it - 1)) - 1);
}

std::optional<int> TransitionIndex::nextInRow(int row, int from, int step) const
{
    if (row < 0 || row >= height_)
        return std::nullopt;
    return next(rowChanges(row), from, step);
}

std::optional<int> TransitionIndex::nextInColumn(int column, int from, int step) const
{
    if (column < 0 || column >= width_)
        return std::nullopt;
    return next(columnChanges(column), from, step);
}

} // namespace hbx::dmx
