#include "image/transitions.h"

#include <algorithm>
#include <cstring>

namespace hbx::dmx {

TransitionIndex::TransitionIndex(const uint16_t *pixels, int width, int height)
{
    const size_t w = size_t(width), h = size_t(height);
    rowStarts_.assign(h + 1, 0);
    for (size_t y = 0; y < h; ++y) {
        const uint16_t *p = pixels + y * w;
        rowStarts_[y] = uint32_t(rowChanges_.size());
        // A row of one state is the common case: compared as a block.
        if (std::memcmp(p, p + 1, (w - 1) * sizeof *p) == 0)
            continue;
        for (size_t x = 1; x < w; ++x)
            if (p[x] != p[x - 1])
                rowChanges_.push_back(uint32_t(x));
    }
    rowStarts_[h] = uint32_t(rowChanges_.size());

    // Columns: each row against the one above, first counted, then placed.
    std::vector<uint32_t> count(w + 1, 0);
    const auto forChanges = [&](auto &&f) {
        for (size_t y = 1; y < h; ++y) {
            const uint16_t *p = pixels + y * w, *above = p - w;
            if (std::memcmp(p, above, w * sizeof *p) == 0)
                continue;
            for (size_t x = 0; x < w; ++x)
                if (p[x] != above[x])
                    f(x, y);
        }
    };
    forChanges([&](size_t x, size_t) { ++count[x + 1]; });
    for (size_t x = 0; x < w; ++x)
        count[x + 1] += count[x];
    columnStarts_ = count;
    columnChanges_.resize(count[w]);
    forChanges([&](size_t x, size_t y) { columnChanges_[count[x]++] = uint32_t(y); });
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
