/* Records the decode manager hands to every plug-in: reader information, the direct-part-mark
 * reference, the drawing callbacks and the continue callback. One definition, shared by every
 * plug-in header and host; the static_asserts pin the byte offsets hosts rely on. */
#ifndef HBX_PLUGIN_HOST_H
#define HBX_PLUGIN_HOST_H

#include <stdint.h>
#include <hbx/common.h>

HBX_EXTERN_C_BEGIN

/* Reader information as the reader driver writes it (64 bytes, little-endian). Plug-ins read
 * width, height, pixel_size, pixel_min and pixel_max and never write the record. */
typedef struct hbxr_info {
    uint16_t width, height;         /* current image window, pixels */
    uint16_t max_width, max_height; /* full frame */
    uint16_t offset_x, offset_y;
    int16_t firmware_version;
    uint8_t reserved0[2];
    double pixel_size;              /* micrometres on the object */
    double base_aperture;           /* micrometres */
    uint16_t wavelength;            /* nanometres */
    uint16_t pixel_min;             /* grey level of 0 % reflectance */
    uint16_t pixel_max;             /* grey level of 100 % reflectance */
    uint8_t reserved1[2];
    uint32_t serial;
    uint8_t simulated;              /* 1: the reader driver's simulated reader, 0 a real one */
    uint8_t reserved2[3];
    int64_t factory_time;
    int64_t user_time;
} hbxr_info;

/* Direct-part-mark reference (32 bytes); a reference above 0 selects DPM handling and grading. */
typedef struct hbx_dpm_ref {
    double reference;
    double light_mean;
    double dark_mean;
    uint16_t threshold; /* 0 selects Sauvola binarisation for the stick images */
    uint8_t pad[2];
    int32_t stick_len;  /* > 0 builds stick images of this length; -1: none */
} hbx_dpm_ref;

/* Drawing callbacks of the decode manager; the record and any slot may be NULL. */
typedef struct hbx_visual_cbs {
    void (*line)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour);
    void (*point)(int32_t x, int32_t y, int32_t size, int32_t colour);
    void (*refresh)(void);
    int (*message)(const char *text);
    void (*update)(void);
} hbx_visual_cbs;

/* Polled during a search with the registered user pointer; 0 stops the search. */
typedef int (*hbx_continue_cb)(void *user);

HBX_EXTERN_C_END

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(hbxr_info) == 64 && offsetof(hbxr_info, height) == 2 &&
                  offsetof(hbxr_info, pixel_size) == 16 && offsetof(hbxr_info, pixel_min) == 34 &&
                  offsetof(hbxr_info, pixel_max) == 36 && offsetof(hbxr_info, serial) == 40 &&
                  offsetof(hbxr_info, simulated) == 44 && offsetof(hbxr_info, factory_time) == 48 &&
                  offsetof(hbxr_info, user_time) == 56,
              "hbxr_info layout");
static_assert(sizeof(hbx_dpm_ref) == 32 && offsetof(hbx_dpm_ref, light_mean) == 8 &&
                  offsetof(hbx_dpm_ref, dark_mean) == 16 && offsetof(hbx_dpm_ref, threshold) == 24 &&
                  offsetof(hbx_dpm_ref, stick_len) == 28,
              "hbx_dpm_ref layout");
static_assert(sizeof(hbx_visual_cbs) == 5 * sizeof(void *), "hbx_visual_cbs layout");
#endif

#endif
