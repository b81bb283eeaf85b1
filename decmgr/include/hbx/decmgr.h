/* The decode manager: holds one scan (reader record, 16-bit image, scan time, platform, the codes
 * found in it, their messages, outlines, verification results and parameter lists, and the operator's
 * user data), drives the decoder plug-ins over it and hands the results to the application.
 *
 * Call order of one scan:
 *   hbx_dec_mgr_init -> hbx_dec_mgr_get_version, hbx_dec_mgr_set_metric
 *   per scan: hbx_dec_mgr_clear_codes, hbx_dec_mgr_clear_user_data_list (scan start);
 *     hbx_dec_mgr_set_reader, hbx_dec_mgr_update_scan_metadata, fill hbx_dec_mgr_get_image (scan end);
 *     hbx_dec_mgr_set_locate_callback, hbx_dec_mgr_set_continue_callback, hbx_dec_mgr_decode or
 *     hbx_dec_mgr_decode_dpm (the code count), then both callbacks set back to NULL;
 *     per code hbx_dec_mgr_get_decode_info, hbx_dec_mgr_get_transmitted_msg, and to grade it
 *     (the continue callback set again around the verifications, if they are to be stopped)
 *     hbx_dec_mgr_verify, hbx_dec_mgr_get_param_list, hbx_dec_mgr_get_verification_info,
 *     hbx_dec_mgr_set_pass_grade; plug-in scripts (hbx_dec_mgr_plugin_recommend,
 *     hbx_dec_mgr_plugin_result), the lookup result (hbx_dec_mgr_add_plugin_result), reports
 *     (hbx_dec_mgr_str_report, hbx_dec_mgr_create_report) and the scan file (hbx_dec_mgr_save)
 *   hbx_dec_mgr_free.
 *
 * Scripts: Lua files of the script folder, whose common/ folder hbx_dec_mgr_set_lua_common_dir names
 * (by default scripts/common beside this library); plug-ins in plugins/, reports and report
 * templates in reports/. Scripts are named by their full path (or their file name) and come from
 * those folders only. Every script runs sandboxed: the base library without file access, string,
 * table, math, utf8, os.date and os.time, text chunks only, `require` from common/ only, a memory cap,
 * an instruction budget that also charges the work of C functions, and a time limit (decode.ini [lua]
 * max_memory_mb = 64, max_instructions = 50000000, max_milliseconds = 2000).
 * A script that fails, or breaks a limit, gives HBX_DEC_MGR_ELUA and its error text in
 * hbx_dec_mgr_lua_error. Scripts only read the scan; they return texts, and this library writes files.
 *
 * Plug-ins: hbxqr.so and hbxdmx.so (and hbxlinear.so when present) are opened from the folder
 * "plugins" beside this library, and from nowhere else; a file there that lacks one of a plug-in's
 * functions is left unused. Per image the QR plug-in runs first, then the Data Matrix plug-in with
 * the QR outlines as regions to leave alone.
 *
 * Results: 0 or a count for success, a negative hbx_dec_mgr_status for an error. A NULL handle or
 * pointer, or a code index out of range, gives HBX_DEC_MGR_EINVAL. No C++ exception leaves a
 * function; running out of memory ends the process (perror, exit status 1).
 *
 * Ownership: every record, text and array the library hands out stays the library's; the caller
 * copies what it keeps and frees only what a function below says it may free. Pointers into a code
 * (outlines, parameter trees) stay valid until the next decode, hbx_dec_mgr_clear_codes,
 * hbx_dec_mgr_set_reader or hbx_dec_mgr_free; a code's parameter list until its next
 * hbx_dec_mgr_verify as well.
 *
 * Threads: a handle is used by one thread at a time (decoding on a decode thread, everything else on
 * the main thread, never both at once). Two handles decode on two threads side by side: no stage
 * holds a lock across another handle's decode (the plug-ins and the linear library keep their
 * working state per handle or per thread). The message catalogue of hbx_dec_mgr_gettext_conf / hbx_dec_mgr_gettext_set_lang is process-wide. */
#ifndef HBX_DECMGR_H
#define HBX_DECMGR_H

#include <stdint.h>
#include <hbx/common.h>
#include <hbx/dmx_records.h> /* hbxr_info, iquad, img, DecodeContext, TDecMgrDecodeInfo */
#include <hbx/param_tree.h>  /* THBXTopLevelParam, hbx_param */

