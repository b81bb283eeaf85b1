// Intel HEX firmware files, read and checked whole before anything goes to a reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hbx::reader {

// The value of a hexadecimal digit, -1 for any other character.
int hex_digit(char c);

// One data record: bytes for the controller's RAM at a 16-bit address.
struct HexRecord {
    uint16_t address = 0;
    std::vector<uint8_t> data;
};

struct HexFile {
    enum class Status { ok, line_too_long, bad_record };
    Status status = Status::ok;
    std::vector<HexRecord> records; // data records with bytes, in file order
    size_t bad_line = 0;            // 1-based token number of the failure
    std::string why;                // what is wrong with it
};

// Longest token the reader of firmware files accepts; one of this length or more is refused.
inline constexpr size_t kHexTokenLimit = 255;

// Parses the whitespace-separated records of text. Every record starts with ':', holds only
// hexadecimal digits, is exactly 11 + 2 x count characters long and sums to 0 with its checksum.
// Type 00 is data (it must not run past 64 KiB), 01 ends the file (required), 02 and 04 pass only
// when they keep the upper address 0, 03 and 05 are skipped, every other type is refused.
HexFile parse_hex(std::string_view text);

} // namespace hbx::reader
