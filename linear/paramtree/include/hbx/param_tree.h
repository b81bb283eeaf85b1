/* Result parameter tree: the nodes in which every decoder reports its grades, measured values,
 * dimensions, checks, arrays and texts, the constructors and tree operations that build them, and the
 * name tables of their codes.
 *
 * The application reads these records field by field from separately built libraries, so their layout
 * is fixed (natural alignment; the static_asserts below hold the offsets).
 *
 * Ownership: a tree belongs to whoever built it. A node owns its child array and, for the kinds
 * "int_array", "double_array" and "string", its value array or text; hbx_param_free releases all of it
 * but never the node record itself. Pointers into a child array are invalidated by hbx_param_append.
 *
 * Allocation failure prints the failed call ("calloc" or "realloc") through perror and ends the
 * process with status 1. Nothing here keeps state between calls.
 *
 * These names are not exported by the libraries that carry the module; each such library keeps its
 * copy hidden. */
#ifndef HBX_PARAM_TREE_H
#define HBX_PARAM_TREE_H

#include <stddef.h>
#include <stdint.h>

#include <hbx/common.h>

HBX_EXTERN_C_BEGIN

/* Parameter identifiers; the application's enumeration of the same numbers. */
typedef enum THBXParamID {
    hbx_param_invalid = -1,
    hbx_param_unused = 0,
    hbx_param_ratio = 1,
    hbx_param_time = 2,
    hbx_param_gain = 3,
    hbx_param_tolerance = 4,
    hbx_param_aperture = 5,
    hbx_param_qz_ok = 6,
    hbx_param_left_qz = 7,
    hbx_param_right_qz = 8,
    hbx_param_rmin = 9,
    hbx_param_rmax = 10,
    hbx_param_threshold = 11,
    hbx_param_symbol_contrast = 12,
    hbx_param_edge_contrast = 13,
    hbx_param_modulation = 14,
    hbx_param_decodability = 15,
    hbx_param_defects = 16,
    hbx_param_decode = 17,
    hbx_param_overall = 18,
    hbx_param_xdim = 19,
    hbx_param_ydim = 20,
    hbx_param_xgain = 21,
    hbx_param_ygain = 22,
    hbx_param_qr_version = 23,
    hbx_param_qr_mask_ref = 24,
    hbx_param_qr_ecc_level = 25,
    hbx_param_qr_status = 26,
    hbx_param_contrast_uniformity = 27,
    hbx_param_reflectance_margin = 28,
    hbx_param_axial_nonuniformity = 29,
    hbx_param_grid_nonuniformity = 30,
    hbx_param_unused_error_correction = 31,
    hbx_param_fixed_pattern_damage = 32,
    hbx_param_format_info = 33,
    hbx_param_dmx_fpd_L_left = 34,
    hbx_param_dmx_fpd_L_bottom = 35,
    hbx_param_dmx_fpd_quiet_left = 36,
    hbx_param_dmx_fpd_quiet_bottom = 37,
    hbx_param_dmx_fpd_clocks = 38,
    hbx_param_dmx_fpd_average = 39,
    hbx_param_version_info = 40,
    hbx_param_individual_scans = 41,
    hbx_param_scan_info = 42,
    hbx_param_srp = 43,
    hbx_param_params_by_scan = 44,
    hbx_param_hr_matches_barcode = 45,
    hbx_param_width = 46,
    hbx_param_height = 47,
    hbx_param_module_list = 48,
    hbx_param_module_info = 49,
    hbx_param_module_ok = 50,
    hbx_param_reflectance = 51,
    hbx_param_matrix_size = 52,
    hbx_param_module_size = 53,
    hbx_param_min = 54,
    hbx_param_max = 55,
    hbx_param_columns = 56,
    hbx_param_rows = 57,
    hbx_param_x = 58,
    hbx_param_y = 59,
    hbx_param_left = 60,
    hbx_param_right = 61,
    hbx_param_element_width = 62,
    hbx_param_narrow_bar = 63,
    hbx_param_wide_bar = 64,
    hbx_param_narrow_space = 65,
    hbx_param_wide_space = 66,
    hbx_param_wide_space_count = 67,
    hbx_param_pass_grade = 68,
    hbx_param_structure = 69,
    hbx_param_laetus_narrow_coloured_bar = 70,
    hbx_param_laetus_no_wide_bar = 71,
    hbx_param_laetus_no_narrow_bar = 72,
    hbx_param_laetus_not_enough_bars = 73,
    hbx_param_codeword_yield = 74,
    hbx_param_encodation = 75,
    hbx_param_codeword = 76,
    hbx_param_cdok = 77,
    hbx_param_dmx_encodation_ascii = 78,
    hbx_param_dmx_encodation_c40 = 79,
    hbx_param_dmx_encodation_text = 80,
    hbx_param_dmx_encodation_x12 = 81,
    hbx_param_dmx_encodation_edifact = 82,
    hbx_param_dmx_encodation_base256 = 83,
    hbx_param_dmx_encodation_macro = 84,
    hbx_param_dmx_encodation_numeric = 85,
    hbx_param_qr_encodation_numeric = 86,
    hbx_param_qr_encodation_alphanumeric = 87,
    hbx_param_qr_encodation_byte = 88,
    hbx_param_linked_code = 89,
    hbx_param_qz_size = 90,
    hbx_param_scanfile = 91,
    hbx_param_cell_contrast = 92,
    hbx_param_cell_modulation = 93,
    hbx_param_mean_light = 94,
    hbx_param_mean_dark = 95,
    hbx_param_dmx_fpd_distributed_damage = 96,
    hbx_param_rtarget = 97,
    hbx_param_row_height = 98,
    hbx_param_growth = 99,
    hbx_param_qr_encodation_kanji = 100,
    hbx_param_qr_encodation_eci = 101,
    hbx_param_dot_connecting = 102,
    hbx_param_laetus_standard_read = 103,
    hbx_param_laetus_inverted_read = 104,
    hbx_param_scan_count = 105,
    hbx_param_count = 106
} THBXParamID;