HBX_EXTERN_C_BEGIN

typedef enum hbx_dec_mgr_status {
    HBX_DEC_MGR_OK = 0,
    HBX_DEC_MGR_EINVAL = -1,      /* "Invalid parameter" */
    HBX_DEC_MGR_EFILE = -2,       /* "File error" */
    HBX_DEC_MGR_ESAVE = -3,       /* "Scan save error" */
    HBX_DEC_MGR_ELOAD = -4,       /* "Scan load error" */
    HBX_DEC_MGR_ENOTIMPL = -5,    /* "Not implemented" */
    HBX_DEC_MGR_ENOIMG = -6,      /* "Image not valid" */
    HBX_DEC_MGR_ELUA = -7,        /* "Lua interpreter error" */
    HBX_DEC_MGR_EPLUGIN = -8,     /* "Plugin invalid": the plug-in does not apply to this code */
    HBX_DEC_MGR_EREPORT = -9,     /* "Report invalid" */
    HBX_DEC_MGR_EFILEEXISTS = -10 /* "File already exists" */
} hbx_dec_mgr_status;

/* Decoder kinds (TDecMgrDecodeInfo.Kind): which plug-in found the code. */
enum {
    HBX_DEC_MGR_KIND_QR = 0,
    HBX_DEC_MGR_KIND_DATAMATRIX = 1,
    HBX_DEC_MGR_KIND_LINEAR = 2,
    HBX_DEC_MGR_KIND_TEXT = 3,
    HBX_DEC_MGR_KIND_PDF417 = 4
};

/* Plug-in statuses of plug-in results, their details and user data. */
typedef enum TDecMgrPluginStatus { psPass = 0, psFail = 1, psWarn = 2, psNA = 3 } TDecMgrPluginStatus;

/* Verification of one code (48 bytes). FailReason, when not graded, is a grade status: 0 N/A
 * (not verified yet), 3 Fail (the code could not be decoded or graded). */
typedef struct TDecMgrVerificationInfo {
    int32_t Graded;
    uint8_t pad0[4];
    double Grade;          /* overall grade 0.0..4.0; -1 none */
    int32_t Aperture;      /* micrometres, the aperture in effect; 0 not verified */
    int32_t Wavelength;    /* nanometres; -1 unknown */
    double PassGrade;      /* -1 none */
    int32_t FailReason;
    uint8_t pad1[4];
    double DpmReference;   /* > 0: graded as a direct part mark */
} TDecMgrVerificationInfo;

typedef struct TDecMgrPluginDetailsField {
    const char *Id;
    const char *Element;
    const char *Value;
    int32_t Status;        /* TDecMgrPluginStatus */
    uint8_t pad0[4];
    const char *Description;
    uint8_t reserved[8];   /* zero */
    const char *Notes;
    const char *const *Errors;   /* NULL-terminated */
    const char *const *Warnings; /* NULL-terminated */
} TDecMgrPluginDetailsField;

typedef struct TDecMgrPluginResult {
    int32_t Status;        /* TDecMgrPluginStatus */
    uint8_t pad0[4];
    const char *Name;
    const char *Title;
    const char *Message;
    int32_t DetailCount;
    uint8_t pad1[4];
    const TDecMgrPluginDetailsField *Details;
    double Grade;          /* 0.0..4.0; -1 none (anything else: HBX_DEC_MGR_EINVAL) */
} TDecMgrPluginResult;

/* One user datum; the texts and the preset list are the library's. */
typedef struct TDecMgrUserDatum {
    const char *Id;
    const char *Title;
    const char *Value;
    int32_t Status;        /* TDecMgrPluginStatus */
    uint8_t pad0[4];
    const char *Default;
    int32_t DefaultOnNew;  /* non-zero: the value goes back to Default for a new scan */
    uint8_t pad1[4];
    const char *PassValue; /* NULL: no pass value */
    uint8_t reserved[8];   /* zero */
    const char *const *PresetValues; /* NULL-terminated */
} TDecMgrUserDatum;

typedef struct TDecMgrVersion {
    int32_t Major;         /* negative: no loaded scan (hbx_dec_mgr_get_loaded_version) */
    int32_t Minor;
    const char *Build;
    int64_t BuildTime;     /* Unix seconds */
} TDecMgrVersion;

