// Element string analysis against a fixed "today" of 2026-06-15: elements, their problem bits (each
// case lists the exact set) and the bracketed text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <hbx/gsrules.h>

#include "analysis.h"
#include "value_checks.h"

using namespace hbx::gs1;

// Calls analyse_elements directly with a fixed date, so results do not depend on the clock or on
// state held by the exported interface. The helper turns an input string into a Result with the
// element records, their fields and the bracketed text. A large table lists inputs with the exact
// AIs, problem bits and text; one test runs it and another checks that the table covers the
// problem bits. The remaining tests look at what the table does not show: ranges, check
// characters, numeric values, fields, reuse of the output vectors, a short buffer and the
// completion of two-digit years.
#define FNC1 "\x80"
#define GS "\x1d"
// Valid keys from GS1 examples.
#define GTIN "09506000134352"
// Both keys end in a valid modulo 10 check digit. For the 12 digits 952123454321 of the GLN the
// weighted sum is 77, and 80 - 77 = 3.
#define SSCC "106141411234567897"
#define GLN "9521234543213"

namespace {

// A day in the middle of a month lets yesterday (260614), tomorrow (260616) and day 00 of the same
// month all fall in June and still give different verdicts.
constexpr LocalDate kToday{2026, 6, 15};

struct Expect {
    std::string ai; // AI digits as matched; "" for an unrecognised piece
    // The complete set of AICW_P_ bits, compared for equality, so an additional problem fails a
    // case just as a missing one does.
    uint32_t bits;
};

struct Case {
    const char *name;
    std::string input;
    // Passed on as the analysis mask. It silences warnings, but kMaskFnc1After also changes where
    // elements end.
    uint32_t mask;
    std::vector<Expect> elements;
    // Raw bytes as in the output, so a separator that stays in the text is written here as FNC1 or
    // GS.
    std::string cooked;
};

// Owns copies of everything one run produces. `elements` and `fields` run in parallel: index i in
// both describes the same element.
struct Result {
    std::vector<Element> elements;
    std::vector<ElementFields> fields;
    std::string cooked;
    int count = 0;
};

// Bytes are passed as uint8_t, since FNC1 is 0x80 and would be negative in a signed char. Tests
// about century and month boundaries supply their own `today`.
Result analyse(const std::string &input, uint32_t mask = 0, LocalDate today = kToday)
{
    Result r;
    // Three output bytes per input byte leave room for the brackets: the single byte 1 becomes
    // {1}. The extra byte keeps the buffer from being empty for empty input.
    std::vector<char> cooked(3 * input.size() + 1);
    int cooked_length = 0;
    r.count = analyse_elements({reinterpret_cast<const uint8_t *>(input.data()), input.size()}, r.elements,
                               r.fields, cooked, cooked_length, mask, today);
    // The text is taken by length, because analyse_elements can fill its buffer to the last byte
    // and leave no terminator.
    r.cooked.assign(cooked.data(), size_t(cooked_length));
    return r;
}

// Shows bytes the way a test reader writes them.
std::string printable(const std::string &s)
{
    std::string out;
    // Iterating as unsigned char makes the comparison with 0x80 work where char is signed.
    for (unsigned char c : s) {
        if (c == 0x80)
            out += "<FNC1>";
        else if (c == 0x1d)
            out += "<GS>";
        else if (c < 0x20 || c >= 0x7f)
        {
            // Other unprintable bytes appear as their decimal value, so \x01 becomes <1>.
            out += '<';
            out += std::to_string(c);
            out += '>';
        }
        else
            out += char(c);
    }
    return out;
}

// Built once on first use and shared by the two tests that read it. A new rule needs a case here
// that sets its bit, and a case should avoid problems it is not about, since any additional bit
// makes it fail.
const std::vector<Case> &cases()
{
    // With kMaskFnc1After a fixed-length element runs to the next separator: 01, the GTIN and
    // 10ABC without FNC1 become one element of 19 data characters, with wrong length and
    // non-numeric. Without the flag, data of 01 ends after 14 characters. An FNC1 stays in the
    // text after a predefined-length element or at the end of the data, but disappears between
    // variable elements. AI 235 is matched before 23n, so 2350ABC is 235 with data 0ABC, while
    // 2301 is 230 with data 1.
    static const std::vector<Case> k = {
        // Separators and forms.
        {"gtin alone", "01" GTIN, 0, {{"01", 0}}, "(01)" GTIN},
        {"FNC1 after predefined-length AI", "01" GTIN FNC1 "10ABC", 0,
         {{"01", AICW_P_UNWANTED_FNC1_W}, {"10", 0}}, "(01)" GTIN FNC1 "(10)ABC"},
        {"GS as separator", "10ABC" GS "21XYZ", 0, {{"10", AICW_P_GS_FOR_FNC1}, {"21", 0}}, "(10)ABC(21)XYZ"},
        {"GS separator allowed by flag", "10ABC" GS "21XYZ", kMaskGs, {{"10", 0}, {"21", 0}}, "(10)ABC(21)XYZ"},
        {"fixed-length AI without separator", "8001" "12345678901234" "10ABC", 0,
         {{"8001", AICW_P_MISSING_FNC1_END}, {"10", 0}}, "(8001)12345678901234(10)ABC"},
        {"predefined AI cut short by FNC1", "01123" FNC1 "10ABC", 0,
         {{"01", AICW_P_UNWANTED_FNC1 | AICW_P_WRONG_LENGTH}, {"10", 0}}, "(01)123" FNC1 "(10)ABC"},
        {"bracketed form", "(01)" GTIN "(10)ABC", 0,
         {{"01", AICW_P_BRACKETS}, {"10", AICW_P_BRACKETS}}, "(01)" GTIN "(10)ABC"},
        {"bracketed variable data runs on", "(10)ABC(21)X", 0, {{"10", AICW_P_BRACKETS}}, "(10)ABC(21)X"},
        {"bracket never closed", "(10ABC", 0, {{"10", AICW_P_BRACKETS}}, "(10)ABC"},
        {"second FNC1 is a piece of its own", "9912" FNC1 FNC1 "10ABC", 0,
         {{"99", 0}, {"", AICW_P_UNKNOWN_AI | AICW_P_UNWANTED_FNC1}, {"10", 0}}, "(99)12{" FNC1 "}(10)ABC"},
        {"trailing FNC1", "10ABC" FNC1, 0, {{"10", AICW_P_UNWANTED_FNC1_W}}, "(10)ABC" FNC1},
        {"trailing GS", "10ABC" GS, 0, {{"10", AICW_P_UNWANTED_FNC1_W | AICW_P_GS_FOR_FNC1}}, "(10)ABC" GS},
        {"fixed length runs to separator with flag 4", "01" GTIN "10ABC", kMaskFnc1After,
         {{"01", AICW_P_WRONG_LENGTH | AICW_P_NON_NUMERIC}}, "(01)" GTIN "10ABC"},
        {"flag 4 silences FNC1 after GTIN", "01" GTIN FNC1 "10ABC", kMaskFnc1After, {{"01", 0}, {"10", 0}},
         "(01)" GTIN FNC1 "(10)ABC"},
        {"symbology identifier is not stripped", "]C101" GTIN, 0, {{"", AICW_P_UNKNOWN_AI}}, "{]C101" GTIN "}"},
        {"unknown AI up to the separator", "04123" FNC1 "10A", 0, {{"", AICW_P_UNKNOWN_AI}, {"10", 0}},
         "{04123" FNC1 "}(10)A"},
        {"AI at the end without data", "10", 0, {{"10", AICW_P_WRONG_LENGTH}}, "(10)"},
        {"single byte", "1", 0, {{"", AICW_P_UNKNOWN_AI}}, "{1}"},
        {"empty data before separator", "10" FNC1 "21X", 0, {{"10", AICW_P_WRONG_LENGTH}, {"21", 0}}, "(10)(21)X"},
        {"variable data too long", "10" "ABCDEFGHIJKLMNOPQRSTU", 0, {{"10", AICW_P_WRONG_LENGTH}},
         "(10)ABCDEFGHIJKLMNOPQRSTU"},

        // Extra digits and AI 23n.
        {"extra digit missing at end", "310", 0, {{"310", AICW_P_WRONG_LENGTH}}, "(310)"},
        {"extra digit missing before FNC1", "310" FNC1 "10A", 0,
         {{"310", AICW_P_WRONG_LENGTH | AICW_P_UNWANTED_FNC1}, {"10", 0}}, "(310)" FNC1 "(10)A"},
        {"extra digit not a digit", "310X001234", 0, {{"310X", AICW_P_NON_NUMERIC}}, "(310X)001234"},
        {"235 wins over 23n", "2350ABC", 0, {{"235", 0}}, "(235)0ABC"},
        {"23n with its digits", "2301", 0, {{"230", AICW_P_OBSOLETE_AI}}, "(230)1"},
        {"23n bracketed", "(230)1", 0, {{"230", AICW_P_OBSOLETE_AI | AICW_P_BRACKETS}}, "(230)1"},
        {"23n short", "2312", 0, {{"231", AICW_P_OBSOLETE_AI | AICW_P_WRONG_LENGTH}}, "(231)2"},
        {"23n without n", "23", 0, {{"23", AICW_P_OBSOLETE_AI | AICW_P_WRONG_LENGTH}}, "(23)"},
        {"23n with a letter for n", "23A", 0, {{"23A", AICW_P_OBSOLETE_AI | AICW_P_NON_NUMERIC}}, "(23A)"},

        // Check digits and check-character pairs.
        {"GTIN wrong check digit", "0109506000134353", 0, {{"01", AICW_P_CHECK_DIGIT}}, "(01)09506000134353"},
        {"SSCC", "00" SSCC, 0, {{"00", 0}}, "(00)" SSCC},
        {"SSCC wrong check digit", "00106141411234567890", 0, {{"00", AICW_P_CHECK_DIGIT}},
         "(00)106141411234567890"},
        {"GLN", "414" GLN, 0, {{"414", 0}}, "(414)" GLN},
        {"GLN wrong check digit", "4149521234543210", 0, {{"414", AICW_P_CHECK_DIGIT}}, "(414)9521234543210"},
        {"letter as check digit", "010950600013435A", 0, {{"01", AICW_P_NON_NUMERIC | AICW_P_CHECK_DIGIT}},
         "(01)0950600013435A"},
        {"disallowed character among the digits", "01095060001343#2", 0,
         {{"01", AICW_P_NON_NUMERIC | AICW_P_DISALLOWED_CHAR}}, "(01)095060001343#2"},
        {"ITIP", "8006" GTIN "0102", 0, {{"8006", 0}}, "(8006)" GTIN "0102"},
        {"GRAI skips its leading zero", "80030" GLN "ABC", 0, {{"8003", 0}}, "(8003)0" GLN "ABC"},
        {"GRAI without leading zero", "80031" GLN, 0, {{"8003", AICW_P_BAD_FORMAT}}, "(8003)1" GLN},
        {"GMN check pair", "8013" "1987654Ad4X4bL5ttr2310c2K", 0, {{"8013", AICW_P_NOT_IN_BARCODES}},
         "(8013)1987654Ad4X4bL5ttr2310c2K"},
        {"GMN wrong check pair", "8013" "1987654Ad4X4bL5ttr2310c2L", 0,
         {{"8013", AICW_P_NOT_IN_BARCODES | AICW_P_CHECK_DIGIT}}, "(8013)1987654Ad4X4bL5ttr2310c2L"},
        {"GMN too short for a pair", "8013" "AB", 0, {{"8013", AICW_P_NOT_IN_BARCODES | AICW_P_WRONG_LENGTH}},
         "(8013)AB"},
        {"GMN too long for a verdict", "8013" "1987654Ad4X4bL5ttr2310c2K9", 0,
         {{"8013", AICW_P_NOT_IN_BARCODES | AICW_P_WRONG_LENGTH}}, "(8013)1987654Ad4X4bL5ttr2310c2K9"},
        {"GMN outside CSET 82 gets no verdict", "8013" "AB#" "XY", 0,
         {{"8013", AICW_P_NOT_IN_BARCODES | AICW_P_DISALLOWED_CHAR}}, "(8013)AB#XY"},
        {"HIDRI check pair", "8014" "1987654Ad4X4bL5ttr2310c2K", 0, {{"8014", 0}},
         "(8014)1987654Ad4X4bL5ttr2310c2K"},
        {"HIDRI all digits", "8014" "12345XX", 0, {{"8014", AICW_P_BAD_FORMAT | AICW_P_CHECK_DIGIT}},
         "(8014)12345XX"},

        // Dates and times (today 2026-06-15).
        {"expiry day 00 of this month", "17260600", 0, {{"17", 0}}, "(17)260600"},
        {"expiry yesterday", "17260614", 0, {{"17", AICW_P_PAST_DATE}}, "(17)260614"},
        {"expiry today", "17260615", 0, {{"17", 0}}, "(17)260615"},
        {"production tomorrow", "11260616", 0, {{"11", AICW_P_FUTURE_DATE}}, "(11)260616"},
        {"production day 00 of this month", "11260600", 0, {{"11", 0}}, "(11)260600"},
        {"invalid day is not compared", "15130231", 0, {{"15", AICW_P_INVALID_DAY}}, "(15)130231"},
        {"leap day 2024", "11240229", 0, {{"11", 0}}, "(11)240229"},
        {"no leap day 2025", "11250229", 0, {{"11", AICW_P_INVALID_DAY}}, "(11)250229"},
        {"month 13", "17261301", 0, {{"17", AICW_P_INVALID_MONTH}}, "(17)261301"},
        {"year 76 is 2076", "11760101", 0, {{"11", AICW_P_FUTURE_DATE}}, "(11)760101"},
        {"year 77 is 1977", "17770101", 0, {{"17", AICW_P_PAST_DATE}}, "(17)770101"},
        {"due date not judged", "12200101", 0, {{"12", 0}}, "(12)200101"},
        {"release date day 00", "4326260600", 0, {{"4326", AICW_P_INVALID_DAY}}, "(4326)260600"},
        {"first freeze day 00", "7006260600", 0, {{"7006", AICW_P_INVALID_DAY}}, "(7006)260600"},
        {"date of birth", "725019991231", 0, {{"7250", 0}}, "(7250)19991231"},
        {"date of birth day 00", "725019991200", 0, {{"7250", AICW_P_INVALID_DAY}}, "(7250)19991200"},
        {"date of birth in the future", "725020990101", 0, {{"7250", AICW_P_FUTURE_DATE}}, "(7250)20990101"},
        {"date and time of birth", "7251" "199912312359", 0, {{"7251", 0}}, "(7251)199912312359"},
        {"coupon expiring this month", "8101" "123456" "0626", 0, {{"8101", AICW_P_OBSOLETE_AI}},
         "(8101)1234560626"},
        {"coupon expired last month", "8101" "123456" "0526", 0,
         {{"8101", AICW_P_OBSOLETE_AI | AICW_P_PAST_DATE}}, "(8101)1234560526"},
        {"expiry date and time", "7003" "2606150930", 0, {{"7003", 0}}, "(7003)2606150930"},
        {"hour 24 minute 60", "7003" "2606152460", 0, {{"7003", AICW_P_INVALID_HOUR | AICW_P_INVALID_MINUTE}},
         "(7003)2606152460"},
        {"production date with hour", "8008" "26061012", 0, {{"8008", 0}}, "(8008)26061012"},
        {"production time of odd length", "8008" "260610123", 0, {{"8008", AICW_P_WRONG_LENGTH}},
         "(8008)260610123"},
        {"second 61", "8008" "260610120061", 0, {{"8008", AICW_P_INVALID_SECOND}}, "(8008)260610120061"},
        {"test-by time of two digits", "7011" "26070112", 0, {{"7011", AICW_P_WRONG_LENGTH}},
         "(7011)26070112"},
        {"test-by date alone", "7011" "260701", 0, {{"7011", 0}}, "(7011)260701"},
        {"harvest date range", "7007" "260601260610", 0, {{"7007", 0}}, "(7007)260601260610"},
        {"not-before time 9999", "4324" "2606159999", 0, {{"4324", 0}}, "(4324)2606159999"},
        {"not-before hour 25", "4324" "2606152500", 0, {{"4324", AICW_P_INVALID_HOUR}}, "(4324)2606152500"},
        {"date with a letter", "1126061A", 0, {{"11", AICW_P_NON_NUMERIC}}, "(11)26061A"},

        // Decimals, amounts and temperatures.
        {"net weight", "3103001234", 0, {{"3103", 0}}, "(3103)001234"},
        {"net weight with a letter", "310300123A", 0, {{"3103", AICW_P_NON_NUMERIC}}, "(3103)00123A"},
        {"amount with currency", "3912" "978" "1234", 0, {{"3912", 0}}, "(3912)9781234"},
        {"amount with unknown currency", "3912" "000" "1234", 0, {{"3912", AICW_P_CURRENCY}}, "(3912)0001234"},
        {"currency without amount", "3910" "978", 0, {{"3910", AICW_P_WRONG_LENGTH}}, "(3910)978"},
        {"amount single area", "3902" "1234", 0, {{"3902", 0}}, "(3902)1234"},
        {"temperature", "4330" "001234", 0, {{"4330", 0}}, "(4330)001234"},
        {"negative temperature", "4330" "001234-", 0, {{"4330", 0}}, "(4330)001234-"},
        {"temperature sign other than minus", "4330" "001234+", 0, {{"4330", AICW_P_BAD_FORMAT}},
         "(4330)001234+"},
        {"temperature with a space", "4330" "00 234", 0, {{"4330", AICW_P_DISALLOWED_CHAR}}, "(4330)00 234"},

        // Countries and coordinates.
        {"country of origin", "422276", 0, {{"422", 0}}, "(422)276"},
        {"unknown country", "422999", 0, {{"422", AICW_P_COUNTRY}}, "(422)999"},
        {"country list", "423" "276250040", 0, {{"423", 0}}, "(423)276250040"},
        {"country list with a short code", "423" "27625", 0, {{"423", AICW_P_WRONG_LENGTH | AICW_P_COUNTRY}},
         "(423)27625"},
        {"alpha-2 country", "4307DE", 0, {{"4307", 0}}, "(4307)DE"},
        {"unknown alpha-2 country", "4307XX", 0, {{"4307", AICW_P_COUNTRY}}, "(4307)XX"},
        {"postal code with country", "421" "276" "12345", 0, {{"421", 0}}, "(421)27612345"},
        {"postal code with unknown country", "421" "999" "ABC", 0, {{"421", AICW_P_COUNTRY}}, "(421)999ABC"},
        {"processor country 999", "7030" "999PROC", 0, {{"7030", 0}}, "(7030)999PROC"},
        {"processor country unknown", "7030" "998PROC", 0, {{"7030", AICW_P_COUNTRY}}, "(7030)998PROC"},
        {"geo location", "4309" "1800000000" "3600000000", 0, {{"4309", 0}}, "(4309)18000000003600000000"},
        {"latitude out of range", "4309" "1800000001" "3600000000", 0, {{"4309", AICW_P_BAD_FORMAT}},
         "(4309)18000000013600000000"},
        {"longitude out of range", "4309" "0000000000" "3600000001", 0, {{"4309", AICW_P_BAD_FORMAT}},
         "(4309)00000000003600000001"},

        // Character sets and AI-specific rules.
        {"CSET 82 excludes #", "10AB#", 0, {{"10", AICW_P_DISALLOWED_CHAR}}, "(10)AB#"},
        {"CSET 82 excludes control bytes", "10A\x01" "B", 0, {{"10", AICW_P_DISALLOWED_CHAR}}, "(10)A\x01" "B"},
        {"CSET 39", "8010" "AB-/9#", 0, {{"8010", 0}}, "(8010)AB-/9#"},
        {"CSET 39 excludes lower case", "8010" "ab", 0, {{"8010", AICW_P_DISALLOWED_CHAR}}, "(8010)ab"},
        {"CSET 64", "8030" "ab=_-Z9", 0, {{"8030", 0}}, "(8030)ab=_-Z9"},
        {"CSET 64 excludes plus", "8030" "ab+", 0, {{"8030", AICW_P_DISALLOWED_CHAR}}, "(8030)ab+"},
        {"AIDC media type 01", "724101", 0, {{"7241", 0}}, "(7241)01"},
        {"AIDC media type 50", "724150", 0, {{"7241", AICW_P_BAD_FORMAT}}, "(7241)50"},
        {"birth sequence", "7258" "1/2", 0, {{"7258", 0}}, "(7258)1/2"},
        {"birth sequence backwards", "7258" "2/1", 0, {{"7258", AICW_P_BAD_FORMAT}}, "(7258)2/1"},
        {"dangerous goods flag 2", "43212", 0, {{"4321", AICW_P_BAD_FORMAT}}, "(4321)2"},
        {"biological sex 3", "72523", 0, {{"7252", AICW_P_BAD_FORMAT}}, "(7252)3"},
        {"UIC extension", "7040" "1ABC", 0, {{"7040", 0}}, "(7040)1ABC"},
        {"UIC extension without digit", "7040" "AABC", 0, {{"7040", AICW_P_BAD_FORMAT}}, "(7040)AABC"},
        {"coupon filler", "8102" "11", 0, {{"8102", AICW_P_OBSOLETE_AI | AICW_P_BAD_FORMAT}}, "(8102)11"},
        {"obsolete ESN", "8002" "123", 0, {{"8002", AICW_P_OBSOLETE_AI}}, "(8002)123"},

        // Exclusions, duplicates and order.
        {"two GTINs exclude each other", "01" GTIN "01" GTIN, 0,
         {{"01", AICW_P_EXCLUDED}, {"01", AICW_P_EXCLUDED}}, "(01)" GTIN "(01)" GTIN},
        {"two batches are duplicates", "10ABC" FNC1 "10DEF", 0,
         {{"10", AICW_P_DUPLICATE}, {"10", AICW_P_DUPLICATE}}, "(10)ABC(10)DEF"},
        {"processors of two countries", "7030" "276A" FNC1 "7031" "276B", 0, {{"7030", 0}, {"7031", 0}},
         "(7030)276A(7031)276B"},
        {"same processor twice", "7030" "276A" FNC1 "7030" "276B", 0,
         {{"7030", AICW_P_DUPLICATE}, {"7030", AICW_P_DUPLICATE}}, "(7030)276A(7030)276B"},
        {"weights with other decimals", "3100001234" "3102001234", 0,
         {{"3100", AICW_P_DUPLICATE}, {"3102", AICW_P_DUPLICATE}}, "(3100)001234(3102)001234"},
        {"(03) with 23n", "03" GTIN "2301", 0,
         {{"03", AICW_P_EXCLUDED}, {"230", AICW_P_OBSOLETE_AI | AICW_P_EXCLUDED}}, "(03)" GTIN "(230)1"},
        {"amount area with currency amount", "3902" "0100" FNC1 "3912" "978100", 0,
         {{"3902", AICW_P_EXCLUDED}, {"3912", AICW_P_EXCLUDED}}, "(3902)0100(3912)978100"},
        {"variable before predefined", "10ABC" FNC1 "01" GTIN, 0,
         {{"10", AICW_P_FOLLOW}, {"01", AICW_P_PRECEDE}}, "(10)ABC(01)" GTIN},
        {"order not reported with flag 1", "10ABC" FNC1 "01" GTIN, kMaskOrder, {{"10", 0}, {"01", 0}},
         "(10)ABC(01)" GTIN},
        {"order list is emptied", "10ABC" FNC1 "21X" FNC1 "01" GTIN "17270100", 0,
         {{"10", AICW_P_FOLLOW}, {"21", AICW_P_FOLLOW}, {"01", AICW_P_PRECEDE}, {"17", 0}},
         "(10)ABC(21)X(01)" GTIN "(17)270100"},
    };
    // In the last case 10 and 21 precede the GTIN. When 01 arrives, both are marked AICW_P_FOLLOW
    // and 01 AICW_P_PRECEDE; they are then no longer pending, so 17 after it gets no bit. Had they
    // stayed pending, 17 would be marked as well. The table is static, so the returned reference
    // stays valid.
    return k;
}

} // namespace

