/* A C caller of the decode manager: hands an image over and decodes it as the application does,
 * through the C header alone. */
#ifndef HBX_DECMGR_TEST_C_CALLER_H
#define HBX_DECMGR_TEST_C_CALLER_H

#include <hbx/decmgr.h>

#ifdef __cplusplus
extern "C" {
#endif

#define C_CALLER_MAX_CODES 16

typedef struct c_code {
    TDecMgrDecodeInfo info;
    char message[256];
    int message_status; /* result of hbx_dec_mgr_get_transmitted_msg */
} c_code;

typedef struct c_decode_run {
    int result;                 /* of hbx_dec_mgr_decode(_dpm) */
    int locate_calls;
    int located[C_CALLER_MAX_CODES]; /* indexes in the order the locate callback gave them */
    iquad outlines[C_CALLER_MAX_CODES]; /* the outlines it gave, in the same order */
    int stop_after;             /* > 0: the continue callback answers 0 once this many were located */
    c_code codes[C_CALLER_MAX_CODES];
} c_decode_run;

/* Hands pixels (info->width x info->height) to h, decodes (dpm non-zero: decode_dpm) and reads every
 * code back. */
void c_decode(void *h, const uint16_t *pixels, const hbxr_info *info, int dpm, c_decode_run *run);

#ifdef __cplusplus
}
#endif

#endif
