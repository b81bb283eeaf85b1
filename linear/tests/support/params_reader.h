/* The application's reading of a linear result tree: only byte offsets (the shared byte readers),
 * no structure declarations. For C and C++ tests. */
#ifndef HBX_LINEAR_PARAMS_READER_H
#define HBX_LINEAR_PARAMS_READER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Checks the node order of the tree of a verified EAN-13 of `scans` scans (at most 8), whose
 * profiles held srp_samples[i] samples, built with `profile_step` and `symbol_offset`. Returns the
 * number of failed checks and describes the first one in text. */
int hbx_linear_params_check_ean13(const void *root, int scans, const long *srp_samples, int profile_step,
                                  double symbol_offset, char *text, size_t cap);

#ifdef __cplusplus
}
#endif

#endif
