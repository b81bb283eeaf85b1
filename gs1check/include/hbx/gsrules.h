/* GS1 element string checker: splits the data of one decoded symbol into Application Identifier
 * elements, checks them against the AI table and describes the result in one of six languages.
 *
 * All state is process-wide and there is no handle: every getter refers to the last aicw_analyse
 * (or aicw_get_gtin_str). Drive the library from one thread at a time.
 *
 * Returned strings belong to the library; the caller never frees them.
 *  - Slot getters (title, ai, err_str, warn_str, info_str, assoc_str, field) keep their last result
 *    until the same getter composes its next string; a call that answers NULL keeps the old one.
 *  - aicw_get_cooked, aicw_get_element and aicw_get_data point into the normalised text, valid
 *    until the next aicw_analyse or aicw_get_gtin_str.
 *  - aicw_get_gtin_str returns a static buffer, valid until its next call.
 */
#ifndef HBX_GSRULES_H
#define HBX_GSRULES_H

#include <hbx/common.h>

HBX_EXTERN_C_BEGIN

enum {
    AICW_ERR_NO_DATA = -101,   /* no data was given, or nothing has been analysed */
    AICW_ERR_BAD_INDEX = -102, /* element index out of range */
};

/* Element and overall status. */
enum { AICW_STATUS_CLEAN = 0, AICW_STATUS_WARNINGS = 1, AICW_STATUS_ERRORS = 2 };

/* Problem bits of one element; a bit within AICW_ERROR_MASK is an error, any other a warning. */
enum {
    AICW_P_UNKNOWN_AI = 0x1,
    AICW_P_OBSOLETE_AI = 0x2,
    AICW_P_UNWANTED_FNC1 = 0x4,
    AICW_P_BAD_FORMAT = 0x8,
    AICW_P_WRONG_LENGTH = 0x10,
    AICW_P_CHECK_DIGIT = 0x20,
    AICW_P_NON_NUMERIC = 0x40,
    AICW_P_DISALLOWED_CHAR = 0x80,
    AICW_P_INVALID_DAY = 0x100,
    AICW_P_INVALID_MONTH = 0x200,
    AICW_P_PAST_DATE = 0x400,
    AICW_P_FUTURE_DATE = 0x800,
    AICW_P_INVALID_HOUR = 0x1000,
    AICW_P_INVALID_MINUTE = 0x2000,
    AICW_P_INVALID_SECOND = 0x4000,
    AICW_P_BRACKETS = 0x8000,
    AICW_P_COUNTRY = 0x10000,
    AICW_P_CURRENCY = 0x20000,
    AICW_P_PRECEDE = 0x40000,
    AICW_P_FOLLOW = 0x80000,
    AICW_P_MISSING_FNC1_END = 0x100000,
    AICW_P_EXCLUDED = 0x200000,
    AICW_P_GS_FOR_FNC1 = 0x400000,
    AICW_P_UNWANTED_FNC1_W = 0x800000,
    AICW_P_EMPTY_DATA = 0x1000000,
    AICW_P_NOT_IN_BARCODES = 0x2000000,
    AICW_P_DUPLICATE = 0x4000000,
};
#define AICW_ERROR_MASK 0xFE33F7FDu

/* Flags of aicw_analyse; each set bit suppresses problem bits on every element. */
enum {
    AICW_FLAG_IGNORE_ORDER = 1,      /* AICW_P_PRECEDE, AICW_P_FOLLOW */
    AICW_FLAG_ALLOW_GS = 2,          /* AICW_P_GS_FOR_FNC1 */
    AICW_FLAG_IGNORE_FNC1_AFTER = 4, /* AICW_P_UNWANTED_FNC1(_W); fixed-length data then runs to the next separator */
};

/* Allocates room for 60 elements and discards the element results of an earlier analysis. Optional. */
HBX_EXPORT void aicw_init(void);
/* Selects the message language: "fr", "de", "nl", "pl", "ja" (or FRA, DEU, NLD, PLK, JPN, or a locale
 * name such as fr_CA.UTF-8); NULL or "" takes the user's language from the environment; else English. */
HBX_EXPORT void aicw_set_lang(const char *code);
/* Analyses len bytes of data (FNC1 as 0x80 or GS as 0x1D between elements; the bracketed form is also
 * read). Returns the element count, 0 for len 0, AICW_ERR_NO_DATA for NULL data or negative len. */
HBX_EXPORT int aicw_analyse(char *data, int len, int flags);
/* 2, 1 or 0 for the last analysis; 2 before any. */
HBX_EXPORT int aicw_get_overall_status(void);
/* Integer getters of element i: AICW_ERR_NO_DATA without elements, AICW_ERR_BAD_INDEX out of range. */
HBX_EXPORT int aicw_get_status(int i);
HBX_EXPORT int aicw_get_err_count(int i);
HBX_EXPORT int aicw_get_warn_count(int i);
/* Text of the k-th error or warning of element i; NULL when i or k is out of range (slot getters). */
HBX_EXPORT const char *aicw_get_err_str(int i, int k);
HBX_EXPORT const char *aicw_get_warn_str(int i, int k);
/* The element string in bracketed form; NULL after a call without data. Not owned by the caller. */
HBX_EXPORT const char *aicw_get_cooked(void);
HBX_EXPORT int aicw_get_cooked_length(void);
/* Pointers into the normalised text at element i and at its data (not terminated at its end). */
HBX_EXPORT const char *aicw_get_element(int i);
HBX_EXPORT int aicw_get_element_length(int i);
HBX_EXPORT const char *aicw_get_data(int i);
HBX_EXPORT int aicw_get_data_length(int i);
/* Slot getters: AI digits as matched, "title [format]", "AI (nn) note", "AI (nn) ...: association". */
HBX_EXPORT const char *aicw_get_ai(int i);
HBX_EXPORT const char *aicw_get_title(int i);
HBX_EXPORT const char *aicw_get_info_str(int i);
HBX_EXPORT const char *aicw_get_assoc_str(int i);
/* Display fields of element i: their number, and the text of field j (slot getter). */
HBX_EXPORT int aicw_get_field_count(int i);
HBX_EXPORT const char *aicw_get_field(int i, int j);
/* Analyses the data and returns the 14 digits of its AI (01) element, or NULL when there is none or it
 * is wrong. Replaces the results of the previous analysis. */
HBX_EXPORT const char *aicw_get_gtin_str(char *data, int len);
/* Does nothing: the state lives until the process ends. */
HBX_EXPORT void aicw_close(void);

HBX_EXTERN_C_END

#endif
