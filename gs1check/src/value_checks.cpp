/*
 * Checks the values inside GS1 elements: check digits and pairs, decimals, dates and times. The
 * checks write their findings into the Element passed in. Problem bits are only added and never
 * cleared here, so several checks can run on one element and their results accumulate. The caller
 * passes just the bytes a check concerns, with the AI where the rules differ by AI. The small
 * character and calendar helpers are also used when values are displayed.
 */
#include "value_checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <hbx/gsrules.h>

namespace hbx::gs1 {
namespace {

// Weights of the check-character pair, rightmost character first (GS1 General Specifications 7.9.5).
constexpr std::array<int, 23> kPairWeights{2,  3,  5,  7,  11, 13, 17, 19, 23, 29, 31, 37,
                                           41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83};
constexpr char kPairAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";

// Value of a character in GS1 CSET 82: its position among the 82 characters in ASCII order.
int cset82_value(uint8_t b)
{
    if (outside_cset82(b))
        return -1;
    // Counts the allowed characters below b: '!' is 0, '"' is 1, '%' is 2 because '#' and '$' are
    // skipped, and 'A' is 29.
    int v = 0;
    for (uint8_t c = 0x21; c < b; ++c)
        if (!outside_cset82(c))
            ++v;
    return v;
}

int two_digits(Bytes d, size_t at) { return (d[at] - '0') * 10 + (d[at + 1] - '0'); }

bool is_one_of(std::string_view ai, std::initializer_list<std::string_view> list)
{
    for (std::string_view s : list)
        if (ai == s)
            return true;
    return false;
}

} // namespace

bool outside_cset82(uint8_t b)
{
    // The 12 listed characters are taken from the 94 visible ASCII ones, leaving 82. The length
    // must match the list: a larger one would take in the terminating zero. Space is outside the
    // set too.
    return b < 0x21 || b >= 0x7F || std::memchr("#$@[]\\`{}|~^", b, 12) != nullptr;
}

// Picks the century that puts the year between 49 years back and 50 ahead. In 2025, 76 is 51 ahead
// and becomes 1976, while 75 becomes 2075; in 2060, 10 is 50 behind and becomes 2110.
int complete_year(int yy, int current_year)
{
    const int century = current_year - current_year % 100;
    const int d = yy - current_year % 100;
    if (d > 50)
        return century - 100 + yy;
    if (d < -49)
        return century + 100 + yy;
    return century + yy;
}

// Returns 0 for an impossible month, so the array is not read out of range. Century years are leap
// only when divisible by 400: 2000 is, 1900 is not.
int days_in_month(int year, int month)
{
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[size_t(month - 1)];
}

// digits must not include the check digit, which comes separately. A non-digit check character
// after good digits gets both the non-numeric and the check-digit problem.
void gs1_check_digit(Bytes digits, uint8_t check, Element &e)
{
    e.check_found = char(check);
    if (!is_digit(check))
        e.problems |= AICW_P_NON_NUMERIC;
    int sum = 0;
    bool all_digits = true;
    for (size_t i = 0; i < digits.size(); ++i) {
        const uint8_t b = digits[digits.size() - 1 - i];
        if (!is_digit(b)) {
            all_digits = false;
            continue;
        }
        // Weights alternate 3, 1 from the right, so the length does not matter. For 123 the sum is
        // 9 + 2 + 3 = 14 and the check digit is 6.
        sum += (b - '0') * (i % 2 == 0 ? 3 : 1);
    }
    if (!all_digits) {
        // Without all its digits there is no expected check digit to compare with.
        e.problems |= AICW_P_NON_NUMERIC;
        e.check_expected = '?';
        return;
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of 10.
    e.check_expected = char('0' + (10 - sum % 10) % 10);
    if (e.check_expected != e.check_found)
        e.problems |= AICW_P_CHECK_DIGIT;
}

// Here data includes the pair as its last two bytes, so at least one character must precede it.
void gs1_check_pair(Bytes data, Element &e)
{
    if (data.size() < 3) {
        e.problems |= AICW_P_WRONG_LENGTH;
        e.check_expected = '?';
        return;
    }
    const size_t body = data.size() - 2;
    if (body > kPairWeights.size())
        return; // longer than any pair-checked AI allows; its length is already reported
    int sum = 0;
    for (size_t i = 0; i < body; ++i) {
        const int v = cset82_value(data[body - 1 - i]);
        if (v < 0)
            return; // no verdict on characters outside CSET 82
        sum += v * kPairWeights[i];
    }
    // The remainder is at most 1020, so the quotient by 32 is at most 31 and both indexes stay
    // inside the alphabet. For the body "A", 29 * 2 = 58 gives 1 and 26, the pair "3U".
    sum %= 1021;
    // Only the first character found is stored, although both are compared below.
    e.check_found = char(data[body]);
    e.check_expected = kPairAlphabet[sum / 32];
    e.check_expected2 = kPairAlphabet[sum % 32];
    if (data[body] != uint8_t(e.check_expected) || data[body + 1] != uint8_t(e.check_expected2))
        e.problems |= AICW_P_CHECK_DIGIT;
}

// decimal_digit is the character giving the number of decimals: '2' with 001250 yields 12.5. On
// failure value_valid stays 0 and e.value keeps its old content, so test the flag first. Empty
// data reads as a valid 0.
bool read_decimal(uint8_t decimal_digit, Bytes data, Element &e)
{
    e.value_valid = 0;
    if (!is_digit(decimal_digit))
        return false;
    double v = 0;
    for (uint8_t b : data) {
        if (!is_digit(b)) {
            e.problems |= AICW_P_NON_NUMERIC;
            return false;
        }
        v = v * 10 + (b - '0');
    }
    for (int i = 0; i < decimal_digit - '0'; ++i)
        v /= 10;
    e.value = v;
    e.value_valid = 1;
    return true;
}

void check_date(std::string_view ai, Bytes data, const LocalDate &today, Element &e)
{
    std::array<uint8_t, 8> buf{};
    size_t n = data.size();
    bool day00_invalid = false;
    if (ai == "8101") {
        // Coupon expiry MMYY: judged as YYMM with day 00, the month's last day.
        if (n < 4) {
            e.problems |= AICW_P_WRONG_LENGTH;
            return;
        }
        // 1225 becomes 251200, which the common path below reads as December 2025 with day 00.
        buf = {data[2], data[3], data[0], data[1], '0', '0'};
        n = 6;
    } else {
        if (ai == "7250" || ai == "7251") {
            if (n < 8) {
                e.problems |= AICW_P_WRONG_LENGTH;
                return;
            }
            day00_invalid = true;
        } else {
            if (n < 6) {
                e.problems |= AICW_P_WRONG_LENGTH;
                return;
            }
            day00_invalid = is_one_of(ai, {"4326", "7003", "7006", "7007", "7011", "8008"});
        }
        // The 9 is only a marker: copying and the digit test stay limited to the buffer, and the
        // length test then rejects it.
        if (n > buf.size())
            n = buf.size() + 1; // too long for a date; reported below
        std::memcpy(buf.data(), data.data(), std::min(n, buf.size()));
        // These AIs have no "day unknown" form; an invalid day is not compared with today.
        const size_t day_at = (n >= 8 ? 8 : 6) - 2;
        // Day 00 has to be caught here for these AIs, because the later range test lets it
        // through.
        if (day00_invalid && buf[day_at] == '0' && buf[day_at + 1] == '0') {
            e.problems |= AICW_P_INVALID_DAY;
            return;
        }
    }
    for (size_t i = 0; i < std::min(n, buf.size()); ++i)
        if (!is_digit(buf[i])) {
            e.problems |= AICW_P_NON_NUMERIC;
            return;
        }
    // Catches 7 digits and the too-long marker; non-digits have been reported before this.
    if (n != 6 && n != 8) {
        e.problems |= AICW_P_WRONG_LENGTH;
        return;
    }
    const Bytes d(buf.data(), n);
    const int year = n == 8 ? two_digits(d, 0) * 100 + two_digits(d, 2) : complete_year(two_digits(d, 0), today.year);
    // Counting from the end finds month and day in both the six-digit and the eight-digit form.
    const int month = two_digits(d, n - 4);
    int day = two_digits(d, n - 2);
    if (month < 1 || month > 12) {
        e.problems |= AICW_P_INVALID_MONTH;
        return;
    }
    if (day > days_in_month(year, month)) {
        e.problems |= AICW_P_INVALID_DAY;
        return;
    }
    // AIs in neither list get only the format and calendar checks above.
    const bool past_type = is_one_of(ai, {"11", "13", "7006", "7007", "7250", "7251", "8008"});
    const bool expiry_type = is_one_of(ai, {"15", "16", "17", "4325", "7003", "7011", "8101"});
    if (!past_type && !expiry_type)
        return;
    // Day 00 stands for the whole month: its first day for past dates, its last for expiry dates.
    if (day == 0)
        day = past_type ? 1 : days_in_month(year, month);
    // Written as YYYYMMDD numbers, dates compare in calendar order, and today itself passes both
    // tests. On 10 February 2025, an expiry of 250200 counts as 20250228 and is not past.
    const long date = year * 10000L + month * 100L + day;
    const long now = today.year * 10000L + today.month * 100L + today.day;
    if (past_type && date > now)
        e.problems |= AICW_P_FUTURE_DATE;
    if (expiry_type && date < now)
        e.problems |= AICW_P_PAST_DATE;
}

void check_time(std::string_view ai, Bytes data, Element &e)
{
    const size_t n = data.size();
    // A missing or non-numeric part counts as 0 and so passes the range tests; this function sets
    // no problem bit for non-digits.
    auto part = [&](size_t at) {
        if (n < at + 2 || !is_digit(data[at]) || !is_digit(data[at + 1]))
            return 0;
        return two_digits(data, at);
    };
    // Length is checked for these two AIs only: hours and minutes for 7011; for 8008 hours, with
    // optional minutes and seconds.
    if (ai == "7011" && n != 4)
        e.problems |= AICW_P_WRONG_LENGTH;
    if (ai == "8008" && n != 2 && n != 4 && n != 6)
        e.problems |= AICW_P_WRONG_LENGTH;
    if (part(0) > 23)
        e.problems |= AICW_P_INVALID_HOUR;
    if (part(2) > 59)
        e.problems |= AICW_P_INVALID_MINUTE;
    if (part(4) > 59)
        e.problems |= AICW_P_INVALID_SECOND;
}

} // namespace hbx::gs1
