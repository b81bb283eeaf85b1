/* Linear decoding library: decodes linear symbols and PDF417 rows from sampled scan lines, combines
 * the scans of one symbol in a polyscan, grades them to ISO/IEC 15416 and writes stored scans.
 *
 * Call order: hbx_linear_init once, before anything else; then per symbol a polyscan from
 * hbx_linear_new_polyscan, filled with scan lines, read through the getters, reset and refilled,
 * and finally released with hbx_linear_free.
 *
 * State: the settings (read from the parameter file by hbx_linear_init) are the process's: an
 * initialisation on any thread holds for every thread from its next call. The current polyscan, the
 * sample buffer, the element ring and the decoder state are kept once per calling thread, so
 * threads decode side by side; a polyscan itself is driven by one thread at a time. Each line
 * starts from that state afresh, so a line reads the same whatever lines were decoded before it.
 *
 * Results are plain integers: 0 or a count for success, negative values for failure. Allocation
 * failure prints the failed call with the system error text and ends the process with status 1. */
#ifndef HBX_LINEAR_H
#define HBX_LINEAR_H

#include <stddef.h>
#include <stdint.h>

#include <hbx/common.h>

HBX_EXTERN_C_BEGIN

/* The scans of one symbol and their combined result; opaque. Owned by the caller from
 * hbx_linear_new_polyscan to hbx_linear_free. */
typedef struct hbx_polyscan hbx_polyscan;

/* Symbology of a scan or of a combined result. */
typedef enum hbx_symbology {
    HBX_SYMBOLOGY_NONE = -1,
    HBX_SYMBOLOGY_EAN_UPC = 0,
    HBX_SYMBOLOGY_CODE39 = 1,
    HBX_SYMBOLOGY_ITF = 2,
    HBX_SYMBOLOGY_CODABAR = 3,
    HBX_SYMBOLOGY_CODE128 = 4,
    HBX_SYMBOLOGY_DATABAR = 5,
    HBX_SYMBOLOGY_MSI = 6,
    HBX_SYMBOLOGY_CODE93 = 7,
    HBX_SYMBOLOGY_PDF417 = 8
} hbx_symbology;

/* Composite link type of a decoded message (hbx_linear_get_linktype). */
typedef enum hbx_link_type {
    HBX_LINK_NONE = -1,         /* none, or no decode */
    HBX_LINK_NO_LINKAGE = 0,
    /* 1 to 3: EAN/UPC by variant; 8 or 9: Code 128 with a composite flag */
    HBX_LINK_DATABAR_ROW = 4,   /* one stacked DataBar row awaiting its other row */
    HBX_LINK_EXPANDED_PART = 5, /* DataBar Expanded segments not yet complete */
    HBX_LINK_STACKED_LINKED = 6,
    HBX_LINK_LIMITED_LINKED = 7,
    HBX_LINK_DATABAR_LINKED = 8,
    /* 10, 11, 12: CC-A or CC-B of 2, 3 or 4 columns; 13: CC-C */
    HBX_LINK_CCC = 13
} hbx_link_type;

/* Direction word bits of a scan (hbx_scanline_result.direction). */
enum {
    HBX_DIRECTION_REVERSED = 0x02,    /* read right to left along the line */
    HBX_DIRECTION_FIRST_LIGHT = 0x04, /* the symbol's first element is light */
    HBX_DIRECTION_NEGATIVE = 0x08,    /* light bars on a dark ground */
    HBX_DIRECTION_PARITY = 0x10       /* FIRST_LIGHT differs from the lowest bit of the element count */
};

/* One decoded scan line, 136 bytes. The caller keeps two per candidate symbol and zeroes them
 * before the first line; hbx_linear_decode_scanline writes every field except `caller`.
 * Positions are in samples along the line. */
