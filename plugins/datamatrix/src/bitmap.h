// A grid of cells held as a vector of rows (the inspection area's modules, a decoded matrix).
// Reads and writes outside the grid throw StatusInvalid.
#pragma once

#include "dmx_status.h"

#include <cstddef>
#include <vector>

namespace hbx::dmx {

template <class Cell>
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int columns, int rows, const Cell &fill = Cell{}) { resize(columns, rows, fill); }
    virtual ~Bitmap() = default;

    // Throws StatusInvalid for a negative size.
    void resize(int columns, int rows, const Cell &fill = Cell{})
    {
        if (columns < 0 || rows < 0)
            throw int(StatusInvalid);
        rows_.assign(size_t(rows), std::vector<Cell>(size_t(columns), fill));
        columns_ = columns;
    }
    int columns() const { return columns_; }
    int rows() const { return int(rows_.size()); }

    // A copy of the cell in that column and row.
    virtual Cell element(int column, int row) const { return rows_[index(row, rows())][index(column, columns_)]; }
    Cell &at(int column, int row) { return rows_[index(row, rows())][index(column, columns_)]; }
    const Cell &at(int column, int row) const { return rows_[index(row, rows())][index(column, columns_)]; }

private:
    static size_t index(int i, int n)
    {
        if (i < 0 || i >= n)
            throw int(StatusInvalid);
        return size_t(i);
    }

    std::vector<std::vector<Cell>> rows_;
    int columns_ = 0;
};

} // namespace hbx::dmx
