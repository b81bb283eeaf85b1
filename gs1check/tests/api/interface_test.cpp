// The exported interface: statuses, bounds, texts, slot lifetimes, languages and display fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <hbx/gsrules.h>

// Drives the exported interface as a caller would: a test analyses an element string, then reads
// back statuses, counts, texts and display fields by element index. The library keeps the latest
// analysis and the chosen language between calls, so tests run their own analysis first, and those
// that switch language use a fixture that puts English back. A later call to a getter may release
// the string it returned before, so the helpers copy texts into std::string. Dates are judged
// against the real clock here, so the expected ones are built from the current year.
#define FNC1 "\x80"
// The last digit is the modulo 10 check digit: weights 3 and 1 from the right over 0950600013435
// sum to 78, and 80 - 78 = 2. Tests replace it with 3 to provoke an error.
#define GTIN "09506000134352"

namespace {

int analyse(const std::string &s, int flags = 0)
{
    return aicw_analyse(const_cast<char *>(s.data()), int(s.size()), flags);
}

// Building std::string from a null pointer is undefined behaviour, so a null answer becomes a
// marker that fails the comparison with readable text.
std::string str(const char *p) { return p ? std::string(p) : std::string("<null>"); }

// Copies each display field before asking for the next, as the library may reuse the string. A
// field count of 0 gives an empty list, which is what cases without display fields expect.
std::vector<std::string> fields(int i)
{
    std::vector<std::string> out;
    for (int j = 0; j < aicw_get_field_count(i); ++j)
        out.push_back(str(aicw_get_field(i, j)));
    return out;
}

// Formats the expected date with %x, the locale's own form, so no test fixes a date layout.
// std::tm counts years from 1900 and months from 0: December 2029 is stored as 129 and 11.
std::string local_date(int year, int month, int day)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // Noon keeps the calendar day unchanged if mktime moves the hour for daylight saving; the -1
    // below lets mktime find out whether that applies.
    t.tm_hour = 12;
    t.tm_isdst = -1;
    std::mktime(&t);
    char buf[64];
    std::strftime(buf, sizeof buf, "%x", &t);
    return buf;
}

int current_year()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t.tm_year + 1900;
}

// Keeps the language variables of the test process out of the way and restores English.
class Languages : public ::testing::Test {
protected:
    // Variables inherited from the shell would otherwise decide the language when a test passes no
    // code. They go first, then English is selected explicitly.
    void SetUp() override
    {
        for (const char *v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            unsetenv(v);
        aicw_set_lang("en");
    }
    void TearDown() override { aicw_set_lang("en"); }
};

} // namespace

// Empty data is an analysis with zero elements, so its bracketed text is "" and its length 0. Null
// data and a negative length are refused and leave a null text. The overall status is 2 after null
// and after empty data alike, so it cannot tell them apart.
TEST(Interface, NullAndEmptyData)
{
    EXPECT_EQ(aicw_analyse(nullptr, 5, 0), AICW_ERR_NO_DATA);
    EXPECT_EQ(aicw_get_overall_status(), 2);
    EXPECT_EQ(aicw_get_cooked(), nullptr);
    EXPECT_EQ(aicw_get_cooked_length(), AICW_ERR_NO_DATA);

    char empty[] = "";
    EXPECT_EQ(aicw_analyse(empty, 0, 0), 0);
    EXPECT_EQ(aicw_get_overall_status(), 2);
    ASSERT_NE(aicw_get_cooked(), nullptr);
    EXPECT_STREQ(aicw_get_cooked(), "");
    EXPECT_EQ(aicw_get_cooked_length(), 0);
    EXPECT_EQ(aicw_get_status(0), AICW_ERR_NO_DATA);

    char some[] = "0109506000134352";
    // A refused call still discards the previous analysis: the empty text readable just before is
    // null afterwards.
    EXPECT_EQ(aicw_analyse(some, -1, 0), AICW_ERR_NO_DATA);
    EXPECT_EQ(aicw_get_cooked(), nullptr);
    EXPECT_EQ(aicw_get_status(0), AICW_ERR_NO_DATA);
}

TEST(Interface, DataNeedNotBeTerminated)
{
    char buf[] = {'1', '0', 'A', 'B', 'C', 'X'};
    EXPECT_EQ(aicw_analyse(buf, 5, 0), 1);
    EXPECT_STREQ(aicw_get_cooked(), "(10)ABC");
}

