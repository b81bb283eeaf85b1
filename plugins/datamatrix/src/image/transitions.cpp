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

// Writes base + the position of every set bit of `bits`, ascending, and counts each position in
// `count` (at the position plus one); returns the end.
inline uint32_t *countedPositions(uint64_t bits, uint32_t base, uint32_t *out, uint32_t *count)
{
    for (; bits != 0; bits &= bits - 1) {
        const uint32_t at = base + uint32_t(std::countr_zero(bits));
        *out++ = at;
        ++count[at + 1];
    }
    return out;
}

// A list of positions written through a pointer, grown (without zeroing) before each line so
// that a line's worth of positions always fits: the lines are read once, without counting their
// changes first.
class PositionList {
public:
    PositionList(UnsetVector<uint32_t> &v, size_t line) : v_(v), line_(line) { v_.resize(2 * line); }

    // Room for one more line from `end` on; returns where to go on writing.
    uint32_t *room(uint32_t *end)
    {
        const size_t used = size_t(end - v_.data());
        if (v_.size() - used < line_)
            v_.resize(std::max(2 * v_.size(), used + line_));
        return v_.data() + used;
    }
    // Keeps what was written up to `end`.
    void finish(const uint32_t *end) { v_.resize(size_t(end - v_.data())); }

private:
    UnsetVector<uint32_t> &v_;
    size_t line_;
};

} // namespace

TransitionIndex::TransitionIndex(const uint64_t *words, size_t stride, int width, int height)
{
    const size_t w = size_t(width), h = size_t(height);
    const uint64_t last = w % 64 == 0 ? ~uint64_t(0) : (uint64_t(1) << (w % 64)) - 1;
    rowStarts_.resize(h + 1);
    // Columns: each row against the one above, gathered in memory order with their rows' starts
    // and counted per column as they are found, then placed.
    UnsetVector<uint32_t> below;
    std::vector<uint32_t> belowStarts(h + 1, 0), count(w + 1, 0);
    PositionList rows(rowChanges_, w), across(below, w);
    uint32_t *r = rowChanges_.data(), *b = below.data();
    for (size_t y = 0; y < h; ++y) {
        const uint64_t *row = words + y * stride;
        r = rows.room(r);
        b = across.room(b);
        rowStarts_[y] = uint32_t(r - rowChanges_.data());
        belowStarts[y] = uint32_t(b - below.data());
        // Pixel p differs from p - 1 (bit 0 of the row compared with itself, never a change).
        uint64_t carry = row[0] & 1u;
        for (size_t i = 0; i < stride; ++i) {
            const uint64_t word = row[i];
            uint64_t changes = word ^ ((word << 1) | carry);
            carry = word >> 63;
            if (i + 1 == stride)
                changes &= last;
            r = bitPositions(changes, uint32_t(64 * i), r);
        }
        if (y > 0) {
            const uint64_t *above = row - stride;
            for (size_t i = 0; i < stride; ++i)
                b = countedPositions(row[i] ^ above[i], uint32_t(64 * i), b, count.data());
        }
    }
    rowStarts_[h] = uint32_t(r - rowChanges_.data());
    belowStarts[h] = uint32_t(b - below.data());
    rows.finish(r);
    across.finish(b);

    for (size_t x = 0; x < w; ++x)
        count[x + 1] += count[x];
    columnStarts_ = count;
    columnChanges_.resize(count[w]);
    for (size_t y = 1; y < h; ++y)
        for (uint32_t i = belowStarts[y]; i < belowStarts[y + 1]; ++i)
            columnChanges_[count[below[i]]++] = uint32_t(y);
}

std::optional<int> TransitionIndex::next(const std::vector<uint32_t> &starts, const UnsetVector<uint32_t> &changes,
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
