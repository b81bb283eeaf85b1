/* Linear finder plug-in (hbxlinear.so): finds the linear symbols of a 16-bit grey camera image by
 * edges and probabilistic Hough segments, groups the segments by direction and decodes each group
 * along scan lines through the linear decoding library (libhbxlineardecode.so, linked, never
 * copied: its polyscans are graded by the host on the same library settings). Laetus
 * pharmacodes it reads itself ("laetus" settings): their entries hold one part of kind
 * HBXL_PART_LAETUS, a `laetus` record for the three Laetus exports below, no polyscan or message, and
 * symbology HBX_SYMBOLOGY_NONE.
 *
 * Call order: hbx_linear_init of the linear decoding library once per process; hbxl_initialise
 * with section "linear" (all linear settings are zero until then, and zero settings find nothing);
 * hbxl_set_continue_cb at any time; then any number of hbxl_find_barcodes calls. Per result entry
 * the host reads the fields below and grades `polyscan` through the linear decoding library
 * (hbx_linear_get_desired_aperture, hbx_linear_avg, hbx_linear_get_params).
 *
 * State per thread: the settings record (below), the Laetus settings and the copy of the last
 * drawing callbacks handed in are kept once per calling thread, as the linear decoding library keeps
 * its working state; searches on different threads run side by side, each on what its own thread
 * initialised and set. Initialise, set the callback and search on one thread.
 *
 * Ownership: the result entries are the caller's array. The finder never clears an entry first:
 * an entry's polyscan is reset and reused for the next candidate written into it, its parts array
 * is reused, its message replaced. Hand in entries that are zero or left from an earlier call.
 * Entries 0 .. count-1 after a call are complete results of that call alone (a `laetus` record only
 * on a pharmacode's entry); entries from count on may still hold a polyscan or parts from failed
 * attempts. Everything an entry points to (parts, message, polyscan through hbx_linear_free, laetus
 * with its elements, extra, all with free() otherwise) is the caller's to free once returned; the
 * finder frees only the entries it removes itself.
 *
 * Failures: no exception leaves an export; an OpenCV failure in edge or line detection gives 0
 * results. Allocation failure prints the failed call ("calloc", "realloc") and ends the process
 * with exit status 1. */
#ifndef HBX_LINEAR_FINDER_H
#define HBX_LINEAR_FINDER_H

#include <stdint.h>
#include <hbx/common.h>
#include <hbx/img.h>
#include <hbx/plugin_host.h>
#include <hbx/param_tree.h>

HBX_EXTERN_C_BEGIN

/* The INI store of hbxutil (opaque here); the plug-in only reads from it. */
typedef struct ini ini;
/* The linear decoding library's handle for the scans of one symbol. */
typedef struct hbx_polyscan hbx_polyscan;

/* Angle histogram and peak settings ("angle.*" keys). */
typedef struct hbxl_angle_settings {
    int32_t num_bins;       /* bins over 180 degrees; below 1 finds nothing */
    int32_t peak_threshold; /* least histogram height of a peak */
    int32_t min_bars;       /* least member segments of a peak that is decoded */
    int32_t n_distances;    /* capacity of the peak list; at most 32 are used */
    int32_t lumpiness;      /* peak widening tolerance */
    uint8_t pad0[4];
    double falloff;         /* peak widening ratio */
} hbxl_angle_settings;

/* Scan-line settings ("scan.*" keys); lengths in micrometres. */
typedef struct hbxl_scan_settings {
    int32_t min_lines;      /* read and kept */
    uint8_t pad0[4];
    double end_ignore;      /* distance from each segment end at which the scan lines cross it */
    double max_bar_break;   /* read and kept */
    double extend_aperture; /* smoothing width when measuring the bar height */
    double max_skew;        /* degrees the symbol quadrilateral may deviate from right angles */
    int32_t pdf417_scans;   /* extra PDF417 scan intervals */
    int32_t vfy_dmask;      /* read and kept */
} hbxl_scan_settings;

/* The settings of the "linear" INI section, one record per thread, zero until read; it lives as
 * long as its thread. hbxl_set_continue_cb returns its address. */
typedef struct hbxl_settings {
    int32_t canny_threshold1;
    int32_t canny_threshold2;
    int32_t canny_aperture_size;
    int32_t sauvola_enable;  /* non-zero: edges from Sauvola binarisation instead of Canny */
    int32_t sauvola_window;  /* pixels, before scaling */
    uint8_t pad0[4];
    double sauvola_k;
    double hough_rho;        /* pixels */
    double hough_theta;      /* radians (the key is in degrees) */
    double hough_quality_threshold;
    double hough_minimal_length;
    double hough_max_gap;
    int32_t hough_zoom;      /* image enlargement; below 1 means 1 */
    uint8_t pad1[4];
    hbxl_angle_settings angle;
    hbxl_scan_settings scan;
    hbx_continue_cb continue_cb; /* polled before each candidate; 0 abandons the search */
    void *continue_user;
} hbxl_settings;