// Two elements make 0 and 1 the valid indexes, so 2, equal to the count, is already refused.
// Numeric getters answer AICW_ERR_BAD_INDEX, string getters nullptr. Element 0 has one error,
// check digit 3 instead of 2, and one warning, the FNC1 after a GTIN that needs none.
TEST(Interface, IndexBounds)
{
    ASSERT_EQ(analyse("0109506000134353" FNC1 "10ABC"), 2);
    EXPECT_EQ(aicw_get_status(2), AICW_ERR_BAD_INDEX);
    EXPECT_EQ(aicw_get_status(-1), AICW_ERR_BAD_INDEX);
    EXPECT_EQ(aicw_get_err_count(2), AICW_ERR_BAD_INDEX);
    EXPECT_EQ(aicw_get_warn_count(2), AICW_ERR_BAD_INDEX);
    EXPECT_EQ(aicw_get_element_length(2), AICW_ERR_BAD_INDEX);
    EXPECT_EQ(aicw_get_data_length(2), AICW_ERR_BAD_INDEX);
    EXPECT_EQ(aicw_get_field_count(2), AICW_ERR_BAD_INDEX);
    EXPECT_EQ(aicw_get_element(2), nullptr);
    EXPECT_EQ(aicw_get_data(2), nullptr);
    EXPECT_EQ(aicw_get_title(2), nullptr);
    EXPECT_EQ(aicw_get_ai(-1), nullptr);
    const int errors = aicw_get_err_count(0);
    const int warnings = aicw_get_warn_count(0);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(warnings, 1);
    EXPECT_NE(aicw_get_err_str(0, errors - 1), nullptr);
    EXPECT_EQ(aicw_get_err_str(0, errors), nullptr);
    EXPECT_EQ(aicw_get_err_str(0, -1), nullptr);
    EXPECT_EQ(aicw_get_warn_str(0, warnings), nullptr);
    EXPECT_EQ(aicw_get_err_str(1, 0), nullptr); // (10) has none
    EXPECT_EQ(aicw_get_status(0), 2);
    EXPECT_EQ(aicw_get_status(1), 0);
    EXPECT_EQ(aicw_get_overall_status(), 2);
}

TEST(Interface, InitDiscardsTheAnalysis)
{
    ASSERT_EQ(analyse("10ABC"), 1);
    aicw_init();
    EXPECT_EQ(aicw_get_status(0), AICW_ERR_NO_DATA);
    EXPECT_EQ(aicw_get_title(0), nullptr);
    ASSERT_EQ(analyse("10ABC"), 1);
    EXPECT_EQ(aicw_get_status(0), 0);
    aicw_close();
}

// The overall status is 0 without problems, 1 with warnings only and 2 with an error. Flags 1, 2
// and 4 silence the warnings about element order, GS as separator and FNC1 after a
// predefined-length element.
TEST(Interface, StatusesFollowErrorsAndWarnings)
{
    struct S {
        std::string input;
        int flags, overall;
    };
    // Literals are split after \x1d because a hex escape takes in every hex digit that follows:
    // "\x1d21X" would be read as one oversized character.
    for (const S &s : std::vector<S>{{"01" GTIN, 0, 0},
                                     {"10ABC" FNC1 "01" GTIN, 0, 1},
                                     {"10ABC" FNC1 "01" GTIN, 1, 0},
                                     {"10ABC\x1d" "21X", 0, 1},
                                     {"10ABC\x1d" "21X", 2, 0},
                                     {"01" GTIN FNC1 "10A", 0, 1},
                                     {"01" GTIN FNC1 "10A", 4, 0},
                                     {"0109506000134353", 0, 2}}) {
        SCOPED_TRACE(s.input);
        analyse(s.input, s.flags);
        EXPECT_EQ(aicw_get_overall_status(), s.overall);
    }
}