// Runs each row and compares count, AIs, bits and text. SCOPED_TRACE puts the case name into
// failures, which would otherwise all point to the same lines.
TEST(Analysis, CasesGiveExactlyTheirProblemsAndText)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const Result r = analyse(c.input, c.mask);
        // Must stop the test on a mismatch, because the loop below indexes the results by the
        // expected count.
        ASSERT_EQ(r.count, int(c.elements.size())) << printable(r.cooked);
        for (size_t i = 0; i < c.elements.size(); ++i) {
            EXPECT_EQ(std::string(r.fields[i].ai), c.elements[i].ai) << "element " << i;
            EXPECT_EQ(r.elements[i].problems, c.elements[i].bits) << "element " << i << " of " << printable(c.input);
        }
        // Both sides go through printable, so separators are readable in a failure message.
        EXPECT_EQ(printable(r.cooked), printable(c.cooked));
    }
}

// Collects the expected bits, not the produced ones; it proves that rules set them only together
// with the preceding test, which requires both to be equal. The mask 0x7FFFFFF covers 27 bits, and
// without the empty-data bit 26 must occur.
TEST(Analysis, CasesProduceEveryProblemBitThatAnyRuleSets)
{
    uint32_t seen = 0;
    for (const Case &c : cases())
        for (const Expect &e : c.elements)
            seen |= e.bits;
    // 0x1000000 (empty data) has a message but no rule: empty data is a length problem.
    const uint32_t all = 0x7FFFFFF & ~uint32_t(AICW_P_EMPTY_DATA);
    EXPECT_EQ(seen, all);
}

