/* The simulated reader: readers that live inside the library, answer the reader's USB protocol and
 * let a test or the program set what a real reader would do. The program offers one when no reader
 * is attached; tests of the engine and the windows drive it.
 *
 * Selecting: every hbxr_sim_ function except hbxr_sim_set_pm_qos_path first switches the library to
 * the simulated backend when it is not on it yet (as HBX_READER=sim at start would have), closing a
 * real reader that was active; the hot-plug callback stays registered across the switch.
 *
 * Readers are named by the id hbxr_sim_attach returns (1, 2, ...; never reused while the library is
 * loaded), not by serial, which a firmware download or EEPROM write changes. Functions taking an id
 * answer HBXR_EINVAL for an id that is not attached.
 *
 * Threads: once the library is on the simulated backend, these functions may be called from any
 * thread, also while another thread is inside the reader driver; the simulator has its own lock.
 * The call that switches backends, and hbxr_sim_set_pm_qos_path, must be serialised with the
 * driver's calls like any driver call. Plug and unplug events reach the hot-plug callback on the
 * driver's hot-plug thread, as a real reader's do.
 *
 * Memory: the simulator keeps no pointer given to it; every buffer handed in is copied before the call
 * returns, every answer is copied into caller memory. Nothing needs freeing. */
#ifndef HBX_READER_SIM_H
#define HBX_READER_SIM_H

#include <stdint.h>
#include <hbx/common.h>

HBX_EXTERN_C_BEGIN

/* What a reader looks like when attached. */
typedef enum hbxr_sim_preset {
    /* The USB controller's own identity 04B4:8613, bcdDevice 0xA001: no firmware, no serial string;
     * answers only descriptors and controller RAM writes (0xA0) until it gets firmware. Releasing
     * the CPU (0xA0 at 0xE600 from 1 to 0) after a download starts it: it re-enumerates with the
     * maker vendor id, product 0x2000, bcdDevice 0x0003 and no serial string, until it is unplugged
     * or its port reset. EEPROM all zero. */
    HBXR_SIM_BLANK = 0,
    /* A reader with firmware: maker vendor id, product 0x2000, bcdDevice 0x0003, the given serial as
     * its serial string; EEPROM all zero (no factory record, no field calibration). */
    HBXR_SIM_READER = 1,
    /* HBXR_SIM_READER with a factory record in EEPROM (calibrated 2024-01-15 00:00:00 UTC, pixel
     * 15.0 um, base aperture 80.0 um, wavelength 660 nm) and an 8 x 6 field calibration, the one a
     * noise-free field calibration over a 90 % target at power-up exposure gives (a uniform target
     * then reads its reflectance at that exposure). */
    HBXR_SIM_FACTORY = 2,
    /* The same factory record, but no field calibration (segment header 0 x 0). */
    HBXR_SIM_FACTORY_NO_FIELD = 3,
    /* The factory record and field calibration of HBXR_SIM_FACTORY with a factory time of 0. */
    HBXR_SIM_FACTORY_TIME0 = 4,
    /* The program's simulated reader: HBXR_SIM_FACTORY with light noise (sigma 60 raw units), showing
     * the first image of the simulator's list (see hbxr_sim_show). */
    HBXR_SIM_PROGRAM = 5
} hbxr_sim_preset;

/* With HBX_READER=sim (or sim:<image folder>) the library starts with one HBXR_SIM_PROGRAM reader
 * attached, id 1, with this serial. */
#define HBXR_SIM_PROGRAM_SERIAL 0x05100u

/* Identity writes (0xB6 serial, 0xBB product id) take effect when 0xB5 stores them in EEPROM, and
 * show from the next enumeration on: after a port reset (hbxr_reset) or an unplug and plug. */

/* Faults a reader can be told to commit. A fault strikes the requests it matches: it lets `skip` of
 * them pass first, then strikes `times` of them (0: every one from then on). */
