/* Reader driver: finds the USB camera reader, gives it firmware, reads its identity and factory data,
 * switches its lights, reports its trigger and hot-plug events, and delivers corrected images.
 *
 * PROCESS-WIDE STATE. The library keeps one module state for the whole process and serves one active
 * reader at a time: the reader INI store, the log, the reader information record, the open device,
 * the calibration and the hot-plug thread. It takes no locks: callers serialise every call (the
 * program holds one process-wide lock around them). Only the hot-plug callback runs on a thread of
 * the library's own.
 *
 * Calling order: hbxr_set_log_file, hbxr_init, hbxr_notify; hbxr_enum, hbxr_has_driver_problem,
 * hbxr_activate, hbxr_get_info, hbxr_lights_on; scanning and calibration; hbxr_lights_off,
 * hbxr_deactivate, hbxr_exit.
 *
 * Backend: the environment variable HBX_READER, read when the library first runs, picks how readers
 * are reached: unset or "usb" through libusb, "sim" or "sim:<image folder>" the simulated reader of
 * <hbx/reader_sim.h> (which any hbxr_sim_ call also selects).
 *
 * Results: 0 (or a count, or a flag where stated) on success, else a negative hbxr_status.
 * Text arguments are UTF-8; the library keeps no pointer given to it after a call returns, except
 * the hot-plug user pointer. */
#ifndef HBX_READER_H
#define HBX_READER_H

#include <stdint.h>
#include <hbx/common.h>
#include <hbx/img.h>
#include <hbx/plugin_host.h>

HBX_EXTERN_C_BEGIN

typedef enum hbxr_status {
    HBXR_OK = 0,
    HBXR_EINVAL = -1,      /* bad argument or bad image window */
    HBXR_EUSB = -2,        /* a USB transfer failed */
    HBXR_ENOTACTIVE = -3,  /* no reader is active */
    HBXR_EINCOMPLETE = -4, /* a scan came back short */
    HBXR_EFILE = -5,       /* a file cannot be opened or loaded */
    HBXR_EFAILED = -99     /* reader not found, bad firmware file, calibration out of range, ... */
} hbxr_status;

/* Serial number of a reader without firmware (still on the USB controller's own identity). */
#define HBXR_SERIAL_NO_FIRMWARE 0xFFFFFu

/* Reader information, 64 bytes, little-endian: hbxr_info of <hbx/plugin_host.h>, the one definition
 * the program, the decode manager and the plug-ins share. The program keeps copies and hands them on;
 * the plug-ins read it (the QR plug-in copies all 64 bytes). Reserved bytes are zero. As the driver
 * writes it:
 *   width, height            current image window, pixels
 *   max_width, max_height    full frame, pixels
 *   offset_x, offset_y       window's first column and row (preview pixels in preview mode)
 *   firmware_version         bcdDevice (major high byte, minor low byte); -2 when unreadable
 *   pixel_size               micrometres on the object
 *   base_aperture            micrometres
 *   wavelength               illumination, nanometres
 *   pixel_min, pixel_max     values of 0 % and 100 % reflectance: always 0 and 65535
 *   serial                   20-bit serial of the active reader, HBXR_SERIAL_NO_FIRMWARE without firmware
 *   factory_time             Unix seconds (UTC) of the factory calibration; 0 none or field calibration missing
 *   user_time                Unix seconds of the user calibration; 0 none */

/* Hot-plug callback: arrived is 1 when a reader arrives, 0 when one is removed (any reader, not only
 * the active one). It runs on the library's hot-plug thread, concurrently with the caller's threads,
 * and must not call into the library without the caller's own lock. */
typedef void (*hbxr_notify_cb)(void *user, int arrived);

/* Loads the reader INI file (NULL: no INI, every setting at its default) and keeps its path for the
 * rewrite of a user calibration. -5 when the file cannot be loaded; the store is then empty. */
HBX_EXPORT int hbxr_init(const char *ini_path);
/* Frees the INI store and the kept path; the active reader and the hot-plug thread stay. 0. */
HBX_EXPORT int hbxr_exit(void);
/* Closes the current log and, for a non-NULL path, creates or truncates that file as the new log.
 * 0, or -1 when the file cannot be opened (there is then no log). */
HBX_EXPORT int hbxr_set_log_file(const char *path);

/* Fills list with the serials of up to capacity attached readers in discovery order; the count.
 * -1 for a NULL list or capacity below 1; -2 when the device list cannot be read or a reader cannot
 * be opened. */
HBX_EXPORT int hbxr_enum(uint32_t *list, int capacity);
/* Opens the reader with this serial as the active reader (closing any other first). -1 serial 0,
 * -2 device list or open failure, -99 no reader with this serial. */
