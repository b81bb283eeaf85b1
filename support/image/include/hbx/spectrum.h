/* Fourier spectrum of an image and its dominant spatial period (the dot pitch of a dot-peened
 * mark). Re-entrant; the transform may use worker threads of its own. */
#ifndef HBX_SPECTRUM_H
#define HBX_SPECTRUM_H

#include <hbx/img.h>

HBX_EXTERN_C_BEGIN

/* dst (same-size rule) = the centred log-magnitude spectrum of src, min-max normalised to 0..65535,
 * with src's size. An empty src leaves dst empty; an image under 2 pixels wide or high gives an
 * all-zero spectrum. */
HBX_EXPORT void dft_img(img *dst, const img *src);

/* The dominant period in pixels per cycle, from the strongest peaks of the spectrum; 0 when none
 * lies within 4 .. min(width, height) / 10 (always 0 for images under 40 pixels in a side). */
HBX_EXPORT double img_dom_period(const img *im);

HBX_EXTERN_C_END

#endif
