// The synthetic measuring aperture: the image a symbol is graded on, blurred to the aperture the
// operator chose less the blur the reader's optics already bring (its base aperture).
#pragma once

#include <hbx/img.h>

#include <functional>

typedef struct ini ini;

namespace hbx::decmgr {

// The largest base aperture of the settings, micrometres.
inline constexpr double kMaxBaseApertureUm = 200;
// The decode aperture of the settings, in pixels of the scan: the Data Matrix search reads the
// samples' 8-pixel modules from 1.3 to 10 pixels and a dot-peened mark of 20-pixel modules at 7.
inline constexpr double kMinDecodeAperturePx = 2;
inline constexpr double kMaxDecodeAperturePx = 8;

// Settings of section "general" of the decode-manager file. Each value has a range that keeps every
// sensible one; anything else keeps the default and is said once on standard error.
struct ApertureSettings {
    int decode_aperture = 0;        // "decode_aperture", micrometres; 0 (or pixels out of range): five pixels
    double base_aperture = -1;      // "base_aperture", micrometres; below 0: the reader's own
    double base_aperture_inc = -60; // "base_aperture_inc"
    bool new_sigma_function = false;
    bool circular_aperture = false;
    double sigma_div = 4;

    static ApertureSettings read(ini *store);
};

struct ApertureBlur {
    int effective_um = 0;   // the aperture in effect: at least the base aperture
    bool disc = false;      // disc mean instead of a Gaussian
    double size_px = 0;     // disc radius or Gaussian sigma in pixels; 0: the image stays as it is
};

// What the aperture aperture_um asks of an image with this pixel size and reader base aperture.
ApertureBlur aperture_blur(const ApertureSettings &s, int aperture_um, double pixel_size_um,
                           double reader_base_aperture_um);

// dst := src blurred as b says inside the bounding box of quad (the whole image when NULL); outside
// it dst keeps its pixels. dst must have src's size.
void apply_aperture(img *dst, const img *src, const ApertureBlur &b, const iquad *quad);

// dst := src blurred as apply_aperture blurs it inside the bounding box of quad (the whole image
// when NULL), the same pixels, made in bands of rows with `keep_going` asked between two bands (a
// large frame's blur takes the better part of a second, a large symbol's under a wide aperture
// more); false, dst holding the bands made so far, once it answers false.
bool apply_aperture_in_bands(img *dst, const img *src, const ApertureBlur &b, const std::function<bool()> &keep_going,
                             const iquad *quad = nullptr);

} // namespace hbx::decmgr