// The element and data pointers lead into the one bracketed text, which runs on past the element,
// so a caller must use the matching length. The FNC1 after ABC does not appear in that text.
TEST(Interface, ElementsAndDataPointIntoTheBracketedText)
{
    ASSERT_EQ(analyse("01" GTIN "10ABC" FNC1 "]C1"), 3);
    EXPECT_STREQ(aicw_get_cooked(), "(01)" GTIN "(10)ABC{]C1}");
    EXPECT_EQ(aicw_get_cooked_length(), int(std::strlen(aicw_get_cooked())));
    EXPECT_EQ(std::string(aicw_get_element(1), size_t(aicw_get_element_length(1))), "(10)ABC");
    EXPECT_EQ(std::string(aicw_get_data(1), size_t(aicw_get_data_length(1))), "ABC");
    EXPECT_EQ(std::string(aicw_get_data(0), size_t(aicw_get_data_length(0))), GTIN);
    // An unrecognised piece is all data.
    EXPECT_EQ(aicw_get_data(2), aicw_get_element(2));
    // The braces are part of the bracketed text but not of the element: its range starts after {
    // and stops before }.
    EXPECT_EQ(std::string(aicw_get_data(2), size_t(aicw_get_data_length(2))), "]C1");
    ASSERT_EQ(analyse("3103001234"), 1);
    EXPECT_EQ(std::string(aicw_get_data(0), size_t(aicw_get_data_length(0))), "001234");
}

// With an AI but no data, the data pointer is not null: it points just past the element and has
// length 0. This also holds for an incomplete AI such as 310 and for an unclosed bracket.
TEST(Interface, AiWithoutDataHasEmptyData)
{
    for (const char *input : {"23", "310", "01", "(10"}) {
        SCOPED_TRACE(input);
        ASSERT_EQ(analyse(input), 1);
        EXPECT_EQ(aicw_get_data_length(0), 0);
        EXPECT_EQ(aicw_get_data(0), aicw_get_element(0) + aicw_get_element_length(0));
        EXPECT_EQ(aicw_get_field_count(0), 0);
    }
}

TEST(Interface, AiTitleNoteAndAssociation)
{
    ASSERT_EQ(analyse("01" GTIN "3103001234" "11260100" "10ABC" FNC1 "04XYZ"), 5);
    EXPECT_STREQ(aicw_get_ai(1), "3103");
    EXPECT_STREQ(aicw_get_ai(4), "Unknown AI");
    EXPECT_STREQ(aicw_get_title(0), "Global Trade Item Number (GTIN) [n2+n14]");
    EXPECT_STREQ(aicw_get_title(1), "Net Weight - Kilograms [n4+n6]");
    EXPECT_STREQ(aicw_get_title(4), "Unknown Application Identifier");
    // Day 00 in 260100 triggers this note. The literal is split around 00 because those digits
    // would otherwise extend the hex escapes of the UTF-8 quotation marks.
    EXPECT_STREQ(aicw_get_info_str(2),
                 "AI (11) cannot encode \xe2\x80\x9c" "00\xe2\x80\x9d as day of the month in regulated healthcare from 2025.");
    EXPECT_EQ(aicw_get_info_str(0), nullptr);
    EXPECT_EQ(aicw_get_info_str(4), nullptr);
    EXPECT_STREQ(aicw_get_assoc_str(3), "AI (10) must be processed together with AI: GTIN or ITIP or (03)");
    EXPECT_STREQ(aicw_get_assoc_str(1), "AI (310n) must be processed together with AI: GTIN");
    EXPECT_EQ(aicw_get_assoc_str(0), nullptr);
    EXPECT_EQ(aicw_get_assoc_str(4), nullptr);
}

// Texts name the AIs involved, joined by commas, and show the varying last digit as n: (3100)
// appears as (310n). A wrong check pair lists both expected characters, as in 2K, where a check
// digit lists one.
TEST(Interface, ProblemTexts)
{
    struct P {
        std::string input;
        int element;
        bool error;
        std::string text;
    };
    for (const P &p : std::vector<P>{
             {"0109506000134353", 0, true, "Wrong check digit: 2"},
             {"8013" "1987654Ad4X4bL5ttr2310c2L", 0, true, "Wrong check digit: 2K"},
             {"10ABC" FNC1 "01" GTIN "17270100", 0, false, "Should follow AI: (01), (17)"},
             {"10ABC" FNC1 "21X" FNC1 "01" GTIN, 2, false, "Should precede AI: (10), (21)"},
             {"3922" "12" FNC1 "3100001234", 0, false, "Should follow AI: (310n)"},
             {"01" GTIN "02" GTIN, 0, true, "must not appear with AI: (02)"},
             {"01" GTIN "02" GTIN "8006" GTIN "0102", 2, true, "must not appear with AI: (01), (02)"},
             {"10A" FNC1 "10B", 1, true, "Duplicate AI"},
             {"04", 0, true, "Unknown AI"},
             {"01" GTIN FNC1 "10A", 0, false, "Unwanted FNC1"},
         }) {
        SCOPED_TRACE(p.input);
        analyse(p.input);
        EXPECT_EQ(str(p.error ? aicw_get_err_str(p.element, 0) : aicw_get_warn_str(p.element, 0)), p.text);
    }
}