// start, prefix_length, data_length and next count input bytes, with brackets included in the
// prefix. For (10)ABC that is start 18, prefix 4 and data 3, so the FNC1 sits at 25 and next is
// 26.
TEST(Analysis, ElementRangesLocateAiAndData)
{
    const Result r = analyse("(01)" GTIN "(10)ABC" FNC1 "21X");
    ASSERT_EQ(r.count, 3);
    const Element &a = r.elements[0], &b = r.elements[1], &c = r.elements[2];
    EXPECT_EQ(a.start, 0);
    EXPECT_EQ(a.prefix_length, 4);
    EXPECT_EQ(a.data_length, 14);
    EXPECT_EQ(a.next, 18);
    EXPECT_EQ(b.start, 18);
    EXPECT_EQ(b.next, 26); // after the FNC1
    EXPECT_EQ(c.start, 26);
    EXPECT_EQ(c.prefix_length, 2);
    // Cooked offsets count in the bracketed text, and cooked_end is exclusive. They drift from the
    // input offsets: the second element ends at 25 there, and (21)X occupies 25 to 30 although its
    // input is only three bytes.
    EXPECT_EQ(r.cooked.substr(size_t(a.cooked_start), size_t(a.cooked_end - a.cooked_start)), "(01)" GTIN);
    EXPECT_EQ(r.cooked.substr(size_t(b.cooked_start), size_t(b.cooked_end - b.cooked_start)), "(10)ABC");
    EXPECT_EQ(r.cooked.substr(size_t(c.cooked_start), size_t(c.cooked_end - c.cooked_start)), "(21)X");
}

