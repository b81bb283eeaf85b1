// PDF417 data decoding: the corrected data codewords of a PDF417, MicroPDF417 or composite
// component turned into message bytes (text, byte and numeric compaction, shifts, reader
// initialisation, ECI and macro codewords, the MicroPDF417 macro headers) or, for CC-A, CC-B and
// CC-C, into the GS1 element string of the component.
#pragma once

#include <cstdint>
#include <span>

#include "char_vectors.h"
#include "gs1_compressed.h"

namespace hbx::linear {

// Decoding kinds.
enum Pdf417Kind : int {
    kPdfKindStandard = 30,
    kPdfKindMicro = 31,
    kPdfKindCcA = 32,
    kPdfKindCcB = 33,
    kPdfKindCcC = 34,
};

// Codes of the data decoding.
enum : int {
    kPdfDataNoVector = -1,
    kPdfDataNone = -2,       // no codewords, no information word, or (composite) no bits
    kPdfDataBadStart = -3,   // bad first codeword, bad length, or a codeword out of range
    kPdfDataGs1Failed = -3,  // composite: the GS1 decoding of its bits failed
    kPdfDataNoComposite = -4, // composite structure missing, or the component gave no element string
    kPdfDataBadControl = -5, // a control codeword not allowed where it stands
    kPdfDataBadCompaction = -6,
};

// The message of the `info`-described symbol whose data and error-correction codewords are
// `codewords` (data first). On success the data vector's bytes and link type are replaced; on
// failure it is left as it was.
int pdf417_decode_codewords(ByteVector *data, std::span<const int> codewords, const uint32_t *info);

// The compaction decoding of `codewords` (the data codewords only) for `kind`, appended to out.
int pdf417_decode_data(ByteVector &out, std::span<const int> codewords, int kind);

// The bits of CC-A data codewords: groups of seven base-928 codewords, each group of n codewords
// giving 10n - 1 bits.
Gs1Bits pdf417_cca_bits(std::span<const int> codewords);

// The GS1 element string of a composite component; replaces data's bytes on success.
int pdf417_decode_composite(ByteVector &data, std::span<const int> codewords, int kind);

} // namespace hbx::linear