typedef struct TDecMgrPlatformInfo {
    const char *UserName;
    const char *ComputerName;
    const char *OSVersion;
} TDecMgrPlatformInfo;

typedef struct TDecMgrPluginInfo {
    const char *Title;
    const char *Description;
    int32_t DefaultOn;
    uint8_t pad0[4];
} TDecMgrPluginInfo;

/* A report script's information (24 bytes). Description is the extension of the files it makes
 * (".txt", ".html"; empty: none). */
typedef struct TDecMgrReportInfo {
    const char *Title;     /* empty: the caller names it */
    const char *Description;
    int32_t CanAppend;     /* non-zero: reports can be appended to an existing file */
    int32_t AllCodes;      /* non-zero: one report covers all codes of the scan */
} TDecMgrReportInfo;

/* Called on the decoding thread once per code as soon as it is located, with its index and outline
 * (valid for the call only). */
typedef void (*TDecMgrLocateCallback)(void *user, int32_t index, const iquad *quad);
/* Polled during decoding; 0 stops it (the codes found so far stay). Polled during a verification
 * too when set: 0 stops it, and the code is left not graded (see hbx_dec_mgr_verify). */
typedef int32_t (*TDecMgrContinueCallback)(void *user);

/* ---- Start and end ---------------------------------------------------------------------------- */

/* New handle into *handle (freed with hbx_dec_mgr_free). ini_path: the decode-manager settings file
 * (sections "general", "qr", "dmx"), or NULL for the defaults; a file that does not exist gives the
 * defaults as well; one that cannot be read or parsed gives HBX_DEC_MGR_EFILE and no handle. */
HBX_EXPORT int hbx_dec_mgr_init(void **handle, const char *ini_path);
/* NULL is ignored. Frees the handle and everything it handed out. */
HBX_EXPORT void hbx_dec_mgr_free(void *h);
/* This library's version; Build is the library's text, valid for the life of the process. */
HBX_EXPORT int hbx_dec_mgr_get_version(void *h, TDecMgrVersion *version);
/* The folder of the common scripts (copied). */
HBX_EXPORT int hbx_dec_mgr_set_lua_common_dir(void *h, const char *dir);
/* Non-zero: reports give dimensions in metric units. */
HBX_EXPORT int hbx_dec_mgr_set_metric(void *h, int32_t metric);
/* Only ("qr", "qz_size", "1".."4"): the QR quiet zone in modules for the next decode. Anything else
 * gives HBX_DEC_MGR_EINVAL and changes nothing. */
HBX_EXPORT int hbx_dec_mgr_set_option(void *h, const char *plugin, const char *key, const char *value);

/* ---- The scan ---------------------------------------------------------------------------------- */

/* Drop the codes (with their parameter lists) of the last decode. */
HBX_EXPORT int hbx_dec_mgr_clear_codes(void *h);
/* Copies the reader record and sizes the image to its width x height (pixels zero); drops the codes.
 * HBX_DEC_MGR_EINVAL, nothing changed, for an image above 64 Mpixel or a record outside what a scan
 * keeps (pixel size 1 micrometre to 1 mm, base aperture 0 to 10 mm, pixel_min below pixel_max,
 * calibration times from 1970 to 9999; the reason on standard error). */
HBX_EXPORT int hbx_dec_mgr_set_reader(void *h, const hbxr_info *info);
/* Scan time (now), user, computer and operating system of this scan. */
HBX_EXPORT int hbx_dec_mgr_update_scan_metadata(void *h);
/* The library's image buffer for the caller to fill: *pixel_count (width x height of the reader
 * record) 16-bit pixels, row-major. NULL (and 0) when there is no image. Valid until the next
 * hbx_dec_mgr_set_reader or hbx_dec_mgr_free. */
HBX_EXPORT uint16_t *hbx_dec_mgr_get_image(void *h, uint32_t *pixel_count);
/* Unix seconds of the last hbx_dec_mgr_update_scan_metadata; 0 before; negative for an error. */
HBX_EXPORT int64_t hbx_dec_mgr_get_scan_time(void *h);
/* The version of the software that made a loaded scan; Major -1 for a scan made here. */
HBX_EXPORT int hbx_dec_mgr_get_loaded_version(void *h, TDecMgrVersion *version);
/* Platform texts of the scan, valid until the next hbx_dec_mgr_update_scan_metadata or free. */
HBX_EXPORT int hbx_dec_mgr_get_platforminfo(void *h, TDecMgrPlatformInfo *info);

