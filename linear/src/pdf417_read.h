// The "PDF417" row of the symbology table: one row of a PDF417, MicroPDF417 or composite component
// read from the element ring into its items (codewords with their cluster, start and stop, row
// address patterns), checked and measured. Putting the rows of a symbol together is the assembly's
// work.
#pragma once

#include <cstdint>

#include "char_vectors.h"
#include "records.h"
#include "symbology.h"

namespace hbx::linear {

inline constexpr int32_t kPdfStart = 929;
inline constexpr int32_t kPdfStop = 930;
inline constexpr int32_t kPdfReversedStop = 931; // the stop seen from its right end; never stored
inline constexpr int32_t kPdfSideRap = 0x2000;
inline constexpr int32_t kPdfCentreRap = 0x4000;
inline constexpr int32_t kPdfNoRap = -103;

// Row variant codes (the character vector's first extra word) and find_start's hypothesis bits.
enum Pdf417Variant : int32_t {
    kPdfForward = 1,
    kPdfReverse = 2,
    kPdfMicroOne = 4,
    kPdfMicroTwo = 8,
    kPdfMicroReverse = 0x10,
    kPdfCcA = 0x20,
};

// The pattern of the eight elements at `pos`: cluster x 1024 + value, 929, 930, 931 (forward
// only) or -1.
int pdf417_pattern(const Context &ctx, int pos, bool forward);
// The row address pattern of the six elements at `pos`: 0x2000 + n, 0x4000 + n or -103.
int pdf417_rap(const Context &ctx, int pos, bool forward);
// The edge-distance key of the eight widths of a packed codeword pattern.
constexpr uint32_t pdf417_key(uint32_t packed)
{
    return (packed >> 4) + (packed & 0x0FFFFFFFu);
}
// The cluster (0, 3 or 6) that the edge distances of a key give.
int pdf417_cluster_of_key(uint32_t key);

// The row check of a MicroPDF417 or CC-A row under the "flags" setting: 0 or kBadChar.
int pdf417_micro_row_check(const IntVector &items, int32_t flags);

int pdf417_find_start(const Context &ctx, int pos, uint32_t start_word, const SymbologyDescriptor &row);
int pdf417_decode_chars(Context &ctx, IntVector &chars, int pos, int newest, int mask, uint32_t struc);
int pdf417_validate(const Context &ctx, const IntVector &chars);
int pdf417_char_geometry(CharGeometryRecord &record, int32_t item);
int pdf417_decodability(const Context &ctx, DecodabilityList &list, IsoValues &iso, uint32_t info);

} // namespace hbx::linear