typedef struct hbx_scanline_result {
    int32_t symbol_start;   /* sample at the symbol's first edge; 0 when not located */
    int32_t symbol_length;  /* first to last edge; the samples used when not located */
    uint32_t direction;     /* HBX_DIRECTION_* */
    int32_t symbology;      /* hbx_symbology */
    double left_quiet_zone;  /* required before the symbol, in modules */
    double right_quiet_zone; /* required after it, in modules */
    double x_dimension;      /* micrometres; 0 for a scan kept without a decode */
    double caller[8];        /* four points (x, y) owned by the caller; never touched */
    double edge_position[4]; /* centres of reference elements, from the symbol's first edge:
                              * 1 and 3 near the start, 2 and 4 near the end */
} hbx_scanline_result;

#ifdef __cplusplus
#define HBX_LINEAR_ASSERT(c, m) static_assert(c, m)
#else
#define HBX_LINEAR_ASSERT(c, m) _Static_assert(c, m)
#endif
HBX_LINEAR_ASSERT(sizeof(hbx_scanline_result) == 136, "scan-line result record");
HBX_LINEAR_ASSERT(offsetof(hbx_scanline_result, symbol_length) == 4, "symbol length");
HBX_LINEAR_ASSERT(offsetof(hbx_scanline_result, direction) == 8, "direction word");
HBX_LINEAR_ASSERT(offsetof(hbx_scanline_result, symbology) == 12, "symbology");
HBX_LINEAR_ASSERT(offsetof(hbx_scanline_result, left_quiet_zone) == 16, "left quiet zone");
HBX_LINEAR_ASSERT(offsetof(hbx_scanline_result, right_quiet_zone) == 24, "right quiet zone");
HBX_LINEAR_ASSERT(offsetof(hbx_scanline_result, x_dimension) == 32, "X dimension");
HBX_LINEAR_ASSERT(offsetof(hbx_scanline_result, caller) == 40, "caller's area");
HBX_LINEAR_ASSERT(offsetof(hbx_scanline_result, edge_position) == 104, "edge positions");
#undef HBX_LINEAR_ASSERT

/* ---- Initialisation ---- */

/* Loads the built-in settings, then, when ini_path is not NULL, the linear parameter file there.
 * Call once before anything else (later calls reload the defaults and the file). 0; -2 when the
 * file cannot be read or is not of format 4 (the library then works with the defaults and what
 * the file set before it failed); -3 when a symbology's tables cannot be set up. */
HBX_EXPORT int hbx_linear_init(const char *ini_path);

/* ---- Polyscans ---- */

/* A new polyscan with `capacity` scan slots (0 to 65535), each holding up to 4096 elements and 8192
 * samples; it grows when a scan is added to a full one. NULL for a capacity outside that range.
 * Free it with hbx_linear_free. */
HBX_EXPORT hbx_polyscan *hbx_linear_new_polyscan(int capacity);

/* Releases the polyscan and everything it owns. NULL is accepted. */
HBX_EXPORT void hbx_linear_free(hbx_polyscan *ps);

/* Empties the polyscan for the next candidate: no scans, no combination, flags cleared; the last
 * PDF417 row count and the combined result stay until the next combination. Returns the number of
 * scans that were held; -1 for NULL. */
HBX_EXPORT int hbx_linear_reset_polyscan(hbx_polyscan *ps);

/* ---- Getters; each answers -1 for NULL ---- */

/* Number of scans held. */
HBX_EXPORT int hbx_linear_get_numscans(hbx_polyscan *ps);
/* Number of distinct decodes among the scans; -1 before any combination. */
HBX_EXPORT int hbx_linear_get_nounique(hbx_polyscan *ps);
/* PDF417 rows found by the last combination; -1 before any. */
HBX_EXPORT int hbx_linear_get_rowcount(hbx_polyscan *ps);
/* 1 when the combined symbol lacks rows or segments, else 0. */
HBX_EXPORT int hbx_linear_get_incomplete(hbx_polyscan *ps);
/* hbx_link_type of the combined message. */
HBX_EXPORT int hbx_linear_get_linktype(hbx_polyscan *ps);
/* Sub-symbology of the combined result: a hbx_linear_subsymb code 0 to 35 (names in the parameter
 * tree's variant table of the linear family); 0 when no scan is held. */
