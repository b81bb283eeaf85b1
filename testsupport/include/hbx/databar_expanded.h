// Test support: GS1 DataBar Expanded symbols built from their data characters, for bit streams that
// zint's encoder never writes. The check character, finder patterns and guards are added as
// ISO/IEC 24724 gives them.
#pragma once

#include <string>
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

// Bit streams of GS1 compressed data as strings of '0' and '1', the codes as an encoder writes them:
// `value` in `n` bits; digit pairs in numeric mode ('F' for FNC1); digits, FNC1 ('F') and capitals
// in alphanumeric mode, or with `iso646` in ISO/IEC 646 mode, which has lower-case letters too.
std::string gs1_bits(int value, int n);
std::string gs1_numeric(std::string_view pairs);
std::string gs1_text(std::string_view chars, bool iso646 = false);

} // namespace hbx::test
