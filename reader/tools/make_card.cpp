// Makes the simulated reader's calibration card: a Data Matrix "@@@@@@@@@@@@@@" (a symbol the
// calibration dialog knows as a card) encoded by zint and printed at 3 % and 88 % reflectance, the
// settings' default RMin and RMax, as a 16-bit grey PNG.
//
//   hbxr_make_card <card.png>          writes the card
//   hbxr_make_card --check <card.png>  exits 0 when the file holds exactly the card this makes
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <zint.h>

#include <hbx/image/png_read.hpp>
#include <hbx/png_out.h>
#include <hbx/symbol_render.h>

namespace {

hbx::test::Rendered make_card()
{
    const hbx::test::Symbol symbol = hbx::test::make_symbol(BARCODE_DATAMATRIX, "@@@@@@@@@@@@@@");
    hbx::test::Placement placement;
    placement.ppm = 24;        // 0.36 mm modules at the simulated reader's 15 um pixels
    placement.quiet_zone = 4;
    placement.dark = uint16_t(std::lround(0.03 * 65535));
    placement.light = uint16_t(std::lround(0.88 * 65535));
    hbx::test::Scene scene;
    scene.blur_sigma = 0.8;    // printed edges are never sharp to the pixel
    return hbx::test::render_single(symbol, placement, scene, 16);
}

} // namespace

int main(int argc, char **argv)
{
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: %s [--check] <card.png>\n", argv[0]);
        return 2;
    }
    const char *path = argv[argc - 1];
    const hbx::test::Rendered card = make_card();
    const img *im = card.image.get();
    if (check) {
        std::string error;
        const auto stored = hbx::read_png_grey(path, hbx::PngScale::Stored, &error);
        if (!stored) {
            std::fprintf(stderr, "%s: %s\n", path, error.c_str());
            return 1;
        }
        const bool same = stored->width() == im->width && stored->height() == im->height &&
                          std::memcmp(stored->get()->data, im->data, stored->view().size() * 2) == 0;
        if (!same)
            std::fprintf(stderr, "%s is not the card this tool makes: make it again\n", path);
        return same ? 0 : 1;
    }
    dyn_array png{};
    const int r = img_save_png_buf(&png, im, 0);
    std::unique_ptr<void, void (*)(void *)> owned(png.items, std::free);
    std::FILE *f = r == 0 ? std::fopen(path, "wb") : nullptr;
    const bool ok = f != nullptr && std::fwrite(png.items, 1, png.count, f) == png.count;
    if (f != nullptr && std::fclose(f) != 0)
        return 1;
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", path);
    return ok ? 0 : 1;
}