/* Result page of a top-level parameter. */
typedef enum hbx_param_category {
    hbx_category_unknown = 0,
    hbx_category_general = 1,
    hbx_category_reader = 2,
    hbx_category_scan = 3,
    hbx_category_iso = 4,
    hbx_category_details = 5,
    hbx_category_modules = 6
} hbx_param_category;

typedef enum hbx_param_kind {
    hbx_kind_unset = -1, /* a child slot not filled yet */
    hbx_kind_base = 0,
    hbx_kind_iso = 1,
    hbx_kind_dim = 2,
    hbx_kind_percent = 3,
    hbx_kind_check = 4,
    hbx_kind_param_loc_array = 5,
    hbx_kind_param_array = 6,
    hbx_kind_int_array = 7,
    hbx_kind_double_array = 8,
    hbx_kind_string = 9
} hbx_param_kind;

typedef enum hbx_value_type {
    hbx_type_int = 0,
    hbx_type_double = 1,
    hbx_type_bool = 2,
    hbx_type_time = 3,
    hbx_type_char = 4
} hbx_value_type;

typedef enum hbx_param_status {
    hbx_status_na = 0,
    hbx_status_pass = 1,
    hbx_status_warn = 2,
    hbx_status_fail = 3
} hbx_param_status;

typedef enum hbx_param_unit {
    hbx_unit_um = 0,
    hbx_unit_nm = 1,
    hbx_unit_mm = 2,
    hbx_unit_modules = 3,
    hbx_unit_ratio = 4
} hbx_param_unit;

typedef enum hbx_bool_style {
    hbx_bool_yes_no = 0,
    hbx_bool_true_false = 1,
    hbx_bool_pass_fail = 2,
    hbx_bool_present_absent = 3
} hbx_bool_style;

typedef enum hbx_location_type {
    hbx_location_none = 0,
    hbx_location_area = 1,
    hbx_location_point = 2,
    hbx_location_line = 3
} hbx_location_type;

