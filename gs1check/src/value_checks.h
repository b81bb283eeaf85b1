// Value rules of GS1 element data: check digits, check-character pairs, dates, times and decimals.
// Each ORs problem bits into the element it is given.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "element.h"

namespace hbx::gs1 {

using Bytes = std::span<const uint8_t>;

inline bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }

// GS1 modulo 10 over the digits before the check digit.
void gs1_check_digit(Bytes digits, uint8_t check, Element &e);
// GS1 check-character pair over data whose last two bytes are the pair.
void gs1_check_pair(Bytes data, Element &e);
// Reads the bytes as an integer with `decimal_digit` ('0'..'9') implied decimals into e.value.
bool read_decimal(uint8_t decimal_digit, Bytes data, Element &e);
void check_date(std::string_view ai, Bytes data, const LocalDate &today, Element &e);
void check_time(std::string_view ai, Bytes data, Element &e);

// Full year of a two-digit year: within 49 years ahead and 50 years back of the current year.
int complete_year(int yy, int current_year);
int days_in_month(int year, int month);

// The 12 printable ASCII characters outside GS1 CSET 82, and everything that is not printable.
bool outside_cset82(uint8_t b);

} // namespace hbx::gs1
