/* Sub-pixel reading of img pixels: bilinear, bicubic and Lanczos-2 interpolation at a point, and
 * area resampling through any of them.
 *
 * Coordinates are in pixels with pixel centres at integer positions. Neighbours outside the image
 * are clamped into it. A point with a NaN coordinate, or an empty image, reads as 0.
 * Everything here is re-entrant. */
#ifndef HBX_INTERP_H
#define HBX_INTERP_H

#include <hbx/img.h>

HBX_EXTERN_C_BEGIN

/* An interpolator: the value (0..65535, bilinear may extrapolate just left of or above the
 * image) of the image `src` at `p`. */
typedef int (*interp_fn)(const void *src, const struct dpoint *p);

/* Bilinear value of the four neighbours of p, rounded to the nearest integer. */
HBX_EXPORT int bilinear_interp(const img *im, const struct dpoint *p);
/* 4 x 4 cubic convolution (parameter +0.5), weights normalised, rounded, clamped into 0..65535. */
HBX_EXPORT int bicubic_interp(const img *im, const struct dpoint *p);
/* 4 x 4 Lanczos-2, weights normalised, rounded, clamped into 0..65535. */
HBX_EXPORT int lanczos2_interp(const img *im, const struct dpoint *p);

/* dst (resized by the same-size rule) = width x height samples of src through fn, row i at
 * area.y0 + i * (y1 - y0) / height and column j at area.x0 + j * (x1 - x0) / width.
 * Values outside 0..65535 are clamped. Nothing is sampled when width or height is below 1. */
HBX_EXPORT void resample_area(img *dst, const void *src, const irect *area, int width, int height,
                              interp_fn fn);

HBX_EXTERN_C_END

#ifdef __cplusplus
/* C++ callers pass the interpolators above directly; C callers cast them to interp_fn. */
inline void resample_area(img *dst, const img *src, const irect *area, int width, int height,
                          int (*fn)(const img *, const struct dpoint *))
{
    resample_area(dst, static_cast<const void *>(src), area, width, height, reinterpret_cast<interp_fn>(fn));
}
#endif

#endif
