// Data segments of a symbol: the data bit stream rebuilt from the corrected blocks, split into
// segments by their mode indicators, each segment decoded, and the message assembled with its escapes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qr_symbol.h"

namespace hbx::qr {

// What decoding the data leaves behind.
struct DataRead {
    std::vector<uint8_t> bit_stream; // one byte 0 or 1 per bit
    std::vector<DataSegment> segments;
    std::string message;             // escaped: "\\" for a backslash, "\\1" for FNC1 in FNC1 mode
    int32_t fnc1_first = 0;
    int32_t fnc1_second = 0;         // application indicator; 0 none
    int32_t eci_present = 0;
};

// Segment read results below 0 (all give a data error).
enum SegmentError : int {
    SegmentTruncated = -1,       // a header or character runs past the stream
    SegmentUndefinedMode = -2,   // mode indicator 3 (Structured Append), 6 or 10 to 15; a reserved ECI prefix
    SegmentBadNumeric = -3,      // numeric remainder not 0, 4 or 7 bits, or a group above its digit range
    SegmentBadAlphanumeric = -4, // alphanumeric remainder not 0 or 6 bits, or a value beyond the 45-character set
    SegmentPartialCharacter = -5 // byte or Kanji segment not a whole number of characters
};

// The reader's position in a data bit stream.
struct SegmentParser {
    std::span<const uint8_t> bits;
    int version = 1;
    size_t position = 0;       // bit position of the current segment's mode indicator
    std::string bytes;         // decoded bytes of the current segment
    int32_t mode = ModeTerminator;
};

// Mode name the text report prints ("Numeric", "Alphanumeric", "Kanji", "Byte", "FNC1 (1st pos)",
// "FNC1 (2nd pos)", "ECI", "Terminator"); "?" for another index.
const char *mode_name(int mode);

// Bits of the character count indicator of a counted mode (Numeric, Alphanumeric, Kanji, Byte) in a
// version (ISO/IEC 18004 Table 3); 0 for other modes.
int count_bits(int mode, int version);

// Reads the segment at the parser's position: its bits (> 0) with the mode and decoded bytes in the
// parser, 0 when fewer than 4 bits remain, or a SegmentError. The position is not moved.
int read_segment(SegmentParser &p);

// Splits the bit stream into segments and assembles the message. Returns HBXQR_SUCCESS or
// HBXQR_DATA_ERROR; after an error the segments read before it stay and make the message.
int decode_bit_stream(int version, std::span<const uint8_t> bits, DataRead &out);

// The data bit stream from the blocks' data codewords (corrected values where corrected), then
// decode_bit_stream.
int decode_data(int version, std::span<const hbxqr_codeword> codewords, std::span<const Block> blocks,
                DataRead &out);

// Fills the texts of the segments and the message from their bytes (ECI: the designator with at least
// six digits; others: the bytes with the escapes of FNC1 mode and doubled backslashes).
void assemble_message(DataRead &out);

// The ECI designator a segment carries (its bytes, most significant first).
uint32_t eci_designator(const DataSegment &segment);

// AIM symbology identifier modifier: 1 plain, 2 ECI, 3 FNC1 first, 4 FNC1 first with ECI,
// 5 FNC1 second, 6 FNC1 second with ECI.
int aim_modifier(int32_t fnc1_first, int32_t fnc1_second, int32_t eci_present);

// The step on a symbol record: fills bit_stream, segments, message and the FNC1 and ECI fields from its
// codewords and blocks; sets status 9 on a data error. Does nothing when the status is not 0.
void decode_data(Symbol &s);

} // namespace hbx::qr
