// What can be wrong with a scan: the decode errors the symbologies report and the scan-flag bits a
// scan keeps, with the mapping from one to the other and the texts.
#pragma once

#include <cstdint>

namespace hbx::linear {

enum DecodeError : int {
    kNoError = 0,
    kParity = -200,             // "Incorrect parity in EAN/UPC"
    kNotAllowedChar = -199,
    kUnexpectedAddon = -195,
    kAddonLength = -194,
    kNoDataChars = -193,
    kBadChar = -192,
    kNoStart = -191,
    kNoStop = -190,
    kBadStart = -189,
    kBadCentre = -188,
    kBadStop = -187,
    kAddonError = -186,
    kUnexpectedStartStop = -185,
    kBadStructure = -184,
    kEmpty = -183,
    kDecodeFailed = -182,
    kTooShort = -99,
    kSubOptimalPacking = -91,   // has no text of its own
};

// Scan-flag bits (the name shown to the user in the comment).
enum ScanFlag : uint32_t {
    kFlagTooShort = 1u << 0,            // "Too short"
    kFlagSubOptimal = 1u << 1,          // "Sub-optimal packing"
    kFlagParity = 1u << 3,              // "Parity"
    kFlagNotDigit = 1u << 4,            // "Not digit"
    kFlagInvalidAddon = 1u << 5,        // "Unexpected or invalid addon"
    kFlagAddonLength = 1u << 6,         // "Addon length"
    kFlagNoChars = 1u << 7,             // "No characters"
    kFlagBadChar = 1u << 8,             // "Bad character"
    kFlagIncorrectStart = 1u << 9,      // "Incorrect start"
    kFlagIncorrectStop = 1u << 10,      // "Incorrect stop"
    kFlagBadStart = 1u << 11,           // "Bad start"
    kFlagBadCentre = 1u << 12,          // "Bad centre"
    kFlagBadStop = 1u << 13,            // "Bad stop"
    kFlagAddonDelimiter = 1u << 14,     // "Addon delimiter"
    kFlagUnexpectedStartStop = 1u << 15, // "Unexpected start/stop"
    kFlagBadStructure = 1u << 16,       // "Bad structure"
    kFlagNoCode = 1u << 17,             // "No code"
    kFlagDecodeFail = 1u << 18,         // "Decode fail": also a scan kept without a decode
    kFlagCheckChar = 1u << 19,          // "Check character"
    kFlagBadData = 1u << 20,            // "Bad character": a data byte 0xFF
    kFlagFormat = 1u << 21,             // "Format"
    kFlagMarginInfringement = 1u << 22, // "Margin infringement"
    kFlagBadSymbology = 1u << 23,       // "Bad symbology"
    kFlagMismatched = 1u << 24,         // "Mismatched scan"
    kFlagRdaFailed = 1u << 25,          // "RDA failed"
    kFlagNegative = 1u << 26,           // "Negative"
    kFlagWavelength = 1u << 27,         // "Wavelength"
    kFlagNoDecode = 1u << 28,           // "No decode"
    kFlagGlobalThreshold = 1u << 29,    // "Global threshold"
    kFlagTransmitted = 1u << 30,        // "Transmitted light mode"
    kFlagUnknown = 1u << 31,            // "Unknown"
};

// Flags that make a scan unusable: it never votes and never counts as agreeing.
inline constexpr uint32_t kFatalFlags = 0x121FFFD8;

// The scan-flag word of a decode error: 0 for no error, bit 31 for a code not in the table.
uint32_t error_flag_bit(int code);

// The text of a decode error; "Unknown" for a code without one.
const char *error_text(int code);

// The name of scan-flag bit 0..31.
const char *scan_flag_name(int bit);

} // namespace hbx::linear
