// The "Codabar" row of the symbology table: Codabar found and decoded from the element ring (seven
// elements a character, wide and narrow told apart per character), validated, turned into its
// message (start and stop characters included) and measured.
#pragma once

#include <cstdint>

#include "char_vectors.h"
#include "records.h"
#include "symbology.h"

namespace hbx::linear {

// The character whose seven elements begin at `pos`, read forward or backwards (from pos + 6 down
// to pos); -1 when none.
int codabar_decode_char(const Context &ctx, int pos, bool forward);

int codabar_find_start(const Context &ctx, int pos, uint32_t start_word, const SymbologyDescriptor &row);
int codabar_decode_chars(Context &ctx, IntVector &chars, int pos, int newest, int start_code, uint32_t struc);
int codabar_validate(const Context &ctx, const IntVector &chars);
int codabar_to_data(const Context &ctx, ByteVector &data, const IntVector &chars);
int codabar_char_geometry(CharGeometryRecord &record, int32_t value);
int codabar_decodability(const Context &ctx, DecodabilityList &list, IsoValues &iso, uint32_t info);

} // namespace hbx::linear
