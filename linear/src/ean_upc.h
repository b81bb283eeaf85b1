// The "EAN/UPC" row of the symbology table (ISO/IEC 15420): EAN-13 and UPC-A, EAN-8 and UPC-E, each
// with an optional 2- or 5-digit add-on, read in either direction from the element ring; their
// validation, message (UPC-E expanded to 13 digits), geometry and decodability.
//
// Character values: 0x10 + d a left-half digit of set A, d of set B, 0x30 + d a right-half digit
// (set C), 0x20 + d a right-half position holding a digit of the wrong parity; 42 the normal guard,
// 43 the centre guard, 44 the right guard, 45 the UPC-E guard, 46 the add-on guard, 47 an add-on
// delimiter, 58 the filler between a main symbol and its add-on; -1 a character not read.
#pragma once

#include <cstdint>

#include "char_vectors.h"
#include "records.h"
#include "symbology.h"

namespace hbx::linear {

enum EanValue : int32_t {
    kEanGuard = 42,
    kEanCentre = 43,
    kEanRightGuard = 44,
    kUpcEGuard = 45,
    kEanAddonGuard = 46,
    kEanDelimiter = 47,
    kEanFiller = 58,
};

// Bits of the EAN/UPC settings' flags word.
enum : int32_t {
    kEanZeroMainReads = 0x02,  // combination: reads of the main symbol alone fail beside add-on reads
    kEanAddonUnmeasured = 0x20, // add-on guards and delimiters get decodability 1 unmeasured
    kEanAnyAddonLength = 0x40,
    kEanEan8Addons = 0x80,
    kEanNoAddon2 = 0x100,
    kEanNoAddon5 = 0x200,
};

// The character of the four elements from `pos` (reversed with `right_half`), with the bars'
// print-gain bias in sixteenths of a module; direction 2 reads a character backwards. Answers the
// value before the direction is settled, or -1.
int ean_decode_char(const Context &ctx, int pos, int direction, bool right_half, int bias);

// The character of two edge-to-similar-edge distances t1, t2 (whole modules, from the first bar)
// and its bars in sixteenths of a module, as a left-half value; -1 when none.
int32_t ean_char_from_edges(int t1, int t2, int bar_sixteenths);

int ean_find_start(const Context &ctx, int pos, uint32_t start_word, const SymbologyDescriptor &row);
int ean_decode_chars(Context &ctx, IntVector &chars, int pos, int newest, int candidates, uint32_t struc);
int ean_validate(const Context &ctx, const IntVector &chars);
int ean_to_data(const Context &ctx, ByteVector &data, const IntVector &chars);
int ean_char_geometry(CharGeometryRecord &record, int32_t value);
int ean_decodability(const Context &ctx, DecodabilityList &list, IsoValues &iso, uint32_t elements);
// The margins of a list measured before (a stored scan's, which keeps no margins): measured again
// on its bars, the records left as they are.
void ean_margins(const Context &ctx, DecodabilityList &list, uint32_t elements);

// The UPC-E check digit from the sets of digits 2 to 6 (values at `digits`) and the number system;
// -1 when their parity pattern is none of the ten.
int ean_upce_check_digit(const int32_t *digits, int number_system);

} // namespace hbx::linear
