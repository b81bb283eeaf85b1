/* QR Code plug-in: locates QR Code symbols in a 16-bit grey image, decodes them and grades them.
 *
 * The decode manager loads the module with dlopen and drives it through the functions below, in this
 * order: init, load_settings, set_callbacks, set_continue_cb, locate, then per symbol (ascending
 * index) decode and the getters, verify and the grading getters, and finally exit.
 *
 * Every function takes the handle first; symbol indices are 0-based. An integer result of -1 means a
 * bad handle or index (null handle, negative index, index not below the symbol count). Pointers the
 * plug-in hands out point into its own records and stay valid until the next image is set
 * (hbxqr_locate) or hbxqr_exit. Allocation failure prints the failed call and ends the process with
 * exit status 1. No function keeps process-wide state; a handle is used by one thread at a time. */
#ifndef HBX_QR_H
#define HBX_QR_H

#include <stdint.h>
#include <hbx/common.h>
#include <hbx/img.h>
#include <hbx/plugin_host.h>

HBX_EXTERN_C_BEGIN

/* The INI store of the support library (opaque here); the plug-in only reads from it. */
typedef struct ini ini;

typedef struct hbxqr_handle hbxqr_handle;

/* Result of the last decode or verify of a symbol. */
typedef enum hbxqr_status {
    HBXQR_SUCCESS = 0,
    HBXQR_GLOBAL_THRESHOLD_ERROR = 1,
    HBXQR_VERSION_INFORMATION_ERROR = 2,
    HBXQR_TIMING_PATTERN_ERROR = 3,
    HBXQR_ALIGNMENT_PATTERN_ERROR = 4,
    HBXQR_MODULE_ERROR = 5,
    HBXQR_FORMAT_INFORMATION_ERROR = 6,
    HBXQR_CODEWORD_ERROR = 7,
    HBXQR_ECC_ERROR = 8,
    HBXQR_DATA_ERROR = 9
} hbxqr_status;

/* Decode information, 88 bytes; dimensions in micrometres, levels in percent. */
typedef struct hbxqr_decode_info {
    double nominal_x_dim;
    double x_dim;
    double y_dim;
    double x_growth;     /* written only when x_growth_valid */
    double y_growth;     /* written only when y_growth_valid */
    int32_t x_growth_valid;
    int32_t y_growth_valid;
    int32_t version;     /* -1 none */
    uint32_t mask;       /* 255 none */
    int32_t ec_level;    /* 0 M, 1 L, 2 H, 3 Q; -1 none */
    int32_t status;      /* hbxqr_status */
    int32_t aim_modifier; /* 1 plain, 2 ECI, 3 FNC1 first, 4 FNC1 first + ECI, 5 FNC1 second, 6 + ECI */
    double dark_level;
    double light_level;
} hbxqr_decode_info;

/* Number of grading values of a symbol; -1 in a slot means not measured. */
#define HBXQR_VERIFICATION_SLOTS 33
/* The slot that holds a 32-bit flag (the quiet zone lies inside the image) instead of a double. */
#define HBXQR_SLOT_THRESHOLD_ACCURATE 22

/* One grading value: a double, except slot 22 whose first four bytes hold a 32-bit integer. */
typedef union hbxqr_slot {
    double value;
    int32_t flag;
    uint8_t bytes[8];
} hbxqr_slot;

typedef struct hbxqr_verification {
    hbxqr_slot slot[HBXQR_VERIFICATION_SLOTS];
} hbxqr_verification;

/* Module flag bits. */
#define HBXQR_MODULE_DARK 0x01
#define HBXQR_MODULE_FUNCTION 0x02     /* function module that carries no data */
#define HBXQR_MODULE_PATTERN_DARK 0x04 /* nominally dark module of a finder or alignment pattern */

/* One module of the grid or of a quiet-zone list, 88 bytes. */
typedef struct hbxqr_module {
    double grey;          /* sampled grey value */
    double modulation;
    double gn;            /* grid nonuniformity */
    double x, y;          /* centre in pixels; not a number until placed */
    int32_t inside;       /* the centre lies inside the image */
    int32_t error;        /* the dark/light value was found wrong */
    int32_t gn_measured;
    uint8_t pad0[4];
    double grade;
    double gn_grade;
    int32_t region;       /* region that graded it last; -1 none */
    int32_t lowest_modulation;
    uint8_t flags;        /* HBXQR_MODULE_* */
    uint8_t pad1[7];
} hbxqr_module;

