/*
 * Maps a decode error code to a bit of the scan-flag word and to a text, and names the flag bits.
 * Both error lookups search one constant table, while the bit names come from a separate list
 * indexed by bit number. No state is kept, so calls may come in any order.
 */
#include "scan_flags.h"

#include <array>

namespace hbx::linear {

namespace {

struct ErrorEntry {
    int code;
    // Bit number, not a mask: 3 for kParity yields 1u << 3 = 8. The -1 of kNoError must never
    // reach the shift.
    int bit;
    const char *text; // null: the code has no text of its own
};

constexpr std::array<ErrorEntry, 19> kErrors{{
    {kParity, 3, "Incorrect parity in EAN/UPC"},
    {kNotAllowedChar, 4, "Not an allowed character/digit"},
    {kUnexpectedAddon, 5, "Unexpected EAN/UPC addon"},
    {kAddonLength, 6, "EAN/UPC addon of incorrect length"},
    {kNoDataChars, 7, "No data characters in the code"},
    {kBadChar, 8, "Bad character in the code"},
    {kNoStart, 9, "No start character"},
    {kNoStop, 10, "No stop character"},
    {kBadStart, 11, "Bad or incorrect start character"},
    {kBadCentre, 12, "Bad or incorrect centre guard character"},
    // The two spaces are the text users and stored reports know.
    {kBadStop, 13, "Bad or incorrect stop  character"},
    {kAddonError, 14, "Addon error"},
    {kUnexpectedStartStop, 15, "Unexpected start or stop character"},
    {kBadStructure, 16, "Invalidly structured barcode"},
    {kEmpty, 17, "Empty barcode"},
    {kDecodeFailed, 18, "Decode failed"},
    {kTooShort, 0, "Code shorter than minimum allowed length"},
    {kSubOptimalPacking, 1, nullptr},
    {kNoError, -1, "No error"},
}};

const ErrorEntry *find_error(int code)
{
    for (const auto &e : kErrors)
        if (e.code == code)
            return &e;
    return nullptr;
}

// Position is the bit number, so reserved bit 2 needs its placeholder; dropping an entry would
// shift later names and leave a null pointer at the end.
constexpr std::array<const char *, 32> kFlagNames{
    "Too short", "Sub-optimal packing", "Reserved", "Parity", "Not digit",
    "Unexpected or invalid addon", "Addon length", "No characters", "Bad character",
    "Incorrect start", "Incorrect stop", "Bad start", "Bad centre", "Bad stop", "Addon delimiter",
    "Unexpected start/stop", "Bad structure", "No code", "Decode fail", "Check character",
    "Bad character", "Format", "Margin infringement", "Bad symbology", "Mismatched scan",
    "RDA failed", "Negative", "Wavelength", "No decode", "Global threshold",
    "Transmitted light mode", "Unknown",
};

} // namespace

uint32_t error_flag_bit(int code)
{
    // Returns before the lookup because shifting by this entry's bit, -1, would be undefined.
    if (code == kNoError)
        return 0;
    const ErrorEntry *e = find_error(code);
    return e ? 1u << e->bit : kFlagUnknown;
}

const char *error_text(int code)
{
    const ErrorEntry *e = find_error(code);
    // An absent code and an entry with null text, such as kSubOptimalPacking, both end in the
    // fallback.
    return e && e->text ? e->text : "Unknown";
}

const char *scan_flag_name(int bit)
{
    return bit >= 0 && bit < 32 ? kFlagNames[static_cast<std::size_t>(bit)] : "Unknown";
}

} // namespace hbx::linear
