// Display fields of an analysed element: composite data split into titled parts, and decoded values
// (decimals, amounts, dates in the user's format, country and currency names).
#pragma once

#include <string_view>

#include "ai_table.h"
#include "element.h"
#include "messages.h"
#include "text.h"

namespace hbx::gs1 {

struct FieldView {
    const Element &element;
    const ElementFields &fields;
    std::string_view data; // the element's data in the bracketed text
};

int display_field_count(const FieldView &v);
// Text of field j, or nullptr when j is out of range.
Text display_field_text(const FieldView &v, int j, MessageCatalog &messages, const LocalDate &today);

// "title: shown", or the shown text alone for a whole-data field; shown is the problem's message when
// problem_id is not 0, else the value, else "Unknown error".
Text field_text(int32_t title_id, int32_t problem_id, const char *value, MessageCatalog &messages);

// The date as the user's locale writes it ("%x"); 0 when it does not fit or fails.
size_t format_local_date(char *buf, size_t size, int year, int month, int day);

} // namespace hbx::gs1
