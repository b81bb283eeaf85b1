// The "ITF" row of the symbology table: Interleaved 2 of 5 (ISO/IEC 16390) and ITF-14, found and
// decoded pair by pair from the element ring, validated, turned into its digits and measured.
#pragma once

#include <cstdint>

#include "char_vectors.h"
#include "records.h"
#include "symbology.h"

namespace hbx::linear {

// Bits of the ITF settings' flags word.
enum : int32_t {
    kItfStandardMeasure = 0x02, // always the standard decodability method
    kItfSortedMeasure = 0x04,   // the sorted-width method (nothing below 18 elements)
    kItfEndsMeasureOne = 0x08,  // start and stop patterns get decodability 1 unmeasured
};

// Values of the start and stop patterns in the character list.
enum : int32_t { kItfStart = 10, kItfStop = 11 };

// The digit pair whose ten elements begin at `pos` (first digit x 16 + second), read forward or
// backwards; -1 when none.
int itf_decode_pair(const Context &ctx, int pos, bool forward);

// The check digit of an ITF-14 (a GTIN-14 carries its GS1 modulo-10 digit last), made whatever the
// check method says; -2 in both for data of another length.
CheckRecord itf14_check(const ByteVector &data);

int itf_find_start(const Context &ctx, int pos, uint32_t start_word, const SymbologyDescriptor &row);
int itf_decode_chars(Context &ctx, IntVector &chars, int pos, int newest, int start_code, uint32_t struc);
int itf_validate(const Context &ctx, const IntVector &chars);
int itf_to_data(const Context &ctx, ByteVector &data, const IntVector &chars);
int itf_char_geometry(CharGeometryRecord &record, int32_t value);
int itf_decodability(const Context &ctx, DecodabilityList &list, IsoValues &iso, uint32_t info);

} // namespace hbx::linear
