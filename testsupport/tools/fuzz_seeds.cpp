// Writes the rendered-symbol seeds of the QR and Data Matrix image fuzz targets: symbols made by
// zint, drawn small and reduced to 8 bits so that the inputs stay short, in each target's input
// layout. Mutations then start from an image in which a symbol is found, and reach the grid and
// codeword stages. QR modules are drawn 4 pixels wide, the smallest the locator takes.
//   hbx_fuzz_seeds <qr folder> <data matrix folder>
#include <hbx/symbol_render.h>

#include <zint.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace t = hbx::test;

namespace {

struct Seed {
    const char *name;
    int barcode;
    const char *data;
    t::SymbolOptions options;
    double ppm;
    double angle_deg = 0;
    bool inverted = false;
    double blur = 0, noise = 0;
};

// Bytes 0 and 1 hold width and height as `first + value % 120` for Data Matrix and as the value
// itself for QR; byte 2 the Data Matrix module size as `2 + value % 14`.
std::vector<uint8_t> encode(const t::Rendered &r, bool dmx, double ppm)
{
    const int w = r.image.width(), h = r.image.height();
    std::vector<uint8_t> out;
    if (dmx)
        out = {uint8_t(w - 8), uint8_t(h - 8), uint8_t(int(ppm + 0.5) - 2)};
    else
        out = {uint8_t(w), uint8_t(h)};
    const uint16_t *px = r.image.get()->data;
    for (int i = 0; i < w * h; ++i)
        out.push_back(uint8_t(px[i] >> 8));
    return out;
}

bool write(const std::filesystem::path &dir, const Seed &s, bool dmx)
{
    const t::Symbol sym = t::make_symbol(s.barcode, s.data, s.options);
    t::Placement p;
    p.ppm = s.ppm;
    p.angle_deg = s.angle_deg;
    p.inverted = s.inverted;
    p.quiet_zone = 2;
    t::Scene scene;
    scene.blur_sigma = s.blur;
    scene.noise_sigma = s.noise;
    scene.supersample = 4;
    const t::Rendered r = t::render_single(sym, p, scene, 2);
    const int limit = dmx ? 127 : 255;
    if (r.image.width() > limit || r.image.height() > limit) {
        std::fprintf(stderr, "%s: %dx%d is too large for the input layout\n", s.name, r.image.width(),
                     r.image.height());
        return false;
    }
    const std::vector<uint8_t> bytes = encode(r, dmx, s.ppm);
    std::ofstream(dir / s.name, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                        std::streamsize(bytes.size()));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <qr folder> <data matrix folder>\n", argv[0]);
        return 2;
    }
    t::SymbolOptions qr_m;
    qr_m.option_1 = 2;
    t::SymbolOptions dm_square;
    dm_square.option_3 = DM_SQUARE;
    t::SymbolOptions dm_rect;
    dm_rect.option_2 = 25; // 8 x 18
    t::SymbolOptions gs1;
    gs1.input_mode = GS1_MODE;
    gs1.option_3 = DM_SQUARE;
    const Seed qr[] = {
        {"rendered_v1_ppm4_blur", BARCODE_QRCODE, "HBX-0001", qr_m, 4, 0, false, 0.7, 600},
        {"rendered_v1_ppm4_turned", BARCODE_QRCODE, "HBX.EXAMPLE/42", qr_m, 4, 17},
        {"rendered_v1_ppm4_inverted", BARCODE_QRCODE, "0123456789", qr_m, 4, 0, true},
    };
    const Seed dmx[] = {
        {"rendered_digits_ppm4", BARCODE_DATAMATRIX, "123456", dm_square, 4},
        {"rendered_text_ppm4_blur", BARCODE_DATAMATRIX, "HBX01", dm_square, 4, 0, false, 0.7, 600},
        {"rendered_lot_ppm3_turned", BARCODE_DATAMATRIX, "Lot 42-A", dm_square, 3, 23},
        {"rendered_8x18_ppm4", BARCODE_DATAMATRIX, "12345678", dm_rect, 4},
        {"rendered_gs1_ppm3", BARCODE_DATAMATRIX, "[01]09501101530003[10]A1", gs1, 3},
        {"rendered_text_ppm4_inverted", BARCODE_DATAMATRIX, "abcdef", dm_square, 4, 0, true},
    };
    bool ok = true;
    for (const Seed &s : qr)
        ok = write(argv[1], s, false) && ok;
    for (const Seed &s : dmx)
        ok = write(argv[2], s, true) && ok;
    return ok ? 0 : 1;
}
