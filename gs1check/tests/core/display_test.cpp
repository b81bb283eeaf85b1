// Display fields judged against the checker's clock rather than the machine's date.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "checker.h"
#include "display_fields.h"

using namespace hbx::gs1;

namespace {

std::string local_date(int year, int month, int day)
{
    char buf[64];
    return format_local_date(buf, sizeof buf, year, month, day) ? buf : "<none>";
}

// Returns the display texts of element 0. An input that does not analyse to exactly one element
// yields a single marker string, so the comparison fails with a readable text and no field is
// read.
std::vector<std::string> fields_of(Checker &c, const std::string &input)
{
    std::vector<std::string> out;
    if (c.analyse(input.data(), int(input.size()), 0) != 1)
        return {"<not one element>"};
    // A null field becomes "<null>", because a std::string must not be built from a null pointer.
    for (int j = 0; j < c.field_count(0); ++j)
        out.push_back(c.field(0, j) ? c.field(0, j) : "<null>");
    return out;
}

} // namespace

TEST(DisplayFields, DatesCompleteTheirCenturyFromTheClock)
{
    // Seen from 2090, year 40 would lie 50 years back, so it completes to 2140. Day 00 stands for
    // the last day of the month, hence 31 January.
    Checker late([] { return LocalDate{2090, 3, 1}; });
    EXPECT_EQ(fields_of(late, "17400100"), std::vector<std::string>{local_date(2140, 1, 31)});
    EXPECT_EQ(fields_of(late, "17410229"), std::vector<std::string>{"Invalid date"}); // 2041 is no leap year
    // AI 7250 carries a four-digit year, so the clock has no say: 2040 stays 2040 even in 2090.
    EXPECT_EQ(fields_of(late, "7250" "20400229"), std::vector<std::string>{local_date(2040, 2, 29)});
    Checker early([] { return LocalDate{2026, 6, 15}; });
    EXPECT_EQ(fields_of(early, "17400100"), std::vector<std::string>{local_date(2040, 1, 31)});
    // 77 lies 51 years ahead of 26 and falls back to 1977, while 40 is only 14 ahead and stays in
    // this century.
    EXPECT_EQ(fields_of(early, "17770100"), std::vector<std::string>{local_date(1977, 1, 31)});
    // The six digits split into prefix 1 and offer code 23456. 0228 is month 02 of year 28, shown
    // as its last day, the 29th, since 2028 is a leap year.
    EXPECT_EQ(fields_of(early, "8101" "123456" "0228"),
              (std::vector<std::string>{"GS1 prefix: 1", "Offer code: 23456", "Expiration (MMYY): " + local_date(2028, 2, 29)}));
    EXPECT_EQ(fields_of(early, "7007" "260101260131"),
              (std::vector<std::string>{"Date (YYMMDD): " + local_date(2026, 1, 1), "Date (YYMMDD): " + local_date(2026, 1, 31)}));
    // The second date is optional: six digits give one field, twelve give two.
    EXPECT_EQ(fields_of(early, "7007" "260101"), (std::vector<std::string>{"Date (YYMMDD): " + local_date(2026, 1, 1)}));
    // The analysis judges against the same clock: production in 2040 lies ahead of 2026.
    early.analyse("11400101", 8, 0);
    EXPECT_EQ(early.warn_count(0), 1);
    EXPECT_STREQ(early.warn_str(0, 0), "Using future date");
}

TEST(DisplayFields, FieldTextComposition)
{
    MessageCatalog m;
    EXPECT_STREQ(field_text(1313, 0, "12345", m).get(), "Serial number: 12345");
    // kWholeDataTitle leaves out the title and its colon, so the value stands alone.
    EXPECT_STREQ(field_text(kWholeDataTitle, 0, "1.234", m).get(), "1.234");
    // A null value without a message id still produces a text, the unknown error.
    EXPECT_STREQ(field_text(1302, 0, nullptr, m).get(), "ISO currency code: Unknown error");
    // A non-zero message id takes the place of the value, which is then not shown.
    EXPECT_STREQ(field_text(1317, kMsgInvalidDate, "ignored", m).get(), "Date (YYMMDD): Invalid date");
    m.select("de");
    EXPECT_STREQ(field_text(1313, 0, "A1", m).get(), "Seriennummer: A1");
}

TEST(DisplayFields, CodesWithUnprintableBytesAreMasked)
{
    Checker c([] { return LocalDate{2026, 6, 15}; });
    // A control byte in a CSET 82 country code is reported, not shown.
    EXPECT_EQ(fields_of(c, "4307D\x01"), std::vector<std::string>{});
    EXPECT_EQ(fields_of(c, "422276"), std::vector<std::string>{"Germany (276)"});
    // The fields fail one by one: the A spoils the currency code, yet the amount is still shown.
    // The 2 ending 3912 sets two decimals, so 12 reads 0.12.
    EXPECT_EQ(fields_of(c, "3912" "97A" "12"),
              (std::vector<std::string>{"ISO currency code: Non-numeric character", "Amount payable: 0.12"}));
}
