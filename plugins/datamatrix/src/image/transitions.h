// Where the states of a two-level image change along its rows and along its columns, so that a
// scan line can go from one change to the next without reading the pixels between: a blank
// frame or a clean page has few. Built from the packed states, a word of 64 pixels at a time.
#pragma once

#include "image/unset.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace hbx::dmx {

class TransitionIndex {
public:
    // Packed states of width x height pixels (both above 0), `stride` words a row, bit (col % 64)
    // of word (col / 64) set where the pixel is light and clear past the row's end; read only
    // while building.
    TransitionIndex(const uint64_t *words, size_t stride, int width, int height);

    // No pixel differs from a neighbour: the image holds one state.
    bool empty() const { return rowChanges_.empty() && columnChanges_.empty(); }

    // Stepping from pixel `from` of row `row` (or column `column`) by `step` (+1 or -1): the
    // first pixel whose state differs from the pixel stepped from; none before the image's end.
    std::optional<int> nextInRow(int row, int from, int step) const;
    std::optional<int> nextInColumn(int column, int from, int step) const;

    bool operator==(const TransitionIndex &) const = default;

private:
    // Per line, ascending positions p where pixel p differs from pixel p - 1.
    static std::optional<int> next(const std::vector<uint32_t> &starts, const UnsetVector<uint32_t> &changes,
                                   int line, int from, int step);

    std::vector<uint32_t> rowStarts_, columnStarts_;
    UnsetVector<uint32_t> rowChanges_, columnChanges_;
};

} // namespace hbx::dmx
