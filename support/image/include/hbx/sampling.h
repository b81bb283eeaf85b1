/* Normalised (0..1, pixel / 65535) sampling of img pixels: single pixels with a border mode,
 * reflectance profiles along scan lines, parallel scans across a quadrilateral and the
 * resampled inside of a quadrilateral.
 *
 * get_scanline, getscans and resample_iquad share a cache of bilinear samples that is private
 * to the calling thread and emptied at the start of each call, so calls on different threads
 * never see each other's samples. */
#ifndef HBX_SAMPLING_H
#define HBX_SAMPLING_H

#include <hbx/img.h>

HBX_EXTERN_C_BEGIN

/* One scan of getscans: `values` is the caller's buffer of room for n doubles; count is set. */
typedef struct scan_samples {
    double *values;
    int32_t count;
} scan_samples;

/* Border modes of get_pixel_normalised for pixels outside the image. */
enum {
    IMG_BORDER_NEAREST = 0, /* nearest pixel; also every mode above 7 */
    IMG_BORDER_WHITE = 1,   /* 1.0 */
    IMG_BORDER_BLACK = 2,   /* 0.0 */
    IMG_BORDER_INVERT = 3,  /* nearest pixel binarised at 0.5 and inverted */
    IMG_BORDER_WRAP = 4,    /* coordinates wrapped modulo the size */
    IMG_BORDER_MIRROR = 5,  /* coordinates reflected at the edges (edge pixel not repeated) */
    IMG_BORDER_NAN = 6,     /* NaN */
    IMG_BORDER_SKIP = 7     /* NaN; resample_iquad also drops samples near the border */
};

/* pixel (x, y) / 65535, or the value of `mode` outside the image. An empty image gives NaN. */
HBX_EXPORT double get_pixel_normalised(const img *im, int x, int y, unsigned mode);

/* n samples along from -> to, sample i at i / n of the way (the end point is not sampled).
 * aperture < 0: nearest pixel; 0..1: bilinear; above 1: Gaussian-weighted sum of bilinear samples
 * over offsets -aperture..aperture in steps of 1, weights exp(-r^2 / (2 aperture)) / (pi aperture^2),
 * not renormalised. Neighbours are clamped into the image. Returns 0; -1 (nothing written) when
 * n > 0 and the image is empty or the aperture is not finite or above 1000. */
HBX_EXPORT int get_scanline(double *out, int n, const img *im, const struct dpoint *from,
                            const struct dpoint *to, double aperture);

/* Samples first .. first + count - 1 of get_scanline's n samples (the same values), into out[0 ..
 * count - 1]: a caller that stops at the first feature along a long line samples only up to it.
 * Returns 0 (nothing written when n or count is 0 or less); -1 when first < 0 or first + count > n,
 * or as get_scanline. */
HBX_EXPORT int get_scanline_part(double *out, int first, int count, int n, const img *im,
                                 const struct dpoint *from, const struct dpoint *to, double aperture);

/* Up to `count` parallel scans of n samples across q, running from side P2P3 towards side P1P0,
 * each extended by `extend` pixels at both ends; neighbours outside the image read as 0.
 * scans[k].values and lines[k] receive scan k. Returns the number of scans made, which may be
 * below count when their spacing does not fit. */
HBX_EXPORT int getscans(scan_samples *scans, int count, int n, dline *lines, const iquad *q,
                        const img *im, double extend, double margin, double spacing);

/* out = the inside of q resampled (rows from side P2P1 along P2P3, samples from P2 towards P1),
 * pixels outside the image read by `mode`. out's previous buffer is released; out owns the new
 * one (free with img_free). Returns 0. */
HBX_EXPORT int resample_iquad(img *out, const img *src, const iquad *q, int mode);

HBX_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(scan_samples) == 16, "scan_samples layout");
#endif

#endif
