// Camera scenes of zint symbols, saved as plain 16-bit grey PNGs of reflectances: the simulated
// reader shows such files, and the decode manager loads one as a scan without codes.
#pragma once

#include <hbx/symbol_render.h>
#include <zint.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace hbx::ui::test {

namespace ht = hbx::test;

// A sensor of the size, drawn three times finer than its pixels, without blur or noise.
inline ht::Scene cameraScene(int width = 1280, int height = 960)
{
    ht::Scene scene;
    scene.width = width;
    scene.height = height;
    scene.supersample = 3;
    return scene;
}

// A printed symbol centred there: dark 4000, light 52000.
inline ht::Placement cameraPlacement(double cx, double cy, double ppm)
{
    ht::Placement at;
    at.cx = cx;
    at.cy = cy;
    at.ppm = ppm;
    at.dark = 4000;
    at.light = 52000;
    return at;
}

// Row-major 16-bit grey values as a PNG.
inline bool saveGreyPng(const uint16_t* pixels, int width, int height, const QString& file)
{
    QImage image(width, height, QImage::Format_Grayscale16);
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels + size_t(y) * size_t(width), width, reinterpret_cast<uint16_t*>(image.scanLine(y)));
    return image.save(file);
}

inline bool writeScene(const QString& file, const ht::Scene& scene,
                       const std::vector<std::pair<const ht::Symbol*, ht::Placement>>& symbols)
{
    const ht::Rendered r = ht::render(scene, symbols);
    return saveGreyPng(r.image.get()->data, scene.width, scene.height, file);
}

// One Data Matrix of 12 pixels a module in the middle of 640 x 480 pixels.
inline bool writeDataMatrixImage(const QString& file, const char* message)
{
    const ht::Symbol symbol = ht::make_symbol(BARCODE_DATAMATRIX, message);
    return writeScene(file, cameraScene(640, 480), {{&symbol, cameraPlacement(320, 240, 12)}});
}

} // namespace hbx::ui::test