/* The image searched. */
typedef struct hbxl_image_input {
    const img *image;   /* 16-bit grey pixels, read only */
    double pixel_size;  /* micrometres per pixel; not positive finds nothing */
    int32_t scale;      /* multiplies the Sauvola window and the Hough lengths; below 1 means 1 */
    uint8_t pad0[4];
} hbxl_image_input;

/* Part kinds. */
enum {
    HBXL_PART_LINEAR = 0, /* linear or PDF417 symbol */
    HBXL_PART_LAETUS = 5  /* Laetus pharmacode */
};

/* One part of a result: a symbol or one stacked row of it (40 bytes). */
typedef struct hbx_linear_find_part {
    int32_t kind;  /* HBXL_PART_* */
    iquad quad;    /* image pixels: corners 0 and 1 on the side where the symbol ends (with its
                    * quiet zone), 2 and 3 where it starts */
    int32_t rows;  /* PDF417 row count; -1 other linear symbols; 0 Laetus */
} hbx_linear_find_part;

/* One element of a Laetus code (64 bytes). */
typedef struct hbx_laetus_element {
    double width;        /* micrometres */
    int32_t kind;        /* 0 narrow bar, 1 wide bar, 2 narrow space, 3 wide space, 4 left and
                          * 5 right quiet zone */
    uint8_t pad0[4];
    double reflectance;  /* 0..1 */
    int32_t valid;
    uint8_t pad1[4];
    iquad quad;
} hbx_laetus_element;

/* A Laetus code (160 bytes), owned by its entry with its element array (both free()). */
typedef struct hbx_laetus_result {
    int32_t type;
    int32_t standard_read;
    int32_t inverted_read;
    uint8_t pad0[4];
    double gain;
    double ratio;
    double narrow_bar;
    double wide_bar;
    double narrow_space;
    double wide_space;
    uint8_t reserved0[16];
    hbx_laetus_element *elements;
    int32_t element_count;
    int32_t wide_space_count;
    iquad location;
    iquad bar_location;
} hbx_laetus_result;

/* One result entry (136 bytes) of the caller's array. */
typedef struct hbx_linear_find_result {
    hbx_linear_find_part *parts; /* owned; grown with realloc */
    uint64_t part_count;
    uint64_t part_capacity;
    int32_t flags;          /* direction word of the symbol's first scan line; 0x80: incomplete */
    uint8_t reserved0[4];
    double module_size;     /* pixels */
    int32_t symbology;      /* hbx_symbology of the linear decoding library */
    int32_t message_length; /* bytes in message */
    char *message;          /* escaped message, no terminating NUL; owned */
    uint8_t reserved1[8];
    double margins[2];      /* quiet zones the symbology requires before and after it, modules */
    uint8_t reserved2[8];
    void *extra;            /* never set by the finder; freed with the entry */
    hbx_polyscan *polyscan; /* owned; freed with hbx_linear_free */
    hbx_laetus_result *laetus; /* owned */
    uint8_t reserved3[8];
    struct hbx_linear_find_result *linked; /* composite partner, or NULL */
    uint8_t reserved4[8];
} hbx_linear_find_result;

/* Entry flags bits. */
enum {
    HBXL_FLAG_REVERSED = 0x02,  /* read right to left along the first scan line */
    HBXL_FLAG_INCOMPLETE = 0x80 /* the linear decoding library reported the symbol incomplete */
};

/* Creates the settings record when needed. With section "linear" (exactly) reads its 25 keys from
 * that section of store (a missing key or a null store gives the key's default); any other section
 * leaves the linear settings as they are. On every call reads the 26 keys of section "laetus" into
 * the Laetus settings (the calling thread's; their defaults hold until then). Returns 0. */
HBX_EXPORT int hbxl_initialise(ini *store, const char *section);

/* Stores the continue callback (polled with user before each candidate when both are non-null; 0
 * ends the search, which keeps the symbols found by then) and returns the address of the settings
 * record. */
HBX_EXPORT hbxl_settings *hbxl_set_continue_cb(hbx_continue_cb cb, void *user);

/* Searches input and fills results[0 .. count-1]; returns count (0 .. max_results). ops: drawing
 * callbacks, copied and kept for later calls that pass NULL; NULL before any: none. A null or empty
 * image, max_results below 1, or settings that cannot search (no angle bins, a Hough resolution or
 * a pixel size that is not positive) give 0. */
HBX_EXPORT int hbxl_find_barcodes(hbx_linear_find_result *results, int32_t max_results,
                                  const hbxl_image_input *input, const hbx_visual_cbs *ops);

