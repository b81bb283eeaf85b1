// Format information: the two 15-bit copies beside the finders, matched against the 32 masked
// format codes to give the error correction level and the data mask.
#pragma once

#include <cstdint>

#include "module_matrix.h"
#include "qr_symbol.h"

namespace hbx::qr {

// Most bits a copy may differ from a code and still be matched.
inline constexpr int kFormatMaxWrongBits = 3;

// Matches f.raw against the format codes: an exact match wins at once, otherwise the first code at the
// smallest distance, when that is at most 3 bits. Sets valid, ec_level, mask, code and wrong_bits (the
// differing bit numbers, lowest first); leaves them cleared when nothing matches.
void match_format(FormatInfo &f);

// Lists in f.wrong_bits the bits in which f.raw differs from code.
void rebuild_wrong_bits(FormatInfo &f, uint16_t code);

// The copy beside the upper-left finder: column 8 at rows 0-5, 7, 8 (bits 0-7), then row 8 at columns
// 7, 5-0 (bits 8-14), read through the mirrored rule, and matched.
FormatInfo read_format_ul(const ModuleMatrix &m, bool mirrored);
// The copy split beside the upper-right finder (row 8, columns size-1 down to size-8: bits 0-7) and the
// lower-left finder (column 8, rows size-7 to size-1: bits 8-14), matched.
FormatInfo read_format_urlb(const ModuleMatrix &m, bool mirrored);

} // namespace hbx::qr
