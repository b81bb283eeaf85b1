/* Records that cross the Data Matrix plug-in's C interface: the decode manager's records the
 * plug-in reads (decode context, reader information, region hints, DPM reference, decode
 * information) and the plug-in's own set-up and result records. Shared by the plug-in and every
 * host that loads it; the static_asserts at the end pin the byte offsets hosts rely on. */
#ifndef HBX_DMX_RECORDS_H
#define HBX_DMX_RECORDS_H

#include <stdint.h>
#include <hbx/img.h>
#include <hbx/plugin_host.h>

HBX_EXTERN_C_BEGIN

/* The INI store of the support library (opaque here). */
typedef struct ini ini;

/* One region hint of the decode manager (224 bytes); the plug-in reads the outline and type. */
typedef struct RegionHint {
    uint8_t head[40];
    iquad outline;
    uint8_t reserved[4];
    int32_t type;
    uint8_t tail[144];
} RegionHint;

/* The decode manager's per-image record. Only the fields the plug-in reads are laid out; the
 * rest belongs to the decode manager (a host may make the record longer). */
typedef struct DecodeContext {
    uint8_t head[32];
    img raw;                /* raw image */
    img filtered;           /* aperture-filtered image */
    img dpm;                /* DPM image */
    hbx_dpm_ref dpm_ref;    /* DPM reference of the image */
    hbxr_info reader;       /* reader information */
    RegionHint *hints;
    int32_t hint_count;
    uint8_t reserved[12];
    ini *store;             /* searched under the plug-in's section */
} DecodeContext;

/* Decode information of one symbol (64 bytes, the decode manager's record). The plug-in writes
 * only Family, SubType, MessageLength, ModuleSize and RecommendedAperture. */
typedef struct TDecMgrDecodeInfo {
    int32_t Kind;
    int32_t Family;              /* 1: Data Matrix */
    int32_t SubType;             /* sub-symbology code */
    int32_t QuadCount;
    iquad *Quads;
    int32_t MessageLength;       /* bytes */
    uint8_t pad0[4];
    double ModuleSize;           /* micrometres */
    int32_t RecommendedAperture; /* aperture reference code */
    uint8_t pad1[4];
    int64_t DecodeTime;
    double DpmReference;
} TDecMgrDecodeInfo;

/* Called once after every symbol found; 0 stops the search. */
typedef int (*DMXContinueCallback)(DecodeContext *ctx, int index);
/* Called once for every symbol found, before the continue callback; a and b are the same outline. */
typedef void (*DMXAreaCallback)(DecodeContext *ctx, int index, int n, const iquad *a, const iquad *b);

/* Set-up of one decode or verification; the decoder copies what it needs at set-up. */
typedef struct DMXConfig {
    DecodeContext *ctx;          /* may be NULL */
    ini *store;                  /* may be NULL */
    const char *section;
    int32_t index;               /* negative: no context */
    uint16_t cal_low, cal_high;  /* calibration grey levels */
    double pixel_size;           /* micrometres per pixel of the image handed over */
    double aperture;             /* micrometres */
    uint16_t width, height;
    const uint16_t *pixels;      /* row-major, stride = width */
    int32_t scale;               /* 1, or the shrink factor of a reduced image */
    hbx_dpm_ref dpm;             /* stick_len: the stick length of this decode */
    DMXContinueCallback user_continue; /* polled during the search; NULL: not polled */
    const hbx_visual_cbs *visual;
} DMXConfig;

typedef struct ISOParameter {
    double value; /* -2.0: not measured; fractions (0.5 = 50 %) */
    double grade; /* -1.0: not graded */
} ISOParameter;

enum { DMX_ISO_SLOTS = 18 };

typedef struct DMXModuleInfo {
    struct dpoint centre;
    double modulation;
    double modulation_if_right;  /* modulation when sampled equals nominal, else 0.0 */
    double grid;
    double modulation_grade;
    double modulation_grade_if_right;
    double grid_grade;
    double reflectance;          /* grey value 0..65535 */
    int32_t sampled, nominal;    /* binary values 0 or 1 */
    int32_t flags;
} DMXModuleInfo;