/* ---- Decoding ------------------------------------------------------------------------------------ */

/* Kept until set again (NULL: none); user is passed back unchanged. */
HBX_EXPORT int hbx_dec_mgr_set_locate_callback(void *h, TDecMgrLocateCallback cb, void *user);
HBX_EXPORT int hbx_dec_mgr_set_continue_callback(void *h, TDecMgrContinueCallback cb, void *user);
/* Locates and decodes every code of the image and returns the code count; param is not used.
 * HBX_DEC_MGR_ENOIMG without an image. Replaces the codes of the last decode. The locate callback
 * gives each code as it is found, numbered in the order found; once every plug-in ran the codes are
 * numbered in reading order (rows from the top, each from the left), as the getters take them. */
HBX_EXPORT int hbx_dec_mgr_decode(void *h, int32_t param);
/* As hbx_dec_mgr_decode for direct part marks: the image is brought to a fixed light level (the DPM
 * image) and the plug-ins add their dot-joining passes; the codes carry a DpmReference above 0. */
HBX_EXPORT int hbx_dec_mgr_decode_dpm(void *h, int32_t param);
/* Fills *info for code (Quads point into the code). A code that was located but not decoded has
 * MessageLength 0. */
HBX_EXPORT int hbx_dec_mgr_get_decode_info(void *h, TDecMgrDecodeInfo *info, int32_t code);
/* Copies the message of code (escapes: "\1".."\4" function characters, "\\" a backslash) and a NUL
 * into buf; HBX_DEC_MGR_EINVAL, with nothing written, when size is below MessageLength + 1. */
HBX_EXPORT int hbx_dec_mgr_get_transmitted_msg(void *h, char *buf, int32_t size, int32_t code);
/* (sub << 10) | code of the first outline holding the point, sub the outline's index within its code;
 * -1 when no outline holds it. Only the first 1024 codes of an image are located at all. */
HBX_EXPORT int hbx_dec_mgr_get_code_at_point(void *h, const ipoint *point);
/* The DPM image the code was decoded on (*pixel_count pixels of the reader record's size), or NULL
 * for a code decoded without DPM. Valid as the code's outlines. */
HBX_EXPORT const uint16_t *hbx_dec_mgr_get_dpm_image(void *h, int32_t code, uint32_t *pixel_count);
/* dst := src brought to the DPM light level measured inside roi (NULL: the whole image). dst is
 * allocated here; the caller frees it with img_free. No handle. */
HBX_EXPORT int hbx_dec_mgr_dpm_image_adjust(img *dst, const img *src, const irect *roi);

/* ---- Verification -------------------------------------------------------------------------------- */

/* Grades code with the measuring aperture in micrometres (1 to 10000). A code that comes out not
 * graded (FailReason 3: not decoded, a linear or PDF417 code of a scan whose reader wavelength is
 * unknown (0), grading lines that do not read the symbol, a plug-in that gave no grade) has one
 * "Scan Info" string parameter on its details page that says why, "Not graded: <reason>" (valid 0,
 * so that it is listed with what failed). Every code graded on a PNG loaded without a scan record has
 * one more "Scan Info" parameter on its general page, last, naming what was assumed in place of the
 * record. A code of a loaded scan arrives graded and is not graded again (HBX_DEC_MGR_EINVAL).
 * A continue callback set (hbx_dec_mgr_set_continue_callback) is asked during the verification, at
 * least every 0.25 s of CPU in each of its stages (the blur to the aperture, the plug-in's decode of
 * the symbol, each grading line); once it answers 0 it is asked no more, and the code is left not
 * graded, "Not graded: stopped" its only parameter, whatever stages had run. */
HBX_EXPORT int hbx_dec_mgr_verify(void *h, int32_t code, int32_t aperture_um);
/* The least aperture a verification of the scan held is made and labelled with, micrometres, into
 * *aperture_um: the optics blur by their base aperture already (decode.ini's base_aperture, else the
 * scan's reader's), so a smaller aperture asked is graded at this one; 0 when neither is known (a
 * picture without the station's record). */