typedef enum hbxr_sim_fault_kind {
    HBXR_SIM_FAULT_OPEN = 1,       /* opening the device fails (request, value unused) */
    HBXR_SIM_FAULT_STALL = 2,      /* the control request stalls: nothing read or written */
    HBXR_SIM_FAULT_TIMEOUT = 3,    /* the control request never completes; when the host cancels it
                                      the reader still writes its reply into the host's buffer. With
                                      an image endpoint as request, the same for data transfers. */
    HBXR_SIM_FAULT_SHORT = 4,      /* the reader answers or takes only `value` bytes */
    HBXR_SIM_FAULT_NO_DRIVER = 5,  /* the reader cannot be opened for lack of a driver (no rights) */
    /* Image faults. The first two strike frames (request 0xB1 or -1, counted per frame armed), the
     * third data transfers (request: the endpoint, 0x82 isochronous or 0x86 bulk, or -1). */
    HBXR_SIM_FAULT_FRAME_SHORT = 6, /* the frame stops after `value` bytes */
    HBXR_SIM_FAULT_UNPLUG = 7,      /* the reader leaves the bus after sending `value` bytes of the frame */
    HBXR_SIM_FAULT_DATA_ERROR = 8   /* the transfer fails (an isochronous one after its 100 ms, taking
                                       the frame's bytes of that time with it) */
} hbxr_sim_fault_kind;

typedef struct hbxr_sim_fault {
    int32_t kind;    /* hbxr_sim_fault_kind */
    int32_t request; /* bRequest it strikes (6 for GET_DESCRIPTOR); -1 every request */
    int32_t skip;
    int32_t times;
    int32_t value;   /* HBXR_SIM_FAULT_SHORT: byte count */
} hbxr_sim_fault;

/* What the reader received, in order. */
typedef enum hbxr_sim_event_kind {
    HBXR_SIM_CONTROL = 0,    /* control transfer: type, request, value, index, length */
    HBXR_SIM_OPEN = 1,       /* the host opened the device */
    HBXR_SIM_CLOSE = 2,      /* the host closed it */
    HBXR_SIM_SET_ALT = 3,    /* alternate setting `value` selected */
    HBXR_SIM_RESET_PIPE = 4, /* endpoint `index` */
    HBXR_SIM_ABORT_PIPE = 5, /* endpoint `index` */
    HBXR_SIM_CYCLE_PORT = 6,
    HBXR_SIM_DATA = 7        /* image data transfer submitted on endpoint `index`: `value` packets
                                (isochronous) or 0 (bulk), `outcome` the bytes it has room for */
} hbxr_sim_event_kind;

/* How a control request ended (outcome field). */
enum {
    HBXR_SIM_STALLED = -1,  /* stalled */
    HBXR_SIM_CANCELLED = -2 /* timed out and cancelled by the host */
};

typedef struct hbxr_sim_request {
    uint8_t kind;         /* hbxr_sim_event_kind */
    uint8_t type;         /* bmRequestType */
    uint8_t request;      /* bRequest */
    uint8_t reserved;
    uint16_t value;       /* wValue */
    uint16_t index;       /* wIndex */
    uint16_t length;      /* wLength */
    uint16_t reserved2;
    int32_t outcome;      /* bytes taken (OUT) or answered (IN), or HBXR_SIM_STALLED / _CANCELLED */
    uint32_t data_length; /* bytes of OUT data the host sent (all kept) */
    uint32_t clock_ms;    /* simulator clock (ms, as the USB frame number) when it arrived */
} hbxr_sim_request;

/* What the reader holds now. */
typedef struct hbxr_sim_state {
    uint16_t vid, pid, bcd_device;
    uint16_t lights;          /* 1 on */
    uint16_t exposure;
    uint16_t alt_setting;
    uint16_t plugged;         /* 1 attached to the bus */
    uint16_t open_handles;    /* host handles open on it */
    uint16_t cpu_held;        /* 1 while the controller's CPU is held in reset (0xE600 = 1) */
    uint16_t clock_divisor;   /* last set with 0xBD */
    uint32_t serial;          /* the serial its string descriptor gives, HBXR_SERIAL_NO_FIRMWARE none */
    uint32_t pending_presses; /* trigger presses not yet read */
    uint32_t data_in_flight;  /* image data transfers submitted and not yet completed */
} hbxr_sim_state;

/* Detaches every reader, clears the request logs, and returns to the real-time clock. 0. */
HBX_EXPORT int hbxr_sim_reset(void);

