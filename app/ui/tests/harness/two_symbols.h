// Two Data Matrix symbols on one 1280 x 960 scene, as the simulated reader shows them: 16-bit
// reflectances (dark 4000, light 52000), 17 pixels a module, both centred on the middle row.
#pragma once

#include <hbx/symbol_render.h>
#include <zint.h>

namespace hbx::ui::test {

inline hbx::test::Rendered twoDataMatrixScene(const char* first, double firstX, const char* second, double secondX)
{
    namespace ht = hbx::test;
    const ht::Symbol a = ht::make_symbol(BARCODE_DATAMATRIX, first);
    const ht::Symbol b = ht::make_symbol(BARCODE_DATAMATRIX, second);
    ht::Scene scene;
    scene.width = 1280;
    scene.height = 960;
    scene.supersample = 3;
    const auto at = [](double x) {
        ht::Placement p;
        p.cx = x;
        p.cy = 480;
        p.ppm = 17;
        p.dark = 4000;
        p.light = 52000;
        return p;
    };
    return ht::render(scene, {{&a, at(firstX)}, {&b, at(secondX)}});
}

} // namespace hbx::ui::test
