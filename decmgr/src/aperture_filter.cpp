#include "aperture_filter.h"

#include "scan_record.h"

#include <hbx/blur.h>
#include <hbx/image/owned_img.hpp>
#include <hbx/ini_range.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hbx::decmgr {

namespace {

// Multiply-adds of one band of a banded blur, at most where the kernel allows: some 0.05 s of CPU.
constexpr double kBandWork = 64e6;

} // namespace

ApertureSettings ApertureSettings::read(ini *store)
{
    // Apertures as a scan keeps them (an aperture of 1e300 overflowed the one in effect). The optics'
    // base aperture to 200 µm: the least aperture graded, and what the decode blur still reads the
    // samples' 120 µm modules through (250 hid the Data Matrix samples); the allowance only takes
    // from it (a positive one took the optics to blur more than their aperture, and the image was
    // graded at an aperture it was never blurred to). A sigma divisor from 3.5, where the clean
    // samples still grade A (1 graded them F and hid the Data Matrix samples), to 10.
    ApertureSettings s;
    s.decode_aperture = ini_int_in(store, "general", "decode_aperture", s.decode_aperture, {0, kMaxApertureUm});
    s.base_aperture = ini_double_in(store, "general", "base_aperture", s.base_aperture, {0, kMaxBaseApertureUm});
    s.base_aperture_inc =
        ini_double_in(store, "general", "base_aperture_inc", s.base_aperture_inc, {-kMaxBaseApertureUm, 0});
    s.new_sigma_function = ini_bool_in(store, "general", "new_sigma_function", s.new_sigma_function);
    s.circular_aperture = ini_bool_in(store, "general", "circular_aperture", s.circular_aperture);
    s.sigma_div = ini_double_in(store, "general", "sigma_div", s.sigma_div, {3.5, 10});
    return s;
}

ApertureBlur aperture_blur(const ApertureSettings &s, int aperture_um, double pixel_size_um,
                           double reader_base_aperture_um)
{
    const double base = s.base_aperture >= 0 ? s.base_aperture : reader_base_aperture_um;
    // The optics already blur by the base aperture: a smaller aperture cannot be measured.
    double a = std::max(double(aperture_um), base);
    ApertureBlur b;
    b.effective_um = int(a);
    b.disc = s.circular_aperture;
    // What the image already holds is what its reader's optics gave it: a base aperture of the
    // settings above the reader's own is the least aperture measured, and the image is blurred to it
    // (taken as already there, 10 mm graded at 10 mm with the image blurred by 60 µm).
    const double optics = reader_base_aperture_um > 0 ? std::min(base, reader_base_aperture_um) : base;
    const double left_by_optics = std::max(0.0, optics + s.base_aperture_inc);
    if (a <= left_by_optics || !(pixel_size_um > 0))
        return b;
    a = s.new_sigma_function ? a - left_by_optics * left_by_optics / a : a - left_by_optics;
    if (!(a > 0))
        return b;
    if (b.disc)
        b.size_px = a / pixel_size_um / 2;
    else if (s.sigma_div > 0)
        b.size_px = a / pixel_size_um / s.sigma_div;
    return b;
}

void apply_aperture(img *dst, const img *src, const ApertureBlur &b, const iquad *quad)
{
    if (b.size_px <= 0) {
        if (dst->data != src->data)
            std::memcpy(dst->data, src->data, size_t(src->width) * size_t(src->height) * sizeof(uint16_t));
        return;
    }
    if (b.disc)
        circle_blur(dst, src, quad, b.size_px);
    else
        gauss_blur(src, dst, quad, b.size_px);
}

bool apply_aperture_in_bands(img *dst, const img *src, const ApertureBlur &b, const std::function<bool()> &keep_going,
                             const iquad *quad)
{
    const int w = src->width, h = src->height;
    if (w <= 0 || h <= 0)
        return true;
    // The box the blur covers, as the blurs take a quad: its bounding box, last column and row
    // included, clamped into the image.
    int x0 = 0, x1 = w, y0 = 0, y1 = h;
    if (quad) {
        irect box;
        iquad2irect(&box, quad);
        x0 = std::clamp(box.x0, 0, w - 1), x1 = std::clamp(box.x1 + 1, x0 + 1, w);
        y0 = std::clamp(box.y0, 0, h - 1), y1 = std::clamp(box.y1 + 1, y0 + 1, h);
    }
    // The rows the kernel reaches either side of a pixel, as the blurs take it.
    const int reach = b.size_px <= 0 ? 0 : int(std::ceil(std::min(b.disc ? b.size_px : 3 * b.size_px, 1e9)));
    // Bands of four reaches at least, fewer rows where a wide box under a large kernel would make
    // one band cost more than a host may wait between two asks.
    const double taps = 2.0 * reach + 1;
    const int affordable = int(std::clamp(kBandWork / (double(x1 - x0) * taps) - 2.0 * reach, 16.0, 1e6));
    const int rows = std::min(std::max(256, 4 * reach), affordable);
    // Each band is blurred with the rows its kernel reaches above and below it: the same sums as over
    // the whole image, and where a band meets the image's top or bottom the same mirrored border, as
    // long as one reflection about the edge makes that border (the reach below both sides).
    if (b.size_px <= 0 || y1 - y0 <= rows || reach >= std::min(w, h)) {
        apply_aperture(dst, src, b, quad);
        return true;
    }
    OwnedImg band; // reused while the bands keep their height
    for (int ya = y0; ya < y1; ya += rows) {
        if (ya > y0 && !keep_going())
            return false;
        const int yb = std::min(y1, ya + rows);
        const int top = std::max(0, ya - reach), bottom = std::min(h, yb + reach);
        const img part{src->data + size_t(top) * size_t(w), w, bottom - top};
        img_resize(band.get(), &part);
        const iquad rows_of_box{{{x0, ya - top}, {x1 - 1, ya - top}, {x1 - 1, yb - 1 - top}, {x0, yb - 1 - top}}};
        apply_aperture(band.get(), &part, b, &rows_of_box);
        for (int y = ya; y < yb; ++y)
            std::copy_n(band.row(y - top) + x0, size_t(x1 - x0), dst->data + size_t(y) * size_t(w) + size_t(x0));
    }
    return true;
}

} // namespace hbx::decmgr
