/* Formatted strings into new heap memory. vasprintf and asprintf are the C library's own
 * (glibc: a new string in *out, its length, or -1). */
#ifndef HBX_FMT_H
#define HBX_FMT_H

#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif
#include <stdarg.h>
#include <stdio.h>
#include <hbx/common.h>

HBX_EXTERN_C_BEGIN

/* printf into a new heap string (free() it), or NULL when formatting or allocation fails.
 * Floating conversions follow the current LC_NUMERIC setting. */
HBX_EXPORT char *afmt(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

HBX_EXTERN_C_END

#endif