typedef struct DMXCodeword {
    int32_t read;
    int32_t corrected;
    int32_t bits[8]; /* module indices, most significant bit first: column + row * grid width */
} DMXCodeword;

typedef struct DMXCodewordList {
    int32_t count;
    DMXCodeword *items; /* calloc'ed; freed by the owner of the list */
} DMXCodewordList;

typedef struct DMXEncodationSegment {
    int32_t mode;
    int32_t length;
    char *bytes; /* zero-terminated, calloc'ed */
} DMXEncodationSegment;

typedef struct DMXEncodationList {
    int32_t count;
    DMXEncodationSegment *items; /* calloc'ed */
} DMXEncodationList;

/* Fixed pattern damage of a measured symbol; its address is handed out, so its order is fixed. */
typedef struct FixedPatternDamageReport {
    int32_t insideImage;
    const int32_t *histograms[4]; /* 41 counters each: L left, L bottom, quiet zone left, bottom */
    double l_left, l_bottom, qz_left, qz_bottom, clock_tracks, average, average_value, overall;
    const int32_t *regionRowCount;
} FixedPatternDamageReport;

/* One symbol of the last decode. */
typedef struct DMXResult {
    iquad outline;            /* full-image pixels */
    int32_t scale;
    double overall_grade;     /* -1.0 until graded */
    int32_t graded;
    int32_t iso;
    int32_t status;           /* 15: outline not readable, cannot be verified */
    TDecMgrDecodeInfo dec_info;
    ISOParameter iso_params[DMX_ISO_SLOTS];
    double fpd_grades[6];     /* L left, L bottom, QZ left, QZ bottom, clock tracks, average */
    double x_dim, y_dim;      /* micrometres; -2.0: not measured */
    double h_growth, v_growth;
    int32_t h_growth_status, v_growth_status; /* -2: not measured */
    int32_t module_count, rows_m2, cols_m2;
    DMXModuleInfo *modules;   /* calloc'ed, module_count entries */
    DMXCodewordList codewords;
    DMXEncodationList encodation;
    hbx_dpm_ref dpm;
    int32_t dpm_flag, continuous_flag;
} DMXResult;

HBX_EXTERN_C_END

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(RegionHint) == 224 && offsetof(RegionHint, outline) == 40 &&
                  offsetof(RegionHint, type) == 76, "RegionHint layout");
static_assert(offsetof(DecodeContext, raw) == 32 && offsetof(DecodeContext, filtered) == 48 &&
                  offsetof(DecodeContext, dpm) == 64 && offsetof(DecodeContext, dpm_ref) == 80 &&
                  offsetof(DecodeContext, reader) == 112 && offsetof(DecodeContext, hints) == 176 &&
                  offsetof(DecodeContext, hint_count) == 184 && offsetof(DecodeContext, store) == 200,
              "DecodeContext layout");
static_assert(sizeof(TDecMgrDecodeInfo) == 64 && offsetof(TDecMgrDecodeInfo, Family) == 4 &&
                  offsetof(TDecMgrDecodeInfo, SubType) == 8 && offsetof(TDecMgrDecodeInfo, Quads) == 16 &&
                  offsetof(TDecMgrDecodeInfo, MessageLength) == 24 &&
                  offsetof(TDecMgrDecodeInfo, ModuleSize) == 32 &&
                  offsetof(TDecMgrDecodeInfo, RecommendedAperture) == 40 &&
                  offsetof(TDecMgrDecodeInfo, DecodeTime) == 48 && offsetof(TDecMgrDecodeInfo, DpmReference) == 56,
              "TDecMgrDecodeInfo layout");
static_assert(sizeof(ISOParameter) == 16, "ISOParameter layout");
static_assert(sizeof(DMXCodeword) == 40, "DMXCodeword layout");
#endif

#endif
