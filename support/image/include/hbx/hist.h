/* Grey-level histograms of img pixels and the global thresholds and reflectance extremes taken
 * from them. A hist is an array of HIST_BINS (65536) u32 counters indexed by pixel value.
 * Thresholds work on any counter array given with its bin count and total (the sum of the counters,
 * which must match them). Re-entrant; a hist must not be written by two calls at once. */
#ifndef HBX_HIST_H
#define HBX_HIST_H

#include <stddef.h>
#include <stdint.h>
#include <hbx/img.h>

HBX_EXTERN_C_BEGIN

#define HIST_BINS 65536

/* New zeroed histogram of HIST_BINS counters; the caller frees it with free(). */
HBX_EXPORT uint32_t *hist_new(void);
/* Zeroes the HIST_BINS counters of h. */
HBX_EXPORT void hist_clear(uint32_t *h);
/* Adds pixels of im to h without clearing it: with quad, the pixels of its clamped bounding box
 * that lie inside it (xy_in_iquad); else with rect, the inclusive rectangle clamped into the image;
 * else every pixel. *count receives the number of pixels added by this call. */
HBX_EXPORT void hist_img(const img *im, const irect *rect, const iquad *quad, uint32_t *h,
                         uint64_t *count);
/* hist_new followed by hist_img; the caller frees the result with free(). */
HBX_EXPORT uint32_t *hist_new_from_img(const img *im, const irect *rect, const iquad *quad,
                                       uint64_t *count);

/* Otsu threshold t (maximum between-class variance): the dark class is bins 0..t. 0 when there are
 * no bins, no pixels or a single occupied bin. */
HBX_EXPORT int otsu_hist(const uint32_t *counts, size_t nbins, size_t total);
/* otsu_hist of the 65536-bin histogram of n 16-bit values, without making it: for a few thousand
 * values (the samples of a pattern) it costs a sort (none when they come sorted) instead of two
 * walks over 65536 bins. */
HBX_EXPORT int otsu_values(const uint16_t *values, size_t n);
/* ISO/IEC 15415 global threshold (minimum of the summed class variances on a 256-level scale),
 * in the scale of the input bins: values below it are dark, values at or above it light. 0 when
 * fewer than 2 bins are given or all pixels fall into one level. */
HBX_EXPORT int otsu_hist_15415(const uint32_t *counts, size_t nbins, size_t total);

/* Highest and lowest occupied bin of a HIST_BINS histogram; both 0 when it is empty. */
HBX_EXPORT void hist_max_min(const uint32_t *h, uint16_t *max, uint16_t *min);
/* Mean value of the n brightest and of the n darkest pixels (n = 0 is taken as 1). */
HBX_EXPORT void hist_max_min_n_avg(const uint32_t *h, size_t n, uint16_t *max, uint16_t *min);
/* Mean of the brightest fraction of the pixels at or above split and of the darkest fraction of
 * those below it; the bin next to the split on either side never counts. Only the low 16 bits of
 * split are used. */
HBX_EXPORT void hist_max_min_perc(const uint32_t *h, unsigned split, double fraction, uint16_t *max,
                                  uint16_t *min);
/* Reading only the occupied part of a histogram. hist_img_within is hist_img that also gives the
 * lowest and highest value it added (*lo > *hi when it added none). The other three are otsu_hist,
 * otsu_hist_15415 and hist_max_min_n_avg of a HIST_BINS histogram whose bins outside lo..hi are all
 * empty, with the same results: a small region's histogram is read in a few bins instead of 65536. */
HBX_EXPORT void hist_img_within(const img *im, const irect *rect, const iquad *quad, uint32_t *h,
                                uint64_t *count, uint16_t *lo, uint16_t *hi);
/* hist_img_within of the whole image, counted in turn into h and the three sets of HIST_BINS counters
 * in spare (3 * HIST_BINS; all zero before, left all zero; NULL counts into h alone) and then added
 * into h: neighbouring pixels of one level (most of a flat frame) add each to its own counter instead
 * of waiting on each other's addition. */
HBX_EXPORT void hist_img_interleaved(const img *im, uint32_t *h, uint32_t *spare, uint64_t *count,
                                     uint16_t *lo, uint16_t *hi);
HBX_EXPORT int otsu_hist_within(const uint32_t *counts, size_t total, unsigned lo, unsigned hi);
HBX_EXPORT int otsu_hist_15415_within(const uint32_t *counts, size_t total, unsigned lo, unsigned hi);
HBX_EXPORT void hist_max_min_n_avg_within(const uint32_t *h, size_t n, unsigned lo, unsigned hi,
                                          uint16_t *max, uint16_t *min);
/* Writes h regrouped into nbins bins as "bin, count" text lines to path, or to standard output when
 * path is NULL. 0, or -1 when the file cannot be opened for writing or nbins is 0. */
HBX_EXPORT int hist_print(const uint32_t *h, size_t nbins, const char *path);

HBX_EXTERN_C_END

#endif