HBX_EXPORT int hbx_dec_mgr_least_aperture(void *h, int32_t *aperture_um);
/* With list NULL: the number of entries of code's parameter list (0 before a verification).
 * Otherwise copies that many entries into list (the caller's array of that size); their children
 * stay the library's (see Ownership). */
HBX_EXPORT int hbx_dec_mgr_get_param_list(void *h, THBXTopLevelParam *list, int32_t code);
HBX_EXPORT int hbx_dec_mgr_get_verification_info(void *h, TDecMgrVerificationInfo *info, int32_t code);
/* The pass grade shown in code's verification record: 0.0 to 4.0 (above: 4.0), -1 none (below 0 or
 * NaN). */
HBX_EXPORT int hbx_dec_mgr_set_pass_grade(void *h, int32_t code, double grade);

/* ---- Plug-in scripts (see Scripts above) -------------------------------------------------------- */

/* The plug-in's title, description and default state into a new *info, freed with
 * hbx_dec_mgr_free_plugin_info. HBX_DEC_MGR_EFILE for a script that is not in plugins/,
 * HBX_DEC_MGR_EPLUGIN for one that gives no table. */
HBX_EXPORT int hbx_dec_mgr_plugin_info(void *h, TDecMgrPluginInfo **info, const char *name);
HBX_EXPORT void hbx_dec_mgr_free_plugin_info(void *h, TDecMgrPluginInfo *info);
/* The plug-in's measuring aperture for code in micrometres; HBX_DEC_MGR_EPLUGIN when it has none
 * for this code. */
HBX_EXPORT int hbx_dec_mgr_plugin_recommend(void *h, int32_t *aperture_um, int32_t code, const char *name);
/* Runs the plug-in on code and keeps its result with the code (replacing one of the same name);
 * *result points into it until it is replaced or the code dropped. HBX_DEC_MGR_EPLUGIN: the plug-in
 * does not apply to this code. always: the operator wants the plug-in's page even then (a plug-in
 * may answer with an N/A result instead). */
HBX_EXPORT int hbx_dec_mgr_plugin_result(void *h, TDecMgrPluginResult *result, int32_t code, const char *name,
                                         int32_t always);
/* Keeps a deep copy of result with code (replacing one of the same Name); statuses psPass..psNA. */
HBX_EXPORT int hbx_dec_mgr_add_plugin_result(void *h, int32_t code, const TDecMgrPluginResult *result);
/* *results := code's results side by side (NULL when none); returns their count. Valid until the
 * next change of the code's results or the code dropped. */
HBX_EXPORT int hbx_dec_mgr_get_plugin_results(void *h, const TDecMgrPluginResult **results, int32_t code);
/* The error text of the last script call that gave HBX_DEC_MGR_ELUA ("" otherwise); valid until the
 * next script call. */
HBX_EXPORT const char *hbx_dec_mgr_lua_error(void *h);

/* ---- Reports --------------------------------------------------------------------------------- */

/* script: a report script of reports/ or common/ (HBX_DEC_MGR_EREPORT for any other, or one without
 * a report function). templ: NULL or empty for none, else a template file of reports/ by its full path,
 * or else the template text itself (a file-name template). code: a code index, or -1 for all codes. */
/* The script's information into a new *info, freed with hbx_dec_mgr_free_report_info. */
HBX_EXPORT int hbx_dec_mgr_report_info(void *h, TDecMgrReportInfo **info, const char *script, const char *templ);
HBX_EXPORT void hbx_dec_mgr_free_report_info(void *h, TDecMgrReportInfo *info);
/* The report as a new text in *text, freed with hbx_dec_mgr_free_str_report. */
HBX_EXPORT int hbx_dec_mgr_str_report(void *h, char **text, int32_t code, const char *script, const char *templ);
HBX_EXPORT void hbx_dec_mgr_free_str_report(void *h, char *text);
/* Writes the report into file. append: added to the end of the file (made when missing) in one
 * write. Otherwise a new file, or with replace (the "flag") a replaced one, written beside and renamed
 * into place; an existing file without append or replace gives HBX_DEC_MGR_EFILEEXISTS. The script
 * runs first: when it fails nothing is written. */
