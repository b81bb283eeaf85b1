// The inspection area: module size, ring and outline of a filled grid, clipping to the image,
// and copies that stand on their own.
#include "grid/inspection_area.h"

#include "core/dmx_decoder.h"
#include "core/dmx_status.h"
#include "stage_result.h"

#include <hbx/symbol_render.h>
#include <zint.h>

#include <hbx/test_status.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

using hbx::test::statusOf;

namespace hbx::dmx {
namespace {

// Grid position (column, row) of the area to image pixels; rows grow upwards in the symbol.
using Mapping = std::function<Point(double col, double row)>;

Mapping affine(Point origin, Point ex, Point ey)
{
    return [=](double c, double r) { return Point{origin.x + c * ex.x + r * ey.x, origin.y + c * ex.y + r * ey.y}; };
}

// Fills the symbol modules (rows and columns 1 .. n-2) of an area of one region the way the grid
// builder does; the ring stays empty.
void fill(InspectionArea &a, int regionCols, int regionRows, const Mapping &at)
{
    expectOk(a.sizeForRegion(regionCols, regionRows));
    for (int r = 1; r <= a.rows() - 2; ++r)
        for (int c = 1; c <= a.columns() - 2; ++c)
            valueOf(a.storeModule(c - 2, r - 2, Module(at(c, r))));
    a.setGridReady(true);
}

void expectNear(Point p, Point q, double tol)
{
    EXPECT_NEAR(p.x, q.x, tol);
    EXPECT_NEAR(p.y, q.y, tol);
}

TEST(InspectionArea, MeasuresSkewedGridRingAndOutline)
{
    struct Case {
        const char *name;
        int regionCols, regionRows;
        Point ex, ey; // one column to the right, one row up
    };
    const Case cases[] = {
        {"square upright", 8, 8, {5, 0}, {0, -5}},
        {"rectangle rotated 30 deg", 14, 6, {6 * std::cos(0.5236), -6 * std::sin(0.5236)},
         {-6 * std::sin(0.5236), -6 * std::cos(0.5236)}},
        {"skewed, X != Y", 10, 10, {4, 0.5}, {1.0, -6}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        InspectionArea a;
        a.setImageSize(2000, 2000);
        const Mapping at = affine({300, 700}, k.ex, k.ey);
        fill(a, k.regionCols, k.regionRows, at);
        expectOk(a.measureGrid());
        ASSERT_EQ(a.columns(), k.regionCols + 4);
        ASSERT_EQ(a.rows(), k.regionRows + 4);
        const double X = std::hypot(k.ex.x, k.ex.y), Y = std::hypot(k.ey.x, k.ey.y);
        EXPECT_NEAR(valueOf(a.moduleWidthX()), X, 1e-9);
        EXPECT_NEAR(valueOf(a.moduleHeightY()), Y, 1e-9);
        EXPECT_NEAR(a.axial()[0], std::fabs(X - Y) / ((X + Y) / 2), 1e-12);
        EXPECT_NEAR(valueOf(a.meanModuleSize()), (X + Y) / 2, 1e-9);

        // Every ring module sits where the grid continues, light and read from the grey image.
        const int C = a.columns(), R = a.rows();
        for (int c = 0; c < C; ++c)
            for (int r : {0, R - 1}) {
                expectNear(a.at(c, r).centre(), at(c, r), 1e-6);
                EXPECT_EQ(a.at(c, r).nominalState(), kStateLight);
                EXPECT_FALSE(a.at(c, r).usesRawMap());
            }
        for (int r = 0; r < R; ++r)
            for (int c : {0, C - 1})
                expectNear(a.at(c, r).centre(), at(c, r), 1e-6);

        // The outline is the outer boundary of the ring: half a module beyond the ring centres.
        const std::array<Point, 4> o = valueOf(a.outline());
        expectNear(o[0], at(-0.5, R - 0.5), 1e-6); // top-left
        expectNear(o[1], at(C - 0.5, R - 0.5), 1e-6);
        expectNear(o[2], at(C - 0.5, -0.5), 1e-6);
        expectNear(o[3], at(-0.5, -0.5), 1e-6);
        EXPECT_TRUE(a.insideImage());
        const std::array<LineSegment2D, 4> e = valueOf(a.outlineEdges());
        for (size_t i = 0; i < 4; ++i) {
            expectNear(e[i].a(), o[i], 1e-9);
            expectNear(e[i].b(), o[(i + 1) % 4], 1e-9);
        }
        // Frame lines run through the ring centres: bottom, top, left, right.
        EXPECT_NEAR(a.frameLines()[0].distanceTo(at(5, 0)), 0, 1e-6);
        EXPECT_NEAR(a.frameLines()[1].distanceTo(at(5, R - 1)), 0, 1e-6);
        EXPECT_NEAR(a.frameLines()[2].distanceTo(at(0, 3)), 0, 1e-6);
        EXPECT_NEAR(a.frameLines()[3].distanceTo(at(C - 1, 3)), 0, 1e-6);
    }
}

// In perspective the ring continues the row and column lines, which are not parallel: a ring
// centre is not the border centre shifted by X or Y.
TEST(InspectionArea, RingFollowsRowAndColumnLinesInPerspective)
{
    const Mapping at = [](double c, double r) {
        const double w = 1 + 0.02 * c + 0.01 * r; // projective divisor
        return Point{(200 + 6 * c + 0.3 * r) / w, (500 - 6 * r + 0.2 * c) / w};
    };
    InspectionArea a;
    a.setImageSize(1000, 1000);
    fill(a, 12, 12, at);
    expectOk(a.measureGrid());
    const int C = a.columns(), R = a.rows();
    for (int r = 1; r <= R - 2; ++r) {
        const LineSegment2D row(a.at(1, r).centre(), a.at(C - 2, r).centre());
        EXPECT_NEAR(row.distanceTo(a.at(0, r).centre()), 0, 1e-6) << "row " << r;
        EXPECT_NEAR(row.distanceTo(a.at(C - 1, r).centre()), 0, 1e-6) << "row " << r;
    }
    for (int c = 1; c <= C - 2; ++c) {
        const LineSegment2D col(a.at(c, 1).centre(), a.at(c, R - 2).centre());
        EXPECT_NEAR(col.distanceTo(a.at(c, 0).centre()), 0, 1e-6) << "column " << c;
        EXPECT_NEAR(col.distanceTo(a.at(c, R - 1).centre()), 0, 1e-6) << "column " << c;
    }
    // The far ring modules sit where the perspective puts them only approximately: the ring is
    // extrapolated by the mean module size, which is larger than the module size at the far
    // side. It stays within a fifth of a module of it.
    const double Y = valueOf(a.moduleHeightY());
    EXPECT_LT(distance(a.at(6, R - 1).centre(), at(6, R - 1)), 0.2 * Y);
}

TEST(InspectionArea, OutlineIsClampedToTheImage)
{
    // Module size 4: the outline's left edge is at x0 - 2 and its bottom edge at y0 + 2 for the
    // ring column centred at x0 and the ring row at y0.
    struct Case {
        const char *name;
        double ringLeftX; // centre of ring column 0
        double ringTopY;  // centre of ring row R - 1
        int width, height;
        bool inside;
        int clampedX, clampedY; // top-left corner after clamping
    };
    const Case cases[] = {
        {"well inside", 10, 10, 200, 200, true, 8, 8},
        {"left edge beyond the image", 1, 10, 200, 200, false, 0, 8},
        {"top edge beyond the image", 10, 0.5, 200, 200, false, 8, 0},
        {"right side exactly at the width", 10, 10, 56, 200, true, 8, 8},
        {"right side one past the width", 10, 10, 55, 200, false, 8, 8},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // 10 x 10 symbol plus ring = 12 modules of 4 pixels: the outline spans 48 pixels.
        const Mapping at = affine({k.ringLeftX, k.ringTopY + 11 * 4}, {4, 0}, {0, -4});
        InspectionArea a;
        a.setImageSize(k.width, k.height);
        fill(a, 8, 8, at);
        expectOk(a.measureGrid());
        EXPECT_EQ(a.insideImage(), k.inside);
        EXPECT_EQ(a.fixedPatternDamageReport()->insideImage, k.inside ? 1 : 0);
        int q[8];
        expectOk(a.outlineQuad(q));
        EXPECT_EQ(q[0], k.clampedX);
        EXPECT_EQ(q[1], k.clampedY);
        for (int i = 0; i < 4; ++i) {
            EXPECT_GE(q[2 * i], 0);
            EXPECT_LT(q[2 * i], k.width);
            EXPECT_GE(q[2 * i + 1], 0);
            EXPECT_LT(q[2 * i + 1], k.height);
        }
    }
}

TEST(InspectionArea, OutlineQuadRoundsHalvesAwayFromZero)
{
    // No image bound: no clipping, so negative corners survive. Ring column 0 centred at -2 and
    // module size 1 put the left edge at -2.5; ring row 0 centred at 2 puts the bottom at 2.5.
    InspectionArea a;
    fill(a, 8, 8, affine({-2, 2}, {1, 0}, {0, -1}));
    expectOk(a.measureGrid());
    int q[8];
    expectOk(a.outlineQuad(q));
    EXPECT_EQ(q[6], -3); // bottom-left x = -2.5
    EXPECT_EQ(q[7], 3);  // bottom-left y = 2.5
    EXPECT_EQ(q[2], 10); // top-right x = 9.5
    const iquad iq = valueOf(a.outlineIquad());
    EXPECT_EQ(iq.p[3].x, -3);
    EXPECT_EQ(iq.p[3].y, 3);
}

TEST(InspectionArea, RefusesWhatIsNotThereYet)
{
    InspectionArea a;
    int q[8];
    EXPECT_EQ(statusOf([&] { return a.moduleWidthX(); }), StatusNotAvailable);
    EXPECT_EQ(statusOf([&] { return a.moduleHeightY(); }), StatusNotAvailable);
    EXPECT_EQ(statusOf([&] { return a.outline(); }), StatusNotAvailable);
    EXPECT_EQ(statusOf([&] { return a.outlineQuad(q); }), StatusNotAvailable);
    EXPECT_EQ(statusOf([&] { return a.outlineEdges(); }), StatusNotAvailable);
    EXPECT_EQ(statusOf([&] { return a.meanModuleSize(); }), StatusNotAvailable);
    EXPECT_EQ(statusOf([&] { return a.measureGrid(); }), StatusNotAvailable);
    // Modules go only into a sized grid, inside it.
    EXPECT_EQ(statusOf([&] { return a.storeModule(0, 0, Module()); }), StatusNotAvailable);
    expectOk(a.sizeForRegion(8, 8));
    EXPECT_EQ(a.regionRowCount(), 1);
    EXPECT_EQ(valueOf(a.storeModule(-2, 9, Module())), (GridPos{0, 11}));
    EXPECT_EQ(statusOf([&] { return a.storeModule(-3, 0, Module()); }), StatusNotAvailable);
    EXPECT_EQ(statusOf([&] { return a.storeModule(0, 10, Module()); }), StatusNotAvailable);

    // A measured grid is locked.
    fill(a, 8, 8, affine({10, 100}, {5, 0}, {0, -5}));
    expectOk(a.measureGrid());
    EXPECT_EQ(statusOf([&] { return a.sizeForRegion(8, 8); }), StatusNotAvailable);
    EXPECT_EQ(statusOf([&] { return a.storeModule(0, 0, Module()); }), StatusNotAvailable);
    EXPECT_EQ(statusOf([&] { return a.resizeKeeping(20, 20); }), StatusNotAvailable);
    // resetMeasurements unlocks but keeps the rows; reset empties the grid.
    a.resetMeasurements();
    EXPECT_FALSE(a.measured());
    EXPECT_EQ(a.rows(), 12);
    EXPECT_EQ(statusOf([&] { return a.outline(); }), StatusNotAvailable);
    a.reset();
    EXPECT_EQ(a.rows(), 0);
    EXPECT_EQ(a.columns(), 0);
    EXPECT_EQ(a.regionRowCount(), 0);
}

TEST(InspectionArea, GrowingKeepsPlacedModules)
{
    InspectionArea a;
    expectOk(a.sizeForRegion(8, 8));
    valueOf(a.storeModule(3, 4, Module(Point{7, 9})));
    expectOk(a.resizeKeeping(12, 12 + 10));
    EXPECT_EQ(a.rows(), 22);
    expectNear(a.at(5, 6).centre(), {7, 9}, 0);
    expectOk(a.resizeKeeping(12, 12));
    expectNear(a.at(5, 6).centre(), {7, 9}, 0);
}

// Copies stored in the result list outlive the decoder's working area: nothing in a copy may
// point into the area it was made from (run under the address sanitizer).
TEST(InspectionArea, CopiesDoNotReferToTheirSource)
{
    auto source = std::make_unique<InspectionArea>();
    fill(*source, 8, 8, affine({10, 100}, {5, 0}, {0, -5}));
    expectOk(source->measureGrid());
    source->segments()[1].histogram[7] = 3;
    source->segments()[1].modules.push_back({4, 1});
    source->setRegionRowCount(2);

    InspectionArea copy(*source);
    InspectionArea assigned;
    assigned = *source;
    source->reset();
    source.reset();

    for (InspectionArea *a : {&copy, &assigned}) {
        const FixedPatternDamageReport *r = a->fixedPatternDamageReport();
        EXPECT_EQ(*r->regionRowCount, 2);
        EXPECT_EQ(r->histograms[1], a->segments()[1].histogram.data());
        EXPECT_EQ(r->histograms[1][7], 3);
        EXPECT_EQ(a->segments()[1].modules.at(0), (GridPos{4, 1}));
        EXPECT_NEAR(valueOf(a->moduleWidthX()), 5, 1e-9);
        EXPECT_EQ(a->centres().size(), 144u);
    }
    // A copy's report follows its own segments, not the other copy's.
    copy.segments()[1].histogram[7] = 9;
    EXPECT_EQ(assigned.fixedPatternDamageReport()->histograms[1][7], 3);
    copy.setRegionRowCount(5);
    EXPECT_EQ(*assigned.fixedPatternDamageReport()->regionRowCount, 2);
}

// The decoder stores a copy of its working area for every symbol and resets the working area
// for the next attempt; the stored copies stay whole after the decoder is gone.
TEST(InspectionArea, StoredSymbolsOutliveTheDecoder)
{
    const hbx::test::Symbol sym = hbx::test::make_symbol(BARCODE_DATAMATRIX, "kept", {.option_2 = 3});
    hbx::test::Placement p;
    p.ppm = 5;
    p.angle_deg = 14;
    const hbx::test::Rendered r = hbx::test::render_single(sym, p, {.blur_sigma = 0.5, .noise_sigma = 300}, 20);
    DMXConfig cfg{};
    cfg.index = -1;
    cfg.cal_high = 65535;
    cfg.pixel_size = 10;
    cfg.aperture = 40;
    cfg.width = uint16_t(r.image.width());
    cfg.height = uint16_t(r.image.height());
    cfg.pixels = r.image.get()->data;
    cfg.scale = 1;
    cfg.dpm.stick_len = -1;
    MatrixVector mats;
    SymbolVector syms;
    {
        auto d = valueOf(DMXDecoder::set_up_find(cfg, &mats, &syms, 0, nullptr, nullptr));
        ASSERT_EQ(d->run(false, false, true, true), 0);
        // The working area is reset by the next attempt; the next run finds nothing more.
        EXPECT_EQ(d->find_next(), 2);
    }
    ASSERT_EQ(syms.items.size(), 1u);
    const MeasuredSymbol &s = syms.items[0];
    EXPECT_TRUE(s.found);
    ASSERT_EQ(s.rows, sym.rows + 2);
    ASSERT_EQ(s.cols, sym.cols + 2);
    ASSERT_EQ(s.centres.size(), size_t(s.rows * s.cols));
    // Module (row 1, column 1) of the grid is the corner of the L: the symbol's bottom-left module.
    const struct dpoint truth = r.geometry[0].module_centre(sym.rows - 1, 0);
    const struct dpoint c = s.centres[size_t(1 * s.cols + 1)];
    EXPECT_LT(std::hypot(c.x - truth.x, c.y - truth.y), 1.5);
    EXPECT_NEAR(s.module_width, 5, 0.2);
    ASSERT_EQ(mats.items.size(), 1u);
    EXPECT_TRUE(mats.items[0].isDecoded());
}

// A search that meets the same symbol again stores it once, and the run that found nothing new
// ends the search instead of reporting the old symbol again (the caller loops while runs find).
TEST(InspectionArea, SameSymbolFoundAgainIsStoredOnce)
{
    std::vector<uint16_t> px(64 * 64, 30000);
    for (size_t i = 0; i < px.size(); i += 3)
        px[i] = 5000;
    DMXConfig cfg{};
    cfg.index = -1;
    cfg.cal_high = 65535;
    cfg.pixel_size = 10;
    cfg.aperture = 40;
    cfg.width = cfg.height = 64;
    cfg.pixels = px.data();
    cfg.scale = 1;
    cfg.dpm.stick_len = -1;
    int runs = 0;
    const DMXDecoder::Search search = [&](DMXDecoder &d) {
        ++runs;
        MeasuredSymbol &s = d.current_symbol();
        s.measured = true;
        s.outline = {{{10, 10}, {40, 10}, {40, 40}, {10, 40}}};
        s.rows = s.cols = 1;
        s.centres = {{25, 25}};
        expectOk(d.store_symbol());
        return 0;
    };
    MatrixVector mats;
    SymbolVector syms;
    {
        auto d = valueOf(DMXDecoder::set_up_find(cfg, &mats, &syms, 0, nullptr, nullptr, {.search = search}));
        EXPECT_EQ(d->run(false, false, true, true), 0);
        EXPECT_EQ(d->find_next(), 2);
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(syms.items.size(), 1u);
}

} // namespace
} // namespace hbx::dmx
