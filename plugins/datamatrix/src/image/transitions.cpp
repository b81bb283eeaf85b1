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

// The counts below use the processor's population count where it has one, chosen when the
// library loads.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define HBX_DMX_POPCOUNT __attribute__((target_clones("popcnt", "default")))
#else
#define HBX_DMX_POPCOUNT
#endif

// How many changes the rows hold along them, and against the row above.
struct ChangeCounts {
    size_t alongRows = 0;
    size_t acrossRows = 0;
};

HBX_DMX_POPCOUNT ChangeCounts countChanges(const uint64_t *words, size_t stride, size_t height, uint64_t last)
{
    ChangeCounts n;
    for (size_t y = 0; y < height; ++y) {
        const uint64_t *row = words + y * stride;
        for (size_t i = 0; i < stride; ++i) {
            n.alongRows += size_t(std::popcount(rowDifferences(row, i, last, stride)));
            if (y > 0)
                n.acrossRows += size_t(std::popcount(row[i] ^ row[i - stride]));
        }
    }
    return n;
}

} // namespace

TransitionIndex::TransitionIndex(const uint64_t *words, size_t stride, int width, int height)
{
    const size_t w = size_t(width), h = size_t(height);
    const uint64_t last = w % 64 == 0 ? ~uint64_t(0) : (uint64_t(1) << (w % 64)) - 1;
    // Counted first, so that every change is written straight to its place.
    const ChangeCounts n = countChanges(words, stride, h, last);
    rowStarts_.resize(h + 1);
    rowChanges_.resize(n.alongRows);
    // Columns: each row against the one above, gathered in memory order with their rows' starts,
    // then counted per column and placed.
    UnsetVector<uint32_t> below(n.acrossRows);
    std::vector<uint32_t> belowStarts(h + 1, 0);
    uint32_t *r = rowChanges_.data(), *b = below.data();
    for (size_t y = 0; y < h; ++y) {
        const uint64_t *row = words + y * stride;
        rowStarts_[y] = uint32_t(r - rowChanges_.data());
        belowStarts[y] = uint32_t(b - below.data());
        for (size_t i = 0; i < stride; ++i) {
            r = bitPositions(rowDifferences(row, i, last, stride), uint32_t(64 * i), r);
            if (y > 0)
                b = bitPositions(row[i] ^ row[i - stride], uint32_t(64 * i), b);
        }
    }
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