// An FNC1 that cuts 01 short belongs to the element's text range, eight characters here. After a
// complete GTIN the range ends at 4 + 14 = 18, so the FNC1 at offset 18 is outside it.
TEST(Analysis, PredefinedCutShortKeepsSeparatorInItsRange)
{
    const Result r = analyse("01123" FNC1 "10ABC");
    ASSERT_EQ(r.count, 2);
    const Element &a = r.elements[0];
    EXPECT_EQ(r.cooked.substr(size_t(a.cooked_start), size_t(a.cooked_end - a.cooked_start)), "(01)123" FNC1);
    const Result w = analyse("01" GTIN FNC1 "10ABC");
    EXPECT_EQ(w.elements[0].cooked_end, 18); // the unwanted FNC1 lies between the elements
}

// The records keep the check character found and the one calculated, which the message texts need.
// A pair uses check_expected and check_expected2 for its two characters.
TEST(Analysis, CheckCharactersAreRecorded)
{
    Result r = analyse("0109506000134353");
    EXPECT_EQ(r.elements[0].check_found, '3');
    EXPECT_EQ(r.elements[0].check_expected, '2');
    r = analyse("8013" "1987654Ad4X4bL5ttr2310c2L");
    EXPECT_EQ(r.elements[0].check_expected, '2');
    EXPECT_EQ(r.elements[0].check_expected2, 'K');
    // With X among the digits no check digit can be calculated, so '?' is recorded instead of a
    // character that looks like a result.
    r = analyse("01095060001343X2");
    EXPECT_EQ(r.elements[0].check_expected, '?');
    // An unknown AI has no check digit, and both fields hold '0'.
    r = analyse("0412");
    EXPECT_EQ(r.elements[0].check_found, '0');
    EXPECT_EQ(r.elements[0].check_expected, '0');
}

