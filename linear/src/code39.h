// The "Code 39" row of the symbology table: Code 39 (ISO/IEC 16388) and its tri-optic form, which
// starts and stops with "$", found and decoded from the element ring, validated, turned into its
// message (the characters themselves) and measured.
#pragma once

#include <cstdint>

#include "char_vectors.h"
#include "records.h"
#include "symbology.h"

namespace hbx::linear {

// Bit of the Code 39 settings' flags word: "$" may start and stop a symbol (tri-optic).
inline constexpr int32_t kCode39TriOptic = 0x01;

// The character whose nine elements begin at `pos`, read forward or backwards (from pos + 8 down
// to pos); -1 when none.
int code39_decode_char(const Context &ctx, int pos, bool forward);

int code39_find_start(const Context &ctx, int pos, uint32_t start_word, const SymbologyDescriptor &row);
int code39_decode_chars(Context &ctx, IntVector &chars, int pos, int newest, int start_code, uint32_t struc);
int code39_validate(const Context &ctx, const IntVector &chars);
int code39_to_data(const Context &ctx, ByteVector &data, const IntVector &chars);
int code39_char_geometry(CharGeometryRecord &record, int32_t value);
int code39_decodability(const Context &ctx, DecodabilityList &list, IsoValues &iso, uint32_t info);

} // namespace hbx::linear
