// A rendered Data Matrix symbol with the decoder's binary map over it and the true L of the
// symbol as the segment pairing would hand it over, for the finder's candidate tests.
#pragma once

#include "finder/finder_context.h"
#include "finder/l_candidate.h"
#include "grid/module.h"
#include "image/binarisation.h"
#include "image/binary_map.h"
#include "image/grey_levels.h"
#include "stage_result.h"
#include "tracks/symbol_sizes.h"

#include <hbx/symbol_render.h>
#include <hbx/test_status.h>

#include <gtest/gtest.h>
#include <zint.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace hbx::dmx::testing {

using hbx::test::statusOf;

// The binarisation keys of an INI section; absent keys give their defaults.
struct NoKeys {
    bool get_bool(const char *, bool d) const { return d; }
    double get_double(const char *, double d) const { return d; }
    int get_int(const char *, int d) const { return d; }
};

// The renderer puts pixel centres at +0.5; the decoder at whole numbers.
inline Point toDecoder(struct dpoint p)
{
    return {p.x - 0.5, p.y - 0.5};
}

// A Data Matrix symbol; `size` is zint's size option (0: the smallest square that fits; 25 and
// up rectangular and DMRE sizes).
inline test::Symbol dataMatrix(const std::string &text, int size = 0)
{
    test::SymbolOptions o;
    o.option_2 = size;
    o.option_3 = size == 0 ? DM_SQUARE : DM_DMRE;
    return test::make_symbol(BARCODE_DATAMATRIX, text, o);
}

struct RenderedL {
    test::Rendered rendered;
    GreyArray grey{0, 65535};
    SearchRegion region;
    std::unique_ptr<VirtualBWMap> map;
    FinderContext ctx;
    // The true corners of the symbol: C at the corner of the L, A and B at the ends of its legs,
    // D opposite C.
    Point c, a, b, d;
    LegLine leg1, leg2;

    // Aperture 0.8 module: the leg unit U is one module.
    RenderedL(const test::Symbol &symbol, test::Placement placement, test::Scene scene = {})
        : rendered(test::render_single(symbol, placement, scene, 6))
    {
        const double aperturePx = 0.8 * placement.ppm;
        const BinarisationSettings s = valueOf(readBinarisationSettings(NoKeys{}, aperturePx * 10, 10));
        grey.setDpmReference(0, 0, 0, 0, -1);
        expectOk(makeBinaryMap(grey, region, map, s, aperturePx, uint16_t(rendered.image.width()),
                               uint16_t(rendered.image.height()), rendered.image.get()->data));
        if (placement.inverted)
            map->invert();
        ctx.map = map.get();
        ctx.lengths = ApertureLengths::fromPixels(aperturePx);
        ctx.tolerant = true;
        const test::Geometry &g = rendered.geometry[0];
        a = toDecoder(g.to_image(0, 0));
        d = toDecoder(g.to_image(g.cols, 0));
        b = toDecoder(g.to_image(g.cols, g.height));
        c = toDecoder(g.to_image(0, g.height));
        leg1 = {LineSegment2D(c, a), kColourLight};
        leg2 = {LineSegment2D(c, b), kColourDark};
    }
    double modulePx() const { return distance(a, d) / rendered.geometry[0].cols; }
};

// A light image with dark rectangles drawn in, read through a global threshold.
struct PlainMap {
    int width, height;
    std::vector<uint16_t> pixels;
    GreyArray grey{0, 65535};
    std::unique_ptr<VirtualBWMap> map;
    FinderContext ctx;

    PlainMap(int w, int h, double aperturePx) : width(w), height(h), pixels(size_t(w) * size_t(h), 52000)
    {
        expectOk(grey.setImage(uint16_t(w), uint16_t(h), pixels.data()));
        map = std::make_unique<ThresholdBWMap>(grey, uint16_t(30000));
        ctx.map = map.get();
        ctx.lengths = ApertureLengths::fromPixels(aperturePx);
        ctx.tolerant = true;
    }
    // Pixels x0 <= x < x1, y0 <= y < y1 become dark.
    void dark(int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] = 6000;
    }
};

// Distance of the true side's two ends from the infinite fitted line.
inline double sideError(const LineSegment2D &fitted, Point p, Point q)
{
    return std::max(fitted.distanceTo(p), fitted.distanceTo(q));
}

} // namespace hbx::dmx::testing