// The fourth AI digit gives the number of decimals: 3103 with 001234 is 1.234, and 3925 moves the
// point five places. For 3912 the three currency digits are skipped first. Temperature 4331 has
// hundredths and an optional trailing minus; a plus or a letter leaves the value invalid.
TEST(Analysis, ValuesOfDecimalsAmountsAndTemperatures)
{
    struct V {
        const char *input;
        uint8_t valid;
        double value;
    };
    for (const V &v : std::vector<V>{{"3103001234", 1, 1.234},
                                     {"3100001234", 1, 1234},
                                     {"3912" "978" "1234", 1, 12.34},
                                     {"3925" "123456789012345", 1, 1234567890.12345},
                                     {"4331" "001234-", 1, -12.34},
                                     {"4331" "001234", 1, 12.34},
                                     {"4331" "001234+", 0, 0},
                                     {"310300123A", 0, 0}}) {
        SCOPED_TRACE(v.input);
        const Result r = analyse(v.input);
        ASSERT_EQ(r.count, 1);
        EXPECT_EQ(r.elements[0].value_valid, v.valid);
        // A value is compared only when it is valid. The tolerance is relative because decimals
        // are rarely exact in a double, and fabs keeps it positive for -12.34.
        if (v.valid) {
            EXPECT_NEAR(r.elements[0].value, v.value, 1e-9 * std::fabs(v.value));
        }
    }
}