// Title, AI and field strings live in separate slots. A null answer, such as title 7 of two
// elements, leaves the slot's earlier string readable; a new title replaces only the title, so
// `title` must not be read after `second` is fetched.
TEST(Interface, SlotsAreIndependentAndOutliveNullAnswers)
{
    ASSERT_EQ(analyse("3912" "978" "1234" FNC1 "10ABC"), 2);
    const char *title = aicw_get_title(0);
    const char *ai = aicw_get_ai(1);
    const char *field = aicw_get_field(0, 1);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(aicw_get_field(0, 2), nullptr); // field index equal to the count
    EXPECT_EQ(aicw_get_title(7), nullptr);
    EXPECT_STREQ(field, "Amount payable: 12.34");
    EXPECT_STREQ(title, "Amount payable with ISO currency code [n4+n3+n..15]");
    EXPECT_STREQ(ai, "10");
    const char *second = aicw_get_title(1);
    EXPECT_STREQ(second, "Batch or Lot Number [n2+an..20]");
    EXPECT_STREQ(ai, "10"); // other slots keep their strings
}

#if defined(__SANITIZE_ADDRESS__)
// Fetching title 1 frees the string of title 0, and reading the old pointer makes AddressSanitizer
// abort with the expected message. The volatile read keeps the compiler from dropping the access.
// Without the sanitizer that read has no defined result, hence the #if.
TEST(InterfaceDeathTest, TitleIsReleasedByTheNextTitle)
{
    // All in the child: death tests run before the others and must leave no analysis behind.
    EXPECT_DEATH(
        {
            analyse("01" GTIN FNC1 "10ABC");
            const char *first = aicw_get_title(0);
            aicw_get_title(1);
            volatile char c = first[0];
            (void)c;
        },
        "heap-use-after-free");
}
#endif

// The first GTIN decides: a wrong check digit there gives null even when a valid second GTIN
// follows. Warnings about order or an unwanted FNC1 do not prevent an answer, nor does a second
// GTIN after a valid one, but an unknown AI in front does.
TEST(Interface, GtinString)
{
    struct G {
        std::string input;
        const char *gtin; // nullptr: none
    };
    for (const G &g : std::vector<G>{{"01" GTIN, GTIN},
                                     {"0109506000134353", nullptr},
                                     {"04XYZ" FNC1 "01" GTIN, nullptr},
                                     {"01" GTIN "0109520123456788", GTIN},
                                     {"10ABC" FNC1 "01" GTIN, GTIN},
                                     {"01" GTIN FNC1 "10A", GTIN},
                                     {"01123", nullptr},
                                     {"10ABC", nullptr},
                                     {"0109506000134353" "0109520123456788", nullptr}}) {
        SCOPED_TRACE(g.input);
        const char *r = aicw_get_gtin_str(const_cast<char *>(g.input.data()), int(g.input.size()));
        if (g.gtin) {
            EXPECT_STREQ(r, g.gtin);
        } else {
            EXPECT_EQ(r, nullptr);
        }
    }
    EXPECT_EQ(aicw_get_gtin_str(nullptr, 3), nullptr);
    // It ran an analysis of its own.
    char data[] = "10ABC" FNC1 "01" GTIN;
    // The call replaces the current analysis with that of its own input: (10)ABC has 7 characters
    // and (01) with 14 digits has 18, together 25.
    ASSERT_NE(aicw_get_gtin_str(data, int(std::strlen(data))), nullptr);
    EXPECT_EQ(aicw_get_cooked_length(), 25);
}

