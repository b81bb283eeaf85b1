#include "symbol_sizes.h"

namespace hbx::dmx {

namespace {
SizeTables tables;
} // namespace

const SizeTables &size_tables()
{
    return tables;
}

const SizeTables &build_size_tables(double aperture_px, int tolerance)
{
    std::set<int> regions;
    for (const SquareSize &s : square_sizes) {
        regions.insert(s.region);
        tables.square_blocks.try_emplace(s.mapping, s.data, s.ec);
        tables.square_regions.try_emplace(square_symbol_size(s.mapping), s.region);
    }
    auto it = regions.begin();
    for (int &r : tables.square_region_sizes)
        r = it == regions.end() ? 0 : *it++;

    // The leg unit: 1.25 apertures per module-width yardstick step.
    const double unit = 1.25 * aperture_px;
    for (std::size_t i = 0; i < rectangular_sizes.size(); ++i) {
        const RectangularSize &r = rectangular_sizes[i];
        tables.rectangular_region_sizes[i] = {r.region_rows, r.region_cols};
        const int rows = r.rows - tolerance, cols = r.cols - tolerance;
        tables.rectangular_min_sizes[i] = {rows, cols};
        tables.rectangular_yardsticks[i] = {rows * unit, cols * unit};
        tables.rectangular.try_emplace({r.map_rows, r.map_cols}, r);
        tables.rectangular_regions[r.region_rows].try_emplace(r.cols, r.region_cols);
    }
    return tables;
}

} // namespace hbx::dmx
