/* Contrast-limited adaptive histogram equalisation of 16-bit pixels in place. Re-entrant. */
#ifndef HBX_CLAHE_H
#define HBX_CLAHE_H

#include <hbx/common.h>

#include <stdint.h>

HBX_EXTERN_C_BEGIN

/* Equalises pixels (width * height values, row-major) over a regions_x by regions_y grid with
 * `bins` grey bins (0: 128) and a clip limit of clip times the mean bin count (clip <= 0: no
 * clipping); the results lie within min..max, and pixels outside min..max count as the nearer end.
 * Returns 0 (also when clip is exactly 1.0, which leaves the pixels alone), or without touching a
 * pixel: -1 regions_x > 16, -2 regions_y > 16, -3 width not divisible by regions_x, -4 height not
 * divisible by regions_y, -6 min >= max, -7 regions_x or regions_y below 2, -8 no memory. */
HBX_EXPORT int clahe(uint16_t *pixels, unsigned width, unsigned height, uint16_t min, uint16_t max,
                     unsigned regions_x, unsigned regions_y, unsigned bins, float clip);

HBX_EXTERN_C_END

#endif
