/*
 * Turns one analysed element into the lines shown to a user. A caller asks for the field count
 * first, then for the text of field j, which repeats the count to check its range. The text step
 * cuts the field's bytes out of the element's data, lets a recorded problem that touches them
 * replace the value, and otherwise formats by field kind. Results leave through field_text, which
 * puts the title in front. Decimals, amounts and temperatures come from the number already stored
 * in the element, while dates are parsed again from the bytes.
 */
#include "display_fields.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include <hbx/fmt.h>
#include <hbx/gsrules.h>
#include <hbx/platform.h>

#include "value_checks.h"

namespace hbx::gs1 {
namespace {

// True for an empty text too, so date_value still has to check the length.
bool all_digits(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return is_digit(uint8_t(c)); });
}

// Needs digits at both positions and does no checking; date_value tests digits and size first.
int two(std::string_view s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// YYMMDD, YYYYMMDD or MMYY written as the user's locale writes dates; nullptr when the text is no date.
Text date_value(std::string_view shown, bool &invalid, const LocalDate &today)
{
    // Set up front so that the early returns below report an invalid date without setting it
    // themselves.
    invalid = true;
    if (!all_digits(shown))
        return nullptr;
    int year, month, day;
    if (shown.size() == 8) {
        year = two(shown, 0) * 100 + two(shown, 2);
        month = two(shown, 4);
        day = two(shown, 6);
    } else if (shown.size() == 6) {
        // Two-digit years depend on today's year: in 2025, 75 becomes 2075 but 76 becomes 1976.
        year = complete_year(two(shown, 0), today.year);
        month = two(shown, 2);
        day = two(shown, 4);
    } else if (shown.size() == 4) {
        year = complete_year(two(shown, 2), today.year);
        month = two(shown, 0);
        day = 0;
    } else {
        return nullptr;
    }
    // The month is tested before days_in_month uses it. Day 00 passes here and is resolved below,
    // after the date counts as valid.
    if (month < 1 || month > 12 || day > days_in_month(year, month))
        return nullptr;
    invalid = false;
    // MMYY always takes this path: 0224 gives 29 February 2024.
    if (day == 0)
        day = days_in_month(year, month); // day 00: the month's last day
    char buf[64];
    // A formatting failure returns nullptr with invalid already false, so the caller shows the
    // unknown-error message instead of the invalid-date one.
    if (format_local_date(buf, sizeof buf, year, month, day) == 0)
        return nullptr;
    return copy_text(buf);
}

// Name and code of a country or currency: "Germany (276)".
Text name_with_code(int32_t name_id, std::string_view shown, MessageCatalog &messages)
{
    // Takes at most three bytes and replaces those outside printable ASCII with '?', so stray
    // bytes cannot break the UTF-8 of the composed text.
    std::string code(shown.substr(0, 3));
    for (char &c : code)
        if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F)
            c = '?';
    return Text(afmt("%s (%s)", messages.text(name_id), code.c_str()));
}

} // namespace

// Expects a real calendar date, because mktime would silently roll an impossible one over into the
// next month. mktime also fills in the weekday, which a locale's date format may print.
size_t format_local_date(char *buf, size_t size, int year, int month, int day)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12; // far from any daylight-saving switch
    t.tm_isdst = -1;
    std::mktime(&t);
    return utf8_strftime(buf, size, "%x", &t);
}

Text field_text(int32_t title_id, int32_t problem_id, const char *value, MessageCatalog &messages)
{
    // The problem wins over the value; a null value without a problem becomes the unknown-error
    // text.
    const char *shown = problem_id != 0 ? messages.text(problem_id) : value != nullptr ? value : messages.text(kMsgUnknownError);
    if (title_id == kWholeDataTitle)
        return copy_text(shown);
    return Text(afmt("%s: %s", messages.text(title_id), shown));
}

