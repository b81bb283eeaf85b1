// Check characters: for each check descriptor of the symbology rows a compute function (the value
// the decoded content gives) and a read function (the value the symbol carries), and the two
// drivers that record a check in a scan's check record while decoding.
//
// Every function answers the check value (an ASCII code for the symbologies whose characters are
// ASCII codes, a code value otherwise), -1 when a character it needs is missing or was not read
// (value -1, byte 0xFF), and -2 when the check does not apply.
#pragma once

#include <cstdint>

#include "char_vectors.h"
#include "records.h"
#include "symbology.h"

namespace hbx::linear {

inline constexpr int kCheckUnreadable = -1;
inline constexpr int kCheckNotApplicable = -2;

// Reads of the character the symbol carries.
int read_second_last(const IntVector &chars, const ByteVector &data);
int read_third_last(const IntVector &chars, const ByteVector &data);
int read_last_byte(const IntVector &chars, const ByteVector &data);

// EAN/UPC: the mod-10 check digit of the main part (before the space of an add-on), and where the
// message holds the one read.
int ean_check_digit(const IntVector &chars, const ByteVector &data);
int ean_read_check_digit(const IntVector &chars, const ByteVector &data);
// EAN/UPC add-on: the digit its set pattern stands for (2 digits: the set-B bits; 5 digits: the
// parity table) against the value its digits give.
int addon_parity_pattern(const IntVector &chars, const ByteVector &data);
int addon_parity_value(const IntVector &chars, const ByteVector &data);

// Code 39 modulo 43: the plain sum of the data characters, and the sum weighted 1, 2, 3 ... from
// the last data character.
int code39_mod43_plain(const IntVector &chars, const ByteVector &data);
int code39_mod43_weighted(const IntVector &chars, const ByteVector &data);

// ITF: weights 3, 1, 3 ... from the last digit before the check digit, modulo 10.
int mod10_weighted(const IntVector &chars, const ByteVector &data);
// The GTIN-14 check digit of a 14-byte message, and the one it carries; -2 for other lengths.
int gtin14_check_digit(const IntVector &chars, const ByteVector &data);
int gtin14_read_check_digit(const IntVector &chars, const ByteVector &data);

int codabar_mod16(const IntVector &chars, const ByteVector &data);
int code128_mod103(const IntVector &chars, const ByteVector &data);
int msi_mod10(const IntVector &chars, const ByteVector &data);
int msi_mod11(const IntVector &chars, const ByteVector &data);
int code93_check_c(const IntVector &chars, const ByteVector &data);
int code93_check_k(const IntVector &chars, const ByteVector &data);

// The drivers, for descriptor d with check method `method` (the symbology's "cdmthd" value): the
// check is made when the method is not 0 or d may reject; a mismatch then rejects the decode
// (answer -1, the record untouched) when the method is not 0 and d may reject. Otherwise the
// record gets both values (-2 and -2 when the check was not made or does not apply) and 0 is
// answered. The character driver records state 0, the data driver state 1.
int check_with_characters(CheckRecord &record, const CheckDescriptor &d, int32_t method, const IntVector &chars,
                          const ByteVector &data);
int check_with_data(CheckRecord &record, const CheckDescriptor &d, int32_t method, const IntVector &chars,
                    const ByteVector &data);

} // namespace hbx::linear
