// Tables of ISO/IEC 15420 (EAN/UPC) shared by the EAN/UPC decoder and the check characters.
#pragma once

#include <array>
#include <cstdint>

namespace hbx::linear {

// The parity patterns of the five characters that follow the first one, index = digit: for an
// EAN-13 symbol the set-B characters 2 to 6 (bit 4 = character 2) give the leading digit, for a
// 5-digit add-on the set-A characters give its checksum, for UPC-E the set-A characters give the
// check digit (ISO/IEC 15420, parity tables of EAN-13, UPC-E and the add-ons).
inline constexpr std::array<uint8_t, 10> kEanParityPatterns{7, 11, 13, 14, 19, 25, 28, 21, 22, 26};

// The digit whose parity pattern `pattern` is, -1 when it is none of the ten.
constexpr int ean_parity_index(uint32_t pattern)
{
    for (std::size_t i = 0; i < kEanParityPatterns.size(); ++i)
        if (kEanParityPatterns[i] == pattern)
            return static_cast<int>(i);
    return -1;
}

// EAN/UPC character values: digits carry the set in their upper bits (bit 4: set A, or the right
// half), the guards have values of their own.
inline constexpr int32_t kEanSetABit = 0x10;

} // namespace hbx::linear
