// The result vectors of a search: what the plug-in reads back of every stored symbol.
#pragma once

#include <hbx/dmx_records.h>

#include <string>
#include <vector>

namespace hbx::dmx {

// A decoded module matrix as the result queries see it.
struct DecodedMatrix {
    bool decoded = false;
    bool blocks_counted = false; // the codeword blocks were counted (message and code are readable)
    int sub_symbology = -1;      // code of the decoded variant, DMRE included
    std::string message;         // interpreted bytes, FNC1 and backslash escaped
};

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
    std::vector<hbx::dmx::DecodedMatrix> items;
};

struct SymbolVector {
    std::vector<hbx::dmx::MeasuredSymbol> items;
};