/* Module position in symbol coordinates (column, row). */
typedef struct hbxqr_module_pos {
    double column;
    double row;
} hbxqr_module_pos;

/* One codeword as read from the grid, 152 bytes. */
typedef struct hbxqr_codeword {
    uint8_t value;
    uint8_t corrected_value; /* meaningful when corrected is set, else 0 */
    uint8_t pad0[6];
    hbxqr_module_pos bit[8]; /* slot k holds bit k; slot 7 is the most significant, read first */
    int32_t corrected;
    uint8_t pad1[4];
    double grade;            /* lowest grade of its eight modules */
} hbxqr_codeword;

/* Encodation chunk, 16 bytes: mode 0 Numeric, 1 Alphanumeric, 2 Kanji, 3 Byte, 4 ECI. */
typedef struct hbxqr_chunk {
    int32_t mode;
    int32_t length;
    const char *text;   /* owned by the plug-in */
} hbxqr_chunk;

/* Module arrays of hbxqr_get_modules and hbxqr_get_dec_modules. */
enum {
    HBXQR_MODULES_GRID = 0,
    HBXQR_MODULES_QZ_UL = 1,
    HBXQR_MODULES_QZ_UR = 2,
    HBXQR_MODULES_QZ_DL = 3
};

/* Allocates a handle with the default settings into *handle; returns 0. Free it with hbxqr_exit. */
HBX_EXPORT int hbxqr_init(hbxqr_handle **handle);
/* Reads the twelve settings from section of store; a null store or a missing key gives the default.
 * Returns 0, or -1 for a null handle. */
HBX_EXPORT int hbxqr_load_settings(hbxqr_handle *h, ini *store, const char *section);
/* Keeps the pointer (not a copy) until replaced; null disables drawing. Returns 0 or -1. */
HBX_EXPORT int hbxqr_set_callbacks(hbxqr_handle *h, const hbx_visual_cbs *cbs);
/* A null callback never stops a search. Returns 0 or -1. */
HBX_EXPORT int hbxqr_set_continue_cb(hbxqr_handle *h, hbx_continue_cb cb, void *user);
/* The quiet zone in modules (1..4), or -1 for a null handle. */
HBX_EXPORT int hbxqr_get_qz_size(const hbxqr_handle *h);
/* Sets the image (info->width x info->height pixels, not copied, kept until the next image) and
 * searches it; dpm non-zero adds the direct-part-mark passes. Returns the number of symbols located,
 * or -1 for a null handle, info, or pixels of a non-empty image. */
HBX_EXPORT int hbxqr_locate(hbxqr_handle *h, const uint16_t *pixels, const hbxr_info *info, int32_t dpm);
/* Decodes symbol index (symbols are decoded in ascending order). Returns -1 for a bad index, -2 when
 * its finders lie inside the quiet-zone outline of an earlier symbol that did not fail (a duplicate;
 * nothing else happens), else 0 with the outcome in the status of hbxqr_get_decode_info. The message,
 * codewords, chunks and modules read afterwards belong to this decode. */
HBX_EXPORT int hbxqr_decode(hbxqr_handle *h, int32_t index);
/* Decodes symbol index again on pixels (same size as the located image; not copied, kept until the
 * next image or verify) and grades it: to ISO/IEC 15415, or with ref (copied) against that direct-part-
 * mark reference. Returns -1 for a bad index, null pixels or a symbol hbxqr_decode never decoded,
 * else 0; the grades are read with hbxqr_get_verification. */
HBX_EXPORT int hbxqr_verify(hbxqr_handle *h, int32_t index, const uint16_t *pixels, const hbx_dpm_ref *ref);
/* Diagnostic run: locates the symbols of the image in both polarities, decodes and grades each and
 * prints a text report on standard output. Replaces locate, decode and verify for the image. Returns
 * the symbol count, or -1 for a null handle, info, or pixels of a non-empty image. */