HBX_EXPORT int hbxr_activate(uint32_t serial);
/* Closes the active reader; calibration and image state stay until the next refresh. */
HBX_EXPORT int hbxr_deactivate(void);
/* Starts the hot-plug thread with this callback and user pointer (kept until the library unloads).
 * -99 when the thread was started before (the first callback stays) or cannot be started. */
HBX_EXPORT int hbxr_notify(void *user, hbxr_notify_cb cb);
/* 1 when an attached reader cannot be used for lack of a driver (on Linux: no access rights, which
 * the driver installation's udev rule gives), 0 none, -2 when the device list cannot be read. */
HBX_EXPORT int hbxr_has_driver_problem(void);
/* Cycles the active reader's USB port (it leaves and arrives again) and closes it. -3, -99. */
HBX_EXPORT int hbxr_reset(void);

/* Device requests; each answers -3 without an active reader before anything is sent, -2 when the
 * transfer fails. */
HBX_EXPORT int hbxr_lights_on(void);
HBX_EXPORT int hbxr_lights_off(void);
/* 1 pressed, 0 not. */
HBX_EXPORT int hbxr_trigger_pressed(void);
HBX_EXPORT int hbxr_set_exposure(uint16_t exposure);
HBX_EXPORT int hbxr_set_cam_reg(uint16_t reg, uint16_t value);
HBX_EXPORT int hbxr_get_cam_reg(uint16_t reg, uint16_t *value);

/* on 0 keeps the processor out of deep idle states while scanning (a PM QoS request held open), 1
 * allows them again. 0, -1 the request cannot be opened, -3 it cannot be written. */
HBX_EXPORT int hbxr_set_powersave(int on);

/* Copies the reader information into *info, first refreshing it from the reader after an activation
 * (or after a failed refresh). `simulated` is 1 for a reader of the simulated backend (a grade taken
 * with it never passes for a real reader's), 0 for a real one. -3 without an active reader, else the
 * refresh's failure. */
HBX_EXPORT int hbxr_get_info(hbxr_info *info);
/* Writes the factory record (pixel_size, base_aperture, wavelength of *info, and now as factory_time,
 * which is also stored into *info), then refreshes the information. 0, -2, -3. */
HBX_EXPORT int hbxr_set_info(hbxr_info *info);

/* Image window and preview. The window is checked against the full frame by hbxr_getscan. */
HBX_EXPORT int hbxr_preview_mode(int on);
HBX_EXPORT int hbxr_get_preview_mode(void);
HBX_EXPORT int hbxr_set_img_dim(uint16_t width, uint16_t height);
HBX_EXPORT int hbxr_set_img_offset(uint16_t column, uint16_t row);
/* Fills pixels (row-major, width x height of the current window) with one corrected frame; bytes
 * must be width x height x 2. -1 bad window, -2, -3, -4 short scan. */
HBX_EXPORT int hbxr_getscan(uint16_t *pixels, uint32_t bytes);

/* Service functions: firmware download from an Intel HEX file, EEPROM identity write, field
 * calibration, calibration removal. */
HBX_EXPORT int hbxr_load_firmware(const char *hex_path);
HBX_EXPORT int hbxr_write_eeprom(uint32_t serial, uint16_t product_id);
HBX_EXPORT int hbxr_calib_field(double target);

/* User calibration: start (exposure search on the card area, window coordinates), then end (stores
 * the levels in the reader INI) or roll back. Reflectances are fractions. */
HBX_EXPORT int hbxr_start_user_calib(double rmax_ref, double rmin_ref, const iquad *area);
HBX_EXPORT int hbxr_end_user_calib(double rmax_ref, double rmin_ref, double rmax_meas, double rmin_meas);
HBX_EXPORT int hbxr_rollback_user_calib(void);
/* Forget the user calibration (field correction stays) / all calibration, in memory only. */
HBX_EXPORT int hbxr_remove_user_calib(void);
HBX_EXPORT void hbxr_remove_calib(void);

HBX_EXTERN_C_END

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(hbxr_info) == 64, "hbxr_info layout");
static_assert(offsetof(hbxr_info, firmware_version) == 12 && offsetof(hbxr_info, pixel_size) == 16 &&
                  offsetof(hbxr_info, base_aperture) == 24 && offsetof(hbxr_info, wavelength) == 32 &&
                  offsetof(hbxr_info, pixel_max) == 36 && offsetof(hbxr_info, serial) == 40 &&
                  offsetof(hbxr_info, factory_time) == 48 && offsetof(hbxr_info, user_time) == 56,
              "hbxr_info layout");
#endif

#endif