// Optional parts produce a field only when present: 8003 has a second one with a serial, and 4324
// drops the time when it is 9999. In a country list a short last code still counts, so 27625 gives
// two fields. Numeric 276 and alphabetic DE lead to the same value id, 83.
TEST(Analysis, FieldsFollowTheData)
{
    struct F {
        const char *input;
        size_t fields;
        // 0 means that the case makes no statement about the id; 999 expects 240, the id given for
        // an unknown country.
        int32_t first_value_id;
    };
    for (const F &f : std::vector<F>{{"4324" "2606159999", 1, 0},      // time 9999: date only
                                     {"4324" "2606150930", 2, 0},
                                     {"8003" "0" GLN, 1, 0},             // optional serial cut
                                     {"8003" "0" GLN "ABC", 2, 0},
                                     {"7011" "260701", 1, 0},
                                     {"423" "276250040", 3, 83},         // Germany
                                     {"423" "27625", 2, 83},
                                     {"422" "276", 1, 83},
                                     {"422" "999", 1, 240},
                                     {"4307" "DE", 1, 83},
                                     {"3912" "978" "1234", 2, 0},
                                     {"10" "ABC", 1, 0}}) {
        SCOPED_TRACE(f.input);
        const Result r = analyse(f.input);
        ASSERT_EQ(r.count, 1);
        ASSERT_EQ(r.fields[0].fields.size(), f.fields);
        if (f.first_value_id) {
            EXPECT_EQ(r.fields[0].fields[0].value_id, f.first_value_id);
        }
    }
    const Result r = analyse("3912" "978" "1234");
    EXPECT_EQ(r.fields[0].fields[0].value_id, 455); // Euro
}