typedef enum hbx_symbol_family {
    hbx_family_qr = 0,
    hbx_family_dmx = 1,
    hbx_family_linear = 2,
    hbx_family_text = 3,
    hbx_family_pdf417 = 4,
    hbx_family_laetus = 5
} hbx_symbol_family;

/* Variants of family 0. */
typedef enum hbx_qr_variant {
    hbx_qr_variant_model1 = 0,
    hbx_qr_variant_2005 = 1,
    hbx_qr_variant_2005_eci = 2,
    hbx_qr_variant_2005_fnc1_1 = 3,
    hbx_qr_variant_2005_eci_fnc1_1 = 4,
    hbx_qr_variant_2005_fnc1_2 = 5,
    hbx_qr_variant_2005_eci_fnc1_2 = 6
} hbx_qr_variant;

/* Variants of family 1. */
typedef enum hbx_dmx_variant {
    hbx_dmx_variant_ecc_000_140 = 0,
    hbx_dmx_variant_ecc_200 = 1,
    hbx_dmx_variant_ecc_200_fnc1_1_5 = 2,
    hbx_dmx_variant_ecc_200_fnc1_2_6 = 3,
    hbx_dmx_variant_ecc_200_eci = 4,
    hbx_dmx_variant_ecc_200_eci_fnc1_1_5 = 5,
    hbx_dmx_variant_ecc_200_eci_fnc1_2_6 = 6,
    hbx_dmx_variant_dmre = 7,
    hbx_dmx_variant_dmre_fnc1_1_5 = 8,
    hbx_dmx_variant_dmre_fnc1_2_6 = 9,
    hbx_dmx_variant_dmre_eci = 10,
    hbx_dmx_variant_dmre_eci_fnc1_1_5 = 11,
    hbx_dmx_variant_dmre_eci_fnc1_2_6 = 12
} hbx_dmx_variant;

/* Variants of family 5. */
typedef enum hbx_laetus_type {
    hbx_laetus_type_standard = 0,
    hbx_laetus_type_minicode = 1,
    hbx_laetus_type_boxcode = 2,
    hbx_laetus_type_microcode = 3
} hbx_laetus_type;

/* Variants of families 2 (linear) and 4 (PDF417). */
typedef enum hbx_linear_subsymb {
    hbx_subsymb_nosymb = 0,
    hbx_subsymb_ean8 = 1,
    hbx_subsymb_ean8_2 = 2,
    hbx_subsymb_ean8_5 = 3,
    hbx_subsymb_ean13 = 4,
    hbx_subsymb_ean13_2 = 5,
    hbx_subsymb_ean13_5 = 6,
    hbx_subsymb_upce = 7,
    hbx_subsymb_upce_2 = 8,
    hbx_subsymb_upce_5 = 9,
    hbx_subsymb_upca = 10,
    hbx_subsymb_upca_2 = 11,
    hbx_subsymb_upca_5 = 12,
    hbx_subsymb_ean_unknown = 13,
    hbx_subsymb_code39 = 14,
    hbx_subsymb_code39_tri = 15,
    hbx_subsymb_itf = 16,
    hbx_subsymb_itf14 = 17,
    hbx_subsymb_codabar = 18,
    hbx_subsymb_code128 = 19,
    hbx_subsymb_gs1_128 = 20,
    hbx_subsymb_code128_vosel = 21,
    hbx_subsymb_code128_vosel_a = 22,
    hbx_subsymb_code128_vosel_b = 23,
    hbx_subsymb_databar = 24,
    hbx_subsymb_databar_expanded = 25,
    hbx_subsymb_databar_limited = 26,
    hbx_subsymb_databar_unknown = 27,
    hbx_subsymb_msi_plessey = 28,
    hbx_subsymb_code93 = 29,
    hbx_subsymb_standard_pdf417 = 30,
    hbx_subsymb_micro_pdf417 = 31,
    hbx_subsymb_cca = 32,
    hbx_subsymb_ccb = 33,
    hbx_subsymb_ccc = 34,
    hbx_subsymb_unknown = 35
} hbx_linear_subsymb;

