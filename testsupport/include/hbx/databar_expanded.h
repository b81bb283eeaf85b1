// Test support: GS1 DataBar Expanded symbols built from their data characters, for bit streams that
// zint's encoder never writes. The check character, finder patterns and guards are added as
// ISO/IEC 24724 gives them.
#pragma once

#include <string_view>
#include <vector>

#include <hbx/symbol_render.h>

namespace hbx::test {

// The 12-bit data characters of a bit stream of '0' and '1' (other characters are spacing), which
// the caller has padded to a whole number of characters; throws std::invalid_argument otherwise.
std::vector<int> databar_expanded_chars(std::string_view bits);

// A one-row DataBar Expanded of 3 to 21 data characters (values 0-4095), `height` modules tall;
// throws std::invalid_argument for others.
Symbol databar_expanded_symbol(const std::vector<int> &data_chars, double height = 34);

} // namespace hbx::test
