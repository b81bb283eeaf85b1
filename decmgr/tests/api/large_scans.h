// Scans whose parameter trees are the largest the station makes, for the report tests and the report
// benchmark: a label of eight Code 128 symbols (each graded on its scan lines), the largest QR Code
// (version 40), the largest Data Matrix (144 x 144) and a large PDF417, at 25 micrometres a pixel.
#pragma once

#include <hbx/decmgr.h>
#include <hbx/symbol_render.h>

#include <zint.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace decmgr_test {

struct LargeScan {
    const char *name;
    int codes; // the scene gives, each graded
};

inline constexpr LargeScan kLargeScans[] = {
    {"label-8-code128", 8}, {"qr-version-40", 1}, {"datamatrix-144", 1}, {"pdf417-large", 1}};
inline constexpr double kLargeScanPixelUm = 25;

// The message of the label's symbol i (0 to 7).
inline std::string label_message(int i)
{
    return "LOT-4711-" + std::to_string(i + 1);
}

inline hbx::test::Rendered render_large_scan(int which)
{
    namespace ht = hbx::test;
    ht::Scene scene;
    scene.blur_sigma = 0.6, scene.noise_sigma = 300, scene.supersample = 3;
    if (which == 0) {
        // Two columns of four, as a shipping label carries them.
        std::vector<ht::Symbol> symbols;
        for (int i = 0; i < 8; ++i)
            symbols.push_back(ht::make_symbol(BARCODE_CODE128, label_message(i)));
        scene.width = 1500, scene.height = 1250;
        std::vector<std::pair<const ht::Symbol *, ht::Placement>> placed;
        for (int i = 0; i < 8; ++i) {
            ht::Placement p;
            p.ppm = 4, p.quiet_zone = 10;
            p.cx = 375 + 750 * (i % 2), p.cy = 160 + 305 * (i / 2);
            placed.emplace_back(&symbols[size_t(i)], p);
        }
        return ht::render(scene, placed);
    }
    ht::Symbol s;
    ht::Placement p;
    p.quiet_zone = 4, p.ppm = 5;
    if (which == 1) {
        s = ht::make_symbol(BARCODE_QRCODE, ht::lot_text(1200), {.option_1 = 2, .option_2 = 40});
    } else if (which == 2) {
        s = ht::make_symbol(BARCODE_DATAMATRIX, ht::lot_text(1200), {.option_2 = 24});
    } else {
        s = ht::make_symbol(BARCODE_PDF417, ht::lot_text(600), {.option_2 = 12});
        p.ppm = 3, p.quiet_zone = 12;
    }
    return ht::render_single(s, p, scene, 20);
}

// The scan handed to h, decoded and every code verified (at the aperture it asks for, else 75
// micrometres, 0.75 X of the label's symbols): the number of codes graded, or -1 when the scene did
// not give its codes.
inline int decode_large_scan(void *h, int which)
{
    const hbx::test::Rendered r = render_large_scan(which);
    hbxr_info info{};
    info.width = info.max_width = uint16_t(r.image.width());
    info.height = info.max_height = uint16_t(r.image.height());
    info.pixel_size = kLargeScanPixelUm, info.wavelength = 625, info.pixel_max = 65535, info.factory_time = 1;
    if (hbx_dec_mgr_set_reader(h, &info) != 0)
        return -1;
    uint32_t count = 0;
    uint16_t *pixels = hbx_dec_mgr_get_image(h, &count);
    std::memcpy(pixels, r.image.get()->data, size_t(count) * sizeof *pixels);
    hbx_dec_mgr_update_scan_metadata(h);
    const int n = hbx_dec_mgr_decode(h, 0);
    if (n != kLargeScans[which].codes)
        return -1;
    int graded = 0;
    for (int i = 0; i < n; ++i) {
        TDecMgrDecodeInfo d{};
        hbx_dec_mgr_get_decode_info(h, &d, i);
        hbx_dec_mgr_verify(h, i, d.RecommendedAperture > 0 ? d.RecommendedAperture : 75);
        TDecMgrVerificationInfo v{};
        hbx_dec_mgr_get_verification_info(h, &v, i);
        graded += v.Graded != 0;
    }
    return graded;
}

} // namespace decmgr_test
