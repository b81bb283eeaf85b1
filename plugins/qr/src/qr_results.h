// What the getters hand out about one symbol.
#pragma once

#include <hbx/qr.h>

#include "qr_handle.h"

namespace hbx::qr {

// Fills the decode information of a symbol; the growth fields are left alone unless measured.
void fill_decode_info(const Handle &h, const Symbol &s, hbxqr_decode_info &info);

// AIM symbology identifier modifier: FNC1 first position wins over second, ECI adds one.
int32_t aim_modifier(const Symbol &s);

// The module array of a type (HBXQR_MODULES_*) of the live or the decoded state, or null.
std::vector<hbxqr_module> *module_array(Symbol &s, int type, bool decoded);

// The grid module at column x, row y, transposed for a mirrored symbol; null outside the grid.
hbxqr_module *grid_module(Symbol &s, int x, int y);

// Number of data-carrying segments (Numeric, Alphanumeric, Kanji, Byte, ECI) with a null chunk;
// else fills the chunk from the n-th of them and returns 0, or -1 when there is none.
int encodation_chunk(const Symbol &s, hbxqr_chunk *chunk, int n);

} // namespace hbx::qr
