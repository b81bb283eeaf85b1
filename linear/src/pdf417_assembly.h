// PDF417 row assembly: the rows that the scans of a polyscan read are voted into the symbol's
// codeword matrix, the symbol is sized (row indicators of PDF417, row address patterns and the size
// table of MicroPDF417 and CC-A), corrected with Reed-Solomon over GF(929), measured for grading and
// handed to the data decoding. Also the row dump text that stands for an unassembled symbol.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "char_vectors.h"
#include "polyscan.h"
#include "records.h"

namespace hbx::linear {

class Context;

// Results of the assembly besides 0 (assembled) and the data decoding's codes.
enum : int {
    kPdfOneGroup = -1,          // one group, or two groups of different kinds
    kPdfRowsMissing = 1,        // too few rows read for the symbol's size
    kPdfStandardUnsized = 2,    // the row indicators give no size
    kPdfUncorrectable = 3,      // the codewords cannot be corrected
    kPdfMicroUnsized = 4,       // no size of the micro size table fits the rows
};

// Results of the correction.
enum : int {
    kPdfCorrectFailed = -1,
    kPdfMatrixMismatch = -2,    // the matrix does not hold the cells its information word says
    kPdfTooFewCodewords = -3,   // fewer codewords than error-correction codewords
};

// The 51 MicroPDF417 and CC-A sizes, as information words, in search order.
std::span<const uint32_t> pdf417_micro_sizes();

// The RAP offset of a micro row (0, 8, ... 48); -1 when it cannot be measured.
int pdf417_row_offset(const IntVector &row);

// The row dump text of a row (or of a combined matrix); the link type becomes -1.
void pdf417_row_text(ByteVector &text, const IntVector &row);

// Assembles the groups (the distinct decodes of a polyscan; `weights` their scan counts, 0 for a
// group that may not vote) into `combined`: codeword matrix, information word and message.
// `row_numbers` gets each group's row (0 when it has none). `row_count` gets the symbol's rows when
// it was sized, 1 for two groups or an empty row-indicator vote, else 0. Answers 0 for a symbol
// decoded complete, else one of the codes above or a data decoding code; the message of any
// non-zero answer is a row dump, never data.
int pdf417_assemble_rows(LinearResult &combined, int &row_count, std::span<int> row_numbers,
                         std::span<const LinearResult *const> groups, std::span<const int> weights);

// Extracts the data and error-correction codewords of `matrix` into `codewords` (a missing one as
// -1) and corrects them. With a quality record also the codeword yield, unused error correction and
// levels. Answers 0 or one of the correction codes.
int pdf417_correct_errors(std::vector<int> &codewords, Pdf417Quality *quality, const IntVector &matrix, uint32_t info);

// Resets the record and measures yield and unused error correction from the values the reference
// decode of each scan's decodability records found, each scan in the row it reads (the first scan
// of a row only). Answers the correction's result, -1 without an information word.
int pdf417_grade_codewords(Pdf417Quality &quality, uint32_t info, std::span<const ScanSlot> scans);

// Grades yield and unused error correction (a negative value grades -1).
void pdf417_quality_grades(Pdf417Quality &quality, int fracgrades);

// The descriptor's data operation: the row dump for a single scan (information word 0 or -1), else
// the corrected and decoded message.
int pdf417_chars_to_data(const Context &ctx, ByteVector &data, const IntVector &chars);

} // namespace hbx::linear
