/* Reduction of an img by an integer factor with block averaging. Re-entrant. */
#ifndef HBX_SHRINK_H
#define HBX_SHRINK_H

#include <hbx/img.h>

HBX_EXTERN_C_BEGIN

/* dst becomes (width / factor) x (height / factor); each pixel the truncated mean of its
 * factor x factor block (right and bottom remainders are dropped). A factor below 2 copies src.
 * dst may be src. */
HBX_EXPORT void img_shrink(img *dst, const img *src, int factor);

HBX_EXTERN_C_END

#endif
