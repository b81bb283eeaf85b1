// The decoder functions with their statuses, as the libdmx_ exports and the plug-in call them.
// The decoder's statuses come back as they are; exceptions pass on to the boundary.
#pragma once

#include "core/dmx_decoder.h"

#include <hbx/dmx_plugin.h>

namespace hbx::dmx::lib {

// The set-up functions read the options from the configuration's INI section unless `setUp`
// gives them (a plug-in handle read them once at its init).
int find_first(DMXConfig *cfg, DMXDecoder **dec, MatrixVector **mats, SymbolVector **syms, int n_hints,
               const iquad *quads, const int *types, const DMXDecoder::SetUp &setUp = {});
int find_next(DMXDecoder *dec);
int ref_decode_area(DMXConfig *cfg, const DMXResult *area, DMXDecoder **dec, const DMXDecoder::SetUp &setUp = {});
int decode_failed_area(DMXConfig *cfg, const DMXResult *area, DMXDecoder **dec, int threshold,
                       const DMXDecoder::SetUp &setUp = {});
int code_count(DMXDecoder *dec, unsigned *n);
int inspection_area(DMXDecoder *dec, iquad *out);
int particular_inspection_area(DMXDecoder *dec, DMXResult *out, unsigned i);
int verify(DMXDecoder *dec, double *overall);
FixedPatternDamageReport *fixed_pattern_damage(DMXDecoder *dec);
int iso_parameters(DMXDecoder *dec, ISOParameter *out, unsigned n);
int horizontal_print_growth(DMXDecoder *dec, double *out);
int vertical_print_growth(DMXDecoder *dec, double *out);
void global_xy_dimensions(DMXDecoder *dec, double pixel_size, double *x, double *y, double fallback);
int original_threshold(DMXDecoder *dec, uint16_t *t);
int modules_count(DMXDecoder *dec);
int width_in_modules(DMXDecoder *dec);
int modules_info(DMXDecoder *dec, DMXModuleInfo *out, int n);
int codewords(DMXDecoder *dec, DMXCodewordList *list);
int encodation(DMXDecoder *dec, DMXEncodationList *list);
int interpretation_size(MatrixVector *v, int *len, unsigned i);
int sub_symbology(MatrixVector *v, int *code, unsigned i);
int interpretation(MatrixVector *v, char *buf, int len, unsigned i);
int local_xy_dimensions(SymbolVector *v, unsigned i, double pixel_size, double *x, double *y);
int dec_mod_count(SymbolVector *v, int i);
int dec_mod_centres(SymbolVector *v, int i, struct dpoint *out, int n);
void destroy_decoder(DMXDecoder *dec);
void destroy_matrix_vector(MatrixVector **v, int only_if_empty);
void destroy_symbol_vector(SymbolVector **v, int only_if_empty);

} // namespace hbx::dmx::lib
