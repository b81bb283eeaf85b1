/* The INI store of hbxutil: sections of named byte-string values, read from and written to INI text.
 *
 * Section and key names compare case-insensitively (ASCII letters) and keep the letter case they
 * were first created with; the unnamed section has the name "". Values are any bytes. Numbers are
 * written and read in the "C" numeric locale whatever the process locale, and without touching the
 * process-wide locale, so conversions may run while other threads format numbers.
 * A store must not be changed while another thread reads it.
 *
 * Text format: "[name]" section headers, "key=value" lines, whole-line comments starting with "#"
 * or ";", white space around names and values ignored. A value that needs it is written in double
 * quotes with C escapes. Entries of the unnamed section come first, before any header. */
#ifndef HBX_INI_H
#define HBX_INI_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <hbx/common.h>

HBX_EXTERN_C_BEGIN

typedef struct ini ini;

/* Constructors: a new store, freed with ini_free. ini_new ends the process when out of memory. */
HBX_EXPORT ini *ini_new(void);
/* path in UTF-8. NULL when the file cannot be opened or read, the text is malformed, or memory ran
 * out part-way: never a partial store. */
HBX_EXPORT ini *ini_load(const char *path);
/* NUL-terminated text; NULL as ini_load; a NULL text gives an empty store. */
HBX_EXPORT ini *ini_parse(const char *text);
/* Frees the store and everything it holds; NULL is ignored. */
HBX_EXPORT void ini_free(ini *s);

/* Getters accept a NULL store (and NULL names) and then give the default, NULL or false. */
HBX_EXPORT bool ini_section_exists(ini *s, const char *sec);
HBX_EXPORT bool ini_entry_exists(ini *s, const char *sec, const char *key);
/* The value as a NUL-terminated string owned by the store, valid until the entry is set again or
 * the store is freed; def when absent. */
HBX_EXPORT const char *ini_get_string(ini *s, const char *sec, const char *key, const char *def);
/* The value bytes (owned by the store, as above) and their count in *len; NULL (len untouched) when
 * absent. */
HBX_EXPORT const char *ini_get_buf(ini *s, const char *sec, const char *key, size_t *len);
/* Decimal integers (leading white space and a sign accepted, trailing text ignored, no digits gives
 * 0); values outside the type's range give def. ini_get_long keeps the 32-bit range of ini_get_int. */
HBX_EXPORT int ini_get_int(ini *s, const char *sec, const char *key, int def);
HBX_EXPORT long ini_get_long(ini *s, const char *sec, const char *key, long def);
HBX_EXPORT long long ini_get_llong(ini *s, const char *sec, const char *key, long long def);
HBX_EXPORT int64_t ini_get_int64(ini *s, const char *sec, const char *key, int64_t def);
/* The longest leading floating constant ("." decimal separator); 0.0 when there is none. */
HBX_EXPORT double ini_get_double(ini *s, const char *sec, const char *key, double def);
/* First byte 1 T t Y y gives true, 0 F f N n false, anything else def. */
HBX_EXPORT bool ini_get_bool(ini *s, const char *sec, const char *key, bool def);

/* Setters return 1, or 0 when nothing was stored: a NULL argument, a name the text format cannot
 * carry (a line break anywhere; leading or trailing white space; for keys also "=" anywhere or a
 * first byte "[", "#" or ";"), a value out of range, or memory running out. A new key keeps its
 * position and letter case when set again. */
HBX_EXPORT int ini_set_int(ini *s, const char *sec, const char *key, int v);
/* Only values in the 32-bit range are stored, so that ini_get_long reads them back. */
HBX_EXPORT int ini_set_long(ini *s, const char *sec, const char *key, long v);
HBX_EXPORT int ini_set_llong(ini *s, const char *sec, const char *key, long long v);
HBX_EXPORT int ini_set_int64(ini *s, const char *sec, const char *key, int64_t v);
/* Written with six decimals ("%f"). */
HBX_EXPORT int ini_set_double(ini *s, const char *sec, const char *key, double v);
HBX_EXPORT int ini_set_bool(ini *s, const char *sec, const char *key, bool v);
HBX_EXPORT int ini_set_string(ini *s, const char *sec, const char *key, const char *v);
/* len bytes of data, NUL bytes allowed. */
HBX_EXPORT int ini_set_buf(ini *s, const char *sec, const char *key, const void *data, int len);

/* Writes the store's text to f (opened and closed by the caller); 1, or 0 for a NULL argument or
 * when writing failed. */
HBX_EXPORT int ini_write(ini *s, FILE *f);
/* The same text as a new heap string (free()); NULL for a NULL or empty store. */
HBX_EXPORT char *ini_to_str(ini *s);

/* The store's section names in first-seen order, and a section's keys in insertion order (NULL
 * when the section does not exist): dyn_arrays of char pointers owned by the store. Read only; a
 * setter that adds a section or key may move their items. */
HBX_EXPORT const dyn_array *ini_get_sections(ini *s);
HBX_EXPORT const dyn_array *ini_get_keys(ini *s, const char *sec);

HBX_EXTERN_C_END

#endif
