/* Blurs of img images: Gaussian and disc kernels (the measuring aperture of print-quality grading)
 * and the box mean. Borders are mirrored; a source under 2 pixels wide or high repeats its edge
 * pixels instead. Destinations follow the same-size reuse rule of img.h and may be the source
 * itself; scratch memory belongs to the call. Re-entrant. */
#ifndef HBX_BLUR_H
#define HBX_BLUR_H

#include <hbx/img.h>

HBX_EXTERN_C_BEGIN

/* Gaussian blur of src into dst over the half-open rectangle x0 <= x < x1, y0 <= y < y1 (clamped
 * into the image), radius ceil(3 sigma), at least 1. dst gets the size of src; when it has another
 * size it first receives a copy of src. Pixels outside the bounds keep dst's values, except when
 * the kernel reaches past the image border: dst then receives src outside the bounds.
 * sigma <= 0 blurs nothing. Note the argument order: source first. */
HBX_EXPORT void gauss_blur_bounds(const img *src, img *dst, const irect *bounds, double sigma);
/* gauss_blur_bounds over the bounding box of quad (its last column and row included) clipped to the
 * image, or over the whole image when quad is NULL. */
HBX_EXPORT void gauss_blur(const img *src, img *dst, const iquad *quad, double sigma);

/* Mean over a disc of the given radius (offsets with hypot(dx, dy) <= radius) over the inclusive
 * bounding box of quad clamped into the image, or the whole image when quad is NULL. dst gets the
 * size of src (receiving a copy of src when its size changes); pixels outside the bounds are not
 * written. A radius of 0 or less copies the pixels of the bounds. */
HBX_EXPORT void circle_blur(img *dst, const img *src, const iquad *quad, double radius);

/* Mean over a square of side 2r + 1, r = max(1, size / 2), truncated after each of the two passes.
 * dst gets the size of src. Returns 0. */
HBX_EXPORT int box_blur(img *dst, const img *src, int size);

HBX_EXTERN_C_END

#endif
