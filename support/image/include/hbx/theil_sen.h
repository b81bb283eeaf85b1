/* Robust straight-line fit through integer points (Theil-Sen: median of the pairwise directions,
 * then the median intercept) and its clipping to the image rectangle. Re-entrant.
 *
 * Direction codes: (rint(angle / (pi/2)) + 2) mod 4, halves to even: 0 towards -x, 1 towards -y,
 * 2 towards +x, 3 towards +y; 0 and 2 are horizontal, 1 and 3 vertical. */
#ifndef HBX_THEIL_SEN_H
#define HBX_THEIL_SEN_H

#include <hbx/img.h>

HBX_EXTERN_C_BEGIN

/* Fits a line through pts[0..n-1], oriented from the first point towards the last. Returns the
 * direction code with *angle = the fitted direction in [-pi, pi] and *out = a point of the line
 * ((0, y) for horizontal codes, (x, 0) for vertical ones); -1 with *out and *angle untouched when
 * fewer than two distinct points are given. */
HBX_EXPORT int theil_sen_estimator(const ipoint *pts, int n, struct dpoint *out, double *angle);

/* out = the fitted line as the segment between its crossings with the border of a width x height
 * image, oriented along the fitted direction; returns out. Returns NULL with out untouched when
 * no line can be fitted or the line does not cross the border at two points at least a pixel
 * apart. */
HBX_EXPORT dline *theil_sen_best_fit(dline *out, const ipoint *pts, int n, int width, int height);

HBX_EXTERN_C_END

#endif
