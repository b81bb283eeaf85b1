// AI table, field splits, exclusions and the country and currency lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ai_table.h"
#include "country_currency.h"

using namespace hbx::gs1;

namespace {

// Marks an expectation whose association text is not compared. The test recognises it by address,
// so table entries must use this constant and not repeat the literal.
constexpr const char *kNoAssoc = "(not checked)";

// Returns the AI as the matching table row spells it, which may be shorter than the input, or "-"
// when the lookup gives a negative row.
std::string matched(const std::string &input)
{
    const int row = ai_lookup({reinterpret_cast<const uint8_t *>(input.data()), input.size()}, 0);
    return row < 0 ? "-" : ai_row(row)->ai;
}

} // namespace

TEST(AiTable, LookupTakesTheFirstRowThatMatches)
{
    struct L {
        const char *input, *ai;
    };
    // 2350 must land on 235 although 23 is a row as well. In 3103 the row is only 310, and the 3
    // is an extra digit. Parentheses are not skipped, so "(01" finds nothing.
    for (const L &l : std::vector<L>{{"2350", "235"}, {"2301", "23"}, {"3103", "310"}, {"01", "01"},
                                     {"0", "-"}, {"04", "-"}, {"7030", "703"}, {"7230", "723"},
                                     {"4330", "4330"}, {"8110", "8110"}, {"99", "99"}, {"38", "-"},
                                     {"718", "-"}, {"(01", "-"}}) {
        SCOPED_TRACE(l.input);
        EXPECT_EQ(matched(l.input), l.ai);
    }
}

TEST(AiTable, RowsAreConsistent)
{
    // Other loops run to kAiRows, so the constant and the real table size must agree before the
    // rows are worth checking.
    ASSERT_EQ(ai_table().size(), size_t(kAiRows));
    for (const AiDef &d : ai_table()) {
        SCOPED_TRACE(d.ai);
        const size_t n = std::strlen(d.ai);
        EXPECT_TRUE(n >= 2 && n <= 4);
        EXPECT_LE(d.min_length, d.max_length);
        EXPECT_GE(d.format_id, 0);
        // The upper bounds here match the text tables: format_text knows no id 69, and assoc_text
        // answers "unknown" for 38.
        EXPECT_LE(d.format_id, 68);
        EXPECT_LE(d.check_position, d.max_length);
        EXPECT_LE(d.assoc_id, 37);
        // The length of a predefined-length AI is the sum of its digits and data.
        if (const int total = predefined_length(d.ai)) {
            EXPECT_EQ(d.min_length, d.max_length);
            // For 310 this is 3 digits, 1 extra digit and 6 data characters, 10 in all. A result
            // of 0 means the AI has no predefined length and skips the check.
            EXPECT_EQ(total, int(n) + d.extra_digit + d.max_length);
        }
    }
}

TEST(AiTable, TitlesFormatsAndAssociations)
{
    struct T {
        const char *input;
        int title;
        const char *format;
        const char *assoc;
    };
    // Formats count the extra digit as part of the AI: 3103 matches row 310 but reads n4+n6. 91
    // and 99 share one title and format, while 90 has its own.
    for (const T &t : std::vector<T>{{"01", 5001, "n2+n14", ""},
                                     {"17", 5017, "n2+n6", "GTIN or ITIP or (03) or (255)"},
                                     {"2350", 2350, "n3+an..28", "(01)"},
                                     {"3103", 3100, "n4+n6", "GTIN"},
                                     {"90", 9000, "n2+an..30", ""},
                                     {"91", 9100, "n2+an..90", ""},
                                     {"99", 9100, "n2+an..90", ""},
                                     {"7003", 7003, "n4+n10", "GTIN or (03)"},
                                     {"8030", 8030, "n4+an..90", kNoAssoc}}) {
        SCOPED_TRACE(t.input);
        const int row = ai_lookup({reinterpret_cast<const uint8_t *>(t.input), std::strlen(t.input)}, 0);
        ASSERT_GE(row, 0);
        EXPECT_EQ(ai_title_id(row), t.title);
        EXPECT_STREQ(format_text(ai_row(row)->format_id), t.format);
        // Compares pointers, not text: only entries that name kNoAssoc are skipped.
        if (t.assoc != kNoAssoc) {
            EXPECT_STREQ(assoc_text(ai_row(row)->assoc_id), t.assoc);
        }
    }
    // Rows just outside the table, on either side, give the unknown title instead of an
    // out-of-range read.
    EXPECT_EQ(ai_title_id(-1), kUnknownTitle);
    EXPECT_EQ(ai_title_id(kAiRows), kUnknownTitle);
    EXPECT_EQ(ai_note_id(kAiRows), 0);
    EXPECT_STREQ(format_text(69), "?");
    EXPECT_STREQ(assoc_text(38), "unknown");
    // Association 0 is the empty text, unlike an id beyond the table, which says "unknown".
    EXPECT_STREQ(assoc_text(0), "");
}

TEST(AiTable, Gmn8110IsNumeric)
{
    const int row = ai_lookup({reinterpret_cast<const uint8_t *>("8110"), 4}, 0);
    ASSERT_GE(row, 0);
    EXPECT_EQ(ai_row(row)->charset, kNumeric);
    // The limits cover the data without the AI digits. As they differ, RowsAreConsistent allows
    // this AI no predefined length.
    EXPECT_EQ(ai_row(row)->min_length, 21);
    EXPECT_EQ(ai_row(row)->max_length, 70);
}

