/* The C caller that reads a built tree by byte offsets; returns the number of failed checks and
 * describes the first one in text. */
#ifndef HBX_LAYOUT_READER_H
#define HBX_LAYOUT_READER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int hbx_layout_reader_run(char *text, size_t cap);

#ifdef __cplusplus
}
#endif

#endif
