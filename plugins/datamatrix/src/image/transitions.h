// Where the pixels of a two-level image change state along its rows and along its columns, so
// that a scan line can go from one change to the next without reading the pixels between: a
// blank frame or a clean page has few. Built row by row, in memory order, columns included.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace hbx::dmx {

// How the rows are compared while building: 256-bit vectors where the processor has them,
// 128-bit ones, or pixel by pixel. The index is the same whichever is used.
enum class IndexVectors { Widest, Narrow, Pixels };

class TransitionIndex {
public:
    // Row-major pixels, width x height (both above 0), read only while building.
    TransitionIndex(const uint16_t *pixels, int width, int height, IndexVectors vectors = IndexVectors::Widest);

    // No pixel differs from a neighbour: the image holds one state.
    bool empty() const { return rowChanges_.empty() && columnChanges_.empty(); }

    // Stepping from pixel `from` of row `row` (or column `column`) by `step` (+1 or -1): the
    // first pixel whose state differs from the pixel stepped from; none before the image's end.
    std::optional<int> nextInRow(int row, int from, int step) const;
    std::optional<int> nextInColumn(int column, int from, int step) const;

    bool operator==(const TransitionIndex &) const = default;

private:
    // Per line, ascending positions p where pixel p differs from pixel p - 1.
    static std::optional<int> next(const std::vector<uint32_t> &starts, const std::vector<uint32_t> &changes,
                                   int line, int from, int step);

    std::vector<uint32_t> rowStarts_, rowChanges_;
    std::vector<uint32_t> columnStarts_, columnChanges_;
};

} // namespace hbx::dmx
