// Readable tokens for the character values of a decode, one per value, as the result tree shows them
// beside each character: digits with their parity set, Code 128 code-set changes and function
// characters, DataBar finders and guards, PDF417 clusters and row indicators.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hbx::linear {

// One text per value, in order, for `symbology` (a Symbology). A text may be empty (the value has
// no token, such as the EAN/UPC add-on gap); the control character 0 of Code 128 set A is a text of
// one NUL byte.
std::vector<std::string> char_texts(int symbology, std::span<const int32_t> values);

} // namespace hbx::linear