// Texts are built when asked for, so switching language needs no new analysis. Each text is
// compared with all earlier ones, English included, which exposes a language that falls back.
TEST_F(Languages, CheckDigitTextInEveryLanguage)
{
    analyse("0109506000134353");
    const std::string english = str(aicw_get_err_str(0, 0));
    EXPECT_EQ(english, "Wrong check digit: 2");
    std::vector<std::string> seen{english};
    for (const char *code : {"fr", "de", "nl", "pl", "ja"}) {
        SCOPED_TRACE(code);
        aicw_set_lang(code);
        const std::string t = str(aicw_get_err_str(0, 0));
        // Guards the substr below, whose start would wrap around for a text shorter than three
        // characters.
        ASSERT_GT(t.size(), 3u);
        EXPECT_EQ(t.substr(t.size() - 3), ": 2");
        for (const std::string &other : seen)
            EXPECT_NE(t, other);
        seen.push_back(t);
    }
}

// Three-letter codes, regions, encodings and upper case select the same language as the plain
// code; unsupported codes such as pt give English.
TEST_F(Languages, CodesSelectLanguages)
{
    analyse("0109506000134353");
    aicw_set_lang("fr");
    const std::string french = str(aicw_get_err_str(0, 0));
    aicw_set_lang("pl");
    const std::string polish = str(aicw_get_err_str(0, 0));
    aicw_set_lang("ja");
    const std::string japanese = str(aicw_get_err_str(0, 0));
    struct C {
        const char *code;
        std::string text;
    };
    for (const C &c : std::vector<C>{{"FRA", french},     {"fr_CA.UTF-8", french}, {"PLK", polish},
                                     {"pl", polish},      {"PL_pl", polish},       {"JPN", japanese},
                                     {"ja_JP", japanese}, {"pt", "Wrong check digit: 2"},
                                     {"C", "Wrong check digit: 2"}}) {
        SCOPED_TRACE(c.code);
        aicw_set_lang(c.code);
        EXPECT_EQ(str(aicw_get_err_str(0, 0)), c.text);
    }
}

