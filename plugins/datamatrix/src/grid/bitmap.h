// A grid of cells held as a vector of rows (the inspection area's modules, a decoded matrix).
// Sizes and reads that come from measurements are checked and give StatusInvalid; at() is for
// positions the caller has already bounded, and reaching outside the grid there is a fault of
// the program (std::out_of_range).
#pragma once

#include "core/dmx_status.h"

#include <cstddef>
#include <stdexcept>
#include <vector>

namespace hbx::dmx {

template <class Cell>
class Bitmap {
public:
    Bitmap() = default;
    // Throws std::invalid_argument for a negative size.
    Bitmap(int columns, int rows, const Cell &fill = Cell{})
    {
        if (resize(columns, rows, fill) != StatusOk)
            throw std::invalid_argument("negative grid size");
    }
    virtual ~Bitmap() = default;

    // StatusInvalid (and the grid unchanged) for a negative size.
    Status resize(int columns, int rows, const Cell &fill = Cell{})
    {
        if (columns < 0 || rows < 0)
            return StatusInvalid;
        rows_.assign(size_t(rows), std::vector<Cell>(size_t(columns), fill));
        columns_ = columns;
        return StatusOk;
    }
    void clear()
    {
        rows_.clear();
        columns_ = 0;
    }
    int columns() const { return columns_; }
    int rows() const { return int(rows_.size()); }
    bool contains(int column, int row) const { return inRange(column, columns_) && inRange(row, rows()); }

    // A copy of the cell in that column and row; StatusInvalid outside the grid.
    Result<Cell> element(int column, int row) const
    {
        if (!contains(column, row))
            return StatusInvalid;
        return rows_[size_t(row)][size_t(column)];
    }
    Cell &at(int column, int row) { return rows_[index(row, rows())][index(column, columns_)]; }
    const Cell &at(int column, int row) const { return rows_[index(row, rows())][index(column, columns_)]; }

private:
    static bool inRange(int i, int n) { return i >= 0 && i < n; }
    static size_t index(int i, int n)
    {
        if (!inRange(i, n))
            throw std::out_of_range("grid position outside the grid");
        return size_t(i);
    }

    std::vector<std::vector<Cell>> rows_;
    int columns_ = 0;
};

} // namespace hbx::dmx