TEST(AiTable, ValueKindsAndSplits)
{
    struct K {
        const char *ai;
        int kind;
        int fields;
    };
    // 390 is a single amount, but 391 puts a currency code before it. Its data therefore splits
    // into two fields, and the row as a whole counts as text.
    for (const K &k : std::vector<K>{{"390", kAmount, 1}, {"392", kAmount, 1}, {"310", kDecimal, 1},
                                     {"394", kDecimal, 1}, {"17", kDate, 1}, {"7250", kDate, 1},
                                     {"4307", kCountry, 1}, {"426", kCountry, 1}, {"4333", kTemperature, 1},
                                     {"10", kText, 1}, {"391", kText, 2}, {"8001", kText, 5},
                                     {"8006", kText, 3}, {"703", kText, 2}}) {
        SCOPED_TRACE(k.ai);
        const int row = ai_lookup({reinterpret_cast<const uint8_t *>(k.ai), std::strlen(k.ai)}, 0);
        ASSERT_GE(row, 0);
        EXPECT_EQ(ai_value_kind(row), k.kind);
        ElementFields f;
        // The split is looked up by the AI text of the row, not by the input, so both calls must
        // refer to the same row.
        element_fields_init(row, split_lookup(ai_row(row)->ai), f);
        EXPECT_EQ(int(f.fields.size()), k.fields);
        EXPECT_STREQ(f.ai, k.ai);
    }
}

TEST(AiTable, ExclusionsAreSymmetricAndMatchByPrefix)
{
    struct X {
        const char *a, *b;
        bool excluded;
    };
    // 01 excludes itself while 10 does not, so repeating an AI is not excluded as such. 01 with 02
    // and 03 with 23 are tried in both orders, because the answer must not depend on which comes
    // first.
    for (const X &x : std::vector<X>{{"01", "01", true}, {"01", "02", true}, {"02", "01", true},
                                     {"03", "23", true}, {"23", "03", true}, {"21", "235", true},
                                     {"8006", "03", true}, {"8111", "390", true}, {"4331", "4330", true},
                                     {"10", "10", false}, {"01", "03", true}, {"01", "10", false}, {"4330", "4332", false},
                                     {"7030", "7031", false}}) {
        SCOPED_TRACE(std::string(x.a) + " " + x.b);
        EXPECT_EQ(ai_excluded(x.a, x.b), x.excluded);
    }
}

TEST(AiTable, PredefinedLengths)
{
    // Totals include the AI itself: 2 + 18 for 00 and 3 + 13 for 414.
    EXPECT_EQ(predefined_length("00"), 20);
    EXPECT_EQ(predefined_length("310"), 10);
    EXPECT_EQ(predefined_length("414"), 16);
    EXPECT_EQ(predefined_length("03"), 16);
    // 0 stands for no predefined length, and an AI too short to be complete, such as "4", gets the
    // same answer.
    EXPECT_EQ(predefined_length("10"), 0);
    EXPECT_EQ(predefined_length("8001"), 0);
    EXPECT_EQ(predefined_length("4"), 0);
}

TEST(CountryCurrency, Lookups)
{
    // The exact sizes notice a row that was added or lost, so they change together with the
    // tables.
    EXPECT_EQ(country_table().size(), 249u);
    EXPECT_EQ(currency_table().size(), 159u);
    const int de = country_index("276");
    // Stops here on -1, which would turn into a huge index once cast to size_t.
    ASSERT_GE(de, 0);
    EXPECT_STREQ(country_table()[size_t(de)].alpha2, "DE");
    EXPECT_EQ(country_index_alpha2("DE"), de);
    EXPECT_EQ(country_name_id("276"), country_name_id_alpha2("DE"));
    EXPECT_EQ(country_index("999"), -1);
    // The index lookup reports a miss as -1, while the name lookup turns it into the id of a
    // printable text.
    EXPECT_EQ(country_name_id("999"), kUnknownCountryId);
    EXPECT_EQ(country_name_id("27"), kUnknownCountryId); // too short to be a code
    EXPECT_EQ(country_index("2761"), de);                 // only the first three count
    const int eur = currency_index("978");
    ASSERT_GE(eur, 0);
    EXPECT_STREQ(currency_table()[size_t(eur)].alpha, "EUR");
    EXPECT_EQ(currency_name_id("000"), kUnknownCurrencyId);
    // minor_unit is the number of decimals: the yen (392) has none and the Bahraini dinar (048)
    // has three.
    EXPECT_EQ(currency_table()[size_t(currency_index("392"))].minor_unit, 0);
    EXPECT_EQ(currency_table()[size_t(currency_index("048"))].minor_unit, 3);
}

TEST(CountryCurrency, TablesAscendWithDistinctNameIds)
{
    // Gathers the name ids of both tables, so an id shared by a country and a currency is found
    // too.
    std::vector<int> ids;
    // Starts at 1 to compare each row with the one before. Strictly less rules out duplicate codes
    // as well as wrong order.
    for (size_t i = 1; i < country_table().size(); ++i)
        EXPECT_LT(std::strcmp(country_table()[i - 1].numeric, country_table()[i].numeric), 0);
    for (size_t i = 1; i < currency_table().size(); ++i)
        EXPECT_LT(std::strcmp(currency_table()[i - 1].numeric, currency_table()[i].numeric), 0);
    for (const Country &c : country_table()) {
        // Countries and currencies share one id space in interleaved blocks: countries have 1 to
        // 239 and 415 to 427, currencies 242 to 413 and 428 to 459. A new name must stay inside
        // its own blocks.
        EXPECT_TRUE((c.name_id >= 1 && c.name_id <= 239) || (c.name_id >= 415 && c.name_id <= 427));
        ids.push_back(c.name_id);
    }
    for (const Currency &c : currency_table()) {
        EXPECT_TRUE((c.name_id >= 242 && c.name_id <= 413) || (c.name_id >= 428 && c.name_id <= 459));
        ids.push_back(c.name_id);
    }
    // adjacent_find sees only neighbours, so the ids must be sorted first to bring equal ones
    // together.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}