// The output vectors are handed in again with the three country fields of the first run still in
// them. The second run must replace them and not append: one element, one field, and AI 10 where
// 423 stood.
TEST(Analysis, ReusesItsRecordsAcrossRuns)
{
    Result r = analyse("423" "276250040");
    std::vector<char> cooked(64);
    int length = 0;
    const std::string next = "10AB";
    const int n = analyse_elements({reinterpret_cast<const uint8_t *>(next.data()), next.size()}, r.elements,
                                   r.fields, cooked, length, 0, kToday);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(r.elements.size(), 1u);
    EXPECT_EQ(r.fields[0].fields.size(), 1u);
    EXPECT_STREQ(r.fields[0].ai, "10");
}

// The full text (10)ABCDEF needs ten characters and the buffer holds five. Writing stops at (10)A,
// the length reports the bytes written and not the bytes needed, and no place is kept for a
// terminator. The element itself is still counted.
TEST(Analysis, CookedTextStopsAtItsBuffer)
{
    const std::string in = "10ABCDEF";
    std::vector<Element> els;
    std::vector<ElementFields> fl;
    std::vector<char> cooked(5);
    int length = -1;
    EXPECT_EQ(analyse_elements({reinterpret_cast<const uint8_t *>(in.data()), in.size()}, els, fl, cooked, length, 0,
                               kToday),
              1);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::string(cooked.data(), 5), "(10)A");
}

