// GS1 compressed data: the bit streams of DataBar Expanded symbols and of the two-dimensional
// component of GS1 composite symbols turned into GS1 element strings (AIs and their data as ASCII,
// FNC1 0x80 after variable-length fields, "^" for a reserved code, no trailing FNC1).
//
// Every read is checked against the stream's bit count and every write against the output limit:
// a stream that runs short where a fixed field is due, or an element string that would outgrow the
// limit, fails the decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hbx::linear {

inline constexpr uint8_t kGs1Fnc1 = 0x80;

// A bit stream, most significant bit first: bit i is bit 15 - i mod 16 of word i / 16.
class Gs1Bits {
public:
    explicit Gs1Bits(int bit_count = 0);

    int count() const { return count_; }
    // The n bits (1..16) at pos as an unsigned value; -1 when they lie outside the stream.
    int get(int pos, int n) const;
    // Writes the low n bits of value at pos; false (nothing written) outside the stream or for n
    // outside 1..16.
    bool put(int pos, int n, uint32_t value);

private:
    std::vector<uint16_t> words_;
    int count_;
};

// Modes of the general-purpose field.
enum Gs1Mode : int { kGs1Numeric = 1, kGs1Alphanumeric = 2, kGs1Iso646 = 3, kGs1UpperCase = 4 };

// The general-purpose field from `start` in `mode` (numeric, alphanumeric or ISO/IEC 646) to the
// end of the stream, appended to out. An FNC1 of the alphanumeric or ISO/IEC 646 set returns to
// numeric mode; a numeric latch 000 written after it all the same is passed over where the bits,
// read as numeric data, begin no element string and after it they do. False on a reserved code
// 254/255, a mode it does not run, output beyond `limit` bytes, or bits after such an FNC1 that
// begin an element string neither way or may either way.
bool gs1_general_decode(const Gs1Bits &bits, int start, std::string &out, int mode, std::size_t limit);

// DataBar Expanded data after the method header: method 0 (general), 1, 4 (0100), 5 (0101),
// 12 (01100), 13 (01101) or 56-63 (0111000-0111111).
bool gs1_expanded_decode(const Gs1Bits &bits, int method, std::string &out, std::size_t limit);

// Composite component data from its first bit (the encodation method flag).
bool gs1_composite_decode(const Gs1Bits &bits, std::string &out, std::size_t limit);

} // namespace hbx::linear