/* Laetus measures of a result entry's `laetus` record. Widths are in micrometres and judged against
 * the width tables of the record's type; the wide-space and gain rules follow the Laetus settings. */

/* Stores the mean narrow bar, wide bar, narrow space and wide space widths, the wide spaces (element
 * kinds 3, wide_space_count), the print gain and the wide:narrow bar ratio in result; answers the
 * ratio, -1 when there is no narrow bar (and for a null result). */
HBX_EXPORT double average_laetus_dims(hbx_laetus_result *result);

/* Structure fault bits: 1 more than 3 wide spaces, 2 a narrow bar after a wide space, 4 no wide bar,
 * 8 no narrow bar, 16 fewer bars than "shortest_code". A result without elements (or null) gives
 * 12, or 28 when "shortest_code" is positive. */
HBX_EXPORT int check_laetus_structure(const hbx_laetus_result *result);

/* Writes the result as top-level parameter entries into entries (room for at least 14), each marked
 * valid: the two reads, gain, ratio (when positive), graded mean widths, the wide-space count (when
 * there are wide spaces), both quiet zones, the structure faults (when any), and per element its
 * graded width and reflectance. Answers the number written; 0 for a null argument. `reserved` is
 * not read. The trees are the caller's to release (hbx_param_free on each entry's node). */
HBX_EXPORT int hbx_laetus_get_params(THBXTopLevelParam *entries, void *reserved, const hbx_laetus_result *result);

HBX_EXTERN_C_END

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(hbxl_angle_settings) == 32 && offsetof(hbxl_angle_settings, falloff) == 24,
              "hbxl_angle_settings layout");
static_assert(sizeof(hbxl_scan_settings) == 48 && offsetof(hbxl_scan_settings, end_ignore) == 8 &&
                  offsetof(hbxl_scan_settings, max_skew) == 32 && offsetof(hbxl_scan_settings, pdf417_scans) == 40,
              "hbxl_scan_settings layout");
static_assert(sizeof(hbxl_settings) == 176 && offsetof(hbxl_settings, sauvola_k) == 24 &&
                  offsetof(hbxl_settings, hough_rho) == 32 && offsetof(hbxl_settings, hough_zoom) == 72 &&
                  offsetof(hbxl_settings, angle) == 80 && offsetof(hbxl_settings, scan) == 112 &&
                  offsetof(hbxl_settings, continue_cb) == 160 && offsetof(hbxl_settings, continue_user) == 168,
              "hbxl_settings layout");
static_assert(sizeof(hbxl_image_input) == 24 && offsetof(hbxl_image_input, pixel_size) == 8 &&
                  offsetof(hbxl_image_input, scale) == 16,
              "hbxl_image_input layout");
static_assert(sizeof(hbx_linear_find_part) == 40 && offsetof(hbx_linear_find_part, quad) == 4 &&
                  offsetof(hbx_linear_find_part, rows) == 36,
              "hbx_linear_find_part layout");
static_assert(sizeof(hbx_laetus_element) == 64 && offsetof(hbx_laetus_element, reflectance) == 16 &&
                  offsetof(hbx_laetus_element, valid) == 24 && offsetof(hbx_laetus_element, quad) == 32,
              "hbx_laetus_element layout");
static_assert(sizeof(hbx_laetus_result) == 160 && offsetof(hbx_laetus_result, gain) == 16 &&
                  offsetof(hbx_laetus_result, wide_space) == 56 && offsetof(hbx_laetus_result, elements) == 80 &&
                  offsetof(hbx_laetus_result, element_count) == 88 && offsetof(hbx_laetus_result, location) == 96 &&
                  offsetof(hbx_laetus_result, bar_location) == 128,
              "hbx_laetus_result layout");
static_assert(sizeof(hbx_linear_find_result) == 136 && offsetof(hbx_linear_find_result, part_count) == 8 &&
                  offsetof(hbx_linear_find_result, part_capacity) == 16 &&
                  offsetof(hbx_linear_find_result, flags) == 24 &&
                  offsetof(hbx_linear_find_result, module_size) == 32 &&
                  offsetof(hbx_linear_find_result, symbology) == 40 &&
                  offsetof(hbx_linear_find_result, message_length) == 44 &&
                  offsetof(hbx_linear_find_result, message) == 48 &&
                  offsetof(hbx_linear_find_result, margins) == 64 && offsetof(hbx_linear_find_result, extra) == 88 &&
                  offsetof(hbx_linear_find_result, polyscan) == 96 && offsetof(hbx_linear_find_result, laetus) == 104 &&
                  offsetof(hbx_linear_find_result, linked) == 120,
              "hbx_linear_find_result layout");
#endif

#endif
