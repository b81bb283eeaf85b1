// The "MSI" row of the symbology table: MSI Plessey found and decoded from the element ring (every
// bit a bar and a space, one of them wide, four bits a digit), validated, turned into its digits
// (without its check digits) and measured.
#pragma once

#include <cstdint>

#include "char_vectors.h"
#include "records.h"
#include "settings.h"
#include "symbology.h"

namespace hbx::linear {

inline constexpr int32_t kMsiStart = 123;
inline constexpr int32_t kMsiStop = 125;

// The bit of the bar/space pair at `pos` (forward: bar at pos; backwards: bar at pos + 1): 0 for a
// narrow bar and wide space, 1 for the other way round, -1 otherwise.
int msi_bit(const Context &ctx, int pos, bool forward);
// The digit of the eight elements at `pos`, 0..15, or -1.
int msi_digit(const Context &ctx, int pos, bool forward);
// kMsiStart, kMsiStop or -1 for the pattern at `pos`.
int msi_start_stop(const Context &ctx, int pos, bool forward);

// The check an MSI read carries in its last digits, of those `settings` (the MSI row's) name: the
// check methods' MOD 11 digit (weights 2 to 9 for method 2, else 2 to 7) followed by the modulo-10
// digit, where each is named; with neither named, a modulo-10 digit or a MOD 11 digit weighted 2 to
// 7. A MOD 11 of 10 is printed "10". `digits` is how many digits the checks take; 0 when no check
// agrees or when a read ending in "10" agrees both with a check of 10 and with another count of
// digits (`record` then holds the modulo-10 check). `record` is the last check that agrees.
struct MsiCheck {
    int digits = 0;
    CheckRecord record{};
};
MsiCheck msi_check(const IntVector &chars, const SymbologySettings &settings);

int msi_find_start(const Context &ctx, int pos, uint32_t start_word, const SymbologyDescriptor &row);
int msi_decode_chars(Context &ctx, IntVector &chars, int pos, int newest, int start_code, uint32_t struc);
int msi_validate(const Context &ctx, const IntVector &chars);
int msi_to_data(const Context &ctx, ByteVector &data, const IntVector &chars);
int msi_char_geometry(CharGeometryRecord &record, int32_t value);
int msi_decodability(const Context &ctx, DecodabilityList &list, IsoValues &iso, uint32_t info);

} // namespace hbx::linear
