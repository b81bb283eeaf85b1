// Where the states of a two-level image change along its rows and along its columns, so that a
// scan line can go from one change to the next without reading the pixels between: a blank
// frame or a clean page has few. Read from the packed states, a word of 64 pixels at a time, one
// line when it is first asked for: a search reads a few hundred lines of an image of thousands,
// and a noisy frame's changes of every line took the better part of its search to gather.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace hbx::dmx {

class TransitionIndex {
public:
    // Packed states of width x height pixels (both above 0), `stride` words a row, bit (col % 64)
    // of word (col / 64) set where the pixel is light and clear past the row's end; read as lines
    // are asked for, so they must outlive the index.
    TransitionIndex(const uint64_t *words, size_t stride, int width, int height);

    // Stepping from pixel `from` of row `row` (or column `column`) by `step` (+1 or -1): the
    // first pixel whose state differs from the pixel stepped from; none before the image's end.
    std::optional<int> nextInRow(int row, int from, int step) const;
    std::optional<int> nextInColumn(int column, int from, int step) const;

private:
    // A line's ascending positions p where pixel p differs from pixel p - 1, found on first use.
    struct Line {
        bool read = false;
        std::vector<uint32_t> changes;
    };
    const std::vector<uint32_t> &rowChanges(int row) const;
    const std::vector<uint32_t> &columnChanges(int column) const;
    static std::optional<int> next(const std::vector<uint32_t> &changes, int from, int step);

    const uint64_t *words_;
    size_t stride_;
    int width_;
    int height_;
    mutable std::vector<Line> rows_, columns_;
};

} // namespace hbx::dmx