HBX_EXPORT int hbxqr_decode_all(hbxqr_handle *h, const uint16_t *pixels, const hbxr_info *info);
/* Copies the outline with quiet zone into quad and without into outline (either may be null);
 * corners upper-left, upper-right, lower-right, lower-left. Returns 0 or -1. */
HBX_EXPORT int hbxqr_get_location(const hbxqr_handle *h, int32_t index, iquad *quad, iquad *outline);
/* Writes the message length. Returns 0 or -1. */
HBX_EXPORT int hbxqr_get_data_length(const hbxqr_handle *h, int32_t index, int32_t *length);
/* Copies the message bytes (no NUL) into dst, which holds the length above. Returns 0 or -1. */
HBX_EXPORT int hbxqr_get_data(const hbxqr_handle *h, int32_t index, void *dst);
/* Copies the 33 grading slots into values (an array of 33 doubles, 264 bytes). Returns 0 or -1. */
HBX_EXPORT int hbxqr_get_verification(const hbxqr_handle *h, int32_t index, double *values);
/* Fills info. Returns 0 or -1. */
HBX_EXPORT int hbxqr_get_decode_info(const hbxqr_handle *h, int32_t index, hbxqr_decode_info *info);
/* Writes a pointer to the module array of the given type (HBXQR_MODULES_*) and returns its count;
 * -1 for a bad index or type. */
HBX_EXPORT int hbxqr_get_modules(hbxqr_handle *h, hbxqr_module **modules, int32_t index, int32_t type);
/* The same arrays as they stood when hbxqr_decode finished. */
HBX_EXPORT int hbxqr_get_dec_modules(hbxqr_handle *h, hbxqr_module **modules, int32_t index, int32_t type);
/* The grid module at column x, row y (transposed for a mirrored symbol), or null. */
HBX_EXPORT hbxqr_module *hbxqr_get_module(hbxqr_handle *h, int32_t index, int32_t x, int32_t y);
/* Writes a pointer to the codewords in placement order and returns their count, or -1. */
HBX_EXPORT int hbxqr_get_message_detail(hbxqr_handle *h, hbxqr_codeword **codewords, int32_t index);
/* With a null chunk: the number of Numeric, Alphanumeric, Kanji, Byte and ECI segments. Otherwise
 * fills chunk from the n-th of them and returns 0, or -1 when there is no n-th; -1 for a bad index. */
HBX_EXPORT int hbxqr_get_encodation_chunk(const hbxqr_handle *h, hbxqr_chunk *chunk, int32_t n, int32_t index);
/* Frees the handle and everything it handed out. A null handle is ignored. */
HBX_EXPORT void hbxqr_exit(hbxqr_handle *h);

HBX_EXTERN_C_END

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(hbxqr_decode_info) == 88 && offsetof(hbxqr_decode_info, x_growth_valid) == 40 &&
              offsetof(hbxqr_decode_info, version) == 48 && offsetof(hbxqr_decode_info, status) == 60 &&
              offsetof(hbxqr_decode_info, aim_modifier) == 64 &&
              offsetof(hbxqr_decode_info, dark_level) == 72 && offsetof(hbxqr_decode_info, light_level) == 80,
              "hbxqr_decode_info layout");
static_assert(sizeof(hbxqr_verification) == 264, "hbxqr_verification layout");
static_assert(sizeof(hbxqr_module) == 88 && offsetof(hbxqr_module, inside) == 40 &&
              offsetof(hbxqr_module, grade) == 56 && offsetof(hbxqr_module, region) == 72 &&
              offsetof(hbxqr_module, flags) == 80,
              "hbxqr_module layout");
static_assert(sizeof(hbxqr_codeword) == 152 && offsetof(hbxqr_codeword, bit) == 8 &&
              offsetof(hbxqr_codeword, corrected) == 136 && offsetof(hbxqr_codeword, grade) == 144,
              "hbxqr_codeword layout");
static_assert(sizeof(hbxqr_chunk) == 16 && offsetof(hbxqr_chunk, text) == 8, "hbxqr_chunk layout");
#endif

#endif
