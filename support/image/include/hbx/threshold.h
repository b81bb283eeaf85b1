/* Local (Sauvola) binarisation of img images. Outputs follow the same-size reuse rule of img.h and
 * hold only 0 (dark) and 65535 (light); they may be the source itself. Scratch memory belongs to the
 * call. Re-entrant. */
#ifndef HBX_THRESHOLD_H
#define HBX_THRESHOLD_H

#include <hbx/img.h>

HBX_EXTERN_C_BEGIN

/* Sauvola's rule over a square window of side 2 * (window / 2) + 1 centred on each pixel, with a
 * mirrored border: a pixel is light when it reaches mean * (1 - (1 - stddev / 32767) * k).
 * out gets the result for dark marks on a light ground, out_inverted the result of the inverted
 * image (light marks on a dark ground come out light there). Both get the size of src. Windows
 * above 32767 pixels are taken as 32767. */
HBX_EXPORT void sauvola2(img *out, img *out_inverted, const img *src, int window, double k);
/* sauvola2 without the inverted output. */
HBX_EXPORT void sauvola(img *out, const img *src, int window, double k);

HBX_EXTERN_C_END

#endif
