/* Joining the separate dark dots of a dot-peened binary image into continuous modules. */
#ifndef HBX_DPM_STICK_H
#define HBX_DPM_STICK_H

#include <hbx/img.h>

HBX_EXTERN_C_BEGIN

/* dst (same-size rule) = copy of the binary image src (0 dark) in which every light pixel that has
 * dark pixels len / 2 away on both sides, horizontally or vertically, is joined with them: the
 * 2 (len / 2) + 1 pixels of that row or column centred on it become dark. Only src is read, so joins
 * never cascade; dst may be src. len below 2, or 2 (len / 2) not below both sides: a plain copy. */
HBX_EXPORT void img_dpm_stick(img *dst, const img *src, int len);

HBX_EXTERN_C_END

#endif
