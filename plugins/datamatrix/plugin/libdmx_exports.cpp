// The decoder functions: statuses pass through, every other exception becomes StatusFailed.
#include "core/decoder_interface.h"
#include "core/dmx_status.h"

#include <hbx/c_boundary.h>

using namespace hbx::dmx;
using hbx::guarded;

namespace {

// The decoder function's status; anything thrown fails the call.
template <class F>
int status_of(F &&f)
{
    return guarded(int(StatusFailed), [&] { return int(f()); });
}

} // namespace

extern "C" {

int libdmx_findFirst(DMXConfig *cfg, DMXDecoder **dec, MatrixVector **mats, SymbolVector **syms, int nHints,
                     const iquad *hintQuads, const int *hintTypes)
{
    return status_of([&] { return lib::find_first(cfg, dec, mats, syms, nHints, hintQuads, hintTypes); });
}

int libdmx_findNext(DMXDecoder *dec)
{
    return status_of([&] { return lib::find_next(dec); });
}

int libdmx_refDecodeArea(DMXConfig *cfg, const DMXResult *area, DMXDecoder **dec)
{
    return status_of([&] { return lib::ref_decode_area(cfg, area, dec); });
}

int libdmx_decodeFailedArea(DMXConfig *cfg, const DMXResult *area, DMXDecoder **dec, int threshold)
{
    return status_of([&] { return lib::decode_failed_area(cfg, area, dec, threshold); });
}

int libdmx_getCodeCount(DMXDecoder *dec, unsigned *n)
{
    return status_of([&] { return lib::code_count(dec, n); });
}

int libdmx_getInspectionArea(DMXDecoder *dec, iquad *out)
{
    return status_of([&] { return lib::inspection_area(dec, out); });
}

int libdmx_getParticularInspectionArea(DMXDecoder *dec, DMXResult *out, unsigned i)
{
    return status_of([&] { return lib::particular_inspection_area(dec, out, i); });
}

int libdmx_verify(DMXDecoder *dec, double *overall)
{
    return status_of([&] { return lib::verify(dec, overall); });
}

FixedPatternDamageReport *libdmx_getFixedPatternDamageReportAddress(DMXDecoder *dec)
{
    return guarded(static_cast<FixedPatternDamageReport *>(nullptr),
                   [&] { return lib::fixed_pattern_damage(dec); });
}

int libdmx_getISOParametersArray(DMXDecoder *dec, ISOParameter *out, unsigned n)
{
    return guarded(0, [&] { return lib::iso_parameters(dec, out, n); });
}

int libdmx_getHorizontal_print_growth(DMXDecoder *dec, double *out)
{
    return status_of([&] { return lib::horizontal_print_growth(dec, out); });
}

int libdmx_getVertical_print_growth(DMXDecoder *dec, double *out)
{
    return status_of([&] { return lib::vertical_print_growth(dec, out); });
}

void libdmx_getGlobal_XY_Dimensions(DMXDecoder *dec, double pixelSize, double *x, double *y, double fallback)
{
    hbx::guarded_void([&] { lib::global_xy_dimensions(dec, pixelSize, x, y, fallback); });
}

int libdmx_getOriginalThreshold(DMXDecoder *dec, uint16_t *t)
{
    return status_of([&] { return lib::original_threshold(dec, t); });
}

int libdmx_get_modules_count(DMXDecoder *dec)
{
    return guarded(0, [&] { return lib::modules_count(dec); });
}

int libdmx_get_width_in_modules(DMXDecoder *dec)
{
    return guarded(0, [&] { return lib::width_in_modules(dec); });
}

int libdmx_get_modules_info(DMXDecoder *dec, DMXModuleInfo *out, int n)
{
    return status_of([&] { return lib::modules_info(dec, out, n); });
}

int libdmx_get_codewords(DMXDecoder *dec, DMXCodewordList *list)
{
    return guarded(0, [&] { return lib::codewords(dec, list); });
}

int libdmx_get_encodation(DMXDecoder *dec, DMXEncodationList *list)
{
    return guarded(0, [&] { return lib::encodation(dec, list); });
}

int libdmx_getParticularInterpretationSize(MatrixVector *v, int *len, unsigned i)
{
    return status_of([&] { return lib::interpretation_size(v, len, i); });
}

int libdmx_getParticularSubSymbology(MatrixVector *v, int *code, unsigned i)
{
    return status_of([&] { return lib::sub_symbology(v, code, i); });
}

int libdmx_getParticularInterpretationArray(MatrixVector *v, char *buf, int len, unsigned i)
{
    return status_of([&] { return lib::interpretation(v, buf, len, i); });
}

int libdmx_getLocal_XY_Dimensions(SymbolVector *v, unsigned i, double pixelSize, double *x, double *y)
{
    return status_of([&] { return lib::local_xy_dimensions(v, i, pixelSize, x, y); });
}

int libdmx_get_dec_mod_count(SymbolVector *v, int i)
{
    return status_of([&] { return lib::dec_mod_count(v, i); });
}

int libdmx_get_dec_mod_centres(SymbolVector *v, int i, struct dpoint *out, int n)
{
    return status_of([&] { return lib::dec_mod_centres(v, i, out, n); });
}

void libdmx_destroyDecoder(DMXDecoder *dec)
{
    hbx::guarded_void([&] { lib::destroy_decoder(dec); });
}

void libdmx_destroyMatrixVector(MatrixVector **v, int onlyIfEmpty)
{
    hbx::guarded_void([&] { lib::destroy_matrix_vector(v, onlyIfEmpty); });
}

void libdmx_destroySymbolVector(SymbolVector **v, int onlyIfEmpty)
{
    hbx::guarded_void([&] { lib::destroy_symbol_vector(v, onlyIfEmpty); });
}

} // extern "C"
