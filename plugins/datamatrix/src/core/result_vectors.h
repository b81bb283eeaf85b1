// The result vectors of a search: what the plug-in reads back of every stored symbol.
#pragma once

#include "decode/module_matrix.h"

#include <hbx/dmx_records.h>

#include <string>
#include <vector>

namespace hbx::dmx {

// A measured symbol: its outline and its module grid with the quiet-zone border.
struct MeasuredSymbol {
    bool measured = false;
    bool found = false;
    iquad outline{};
    int rows = 0, cols = 0;                // grid including the border
    std::vector<struct dpoint> centres;    // rows * cols, row-major
    double module_width = 0, module_height = 0; // mean module size in pixels
};

} // namespace hbx::dmx

struct MatrixVector {
    std::vector<hbx::dmx::Matrix> items; // copies of the decoded matrices
};

struct SymbolVector {
    std::vector<hbx::dmx::MeasuredSymbol> items;
};