/* Flags of a "dim" node. */
enum {
    HBX_DIM_SECOND = 1 << 0,      /* the second (percentage) value is present */
    HBX_DIM_MIN = 1 << 1,         /* a minimum is set */
    HBX_DIM_MAX = 1 << 2,         /* a maximum is set */
    HBX_DIM_LIMITS_PCT = 1 << 3   /* the limits refer to the second value */
};

/* Tagged value, 24 bytes; the value area starts at byte 8 and is read by `type`. */
typedef struct hbx_param_value {
    int32_t type; /* hbx_value_type */
    union {
        int32_t i;                                      /* int */
        struct { int32_t decimals; double value; } d;   /* double: decimals to show */
        struct { int32_t style; int32_t value; } b;     /* bool: hbx_bool_style, 0 or 1 */
        uint64_t t;                                     /* time */
        char c;                                         /* char: the character code */
    } u;
} hbx_param_value;

typedef struct hbx_param_ipoint { int32_t x, y; } hbx_param_ipoint;
typedef struct hbx_param_dpoint { double x, y; } hbx_param_dpoint;
typedef struct hbx_param_line { double x0, y0, x1, y1; } hbx_param_line;

/* Where a parameter lies in the image, in pixels, read by the node's location type. */
typedef union hbx_param_location {
    hbx_param_ipoint area[4]; /* a quadrilateral, corners in cyclic order */
    hbx_param_dpoint point;   /* the first 16 bytes; the rest unused */
    hbx_param_line line;
} hbx_param_location;

/* Parameter node, 192 bytes. */
typedef struct hbx_param {
    int32_t id;             /* THBXParamID */
    int32_t instance;       /* 1-based among equal siblings; -1 for a single parameter */
    int32_t valid;          /* 0: no value available */
    int32_t reserved;       /* always 0 */
    int32_t location_type;  /* hbx_location_type */
    hbx_param_location location;
    int32_t child_count;
    struct hbx_param *children; /* child_count records, owned; NULL when none */
    int32_t kind;           /* hbx_param_kind; -1 for an unfilled child slot */
    union {
        hbx_param_value base;    /* "base" */
        hbx_param_value percent; /* "percent" */
        struct {
            int32_t trusted;     /* 0 marks the grade as not trustworthy */
            int32_t has_grade;
            int32_t has_value;
            hbx_param_value grade;
            hbx_param_value value;
            int32_t status;      /* hbx_param_status, used when there is no grade */
        } iso;
        struct {
            int32_t unit;        /* hbx_param_unit */
            int32_t flags;       /* HBX_DIM_* */
            int32_t status;      /* hbx_param_status once judged, else 0 */
            hbx_param_value value;
            hbx_param_value second; /* percentage of the nominal */
            hbx_param_value min;
            hbx_param_value max;
        } dim;
        struct {
            hbx_param_value read;     /* found in the symbol */
            hbx_param_value expected; /* computed from the data */
        } check;
        struct {
            int32_t count;
            int32_t *values;     /* count values, owned */
        } int_array;
        struct {
            int32_t count;
            int32_t decimals;
            double *values;      /* count values, owned */
            double low, high;    /* display range */
            int32_t ref_index;   /* a reflectance profile: the index at the symbol's first edge */
        } double_array;
        struct {
            int32_t length;
            char *text;          /* length + 1 bytes, NUL-terminated, owned */
            int32_t translatable; /* 1: a fixed message the application translates */
        } string;
        unsigned char bytes[112];
    } p;
} hbx_param;

/* One entry of a top-level parameter list as the application receives it, 200 bytes. */
typedef struct THBXTopLevelParam {
    int32_t category; /* hbx_param_category */
    int32_t reserved;
    hbx_param param;
} THBXTopLevelParam;

