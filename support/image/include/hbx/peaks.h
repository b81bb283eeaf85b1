/* Peak finders over an image: local maxima within a window, and peaks ranked by topological
 * persistence. The lists are dyn_array records whose count is reset and items reused; the caller
 * frees items with free(). Re-entrant. */
#ifndef HBX_PEAKS_H
#define HBX_PEAKS_H

#include <hbx/img.h>

HBX_EXTERN_C_BEGIN

typedef struct topo_peak {
    int32_t x, y;
    uint32_t persistence;
} topo_peak;

/* out = ipoint items: pixels that no pixel within window / 2 (at least 1) in x and y exceeds
 * (every pixel of a plateau counts), highest value first. Returns out. */
HBX_EXPORT dyn_array *img_peaks_win(dyn_array *out, const img *im, int window);

/* out = topo_peak items: the maxima of the image's upper level sets (8-connected), each with the
 * height by which it rises above the level where its component merges into a higher one; the
 * global maximum has its own value. Highest persistence first. Returns out. */
HBX_EXPORT dyn_array *img_peaks_topo(dyn_array *out, const img *im);

HBX_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(topo_peak) == 12, "topo_peak layout");
#endif

#endif