HBX_EXPORT int hbx_dec_mgr_create_report(void *h, int32_t code, const char *script, const char *file,
                                         const char *templ, int32_t append, int32_t replace);

/* ---- Scan files ------------------------------------------------------------------------------- */

/* Saves the scan (image, reader record, times, platform, version, codes with messages, outlines,
 * verification, parameter lists and plug-in results, user data) as a 16-bit grey PNG with the scan
 * record in a private chunk. Never replaces a file: HBX_DEC_MGR_EFILEEXISTS. HBX_DEC_MGR_ENOIMG
 * without an image, HBX_DEC_MGR_ESAVE when it cannot be written or would not load again (a value
 * outside what a scan keeps, such as a reader record without a pixel size; the reason on standard
 * error). */
HBX_EXPORT int hbx_dec_mgr_save(void *h, const char *file);
/* The system error (errno: ENOSPC, EDQUOT, EIO, EFBIG, ...) at which the last hbx_dec_mgr_save or
 * hbx_dec_mgr_create_report failed to write its file, so that the caller can say why; 0 when that call
 * wrote it or failed for another reason. */
HBX_EXPORT int hbx_dec_mgr_write_error(void *h);
/* Loads a scan file and returns its code count; the codes come verified and are not verified again.
 * what: non-zero loads the codes, their results and the user data; 0 the image and its reader record
 * only. A PNG without a scan record loads as an image of no codes (pixel size from its pHYs chunk,
 * else decode.ini [general] pixel_size, 10 micrometres; a pHYs outside 1 micrometre to 1 mm counts
 * as none; grey levels 0 to 65535; wavelength unknown, 0), and says so on standard error. A damaged, cut or inconsistent file, an image above 16 megapixels or a value outside what
 * a scan keeps (other than those hbx_dec_mgr_load_notice names) gives HBX_DEC_MGR_ELOAD, the reason
 * on standard error and from hbx_dec_mgr_load_error (HBX_DEC_MGR_EFILE: cannot be read), and leaves
 * the current scan as it was. */
HBX_EXPORT int hbx_dec_mgr_load(void *h, const char *file, int32_t what);
/* Why the last hbx_dec_mgr_load refused its file (HBX_DEC_MGR_ELOAD, HBX_DEC_MGR_EFILE), in English
 * ("" after a load that succeeded); valid until the next load. */
HBX_EXPORT const char *hbx_dec_mgr_load_error(void *h);
/* The reader record of the scan (the loaded file's after hbx_dec_mgr_load). */
HBX_EXPORT int hbx_dec_mgr_get_reader(void *h, hbxr_info *info);
/* Values the loaded scan's file stored beyond what a scan keeps now, which earlier versions saved (a
 * pass grade above 4 or below 0, an aperture above 10 mm): the file loads with each brought into
 * range (4, none, 10 mm), and this text names them ("code 1: pass grade 7.2 loaded as 4; ..."; also
 * on standard error once). "" for a scan that loaded as stored or was not loaded; valid until the
 * next hbx_dec_mgr_load, hbx_dec_mgr_set_reader or hbx_dec_mgr_free. */
HBX_EXPORT const char *hbx_dec_mgr_load_notice(void *h);

/* ---- User data --------------------------------------------------------------------------------- */

/* Adds the datum, or replaces the one with the same id. id must not be empty; pass_value may be
 * NULL; presets is a NULL-terminated array or NULL. Everything is copied. */
HBX_EXPORT int hbx_dec_mgr_add_user_datum(void *h, const char *id, const char *title, const char *value,
                                          int32_t status, const char *def, int32_t default_on_new,
                                          const char *pass_value, const char *const *presets);
/* The ids in the order added, as a new NULL-terminated array freed with
 * hbx_dec_mgr_free_user_data_id_list; NULL for a bad handle. */
HBX_EXPORT char **hbx_dec_mgr_get_user_data_id_list(void *h);
HBX_EXPORT void hbx_dec_mgr_free_user_data_id_list(void *h, char **ids);
/* Fills *datum for id; its texts stay valid until that datum is replaced or the list emptied.
 * HBX_DEC_MGR_EINVAL for an unknown id. */