#ifdef __cplusplus
#define HBX_PARAM_ASSERT(c, m) static_assert(c, m)
#else
#define HBX_PARAM_ASSERT(c, m) _Static_assert(c, m)
#endif
HBX_PARAM_ASSERT(sizeof(hbx_param_value) == 24, "tagged value record");
HBX_PARAM_ASSERT(offsetof(hbx_param_value, u.i) == 8, "value area");
HBX_PARAM_ASSERT(offsetof(hbx_param_value, u.d.value) == 16, "double value");
HBX_PARAM_ASSERT(offsetof(hbx_param_value, u.b.value) == 12, "bool value");
HBX_PARAM_ASSERT(sizeof(hbx_param_location) == 32, "location");
HBX_PARAM_ASSERT(sizeof(hbx_param) == 192, "parameter node record");
HBX_PARAM_ASSERT(offsetof(hbx_param, instance) == 4, "instance");
HBX_PARAM_ASSERT(offsetof(hbx_param, valid) == 8, "valid");
HBX_PARAM_ASSERT(offsetof(hbx_param, location_type) == 16, "location type");
HBX_PARAM_ASSERT(offsetof(hbx_param, location) == 24, "location");
HBX_PARAM_ASSERT(offsetof(hbx_param, child_count) == 56, "child count");
HBX_PARAM_ASSERT(offsetof(hbx_param, children) == 64, "children");
HBX_PARAM_ASSERT(offsetof(hbx_param, kind) == 72, "kind");
HBX_PARAM_ASSERT(offsetof(hbx_param, p) == 80, "payload");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.iso.has_grade) == 84, "iso has grade");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.iso.has_value) == 88, "iso has value");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.iso.grade) == 96, "iso grade");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.iso.value) == 120, "iso measured value");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.iso.status) == 144, "iso status");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.dim.flags) == 84, "dim flags");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.dim.status) == 88, "dim status");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.dim.value) == 96, "dim value");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.dim.second) == 120, "dim second value");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.dim.min) == 144, "dim minimum");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.dim.max) == 168, "dim maximum");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.check.expected) == 104, "check expected");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.int_array.values) == 88, "int array values");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.double_array.decimals) == 84, "double array decimals");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.double_array.values) == 88, "double array values");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.double_array.low) == 96, "double array low");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.double_array.high) == 104, "double array high");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.double_array.ref_index) == 112, "double array reference");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.string.text) == 88, "string text");
HBX_PARAM_ASSERT(offsetof(hbx_param, p.string.translatable) == 96, "string translatable");
HBX_PARAM_ASSERT(sizeof(THBXTopLevelParam) == 200, "top-level parameter entry");
HBX_PARAM_ASSERT(offsetof(THBXTopLevelParam, param) == 8, "top-level parameter");
#undef HBX_PARAM_ASSERT

/* ---- Values: each fills *out completely (unused bytes zero) and returns out. ---- */
hbx_param_value *hbx_value_int(hbx_param_value *out, int32_t value);
hbx_param_value *hbx_value_double(hbx_param_value *out, double value, int32_t decimals);
/* Any non-zero value is stored as 1. */
hbx_param_value *hbx_value_bool(hbx_param_value *out, int32_t value, int32_t style);
hbx_param_value *hbx_value_time(hbx_param_value *out, uint64_t value);
hbx_param_value *hbx_value_char(hbx_param_value *out, char code);

/* ---- Node constructors: each overwrites *out with a complete node (every field zero except those
 * named, instance -1) and returns out. Whatever *out owned before is not freed. A NULL value pointer
 * stands for an all-zero value. ---- */
hbx_param *hbx_param_init_base(hbx_param *out, int32_t id, int32_t valid, const hbx_param_value *value);
hbx_param *hbx_param_init_percent(hbx_param *out, int32_t id, int32_t valid,
                                  const hbx_param_value *value);
/* Kind "check" with two int values; it passes when they are equal. */
hbx_param *hbx_param_init_check(hbx_param *out, int32_t id, int32_t valid, int32_t read,
                                int32_t expected);