/* Attaches a new reader (it arrives: hot-plug callback 1). serial is its 20-bit serial (ignored by
 * HBXR_SIM_BLANK). The new id, or HBXR_EINVAL for an unknown preset or a serial of 0 or above 20 bits. */
HBX_EXPORT int hbxr_sim_attach(int preset, uint32_t serial);
/* Removes the reader for good (hot-plug callback 0 when it was plugged). 0. */
HBX_EXPORT int hbxr_sim_detach(int id);
/* Unplugs the reader (callback 0; handles open on it fail from then on) and plugs it in again
 * (callback 1). Plugging a plugged reader, or unplugging an unplugged one, does nothing. 0. */
HBX_EXPORT int hbxr_sim_unplug(int id);
HBX_EXPORT int hbxr_sim_plug(int id);

/* Identity from the next enumeration on: the device descriptor's ids and release number, and
 * whether it names a serial string (iSerialNumber 3) or none (0). 0. */
HBX_EXPORT int hbxr_sim_set_identity(int id, uint16_t vid, uint16_t pid, uint16_t bcd_device, int has_serial);
/* Replaces the whole serial string descriptor with these bytes (bLength and type included, any
 * content: malformed ones are the point). 0; HBXR_EINVAL above 255 bytes. */
HBX_EXPORT int hbxr_sim_set_serial_descriptor(int id, const uint8_t *bytes, uint32_t length);

/* Adds a fault (see hbxr_sim_fault); faults act in the order added. 0, HBXR_EINVAL for a bad kind. */
HBX_EXPORT int hbxr_sim_inject(int id, const hbxr_sim_fault *fault);
HBX_EXPORT int hbxr_sim_clear_faults(int id);

/* Images. A reader's sensor (1280 x 960 unless set) gives raw values
 *     raw = 1500 + d(x, y) + L x 120 x exposure x G(x, y) x S(x, y), clamped to 0..65535,
 * with d a dark gradient rising linearly from 0 to 400 at the far corner, L 1 while the lights are
 * on, G a vignetting falling smoothly from 1 at the centre to 0.9 at the corners, S the scene's
 * reflectance; the exposure is 500 at power-up. "Get scan" (0xB1) arms one frame of the current
 * window, which then goes out at 8 isochronous packets of 3072 bytes per millisecond into the
 * requests the host has queued on 0x82 (alternate setting 1; packets without a frame are empty), or
 * at the same rate into its bulk transfers on 0x86 (setting 0). Low resolution (0xBE 0) shows every
 * 4th pixel: preview pixel (x, y) is sensor pixel (4x, 4y); setting a window (0xB8, 0xBF) returns to
 * full resolution. Frames are rendered once per change of scene, lights, exposure or window. */

/* The sensor's size; the window becomes the whole sensor, the scene uniform if it was not. 0;
 * HBXR_EINVAL for a zero side. */
HBX_EXPORT int hbxr_sim_set_sensor(int id, uint16_t width, uint16_t height);
/* What low resolution shows: every step-th pixel, in a window of width x height at (offset_x,
 * offset_y) preview pixels, 0 x 0 for all of them (the default, with step 4). HBXR_EINVAL for step 0. */
HBX_EXPORT int hbxr_sim_set_preview(int id, uint16_t step, uint16_t width, uint16_t height, uint16_t offset_x,
                                    uint16_t offset_y);

typedef enum hbxr_sim_scene {
    HBXR_SIM_SCENE_UNIFORM = 0, /* reflectance r0 everywhere (the default, 0.9) */
    HBXR_SIM_SCENE_CARD = 1     /* a two-patch card: the left half of the sensor r0, the right half r1 */
} hbxr_sim_scene;
/* Reflectances are fractions, 0..1. HBXR_EINVAL for another kind or a reflectance outside 0..1. */
HBX_EXPORT int hbxr_sim_set_scene(int id, int kind, double r0, double r1);
/* A grey image as the scene, its values reflectances (65535 = 100 %): centred, shrunk to fit when
 * larger than the sensor, the mean of its border around it. The pixels are copied. */
HBX_EXPORT int hbxr_sim_set_scene_image(int id, const uint16_t *pixels, uint32_t width, uint32_t height);
/* Exact raw frames of the sensor's size (width x height values each) that replace the model: lit
 * while the lights are on, dark while off, whatever the exposure. HBXR_EINVAL for another size. */
