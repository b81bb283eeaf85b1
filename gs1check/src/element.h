// What the analysis records about one element of an element string.
#pragma once

#include <cstdint>

namespace hbx::gs1 {

struct Element {
    int32_t ai_index = -1;    // AI table row; -1 for an unrecognised piece
    int32_t split_index = -1; // field-split row; -1 when the AI has none
    uint32_t problems = 0;
    int32_t start = 0;         // input offset of the element ("(" in bracketed form)
    int32_t prefix_length = 0; // input bytes of brackets, AI digits and extra digit
    uint8_t value_valid = 0;   // a numeric value was read (decimal, amount, temperature)
    int32_t data_length = 0;   // data bytes read (an unrecognised piece: its length)
    int32_t check_position = 0;
    char check_found = 0;    // check character in the data, 0 when not checked
    char check_expected = 0; // computed check character, '?' when none results
    char check_expected2 = 0; // second character of a check-character pair, 0 otherwise
    double value = 0;
    int32_t next = 0; // input offset after the element
    int32_t cooked_start = 0;
    int32_t cooked_end = 0;
};

// Today's local date as the date rules see it.
struct LocalDate {
    int year;
    int month; // 1 .. 12
    int day;   // 1 .. 31
};

} // namespace hbx::gs1