hbx_param *hbx_param_init_check_char(hbx_param *out, int32_t id, int32_t valid, char read,
                                     char expected);
/* Kind "dim" with a unit, flags 0, status 0. */
hbx_param *hbx_param_init_dim_unit(hbx_param *out, int32_t id, int32_t valid, int32_t unit,
                                   const hbx_param_value *value);
/* As above with a second (percentage) value; flags HBX_DIM_SECOND. */
hbx_param *hbx_param_init_dim_unit_pct(hbx_param *out, int32_t id, int32_t valid, int32_t unit,
                                       const hbx_param_value *value, const hbx_param_value *second);
/* Kind "param_array" when plain is non-zero, else "param_loc_array"; valid 1; n unfilled children as
 * hbx_param_alloc_children gives them (none when n <= 0). */
hbx_param *hbx_param_init_array(hbx_param *out, int32_t id, int32_t n, int32_t plain);
/* Kind "int_array", valid 0, n zeroed values (none, NULL, when n <= 0). Location type "line" with
 * *line; a NULL line leaves the location type "none". */
hbx_param *hbx_param_init_int_array(hbx_param *out, int32_t id, int32_t n, const hbx_param_line *line);
/* Kind "double_array", valid 0, n zeroed values (none, NULL, when n <= 0), the display range low..high
 * and the reference index; the location as for hbx_param_init_int_array. */
hbx_param *hbx_param_init_double_array(hbx_param *out, int32_t id, int32_t n,
                                       const hbx_param_line *line, int32_t decimals, double low,
                                       double high, int32_t ref_index);
/* Kind "string", valid 1, translatable 0: a NUL-terminated copy of length bytes (which may hold NUL).
 * A NULL pointer or a negative length gives the empty text. */
hbx_param *hbx_param_init_string_n(hbx_param *out, int32_t id, int32_t length, const char *bytes);
/* Kind "string", valid 1, translatable 1: a copy of a NUL-terminated text; NULL gives the empty text. */
hbx_param *hbx_param_init_string(hbx_param *out, int32_t id, const char *text);
/* Kind "percent", valid 0, a double value. */
hbx_param *hbx_param_init_percent_double(hbx_param *out, int32_t id, double value, int32_t decimals);
/* Kind "iso", trusted 1. A measured value x >= 0 is stored as the int nearest to x (halves away from
 * zero; beyond the int range the nearest int); a grade >= 0 as an int. Each is present (its has-flag
 * set) only when not negative; valid 1 when either is present. */
hbx_param *hbx_param_init_iso_int(hbx_param *out, int32_t id, double x, int32_t grade);
/* As hbx_param_init_iso_int with both kept as doubles shown with `decimals`. */
hbx_param *hbx_param_init_iso_double(hbx_param *out, int32_t id, double x, double grade,
                                     int32_t decimals);

/* ---- Setters: fill an existing node (typically an unfilled child slot). They write only the fields
 * named and leave valid, instance, location and children as they are. Each returns node. ---- */
/* id, kind "iso", has grade 1, the grade as a double with `decimals`, trusted. */
hbx_param *hbx_param_set_iso_grade(hbx_param *node, int32_t id, double grade, int32_t decimals,
                                   int32_t trusted);
/* id, kind "iso", has value 1, the value as a double with 1 decimal, trusted. */
hbx_param *hbx_param_set_iso_value(hbx_param *node, int32_t id, double value, int32_t trusted);
/* Both of the above. */
hbx_param *hbx_param_init_iso(hbx_param *node, int32_t id, double grade, double value,
                              int32_t grade_decimals, int32_t trusted);
/* id, kind "dim", unit "um", the value as a double with `decimals`. */
hbx_param *hbx_param_init_dim(hbx_param *node, int32_t id, double value, int32_t decimals);
/* As hbx_param_init_dim, plus the second value; flags set to exactly HBX_DIM_SECOND. */
hbx_param *hbx_param_init_dim_pct(hbx_param *node, int32_t id, double value, int32_t decimals,
                                  double second, int32_t second_decimals);
