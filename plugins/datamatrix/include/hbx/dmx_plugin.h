/* The Data Matrix plug-in's exported interface: the hbxdmx_ functions a decode manager drives,
 * and the lower libdmx_ decoder functions they call, exported for hosts that drive the decoder
 * directly.
 *
 * Every handle and every decoder keeps its own state: different handles (and decoders) decode on
 * different threads at once. A handle, and a decoder, is used by one thread at a time. A handle
 * reads its INI section once, at hbxdmx_init; a decoder made by libdmx_ reads its configuration's
 * section when it is set up.
 *
 * No C++ exception leaves these functions. hbxdmx_ functions return 0 (or a count) for success
 * and -1 for failure unless stated; libdmx_ functions return the statuses of dmx_status (0 ok,
 * 2 no further symbol, 3 area decode without a measured symbol, 15 not available, 22 cancelled,
 * 10 an internal failure, other values of the pipeline). Running out of memory ends the process
 * (the failed call named on standard error, exit status 1), as in every library of the system. */
#ifndef HBX_DMX_PLUGIN_H
#define HBX_DMX_PLUGIN_H

#include <stdbool.h>
#include <hbx/dmx_records.h>
#include <hbx/param_tree.h>

HBX_EXTERN_C_BEGIN

typedef struct DMXPluginHandle DMXPluginHandle; /* opaque */
typedef struct DMXDecoder DMXDecoder;           /* opaque */
typedef struct MatrixVector MatrixVector;       /* opaque: decoded matrices in the order found */
typedef struct SymbolVector SymbolVector;       /* opaque: stored symbol outlines and grids */

/* ---- Plug-in functions ------------------------------------------------------------------ */

/* New handle for a decode-manager context; the caller owns it until hbxdmx_free. ctx is kept
 * (not copied) and must outlive the handle; section is copied. index >= 0: every key of the
 * section of ctx's INI store read now, arg kept as a second continue callback polled during the
 * search; index < 0: no INI store (every key at its default), no blurring, no user callback. Both
 * callback slots start NULL. Ends the process (perror "malloc", exit 1) when the handle cannot be
 * allocated. */
HBX_EXPORT DMXPluginHandle *hbxdmx_init(DecodeContext *ctx, int index, const char *section, void *arg);
/* Handle for the stand-alone test path (section "dmx", no context). */
HBX_EXPORT DMXPluginHandle *hbxdmx_test_init(void);
/* NULL means not called. */
HBX_EXPORT void hbxdmx_set_callbacks(DMXPluginHandle *h, DMXContinueCallback cont, DMXAreaCallback area);
/* The pointer is kept, not copied. */
HBX_EXPORT void hbxdmx_set_visual_cbs(DMXPluginHandle *h, const hbx_visual_cbs *cbs);
HBX_EXPORT bool hbxdmx_need_decode_blur(DMXPluginHandle *h);
/* Decodes the context's image (pixels NULL) or pixels of the context image's size. Discards the
 * previous results. Returns 0 once a search ran, a libdmx_ status when none could be set up, -1
 * on failure. */
HBX_EXPORT int hbxdmx_decode(DMXPluginHandle *h, int aperture_um, const uint16_t *pixels);
/* The DPM pass: returns 1 and keeps the previous results when "dpm_only" holds and the context
 * has no DPM reference; otherwise as hbxdmx_decode with stick length "stick_len". */
HBX_EXPORT int hbxdmx_decode_stick(DMXPluginHandle *h, int aperture_um, const uint16_t *pixels);
/* Decodes pixels of the size info gives, with exactly the given aperture; info and pixels must
 * stay valid until the next decode or hbxdmx_free (verification reads them again). */
HBX_EXPORT int hbxdmx_test_decode(DMXPluginHandle *h, int aperture_um, const uint16_t *pixels,
                                  const hbxr_info *info);
/* Decodes a copy of the context image shrunk by "scale" (default 3) and box-blurred with
 * "box_blur_window" (default 3); outlines and module centres come back in full-image pixels.
 * Needs a context. */
HBX_EXPORT void hbxdmx_decode_big(DMXPluginHandle *h);
/* Fills info for symbol i (0, 1, ... until -1); the fields it does not own stay as given. */
HBX_EXPORT int hbxdmx_get_dec_info(DMXPluginHandle *h, TDecMgrDecodeInfo *info, int i);
/* Rows times columns of symbol i's grid with its quiet-zone border; 15 when i is out of range. */
HBX_EXPORT int hbxdmx_get_dec_mod_count(DMXPluginHandle *h, int i);
/* Writes the first n module centres of symbol i (full-image pixels) into the caller's out. */
HBX_EXPORT int hbxdmx_get_dec_mod_centres(DMXPluginHandle *h, int i, struct dpoint *out, int n);
/* Copies the message of symbol i into the caller's buf (no terminator; length from the last
 * hbxdmx_get_dec_info of that symbol). */
HBX_EXPORT int hbxdmx_get_tx_msg(DMXPluginHandle *h, char *buf, int i);
/* Re-decodes and grades symbol i on the aperture-filtered image; 0 also when it cannot be
 * decoded again or the continue callback of hbxdmx_set_callbacks, asked at every scan line of the
 * decode as during a search, stops it (the result then stays reset); -1 for a bad index or an
 * unverifiable symbol. */
