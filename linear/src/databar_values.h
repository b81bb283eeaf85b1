// GS1 DataBar character arithmetic shared by the decoder and the decodability measurement: width
// patterns to values and back, character values of every DataBar variant, the module layout of
// any DataBar item, the check-character pair "GS-1 Databar Parity" and the 14-digit number text.
// The groups, finders, weights and check patterns are those of ISO/IEC 24724.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "char_vectors.h"
#include "records.h"

namespace hbx::linear {

// Bits of a DataBar item (one entry of the character values).
inline constexpr int32_t kDbValueMask = 0xFFFFFF;
inline constexpr int32_t kDbLimited = 0x08000000;
inline constexpr int32_t kDbExpanded = 0x10000000;
inline constexpr int32_t kDbReversed = 0x20000000;
inline constexpr int32_t kDbColour = 0x40000000;
inline constexpr int32_t kDbFinder = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t kDbGuard = 0xFFFFFF;      // end guard of DataBar and Expanded
inline constexpr int32_t kDbLimitedLeft = 0xFFFFFD;
inline constexpr int32_t kDbLimitedRight = 0xFFFFFE;
inline constexpr int32_t kDbMissing = -1;

constexpr bool db_is_finder(int32_t item) { return item < -1; }
constexpr int32_t db_value(int32_t item) { return item & kDbValueMask; }
constexpr bool db_is_full_guard(int32_t item) { return item != -1 && db_value(item) == kDbGuard; }
// Guards of any kind: the low 24 bits hold every bit of 0xFFFFFD.
constexpr bool db_is_guard(int32_t item) { return item != -1 && (db_value(item) & kDbLimitedLeft) == kDbLimitedLeft; }

// One character group: first set modules and widest element, second set likewise, the number of
// second-set patterns and the group's first value.
struct DataBarGroup {
    int first_modules, first_widest, second_modules, second_widest, t, g;
};

enum class DataBarCharKind { kOutside, kInside, kExpanded, kLimited };

std::span<const DataBarGroup> databar_groups(DataBarCharKind kind);

// The five module widths of DataBar finders 0-8 and Expanded finders A-F (0-5), left to right.
const std::array<int, 5> &databar_finder_widths(int index, bool expanded);

// The finder of five elements from the four sums of neighbouring widths (e1 = w1 + w2 ...), taken
// in the finder's own order: 0-8 DataBar, 0x10 + 0..5 Expanded A-F; -1 for none.
int databar_finder_index(std::array<int64_t, 4> e);

// C(n-1, r-1); 0 when n is outside 1..18, r is 0 or r > n.
int databar_combinations(int n, int r);

// The width-pattern value of n elements whose widest is at most `widest`; with flag 0 the patterns
// without a 1-module element are not counted. 0 for n <= 1.
int databar_pattern_value(std::span<const int> widths, int widest, int flag);
// Its inverse: the n widths of `value` among the patterns of `modules` modules.
std::vector<int> databar_pattern_widths(int value, int modules, int n, int widest, int flag);

// The value of a DataBar or Expanded character: p holds the 8 widths from the outer end towards
// the finder and then the adjacent finder element; n the modules (15, 16 or 17); g the finder
// element's known modules. -1 when the widths form no character.
int databar_char_value(std::span<const int, 9> p, int n, int g);

// Limited: 14 widths rebuilt from their edge distances with the module size x (times 1000); an
// anchor below 1 fixes the last width at -anchor and works backwards, else the first at anchor.
std::optional<std::array<int, 14>> databar_limited_widths(std::span<const int, 14> w, int x, int anchor);
// Limited character value of 14 module widths; -1 when none.
int databar_limited_char_value(std::span<const int, 14> m);
// Weighted sum modulo 89 of a Limited character's widths (left or right weights).
int databar_limited_weighted(std::span<const int, 14> m, bool right);
// The Limited check value of 12 module widths (odd and even sets of 8 modules); -1 when none.
int databar_limited_check_value(std::span<const int> m);
// The 14 widths of Limited check character v (0-88); empty for another value.
std::vector<int> databar_limited_check_widths(int v);

// Widths of a character item in symbol order (reversed with bit 29); empty for finders, guards,
// missing items and values outside their group table.
std::vector<int> databar_item_widths(int32_t item);

// Weighted sum of a DataBar character at position 0-3 (characters 1, 2, 3, 4) modulo 79. The
// weights run over the character's elements from its outer end (the order it is read in), so a
// character right of its finder is weighted from the right.
int databar_weighted(int32_t item, int position);
// Weighted sum of an Expanded character with weight row r modulo 211, in the same order.
int databar_expanded_weighted(int32_t item, int row);

int databar_char_geometry(CharGeometryRecord &record, int32_t item);

// "GS-1 Databar Parity": the check value the characters give, and the one the symbol carries.
int databar_parity_compute(const IntVector &chars, const ByteVector &data);
int databar_parity_read(const IntVector &chars, const ByteVector &data);

// The check value of finder pair (L, R) of a DataBar symbol; -1 for an invalid pair.
int databar_finder_pair_check(int left, int right);

// The GS1 mod-10 check digit of 13 digits.
int gs1_check_digit(std::span<const char, 13> digits);
// The 14-digit text of the DataBar number of 8 items (guard, 1, L, 2, 4, R, 3, guard); writes the
// link type (8 above 9999999999999, else 0).
void databar_number_text(ByteVector &data, const IntVector &chars);
// The 14-digit text of a 13-digit value with its check digit appended.
void gtin_text(ByteVector &data, double value);

} // namespace hbx::linear
