// The "RSS" row of the symbology table: GS1 DataBar (omnidirectional, truncated and the rows of
// the stacked variants), DataBar Limited and DataBar Expanded (and Expanded Stacked segments)
// found and decoded from the element ring, validated, turned into message data, and the scans of
// one symbol (stacked rows, Expanded segments) joined into one message.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "char_vectors.h"
#include "records.h"
#include "symbology.h"

namespace hbx::linear {

class Context;
struct ElementRing;

// Start-code bits of databar_find_start.
enum : int {
    kDbStartForward = 0x01,
    kDbStartReversed = 0x02,
    kDbStartExpForward = 0x04,
    kDbStartExpReversed = 0x08,
    kDbStartLimForward = 0x10,
    kDbStartLimReversed = 0x20,
    kDbStartExpFinderFirst = 0x40,
};

// Expanded data conversion and combination answers.
enum : int {
    kDbComplete = 0,
    kDbIncomplete = 2,
    kDbErrBadBits = -395,
    kDbErrBadData = -396,
    kDbErrRepeatedFinder = -398,
    kDbErrSecondFinderD2 = -9993,
    kDbErrSecondFinder = -9994,
    kDbErrTooManyChars = -9998,
    kDbErrSequence = -9999,
};

// Bit 0: a finder read forwards starts at p; bit 1: one read in reverse.
int databar_finder_shape(const ElementRing &ring, int p);
// The finder item of the five elements at q (direction 1 forward, 2 reverse), -1 for none.
int32_t databar_finder_value(const ElementRing &ring, int q, int direction, bool colour);

int databar_find_start(const Context &ctx, int pos, uint32_t start_word, const SymbologyDescriptor &row);
int databar_decode_chars(Context &ctx, IntVector &chars, int pos, int newest, int start_code, uint32_t struc);
int databar_validate(const Context &ctx, const IntVector &chars);
int databar_to_data(const Context &ctx, ByteVector &data, const IntVector &chars);
int databar_init_tables();

// 0, -1 (a missing item with struc bit 0), -2 or -3 (first or last not a full guard, bit 2).
int databar_structure_check(const IntVector &chars, uint32_t struc);
// Items in reverse order with their direction bits turned.
void databar_reverse_items(IntVector &chars);

// The finder-sequence check of an Expanded vector: 0 complete, 2 incomplete, or an error code;
// `finders` the number of finders found.
struct ExpandedSequence {
    int result = kDbIncomplete;
    int finders = 0;
    int method = -1; // method code of the first data character, -1 when not read
};
ExpandedSequence databar_expanded_sequence(const IntVector &chars);

// The ISO/IEC 24724 finder sequence of n (2-11) Expanded finders as finder items without colour
// mark (forward 0x90000000 + index, reversed 0xB0000000 + index); empty for another n.
std::vector<int32_t> databar_sequence_keys(int n);

// The Expanded data conversion: writes the element string or the text of an incomplete or bad
// vector; 0, 2 (incomplete) or an error code.
int databar_expanded_data(ByteVector &data, const IntVector &chars);

// Joins the scans of a group of DataBar reads (stacked rows, Expanded segments) into `combined`;
// marks[i] becomes 1 for each scan used. 0 complete, 2 incomplete, or a negative code.
int databar_combine_scans(LinearResult &combined, std::span<int> marks, std::span<const LinearResult *const> scans);

// Whether two DataBar reads of the same length hold the same characters. The colour mark of an
// Expanded read's end guards says which way its line crossed the symbol, and a read combined from
// several lines sets them its own way: they are not compared.
bool databar_same_characters(const IntVector &a, const IntVector &b);

} // namespace hbx::linear

namespace hbx::linear {

// Decodability of a graded DataBar scan: the symbol read again from its bar records (DataBar,
// then Limited, then Expanded), one record per guard, character and finder recognised.
//
// State per thread: the votes on the four DataBar characters are kept from one measurement to the
// next on the calling thread until a measurement returns records (or databar_init_tables runs
// there), so the scans of one thread vote among themselves and never with another's.
int databar_decodability(const Context &ctx, DecodabilityList &list, IsoValues &iso, uint32_t info);

// Decodability of n widths (any unit) of m modules: the smallest margin of a neighbouring pair's
// sum to a whole number of modules, doubled (1 at best, 0 halfway); 1 for n <= 1.
float databar_char_decodability(std::span<const int> widths, int m);

// Forgets the votes (the library's initialisation does).
void databar_reset_votes();

} // namespace hbx::linear