// The window moves with the current year. In 2026, 76 lies 50 years ahead and becomes 2076, while
// 77 would be 51 ahead and becomes 1977. In 2090 the same limit separates 40, which is 2140, from
// 41, which is 2041.
TEST(Analysis, CenturyWindow)
{
    struct Y {
        int yy, current, full;
    };
    for (const Y &y : std::vector<Y>{{76, 2026, 2076}, {77, 2026, 1977}, {26, 2026, 2026}, {0, 2026, 2000},
                                     {40, 2090, 2140}, {41, 2090, 2041}, {99, 2000, 1999}, {50, 2000, 2050}}) {
        SCOPED_TRACE(y.yy);
        EXPECT_EQ(complete_year(y.yy, y.current), y.full);
    }
}

TEST(Analysis, DatesAcrossTheCenturyFollowToday)
{
    // Late in a century two-digit years close to 00 lie in the next one.
    EXPECT_EQ(analyse("17400101", 0, LocalDate{2090, 1, 1}).elements[0].problems, 0u);
    // Year 40 is completed to 2140 here, so the same digits that pass as an expiry date are in the
    // future for a production date.
    EXPECT_EQ(analyse("11400101", 0, LocalDate{2090, 1, 1}).elements[0].problems, uint32_t(AICW_P_FUTURE_DATE));
    // Day 00 of last month is past for an expiry date on the first of this month.
    EXPECT_EQ(analyse("17260500", 0, LocalDate{2026, 6, 1}).elements[0].problems, uint32_t(AICW_P_PAST_DATE));
    // Day 00 of an expiry date covers the whole month, so it is not past even on June 30.
    EXPECT_EQ(analyse("17260600", 0, LocalDate{2026, 6, 30}).elements[0].problems, 0u);
    EXPECT_EQ(analyse("11260600", 0, LocalDate{2026, 6, 1}).elements[0].problems, 0u);
    // For a production date, day 00 is in the future only when the month itself still lies ahead,
    // as July does on June 30; June passes on its first day.
    EXPECT_EQ(analyse("11260700", 0, LocalDate{2026, 6, 30}).elements[0].problems, uint32_t(AICW_P_FUTURE_DATE));
}
