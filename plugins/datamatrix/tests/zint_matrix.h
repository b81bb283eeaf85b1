// Test helper: a Data Matrix symbol made by libzint through the shared renderer's encoder, laid into a
// mapping matrix.
#pragma once

#include "decode/ecc_blocks.h"
#include "decode/module_matrix.h"
#include "stage_result.h"

#include <hbx/symbol_render.h>

#include <zint.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hbx::dmx::test {

struct ZintRequest {
    std::string data;
    int size = 0;      // zint option_2: 1..24 square, 25..30 rectangular, 31..48 DMRE; 0 automatic
    int shape = 0;     // zint option_3: DM_SQUARE, DM_DMRE or 0
    int inputMode = DATA_MODE;
    int eci = 0;
    int outputOptions = 0;
    int structappIndex = 0; // with structappCount > 0
    int structappCount = 0;
};

struct ZintSymbol {
    int rows = 0;
    int cols = 0;
    const SymbolSize* size = nullptr;
    Matrix matrix;     // mapping matrix; module x, y are the area grid column and row
    int gridWidth = 0; // symbol columns plus the quiet-zone ring
};

// The symbol zint encodes for the request, or nullopt (with the reason in *error) when zint refuses.
inline std::optional<ZintSymbol> encodeWithZint(const ZintRequest& r, std::string* error = nullptr)
{
    hbx::test::Symbol sym;
    try {
        sym = hbx::test::make_symbol(BARCODE_DATAMATRIX, r.data,
                                     {.option_2 = r.size,
                                      .option_3 = r.shape,
                                      .input_mode = r.inputMode,
                                      .eci = r.eci,
                                      .output_options = r.outputOptions,
                                      .structapp_index = r.structappIndex,
                                      .structapp_count = r.structappCount});
    } catch (const std::runtime_error& e) {
        if (error)
            *error = e.what();
        return std::nullopt;
    }
    ZintSymbol out;
    out.rows = sym.rows;
    out.cols = sym.cols;
    out.size = sizeForSymbol(out.rows, out.cols);
    if (!out.size)
        return std::nullopt;
    const SymbolSize& s = *out.size;
    out.gridWidth = out.cols + 2;
    expectOk(out.matrix.resize(s.mappingCols, s.mappingRows));
    for (int r0 = 0; r0 < s.mappingRows; ++r0) {
        // Skip the finder and alignment patterns around each data region.
        const int symRow = 1 + (r0 / s.regionRows) * (s.regionRows + 2) + r0 % s.regionRows;
        for (int c0 = 0; c0 < s.mappingCols; ++c0) {
            const int symCol = 1 + (c0 / s.regionCols) * (s.regionCols + 2) + c0 % s.regionCols;
            MatrixModule& m = out.matrix.at(c0, s.mappingRows - 1 - r0);
            m.value = sym.dark(symRow, symCol) ? 0 : 255;
            m.x = symCol + 1;                 // area column 0 is the quiet-zone ring
            m.y = (out.rows - 1 - symRow) + 1; // area row 0 is the ring beside the bottom leg
        }
    }
    out.matrix.setGridSampled(true);
    return out;
}

// Flips every module of raw codeword index i (all eight bits change).
inline void flipCodeword(Matrix& m, const std::vector<MatrixCodeword>& raw, size_t i, const ZintSymbol& z)
{
    const SymbolSize& s = *z.size;
    for (const ModulePosition& p : raw.at(i).positions) {
        // Back from area grid to mapping matrix coordinates.
        const int symCol = static_cast<int>(p.x) - 1;
        const int symRow = z.rows - 1 - (static_cast<int>(p.y) - 1);
        const int c0 = (symCol - 1) / (s.regionCols + 2) * s.regionCols + (symCol - 1) % (s.regionCols + 2);
        const int r0 = (symRow - 1) / (s.regionRows + 2) * s.regionRows + (symRow - 1) % (s.regionRows + 2);
        MatrixModule& mod = m.at(c0, s.mappingRows - 1 - r0);
        mod.value = mod.value == 0 ? 255 : 0;
    }
}

} // namespace hbx::dmx::test