HBX_EXPORT int hbxr_sim_set_raw_frames(int id, const uint16_t *lit, const uint16_t *dark, uint32_t count);
/* Gaussian noise of sigma raw units, drawn fresh for every frame from a generator seeded with seed;
 * sigma 0 switches it off (the default). */
HBX_EXPORT int hbxr_sim_set_noise(int id, double sigma, uint32_t seed);

/* The images readers show: the PNG files (grey or colour, taken as reflectance) of the simulator's
 * folder and below (sim:<folder>; by default the sample scenes of the program folder, samples/)
 * together with the calibration card of the program folder (sim-images/calibration-card.png: a Data
 * Matrix "@@@@@@@@@@@@@@" at 3 % and 88 % reflectance), in file-name order. The program folder is
 * the one this library lies in; without it there are no images. The reader with this serial shows
 * the image of that file name (or path), or with name NULL the next one that can be read (after the
 * last, the first). 0; HBXR_EINVAL for no such reader or image; HBXR_EFILE when there are no images
 * or none can be read (the reader keeps its scene). */
HBX_EXPORT int hbxr_sim_show(uint32_t serial, const char *name);
/* The next item under the reader with this serial, as an operator puts it there between two scans:
 * a reader showing an image of the list shows the next one that can be read (0, or HBXR_EFILE as
 * hbxr_sim_show); a reader whose scene was set otherwise (hbxr_sim_set_scene and the like) keeps it
 * (1). HBXR_EINVAL for no such reader. */
HBX_EXPORT int hbxr_sim_next_scene(uint32_t serial);

/* One press of the trigger button: the next trigger read answers pressed. 0. */
HBX_EXPORT int hbxr_sim_press_trigger(int id);

HBX_EXPORT int hbxr_sim_get_state(int id, hbxr_sim_state *state);

/* The reader's 64 KiB EEPROM (as 0xBA reads and writes it) and its controller RAM (as 0xA0 writes
 * it): copies length bytes from address, or writes them there. HBXR_EINVAL past 0x10000. */
HBX_EXPORT int hbxr_sim_read_eeprom(int id, uint32_t address, uint8_t *out, uint32_t length);
HBX_EXPORT int hbxr_sim_write_eeprom(int id, uint32_t address, const uint8_t *data, uint32_t length);
HBX_EXPORT int hbxr_sim_read_ram(int id, uint32_t address, uint8_t *out, uint32_t length);

/* The reader's request log: how many entries it holds, and entry `index` (0 first) copied into *out
 * with up to `capacity` bytes of its OUT data into data (NULL with capacity 0 for none); answers the
 * number of data bytes copied, HBXR_EINVAL for an index out of range. */
HBX_EXPORT int hbxr_sim_request_count(int id);
HBX_EXPORT int hbxr_sim_get_request(int id, int index, hbxr_sim_request *out, uint8_t *data, uint32_t capacity);
HBX_EXPORT int hbxr_sim_clear_requests(int id);

/* Clock. The simulator starts on the real clock (monotonic milliseconds as its USB frame number, the
 * system time as the time of day). hbxr_sim_virtual_clock switches to a virtual clock that starts at
 * unix_ms (the time of day; the frame number starts at 1) and moves only when advanced or when the
 * driver waits: a wait on it returns at once after moving it, so tests never sleep. */
HBX_EXPORT int hbxr_sim_virtual_clock(int64_t unix_ms);
HBX_EXPORT int hbxr_sim_advance_clock(uint32_t ms);
/* The clock's millisecond count (the frame number the driver reads). */
HBX_EXPORT int64_t hbxr_sim_clock_ms(void);

/* File the processor power request of hbxr_set_powersave opens (default /dev/cpu_dma_latency); NULL
 * restores the default. The path is copied. Does not switch backends. 0. */
HBX_EXPORT int hbxr_sim_set_pm_qos_path(const char *path);

HBX_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(hbxr_sim_fault) == 20, "hbxr_sim_fault layout");
static_assert(sizeof(hbxr_sim_request) == 24, "hbxr_sim_request layout");
static_assert(sizeof(hbxr_sim_state) == 32, "hbxr_sim_state layout");
#endif

#endif
