// One Data Matrix as the camera gives it, saved as a plain 16-bit grey PNG: the decode manager loads
// such a file as a scan without codes (reflectances dark 4000, light 52000, 12 pixels a module, in
// the middle of 640 x 480 pixels).
#pragma once

#include <hbx/symbol_render.h>
#include <zint.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace hbx::ui::test {

inline bool writeDataMatrixImage(const QString& file, const char* message)
{
    namespace ht = hbx::test;
    const ht::Symbol symbol = ht::make_symbol(BARCODE_DATAMATRIX, message);
    ht::Scene scene;
    scene.width = 640;
    scene.height = 480;
    scene.supersample = 3;
    ht::Placement at;
    at.cx = 320;
    at.cy = 240;
    at.ppm = 12;
    at.dark = 4000;
    at.light = 52000;
    const ht::Rendered r = ht::render(scene, {{&symbol, at}});
    QImage image(scene.width, scene.height, QImage::Format_Grayscale16);
    for (int y = 0; y < scene.height; ++y)
        std::copy_n(r.image.get()->data + size_t(y) * scene.width, scene.width,
                    reinterpret_cast<uint16_t*>(image.scanLine(y)));
    return image.save(file);
}

} // namespace hbx::ui::test