// Returns 0 when there is nothing to add to the raw data. Several fields, or one with its own
// title, are counted without looking at problems; the tests further down concern only a single
// field covering the whole data.
int display_field_count(const FieldView &v)
{
    const Element &e = v.element;
    if (e.ai_index < 0)
        return 0;
    const auto &fields = v.fields.fields;
    if (fields.size() != 1)
        return int(fields.size());
    const FieldDef &f = fields.front();
    if (f.title_id != kWholeDataTitle)
        return 1;
    // These kinds would come out of display_field_text as the unchanged data.
    switch (f.kind) {
    case kText:
    case kNumber:
    case kTime:
    case kWinding:
    case kSpliceCount:
        return 0;
    default:
        break;
    }
    if (e.problems & (AICW_P_NON_NUMERIC | AICW_P_DISALLOWED_CHAR))
        return 0;
    if (e.data_length < ai_row(e.ai_index)->min_length)
        return 0;
    // These kinds print e.value, which means something only when value_valid was set.
    if (f.kind == kDecimal || f.kind == kAmount || f.kind == kTemperature)
        return e.value_valid & 1;
    return 1;
}

Text display_field_text(const FieldView &v, int j, MessageCatalog &messages, const LocalDate &today)
{
    const int count = display_field_count(v);
    if (count < 1 || j < 0 || j >= count || size_t(j) >= v.fields.fields.size())
        return nullptr;
    const Element &e = v.element;
    const FieldDef &f = v.fields.fields[size_t(j)];
    // Signed on purpose: an offset beyond the data makes this negative, and the clamp turns that
    // into length 0. With 5 data bytes, offset 3 and length 6, available is 2 and two bytes are
    // shown.
    const long available = long(v.data.size()) - f.offset;
    const size_t shown_length = size_t(std::clamp<long>(std::min<long>(f.length, available), 0, long(v.data.size())));
    const std::string_view shown =
        shown_length ? v.data.substr(std::min(size_t(f.offset), v.data.size()), shown_length) : std::string_view();

    // The problem bits describe the whole element, so this test and the next two also look at the
    // field itself; intact fields keep their values. The order decides which message wins when
    // several apply.
    if (f.length > available && (e.problems & AICW_P_WRONG_LENGTH))
        return field_text(f.title_id, kMsgWrongLength, nullptr, messages);
    if ((e.problems & AICW_P_DISALLOWED_CHAR) &&
        std::any_of(shown.begin(), shown.end(), [](char c) { return outside_cset82(uint8_t(c)); }))
        return field_text(f.title_id, kMsgDisallowedChar, nullptr, messages);
    if ((e.problems & AICW_P_NON_NUMERIC) && f.numeric == 0 && !all_digits(shown))
        return field_text(f.title_id, kMsgNonNumeric, nullptr, messages);

    switch (f.kind) {
    case kDecimal:
    case kAmount: {
        // The last digit of the AI is the number of decimals: 3102 prints 1.25 with two.
        const char last = v.fields.ai[0] ? v.fields.ai[std::strlen(v.fields.ai) - 1] : 0;
        if (!is_digit(uint8_t(last)))
            return field_text(f.title_id, kMsgNonNumeric, nullptr, messages);
        int decimals = last - '0';
        // Amounts show at least two decimals, so 12.5 with a last digit of 1 prints as 12.50.
        if (f.kind == kAmount)
            decimals = std::max(decimals, 2);
        Text value(afmt("%.*f", decimals, e.value));
        return field_text(f.title_id, 0, value.get(), messages);
    }
    case kDate: {
        bool invalid = false;
        Text value = date_value(shown, invalid, today);
        return field_text(f.title_id, invalid ? kMsgInvalidDate : 0, value.get(), messages);
    }
    case kCountry:
    case kCurrency: {
        // The name comes from the message id stored in the field; the shown bytes supply only the
        // code in brackets.
        Text value = name_with_code(f.value_id, shown, messages);
        return field_text(f.title_id, 0, value.get(), messages);
    }
    case kTemperature: {
        Text value(afmt("%.2f", e.value));
        return field_text(f.title_id, 0, value.get(), messages);
    }
    default: {
        // The view has no terminating zero and field_text takes a C string, hence the copy.
        const std::string value(shown);
        return field_text(f.title_id, 0, value.c_str(), messages);
    }
    }
}

} // namespace hbx::gs1