HBX_EXPORT int hbx_dec_mgr_get_user_datum(void *h, TDecMgrUserDatum *datum, const char *id);
/* Both empty the list. */
HBX_EXPORT int hbx_dec_mgr_clear_user_data_list(void *h);
HBX_EXPORT int hbx_dec_mgr_reset_user_data_list(void *h);

/* ---- Message catalogue (process-wide, no handle) ------------------------------------------------ */

/* The catalogue is folder/<language>/LC_MESSAGES/domain.mo. Both texts are copied. */
HBX_EXPORT int hbx_dec_mgr_gettext_conf(const char *domain, const char *folder);
/* Reads the catalogue of language ("de_AT", else "de"); without one, texts stay untranslated (0).
 * The GS1 checker's messages follow the same language.
 * HBX_DEC_MGR_EFILE for a catalogue file that is not a valid MO file (then no catalogue is used).
 * Reads the file itself: no process locale or environment is changed. */
HBX_EXPORT int hbx_dec_mgr_gettext_set_lang(const char *language);

HBX_EXTERN_C_END

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(TDecMgrVerificationInfo) == 48 && offsetof(TDecMgrVerificationInfo, Grade) == 8 &&
                  offsetof(TDecMgrVerificationInfo, Aperture) == 16 &&
                  offsetof(TDecMgrVerificationInfo, Wavelength) == 20 &&
                  offsetof(TDecMgrVerificationInfo, PassGrade) == 24 &&
                  offsetof(TDecMgrVerificationInfo, FailReason) == 32 &&
                  offsetof(TDecMgrVerificationInfo, DpmReference) == 40,
              "TDecMgrVerificationInfo layout");
static_assert(sizeof(TDecMgrPluginResult) == 56 && offsetof(TDecMgrPluginResult, Name) == 8 &&
                  offsetof(TDecMgrPluginResult, Title) == 16 && offsetof(TDecMgrPluginResult, Message) == 24 &&
                  offsetof(TDecMgrPluginResult, DetailCount) == 32 &&
                  offsetof(TDecMgrPluginResult, Details) == 40 && offsetof(TDecMgrPluginResult, Grade) == 48,
              "TDecMgrPluginResult layout");
static_assert(sizeof(TDecMgrPluginDetailsField) == 72 && offsetof(TDecMgrPluginDetailsField, Element) == 8 &&
                  offsetof(TDecMgrPluginDetailsField, Value) == 16 &&
                  offsetof(TDecMgrPluginDetailsField, Status) == 24 &&
                  offsetof(TDecMgrPluginDetailsField, Description) == 32 &&
                  offsetof(TDecMgrPluginDetailsField, Notes) == 48 &&
                  offsetof(TDecMgrPluginDetailsField, Errors) == 56 &&
                  offsetof(TDecMgrPluginDetailsField, Warnings) == 64,
              "TDecMgrPluginDetailsField layout");
static_assert(sizeof(TDecMgrUserDatum) == 72 && offsetof(TDecMgrUserDatum, Title) == 8 &&
                  offsetof(TDecMgrUserDatum, Value) == 16 && offsetof(TDecMgrUserDatum, Status) == 24 &&
                  offsetof(TDecMgrUserDatum, Default) == 32 && offsetof(TDecMgrUserDatum, DefaultOnNew) == 40 &&
                  offsetof(TDecMgrUserDatum, PassValue) == 48 && offsetof(TDecMgrUserDatum, PresetValues) == 64,
              "TDecMgrUserDatum layout");
static_assert(sizeof(TDecMgrVersion) == 24 && offsetof(TDecMgrVersion, Minor) == 4 &&
                  offsetof(TDecMgrVersion, Build) == 8 && offsetof(TDecMgrVersion, BuildTime) == 16,
              "TDecMgrVersion layout");
static_assert(sizeof(TDecMgrPlatformInfo) == 24, "TDecMgrPlatformInfo layout");
static_assert(offsetof(TDecMgrPluginInfo, Description) == 8 && offsetof(TDecMgrPluginInfo, DefaultOn) == 16,
              "TDecMgrPluginInfo layout");
static_assert(sizeof(TDecMgrReportInfo) == 24 && offsetof(TDecMgrReportInfo, Description) == 8 &&
                  offsetof(TDecMgrReportInfo, CanAppend) == 16 && offsetof(TDecMgrReportInfo, AllCodes) == 20,
              "TDecMgrReportInfo layout");
#endif

#endif