HBX_EXPORT int hbx_linear_get_subsymb(hbx_polyscan *ps);

/* ---- Decoding scan lines ---- */

/* Flags of hbx_linear_decode_scanline. */
enum {
    HBX_SCAN_GS1 = 0x01,             /* GS1 rules (stays set for the process until the next line) */
    HBX_SCAN_KEEP_UNDECODED = 0x02,  /* keep a line without a decode as a scan, and use `methods` */
    HBX_SCAN_NO_PDF417 = 0x04        /* leave PDF417 out when no symbology is forced */
};

/* Decodes one scan line of `count` reflectances (0 to 1; only the first 8191 are used; values
 * below 0 and NaN count as 0, above 1 as 1) sampled every `pitch` micrometres, and adds it to ps
 * as its next scan (a full polyscan doubles its capacity). `symbology` forces one hbx_symbology
 * (-1: any); `methods` is the edge-method mask (bit d: method d), used only with
 * HBX_SCAN_KEEP_UNDECODED (0: the default mask), else the parameter file's "dflags" is used.
 * Writes every field of *out but `caller`. Answers 0 when a symbol was decoded; -1 otherwise, and
 * the line is then added only with HBX_SCAN_KEEP_UNDECODED (X dimension and edge positions 0).
 * ps becomes the library's current polyscan. */
HBX_EXPORT int hbx_linear_decode_scanline(hbx_polyscan *ps, hbx_scanline_result *out, const double *samples,
                                          int count, double pitch, uint32_t flags, int symbology, int methods);

/* ---- The scans of one symbol ---- */

/* Combines the scans: 1 when the newest scan disagrees with the combined decode or a scan with a
 * fatal flag was left out, else 0 (also without scans). -1 for NULL. */
HBX_EXPORT int hbx_linear_stitch_scans(hbx_polyscan *ps);

/* Drops the newest scan and recombines the others: the number of scans left; 0 when one or none
 * was held; -1 for NULL. */
HBX_EXPORT int hbx_linear_delete_last_scan(hbx_polyscan *ps);

/* After the second line: 0 when the first and the newest scan agree as reads of one symbol (or
 * fewer than two scans), -1 when both are the same PDF417 row, another non-zero value when they
 * disagree. -1 for NULL. */
HBX_EXPORT int hbx_linear_last_mismatch(hbx_polyscan *ps);

/* Compares the combined results of two polyscans: 0 equal, -1 either holds no scan (or is NULL),
 * -2 other symbology, -3 other character count, -4 a character differs. */
HBX_EXPORT int hbx_linear_compare(hbx_polyscan *ps, hbx_polyscan *other);

/* Joins the scans of `other` into ps (parts of one symbol, both incomplete): 0 joined; 1 both hold
 * the same decode already; -1 other combined symbology (or NULL); -2 not both incomplete; -4 the
 * joined scans disagree, and ps is left as it was. other is not changed; the caller frees it. */
HBX_EXPORT int hbx_linear_combine(hbx_polyscan *ps, hbx_polyscan *other);

/* The ISO/IEC 15416 measuring aperture in micrometres to grade the symbol with: that of the first
 * scan (0 when none applies), 150 for a composite component; -1 without scans or for NULL. */
HBX_EXPORT int hbx_linear_get_desired_aperture(hbx_polyscan *ps);

