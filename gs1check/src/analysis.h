// Splits a GS1 element string into elements, writes its bracketed form and finds every problem.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ai_table.h"
#include "element.h"

namespace hbx::gs1 {

inline constexpr uint8_t kFnc1 = 0x80; // FNC1 as decoders deliver it
inline constexpr uint8_t kGs = 0x1D;   // ASCII group separator

inline bool is_separator(uint8_t b) { return b == kFnc1 || b == kGs; }

// Problem bits a caller flag suppresses.
inline constexpr uint32_t kMaskOrder = 0xC0000;
inline constexpr uint32_t kMaskGs = 0x400000;
inline constexpr uint32_t kMaskFnc1After = 0x800004;

// Analyses input into elements (with their fields, one per element, in input order), writing the
// bracketed form into cooked (bytes beyond its size are dropped). The mask bits are cleared from
// every element's problems. Returns the element count; cooked_length receives the bytes written.
int analyse_elements(std::span<const uint8_t> input, std::vector<Element> &elements,
                     std::vector<ElementFields> &fields, std::span<char> cooked, int &cooked_length,
                     uint32_t mask, const LocalDate &today);

} // namespace hbx::gs1