HBX_EXPORT int hbxdmx_verify(DMXPluginHandle *h, int i, int aperture_um, int stick_len);
HBX_EXPORT void hbxdmx_test_verify(DMXPluginHandle *h, int aperture_um, const uint16_t *pixels);
/* The parameter list of symbol i: *list becomes an array the caller owns (room for 27 entries)
 * and the number of entries used is returned; -1 (nothing allocated) for a bad index. The list is
 * a snapshot, valid after the next decode, and freed with hbxdmx_free_param_list. Follows the INI
 * key "continuousGrading" (default 3) read at init. Ends the process (perror "calloc", exit 1) when
 * the array cannot be allocated. */
HBX_EXPORT int hbxdmx_get_param_list(DMXPluginHandle *h, THBXTopLevelParam **list, int i);
/* Frees the trees of the first count entries and the array; -1 for a bad index or a NULL list. */
HBX_EXPORT int hbxdmx_free_param_list(DMXPluginHandle *h, THBXTopLevelParam *list, int count, int i);
/* NULL allowed. Frees the handle with its results. */
HBX_EXPORT void hbxdmx_free(DMXPluginHandle *h);

/* ---- Decoder functions ------------------------------------------------------------------ */

/* Makes the two result vectors (owned by the caller) and a decoder (destroy with
 * libdmx_destroyDecoder), then searches for the first symbol: 0 found, 2 none, else a status.
 * When set-up fails all three outputs are NULL. */
HBX_EXPORT int libdmx_findFirst(DMXConfig *cfg, DMXDecoder **dec, MatrixVector **mats, SymbolVector **syms,
                                int nHints, const iquad *hintQuads, const int *hintTypes);
/* 15 when no symbol has been stored yet; else 0 for a further symbol or the status that ended it. */
HBX_EXPORT int libdmx_findNext(DMXDecoder *dec);
/* Decoder for one stored outline (reference decode); *dec is NULL when set-up failed. */
HBX_EXPORT int libdmx_refDecodeArea(DMXConfig *cfg, const DMXResult *area, DMXDecoder **dec);
/* Tolerant decode of one stored outline, then again with the given global threshold. */
HBX_EXPORT int libdmx_decodeFailedArea(DMXConfig *cfg, const DMXResult *area, DMXDecoder **dec, int threshold);
HBX_EXPORT int libdmx_getCodeCount(DMXDecoder *dec, unsigned *n);
HBX_EXPORT int libdmx_getInspectionArea(DMXDecoder *dec, iquad *out);
HBX_EXPORT int libdmx_getParticularInspectionArea(DMXDecoder *dec, DMXResult *out, unsigned i);
HBX_EXPORT int libdmx_verify(DMXDecoder *dec, double *overall);
/* Points into the decoder; valid until it is destroyed. NULL when the symbol is not measured. */
HBX_EXPORT FixedPatternDamageReport *libdmx_getFixedPatternDamageReportAddress(DMXDecoder *dec);
HBX_EXPORT int libdmx_getISOParametersArray(DMXDecoder *dec, ISOParameter *out, unsigned n);
HBX_EXPORT int libdmx_getHorizontal_print_growth(DMXDecoder *dec, double *out);
HBX_EXPORT int libdmx_getVertical_print_growth(DMXDecoder *dec, double *out);
HBX_EXPORT void libdmx_getGlobal_XY_Dimensions(DMXDecoder *dec, double pixelSize, double *x, double *y,
                                               double fallback);
HBX_EXPORT int libdmx_getOriginalThreshold(DMXDecoder *dec, uint16_t *t);
HBX_EXPORT int libdmx_get_modules_count(DMXDecoder *dec);
HBX_EXPORT int libdmx_get_width_in_modules(DMXDecoder *dec);
HBX_EXPORT int libdmx_get_modules_info(DMXDecoder *dec, DMXModuleInfo *out, int n);
/* The list's arrays are calloc'ed; the caller frees them (and each segment's bytes). */
HBX_EXPORT int libdmx_get_codewords(DMXDecoder *dec, DMXCodewordList *list);
HBX_EXPORT int libdmx_get_encodation(DMXDecoder *dec, DMXEncodationList *list);
HBX_EXPORT int libdmx_getParticularInterpretationSize(MatrixVector *v, int *len, unsigned i);
HBX_EXPORT int libdmx_getParticularSubSymbology(MatrixVector *v, int *code, unsigned i);
HBX_EXPORT int libdmx_getParticularInterpretationArray(MatrixVector *v, char *buf, int len, unsigned i);
HBX_EXPORT int libdmx_getLocal_XY_Dimensions(SymbolVector *v, unsigned i, double pixelSize, double *x, double *y);
HBX_EXPORT int libdmx_get_dec_mod_count(SymbolVector *v, int i);
HBX_EXPORT int libdmx_get_dec_mod_centres(SymbolVector *v, int i, struct dpoint *out, int n);
HBX_EXPORT void libdmx_destroyDecoder(DMXDecoder *dec);
/* onlyIfEmpty non-zero: nothing happens when the vector holds an element. Else the vector is
 * destroyed and *v becomes NULL. */
HBX_EXPORT void libdmx_destroyMatrixVector(MatrixVector **v, int onlyIfEmpty);
HBX_EXPORT void libdmx_destroySymbolVector(SymbolVector **v, int onlyIfEmpty);

HBX_EXTERN_C_END

#endif
