// Two Data Matrix symbols on one 1280 x 960 scene, as the simulated reader shows them: 16-bit
// reflectances (dark 4000, light 52000), 17 pixels a module, both centred on the middle row.
#pragma once

#include "symbol_image.h"

namespace hbx::ui::test {

inline hbx::test::Rendered twoDataMatrixScene(const char* first, double firstX, const char* second, double secondX)
{
    const ht::Symbol a = ht::make_symbol(BARCODE_DATAMATRIX, first);
    const ht::Symbol b = ht::make_symbol(BARCODE_DATAMATRIX, second);
    return ht::render(cameraScene(), {{&a, cameraPlacement(firstX, 480, 17)}, {&b, cameraPlacement(secondX, 480, 17)}});
}

} // namespace hbx::ui::test
