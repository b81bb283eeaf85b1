/* Grey PNG encoding of an img into memory. Re-entrant. */
#ifndef HBX_PNG_OUT_H
#define HBX_PNG_OUT_H

#include <hbx/img.h>

HBX_EXTERN_C_BEGIN

/* out (a byte dyn_array; count reset, items and capacity reused, freed by the caller with free())
 * = the complete PNG file of im: grey, 16-bit samples, or with eight_bit set 8-bit samples holding
 * each pixel's high byte. Returns 0, or -1 when libpng fails (an empty image, for one); out then
 * holds what was written before the failure. */
HBX_EXPORT int img_save_png_buf(dyn_array *out, const img *im, int eight_bit);

HBX_EXTERN_C_END

#endif
