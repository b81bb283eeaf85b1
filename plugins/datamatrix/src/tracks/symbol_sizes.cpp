/*
 * Answers size questions by scanning the constant tables in order, taking rows and columns as
 * given: 8x18 is found, 18x8 is not. Returned pointers refer to static entries, so callers never
 * free them.
 */
#include "tracks/symbol_sizes.h"

namespace hbx::dmx {

const SymbolSize *sizeForSymbol(int rows, int cols)
{
    for (const SymbolSize &s : kSymbolSizes)
        if (s.symbolRows == rows && s.symbolCols == cols)
            return &s;
    return nullptr;
}

const SymbolSize *sizeForMapping(int rows, int cols)
{
    for (const SymbolSize &s : kSymbolSizes)
        if (s.mappingRows == rows && s.mappingCols == cols)
            return &s;
    return nullptr;
}

int squareRegionSize(int symbolSize)
{
    const SymbolSize *s = sizeForSymbol(symbolSize, symbolSize);
    return s ? s->regionRows : 0;
}

int rectangularRegionColumns(int regionRows, int symbolCols)
{
    // Squares are not searched: 22 region rows with 48 columns means 24x48, not 48x48.
    for (const RectangularSize &r : rectangular_sizes)
        if (r.region_rows == regionRows && r.cols == symbolCols)
            return r.region_cols;
    return 0;
}

bool isSquareRegionSize(int n)
{
    for (const SquareSize &s : square_sizes)
        if (s.region == n)
            return true;
    return false;
}

LegMinimum legMinimum(const RectangularSize &r, int missing, double unit)
{
    // For 8x18, missing 1 and unit 2 give 7 and 17 modules, lengths 14 and 34.
    const int rows = r.rows - missing, cols = r.cols - missing;
    return {rows, cols, rows * unit, cols * unit};
}

} // namespace hbx::dmx