/* The combined message with escapes: a backslash doubled, FNC1 to FNC4 as "\1" to "\4", a
 * character that was not read as "\?". hbx_linear_msglen answers its length in bytes;
 * hbx_linear_msgstr writes exactly that many bytes (no terminating NUL) to out, which must hold
 * them, and stores the count in *out_len (when not NULL). Both answer -1, writing nothing, when
 * the combination holds no message: no decode yet, a symbol still incomplete (stacked rows or
 * Expanded segments missing; a PDF417 not sized, corrected or decoded: hbx_linear_get_incomplete
 * answers 1) or a symbol whose carried check characters disagree (DataBar's, Code 93's C and K,
 * MSI's modulo-10 or MOD 11 digit); and for NULL. */
HBX_EXPORT int hbx_linear_msglen(hbx_polyscan *ps);
HBX_EXPORT int hbx_linear_msgstr(char *out, int32_t *out_len, hbx_polyscan *ps);

/* ---- Verification: ISO/IEC 15416 grading ---- */

/* Loads the reference reflectance profile of scan `scan_index` (0 .. capacity - 1): `count`
 * reflectances 0..1 along the scan line, sampled again with the aperture of
 * hbx_linear_get_desired_aperture (at most 8191 are kept), and the sample indexes of the symbol's
 * first and last edge along the line. A scan read right to left is graded in its reading order.
 * The polyscan's reader information becomes that of a reference profile: base aperture 100 um,
 * reference reflectance 1.0, the sample pitch of the decoded line, and `wavelength` in nanometres
 * (pass the reader's: 0 means unknown and fails the decode grade; 65535 transmitted light).
 * The scans themselves stay. 0; -1, writing nothing, for NULL, a slot outside the capacity, a
 * negative count or values NULL with a positive count. */
HBX_EXPORT int hbx_linear_ref(hbx_polyscan *ps, const double *values, int count, int scan_index, int first_edge,
                              int last_edge, int wavelength);

/* Grades every scan from its reference profile and combines the grades into the symbol's:
 * averaged over the scans for EAN/UPC, the worst of the chosen decodes otherwise, lowered when
 * scans disagree. `aperture` (micrometres) and `time` are kept with the result. With
 * stored_scan_path, then writes the polyscan there as a stored scan (text, numbers with "."
 * whatever the locale); the file is replaced only once complete, so a failed write leaves what
 * was there. 0; -1 for NULL; the grading done, a stored-scan error: -101 no scans, -102 the file
 * cannot be created (missing folder, no access), -103 header not written, -104 write error, -105
 * close failed. */
HBX_EXPORT int hbx_linear_avg(hbx_polyscan *ps, int aperture, const char *stored_scan_path, uint64_t time);

/* ---- Result parameters ---- */

struct hbx_param; /* <hbx/param_tree.h> */

/* Overwrites *root (whatever it held is not freed) with the result parameter tree of ps: the
 * combined grades and values with each scan's values as their children, the dimensional checks,
 * check characters, PDF417 figures, one block per scan (profile, characters, elements, quiet zones,
 * structure), the scans' values grouped by parameter, and the decoded characters as texts. Release
 * it with hbx_param_free.
 * scan_lines: 4 doubles (x0, y0, x1, y1, image pixels) per scan held, in scan order: the point of
 * the scan's first sample and the line's end. reserved: not read. symbol_offset: samples from the
 * start of each line to the symbol's first edge. itf14_check: non-zero to report the check digit
 * of a 14-digit ITF. symbol_height: millimetres (PDF417 row height). default_xdim: micrometres,
 * used when the combined result has no X dimension. profile_step: the profile keeps every
 * profile_step-th sample (values below 1 count as 1).
 * Answers the number of children of root; -1 for a NULL root or handle, or NULL scan_lines while
 * ps holds scans. */
HBX_EXPORT int hbx_linear_get_params(struct hbx_param *root, hbx_polyscan *ps, const double *scan_lines,
                                     const void *reserved, double symbol_offset, int itf14_check,
                                     double symbol_height, double default_xdim, int profile_step);

HBX_EXTERN_C_END

#endif
