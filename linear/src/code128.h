// The "Code 128" row of the symbology table: Code 128 and GS1-128 (ISO/IEC 15417) found and decoded
// from the element ring, validated, turned into message bytes (code sets A, B and C, shifts, FNC1
// to FNC4, the composite link flag, the shortest-encoding check) and described per character; and
// the vosel variant, a firm's Code 128 with a two-element start, five characters and a one-bar stop.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "char_vectors.h"
#include "records.h"
#include "symbology.h"

namespace hbx::linear {

// Bits of the Code 128 settings' flags word.
enum : int32_t {
    kC128NoPackingCheck = 0x02, // no shortest-encoding check
    kC128FindVosel = 0x04,      // look for the vosel variant
    kC128VoselCheck = 0x08,     // with 0x04: a check character one above the standard one is right
    kC128AcceptVosel = 0x10,    // accept the vosel variant's ends
    kC128Lenient = 0x40,        // a character need not match its pattern exactly
};

// Start codes of code128_find_start.
enum : int {
    kC128Forward = 1,
    kC128Reversed = 2,
    kC128VoselForward = 5,
    kC128VoselReversed = 6,
};

// The character whose six elements begin at ring position `pos`, read forward, or read backwards
// from pos + 5 down to pos; -1 when it is none. `lenient` accepts the nearest data character.
int code128_decode_char(const Context &ctx, int pos, bool forward, bool lenient);

int code128_find_start(const Context &ctx, int pos, uint32_t start_word, const SymbologyDescriptor &row);
int code128_decode_chars(Context &ctx, IntVector &chars, int pos, int newest, int start_code, uint32_t struc);
int code128_validate(const Context &ctx, const IntVector &chars);
int code128_to_data(const Context &ctx, ByteVector &data, const IntVector &chars);
int code128_char_geometry(CharGeometryRecord &record, int32_t value);
// `start_code` is the flags word of the scan's characters (the start code of its decode).
int code128_decodability(const Context &ctx, DecodabilityList &list, IsoValues &iso, uint32_t start_code);

// The symbol characters (start to stop) that encode `message` most compactly by the encoder's rules,
// with the code-set change that a link type of 8 or 9 asks for before the check character.
std::vector<int32_t> code128_encode(std::span<const uint8_t> message, int32_t link);

} // namespace hbx::linear