/* id, kind "dim", unit "ratio", the value as a double with 1 decimal. */
hbx_param *hbx_param_init_ratio(hbx_param *node, int32_t id, double value);
/* The minimum (maximum) of a "dim" node and its flag; HBX_DIM_LIMITS_PCT is set when in_percent is
 * non-zero and cleared otherwise, so the last call decides. A node of another kind is left alone. */
hbx_param *hbx_param_set_min(hbx_param *node, const hbx_param_value *value, int32_t in_percent);
hbx_param *hbx_param_set_max(hbx_param *node, const hbx_param_value *value, int32_t in_percent);

/* ---- Tree operations ---- */
/* Gives node n children (calloc), each with node's id, instance -1, valid 0, kind -1 and all else
 * zero; n <= 0 gives none and a NULL array. Children the node had before are not freed. */
void hbx_param_alloc_children(hbx_param *node, int32_t n);
/* Appends a deep copy of param as node's last child and returns its index (-1, and nothing changed,
 * for a NULL argument or a full child array). param may lie inside node's own tree. */
int32_t hbx_param_append(hbx_param *node, const hbx_param *param);
/* A deep copy: children, value arrays and texts are new allocations owned by the copy. A NULL
 * source gives an unfilled node (id -1, instance -1, kind -1). */
hbx_param hbx_param_copy(const hbx_param *source);
/* Frees every child recursively, the child array and the value array or text of kinds 7 to 9, and
 * leaves those counts 0 and pointers NULL; the node record itself stays. Returns 0 for kinds 7 to 9
 * and -1 for every other kind (and for NULL); the work is done in both cases. */
int32_t hbx_param_free(hbx_param *node);
/* Sets valid on node and on every descendant. */
void hbx_param_set_valid(hbx_param *node, int32_t valid);
/* The first child with the id; when none and depth > 0, the first match inside each child in turn
 * with depth - 1. NULL when nothing matches. The result points into node's tree. */
hbx_param *hbx_param_find(hbx_param *node, int32_t id, int32_t depth);

/* ---- Name tables. Code to name gives a static text, or NULL outside the table. Name to code gives
 * -1 for a name not in the table unless stated; a NULL name is treated as not in the table. ---- */
/* -1 gives "", codes above 105 NULL. NULL or "" gives -1. */
const char *hbx_param_id_name(int32_t id);
int32_t hbx_param_id_code(const char *name);
/* Names not in the table (NULL and "" included) give 0 "unknown". */
const char *hbx_param_category_name(int32_t category);
int32_t hbx_param_category_code(const char *name);
const char *hbx_param_kind_name(int32_t kind);
int32_t hbx_param_kind_code(const char *name);
const char *hbx_value_type_name(int32_t type);
int32_t hbx_value_type_code(const char *name);
/* A name not in the table is read as a decimal number (leading blanks, an optional sign, digits;
 * clamped to the int range); a text without leading digits gives 0. */
const char *hbx_param_status_name(int32_t status);
int32_t hbx_param_status_code(const char *name);
const char *hbx_param_unit_name(int32_t unit);
int32_t hbx_param_unit_code(const char *name);
const char *hbx_bool_style_name(int32_t style);
int32_t hbx_bool_style_code(const char *name);
const char *hbx_location_type_name(int32_t type);
int32_t hbx_location_type_code(const char *name);
const char *hbx_symbol_family_name(int32_t family);
int32_t hbx_symbol_family_code(const char *name);
/* Variants by family: 0 QR, 1 Data Matrix, 2 and 4 the linear sub-symbologies, 3 "ocr" for any code
 * (no name lookup: -1), 5 Laetus; other families give NULL and -1. */
const char *hbx_symbol_variant_name(int32_t family, int32_t code);
int32_t hbx_symbol_variant_code(int32_t family, const char *name);

HBX_EXTERN_C_END

#endif