// Null and "" both mean that the environment decides, and it is read at the time of the
// aicw_set_lang call. Each step sets a variable that outranks the previous one: LANG, LC_MESSAGES,
// LC_ALL, then LANGUAGE.
TEST_F(Languages, EnvironmentChoosesWhenNoCodeIsGiven)
{
    analyse("0109506000134353");
    aicw_set_lang("fr");
    const std::string french = str(aicw_get_err_str(0, 0));
    aicw_set_lang("de");
    const std::string german = str(aicw_get_err_str(0, 0));

    setenv("LANG", "fr_CA.UTF-8", 1);
    aicw_set_lang(nullptr);
    EXPECT_EQ(str(aicw_get_err_str(0, 0)), french);
    setenv("LC_MESSAGES", "de_DE.UTF-8", 1); // before LANG
    aicw_set_lang("");
    EXPECT_EQ(str(aicw_get_err_str(0, 0)), german);
    setenv("LC_ALL", "fr_FR", 1);
    setenv("LANGUAGE", "", 1); // set but empty: skipped
    aicw_set_lang(nullptr);
    EXPECT_EQ(str(aicw_get_err_str(0, 0)), french);
    // LANGUAGE is a colon-separated list whose first entry wins here, even against LC_ALL, which
    // still says French.
    setenv("LANGUAGE", "de:fr", 1);
    aicw_set_lang(nullptr);
    EXPECT_EQ(str(aicw_get_err_str(0, 0)), german);
    for (const char *v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        unsetenv(v);
    aicw_set_lang(nullptr);
    EXPECT_EQ(str(aicw_get_err_str(0, 0)), "Wrong check digit: 2");
}

// The fallback works per text: the title of 4300 stays English while that of 10 is French in the
// same analysis.
TEST_F(Languages, MissingIdsFallBackToEnglish)
{
    ASSERT_EQ(analyse("4300ACME" FNC1 "10ABC"), 2);
    const std::string english_4300 = str(aicw_get_title(0));
    const std::string english_10 = str(aicw_get_title(1));
    aicw_set_lang("fr");
    EXPECT_EQ(str(aicw_get_title(0)), english_4300);
    EXPECT_NE(str(aicw_get_title(1)), english_10);
    EXPECT_EQ(str(aicw_get_title(1)), "Numéro de lot [n2+an..20]");
}

// Dates lie three years ahead, inside the window in which a two-digit year is completed to a
// coming year, so they stay valid expiry dates whenever the test runs. In 2026 the date is 291231
// and the month and year 0229.
TEST(DisplayFields, ValuesAsTheOperatorSeesThem)
{
    const int yy = current_year() % 100;
    const int future = current_year() + 3;
    char date[16];
    std::snprintf(date, sizeof date, "%02d1231", (yy + 3) % 100);
    char mmyy[16];
    std::snprintf(mmyy, sizeof mmyy, "02%02d", (yy + 3) % 100);
    char this_year[8];
    std::snprintf(this_year, sizeof this_year, "%02d", yy);
    // A coupon expiry has only month and year and is shown as the last day of that month, so
    // February needs the leap year rule: 29 for 2028, 28 for 2029.
    const bool leap = (future % 4 == 0 && future % 100 != 0) || future % 400 == 0;
    struct D {
        std::string input;
        std::vector<std::string> fields;
    };
    // The last digit of 3901 and 3902 places the decimal point, and amounts show at least two
    // decimals: 1234 gives 123.40 and 12.34. Temperature 4330 has hundredths instead, so 001234-
    // is -12.34. 8001 is cut by position into 1234, 56789, 012, 3 and 4. A bad part is replaced by
    // its problem text while its neighbours keep their values, but a bad weight gives no field at
    // all.
    for (const D &d : std::vector<D>{
             {"3103001234", {"1.234"}},
             {"310300123A", {}},
             {"3912" "978" "1234", {"ISO currency code: Euro (978)", "Amount payable: 12.34"}},
             {"3910" "978" "5", {"ISO currency code: Euro (978)", "Amount payable: 5.00"}},
             {"3912" "000" "5", {"ISO currency code: Unknown currency (000)", "Amount payable: 0.05"}},
             {"3902" "1234", {"12.34"}},
             {"3901" "1234", {"123.40"}},
             {"17" + std::string(date), {local_date(future, 12, 31)}},
             {"17" + std::to_string(yy % 10) + "51301", {"Invalid date"}},
             {"8101" "123456" + std::string(mmyy),
              {"GS1 prefix: 1", "Offer code: 23456", "Expiration (MMYY): " + local_date(future, 2, leap ? 29 : 28)}},
             {"8003" "09521234543213", {"GRAI: 09521234543213"}},
             {"8003" "09521234543213" "A1", {"GRAI: 09521234543213", "Serial number: A1"}},
             {"4309" "1800000000" "3600000000", {"Latitude: 1800000000", "Longitude: 3600000000"}},
             {"4324" + std::string(date) + "9999", {"Date (YYMMDD): " + local_date(future, 12, 31)}},
             {"4324" + std::string(date) + "1230", {"Date (YYMMDD): " + local_date(future, 12, 31), "Time (HHMMSS): 1230"}},
             {"422276", {"Germany (276)"}},
             {"422999", {"Unknown country (999)"}},
             {"4307DE", {"Germany (DE)"}},
             {"423" "276250", {"ISO country code: Germany (276)", "ISO country code: France (250)"}},
             {"423" "27625", {"ISO country code: Germany (276)", "ISO country code: Wrong data length"}},
             {"4330" "001234-", {"-12.34"}},
             {"7030" "276ABC", {"ISO country code: Germany (276)", "Processor number: ABC"}},
             {"8001" "12345678901234",
              {"Slit width - mm: 1234", "Real length - m: 56789", "Core diameter - mm: 012", "Winding direction: 3",
               "Number of splices: 4"}},
             {"8006" "0950600013435" "A0102", {"GTIN: Non-numeric character", "Component number: 01", "Total components: 02"}},
             {"421" "276" "AB#", {"ISO country code: Germany (276)", "Postal code: Disallowed character"}},
             {"3910" "97", {"ISO currency code: Wrong data length", "Amount payable: Wrong data length"}},
             {"10ABC", {}},
             {"11" + std::string(this_year) + "0101", {local_date(current_year(), 1, 1)}},
             {"04XYZ", {}},
         }) {
        SCOPED_TRACE(d.input);
        ASSERT_EQ(analyse(d.input), 1);
        EXPECT_EQ(fields(0), d.fields);
    }
}

// Labels and the unknown-country text follow the language, while the amount keeps its decimal
// point.
TEST_F(Languages, DisplayFieldsInFrench)
{
    aicw_set_lang("fr");
    ASSERT_EQ(analyse("3912" "978" "1234"), 1);
    EXPECT_EQ(fields(0), (std::vector<std::string>{"Code devise ISO: Euro (978)", "Montant à payer: 12.34"}));
    ASSERT_EQ(analyse("422999"), 1);
    EXPECT_EQ(fields(0), std::vector<std::string>{"Pays inconnu (999)"});
}
