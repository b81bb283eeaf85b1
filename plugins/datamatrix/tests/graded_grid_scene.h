// Test helper: a Data Matrix symbol made by zint, rendered with known reflectances and geometry,
// and the measured module grid of it as an inspection area holds it (columns and rows with the
// quiet-zone ring, row 0 beside the bottom leg, column 0 beside the left leg), with the grey
// levels and binary map the module grades read. Modules can be printed wrong (flipped in the
// render) while their nominal colour stays that of the encoded symbol.
#pragma once

#include "decode/ecc_blocks.h"
#include "geometry/geometry2d.h"
#include "grading/fixed_pattern_damage.h"
#include "grid/bitmap.h"
#include "grid/inspection_area.h"
#include "grid/module.h"
#include "image/binary_map.h"
#include "image/grey_levels.h"
#include "stage_result.h"

#include <hbx/symbol_render.h>

#include <zint.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hbx::dmx::test {

struct SceneOptions {
    std::string data = "123456";
    int size = 0;               // zint option_2; 0 automatic
    hbx::test::Placement placement{};
    hbx::test::Scene scene{};
    // Area grid (column, row) of symbol modules printed in the other colour.
    std::vector<std::pair<int, int>> flipped;
    // Area grid (column, row) of quiet-zone ring cells printed dark (axis-aligned placements).
    std::vector<std::pair<int, int>> darkRing;
    int continuousGrading = 3;  // the INI key's value
    double margin = 4;          // pixels around the quiet zone
    // A direct-part-mark reference (reference above 0 selects DPM grading).
    double dpmReference = 0, dpmLightMean = 0, dpmDarkMean = 0;
    uint16_t dpmThreshold = 0;
};

class GradedGridScene {
public:
    explicit GradedGridScene(const SceneOptions &o) : options_(o)
    {
        symbol_ = hbx::test::make_symbol(BARCODE_DATAMATRIX, o.data, {-1, o.size});
        hbx::test::Symbol printed = symbol_;
        for (auto [col, row] : o.flipped) {
            uint8_t &m = printed.modules[size_t(symRow(row)) * size_t(printed.cols) + size_t(col - 1)];
            m = m ? 0 : 1;
        }
        rendered_ = hbx::test::render_single(printed, o.placement, o.scene, o.margin);
        const hbx::test::Geometry &g = rendered_.geometry.at(0);
        for (auto [col, row] : o.darkRing)
            paintCell(g, col - 1, symRow(row), o.placement.dark);

        grey_ = std::make_unique<GreyArray>(0, 65535);
        expectOk(grey_->setImage(uint16_t(rendered_.image.width()), uint16_t(rendered_.image.height()),
                                 rendered_.image.get()->data));
        grey_->setDpmReference(o.dpmReference, o.dpmLightMean, o.dpmDarkMean, o.dpmThreshold, -1);
        grey_->setGradingFlags(o.continuousGrading);
        // Grey levels measured over the symbol with its ring, as the area decode measures them.
        const struct dpoint c0 = g.to_image(-1, -1), c1 = g.to_image(g.cols + 1, -1), c2 = g.to_image(g.cols + 1, g.rows + 1),
                     c3 = g.to_image(-1, g.rows + 1);
        const std::array<Point, 4> corners{Point{c0.x, c0.y}, {c1.x, c1.y}, {c2.x, c2.y}, {c3.x, c3.y}};
        const auto sides = quadEdges(corners);
        const uint16_t threshold = valueOf(grey_->regionThreshold(sides));
        map_ = std::make_unique<ThresholdBWMap>(*grey_, threshold);

        expectOk(grid_.resize(columns(), rows()));
        for (int row = 0; row < rows(); ++row)
            for (int col = 0; col < columns(); ++col) {
                // Module units: u = symbol column, v = symbol row from the top.
                const struct dpoint p = g.to_image(col - 1 + 0.5, symRow(row) + 0.5);
                Module m(Point{p.x, p.y});
                m.setIdealCentre(Point{p.x, p.y});
                m.setNominalState(nominalDark(col, row) ? kStateDark : kStateLight);
                grid_.at(col, row) = m;
            }
    }

    int columns() const { return symbol_.cols + 2; }
    int rows() const { return symbol_.rows + 2; }
    // Symbol row (0 on top) of an area grid row.
    int symRow(int areaRow) const { return symbol_.rows - areaRow; }
    bool nominalDark(int col, int row) const
    {
        if (col < 1 || row < 1 || col > symbol_.cols || row > symbol_.rows)
            return false; // the quiet-zone ring
        return symbol_.dark(symRow(row), col - 1);
    }
    RegionLayout layout() const
    {
        const SymbolSize *s = sizeForSymbol(symbol_.rows, symbol_.cols);
        // One band for the first region, one more for every further band up or sideways.
        const int up = symbol_.rows / (s->regionRows + 2), side = symbol_.cols / (s->regionCols + 2);
        return {s->regionCols, s->regionRows, up + side - 1};
    }
    GradingModes modes() const { return grey_->gradingModes(); }
    // What the scene's modules are sampled on.
    ModuleImage moduleImage() const { return {grey_.get(), map_.get()}; }

    // The inspection area a grid builder makes of the scene (one data region): the symbol modules
    // at their centres with their nominal colours; ring, module size and outline are the area's
    // own measurement.
    InspectionArea area() const
    {
        InspectionArea a;
        const RegionLayout l = layout();
        expectOk(a.sizeForRegion(l.regionWidth, l.regionHeight));
        if (a.columns() != columns() || a.rows() != rows()) {
            ADD_FAILURE() << "several data regions: not built here";
            return a;
        }
        for (int row = 1; row <= rows() - 2; ++row)
            for (int col = 1; col <= columns() - 2; ++col)
                valueOf(a.storeModule(col - 2, row - 2, grid_.at(col, row)));
        a.setImageSize(rendered_.image.width(), rendered_.image.height());
        a.setImage(moduleImage());
        a.setGridReady(true);
        expectOk(a.measureGrid());
        return a;
    }

    Bitmap<Module> &grid() { return grid_; }
    GreyArray &grey() { return *grey_; }
    const hbx::test::Geometry &geometry() const { return rendered_.geometry.at(0); }
    const hbx::test::Symbol &symbol() const { return symbol_; }
    const hbx::test::Image &image() const { return rendered_.image; }

private:
    // Darkens the pixels whose centres fall in the cell (u, v) of module units.
    void paintCell(const hbx::test::Geometry &g, int u, int v, uint16_t dark)
    {
        const struct dpoint a = g.to_image(u, v), b = g.to_image(u + 1, v + 1);
        for (int y = 0; y < rendered_.image.height(); ++y)
            for (int x = 0; x < rendered_.image.width(); ++x)
                if (x + 0.5 >= std::min(a.x, b.x) && x + 0.5 < std::max(a.x, b.x) && y + 0.5 >= std::min(a.y, b.y) &&
                    y + 0.5 < std::max(a.y, b.y))
                    rendered_.image.at(x, y) = dark;
    }

    SceneOptions options_;
    hbx::test::Symbol symbol_;
    hbx::test::Rendered rendered_;
    std::unique_ptr<GreyArray> grey_;
    std::unique_ptr<ThresholdBWMap> map_;
    Bitmap<Module> grid_;
};

} // namespace hbx::dmx::test
