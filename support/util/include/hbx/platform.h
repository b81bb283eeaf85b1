/* UTF-8 file, process, account and locale helpers of hbxutil.
 *
 * All text taken and returned is UTF-8. Every string or array returned belongs to the caller and is
 * released with free(); descriptors and FILE streams are closed as usual. NULL pointer arguments give
 * the failure result. Only set_c_numeric_locale and reset_locale touch process-wide state (LC_NUMERIC);
 * the other functions may be called from any thread. */
#ifndef HBX_PLATFORM_H
#define HBX_PLATFORM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>
#include <wchar.h>
#include <hbx/common.h>

HBX_EXTERN_C_BEGIN

/* The LC_NUMERIC setting that set_c_numeric_locale replaced; the caller provides the record. */
typedef struct saved_locale {
    char *name;       /* heap copy of the previous locale name, NULL if there was none */
    int32_t reserved; /* 0 */
    int32_t category; /* LC_NUMERIC */
} saved_locale;

/* New wide copy of the UTF-8 text s (one wchar_t per code point); NULL when s is not valid UTF-8. */
HBX_EXPORT wchar_t *utf8_to_wstr(const char *s);
/* New UTF-8 copy of w; NULL when w holds a value that is not a Unicode scalar value. */
HBX_EXPORT char *wstr_to_utf8(const wchar_t *w);

/* open(): the descriptor, or -1. */
HBX_EXPORT int utf8_open(const char *path, int flags, int mode);
/* fopen(), freopen(), popen(): the stream, or NULL. */
HBX_EXPORT FILE *utf8_fopen(const char *path, const char *mode);
HBX_EXPORT FILE *utf8_freopen(const char *path, const char *mode, FILE *f);
HBX_EXPORT FILE *utf8_popen(const char *command, const char *mode);

/* strftime into buf: the byte length written (without the NUL) when the whole result and its NUL fit
 * into size bytes; else 0, also for an empty result, and buf is then left untouched. */
HBX_EXPORT size_t utf8_strftime(char *buf, size_t size, const char *fmt, const struct tm *t);

/* The process's arguments as a new NULL-terminated array of *argc new strings; free each string and
 * the array. NULL and *argc = 0 on failure. */
HBX_EXPORT char **utf8_argv(int *argc);
/* The temporary folder with its trailing separator (new string); NULL on failure. */
HBX_EXPORT char *utf8_get_temp_dir(void);
/* The name of the current user (new string); NULL on failure. */
HBX_EXPORT char *get_username(void);
/* The computer's host name (new string); NULL on failure. */
HBX_EXPORT char *get_hostname(void);

/* Remembers LC_NUMERIC in s and sets it to "C"; returns s. Not safe while other threads format or
 * parse numbers. */
HBX_EXPORT saved_locale *set_c_numeric_locale(saved_locale *s);
/* Restores the remembered setting and frees the remembered name. */
HBX_EXPORT void reset_locale(saved_locale *s);

/* Runs argv[0] (searched in PATH) with the NULL-terminated argument vector argv, passed to the program
 * unchanged, and waits for it to end. The exit code, -1 if the program was not started (also for an
 * empty argv), -2 if it ended without an exit code (a signal). `hidden` has no effect here: no window
 * is created. */
HBX_EXPORT int utf8_exec(int hidden, char **argv);

/* The kernel release as a new string "a.b.c.d" (missing parts 0); NULL on failure. */
HBX_EXPORT char *get_osversion(void);

HBX_EXTERN_C_END

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(saved_locale) == 16, "saved_locale layout");
static_assert(offsetof(saved_locale, reserved) == 8 && offsetof(saved_locale, category) == 12,
              "saved_locale layout");
#endif

#endif
