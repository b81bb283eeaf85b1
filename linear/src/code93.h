// The "Code 93" row of the symbology table: Code 93 found and decoded from the element ring (six
// elements over nine modules a character, read by its edge-to-similar-edge distances), validated,
// turned into its full-ASCII text and measured.
#pragma once

#include <cstdint>

#include "char_vectors.h"
#include "records.h"
#include "symbology.h"

namespace hbx::linear {

inline constexpr int32_t kCode93Start = 47; // the start/stop character
inline constexpr int32_t kCode93Stop = 48;  // the stop with its termination bar, read from its end

// The value of the six elements at `pos` (backwards: pos + 5 down to pos), or -1.
int code93_decode_char(const Context &ctx, int pos, bool forward);

int code93_find_start(const Context &ctx, int pos, uint32_t start_word, const SymbologyDescriptor &row);
int code93_decode_chars(Context &ctx, IntVector &chars, int pos, int newest, int start_code, uint32_t struc);
int code93_validate(const Context &ctx, const IntVector &chars);
int code93_to_data(const Context &ctx, ByteVector &data, const IntVector &chars);
int code93_char_geometry(CharGeometryRecord &record, int32_t value);
int code93_decodability(const Context &ctx, DecodabilityList &list, IsoValues &iso, uint32_t info);

} // namespace hbx::linear
