// Message tables, language selection and the lookup with its English fallback.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <hbx/gsrules.h>

#include "ai_table.h"
#include "country_currency.h"
#include "messages.h"

using namespace hbx::gs1;

namespace {

// Well-formed UTF-8 (RFC 3629): no overlong forms, surrogates or code points above U+10FFFF.
bool valid_utf8(std::string_view s)
{
    // At the top of each round, i stands on the lead byte of a character.
    size_t i = 0;
    while (i < s.size()) {
        // Plain char may be signed. A byte such as 0xC3 would then be negative and pass the ASCII
        // test below.
        const auto b = static_cast<unsigned char>(s[i]);
        size_t n;
        uint32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            // n counts the continuation bytes that must follow, and cp starts with the payload
            // bits of the lead byte.
            n = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            n = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            n = 3;
            cp = b & 0x07;
        } else {
            // What remains is a stray continuation byte (0x80 to 0xBF) or a byte from 0xF8 up, and
            // neither can start a character.
            return false;
        }
        // The last continuation byte sits at i + n and must lie inside the text. A lone 0xC3 gives
        // 0 + 1 >= 1 and is refused before anything past the end is read.
        if (i + n >= s.size())
            return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits. For C3 A9, cp starts as 3 and becomes (3 << 6)
            // | 0x29 = 0xE9, which is é.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Indexed by n: the smallest code point that needs that many continuation bytes. C0 AF
        // decodes to 0x2F, below kMin[1] = 0x80, so it is overlong. Slot 0 is not reached, as
        // ASCII has already moved on.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// English is in the list too, so its own table gets the same checks for duplicates, empty texts
// and encoding. The names only label failures.
const std::vector<std::pair<const char *, Language>> kLanguages = {
    {"English", Language::English}, {"French", Language::French},     {"German", Language::German},
    {"Dutch", Language::Dutch},     {"Polish", Language::Polish},     {"Japanese", Language::Japanese}};

// The set swallows duplicate ids, so a test that looks for duplicates has to walk messages_of
// itself.
std::set<int> ids_of(Language lang)
{
    std::set<int> ids;
    for (const Message &m : messages_of(lang))
        ids.insert(m.id);
    return ids;
}

// Every id some operation of the library looks up.
std::set<int> used_ids()
{
    // These ids are named one by one because the loops below collect only what the tables and
    // problem bits refer to.
    std::set<int> ids{kUnknownTitle, kUnknownCountryId, kUnknownCurrencyId, kMsgNoError, kMsgAi, kMsgProcessedWith,
                      kMsgInvalidDate, kMsgUnknownError, kMsgUnknownAi, kMsgWrongLength, kMsgNonNumeric,
                      kMsgDisallowedChar, 1304};
    for (int row = 0; row < kAiRows; ++row) {
        ids.insert(ai_title_id(row));
        // A note id of 0 means the row has no note. It must stay out of the set, since id 0 has no
        // entry in the tables.
        if (ai_note_id(row))
            ids.insert(ai_note_id(row));
    }
    for (int s = 0; s < kSplitRows; ++s)
        for (int f = 0; f < split_row(s)->count; ++f)
            ids.insert(split_row(s)->fields[f].title_id);
    for (const Country &c : country_table())
        ids.insert(c.name_id);
    for (const Currency &c : currency_table())
        ids.insert(c.name_id);
    // Walks the 27 single problem bits from 1 to 0x4000000. The shift ends at 0x8000000, which
    // still fits in 32 bits, so the loop stops.
    for (uint32_t bit = 1; bit <= 0x4000000; bit <<= 1)
        ids.insert(problem_message_id(bit));
    return ids;
}

} // namespace

TEST(Messages, Utf8CheckerRejectsBrokenText)
{
    // The literal is broken after \x9c because a hex escape takes in all hex digits that follow,
    // and the zeros would become part of it.
    EXPECT_TRUE(valid_utf8("Numéro \xe2\x80\x9c" "00\xe2\x80\x9d 日本"));
    EXPECT_FALSE(valid_utf8("\xc3"));
    EXPECT_FALSE(valid_utf8("\xc0\xaf"));         // overlong
    EXPECT_FALSE(valid_utf8("\xed\xa0\x80"));     // surrogate
    // E9 announces two more bytes, but the text ends there, so the length check refuses it.
    EXPECT_FALSE(valid_utf8("caf\xe9"));          // Latin-1
}

TEST(Messages, EveryTableIsWellFormed)
{
    const std::set<int> english = ids_of(Language::English);
    for (const auto &[name, lang] : kLanguages) {
        SCOPED_TRACE(name);
        std::set<int> seen;
        for (const Message &m : messages_of(lang)) {
            SCOPED_TRACE(m.id);
            // Id 0 is kept for the empty text, and negative ids are reported as undefined, so
            // table ids start at 1.
            EXPECT_GT(m.id, 0);
            EXPECT_TRUE(seen.insert(m.id).second) << "duplicate id";
            // This one is an ASSERT because the next lines read through the pointer.
            ASSERT_NE(m.text, nullptr);
            EXPECT_NE(m.text[0], '\0');
            EXPECT_TRUE(valid_utf8(m.text));
            // English is the fallback language, so an id known only to another language would be
            // undefined everywhere else.
            EXPECT_TRUE(english.count(m.id)) << "id without an English text";
        }
    }
}

TEST(Messages, EnglishHoldsEveryIdTheLibraryUses)
{
    const std::set<int> english = ids_of(Language::English);
    for (int id : used_ids())
        EXPECT_TRUE(english.count(id)) << id;
    // Pins the table size. The loop above finds missing ids, while this also notices added ones,
    // so the number must change along with the table.
    EXPECT_EQ(english.size(), 717u);
}

TEST(Messages, LanguagesCoverWhatTheyPromise)
{
    // Polish: all but the country and currency names; Japanese: the names too.
    const std::set<int> polish = ids_of(Language::Polish);
    const std::set<int> japanese = ids_of(Language::Japanese);
    for (int id : used_ids()) {
        // Ids 1 to 459 are the span of country and currency names. The two ids for unknown names
        // are taken out of the exemption, so Polish must carry them.
        const bool name = (id >= 1 && id <= 459 && id != kUnknownCountryId && id != kUnknownCurrencyId);
        if (!name) {
            EXPECT_TRUE(polish.count(id)) << id;
        }
        EXPECT_TRUE(japanese.count(id)) << id;
    }
    // French, German and Dutch: every problem, word and field title the library composes.
    for (Language lang : {Language::French, Language::German, Language::Dutch}) {
        const std::set<int> ids = ids_of(lang);
        // The span of the problem texts: problem_message_id gives 1701 for a bit it does not know
        // and 1731 for a duplicate.
        for (int id = 1701; id <= 1731; ++id)
            EXPECT_TRUE(ids.count(id)) << id;
        for (int id = 1301; id <= 1326; ++id)
            EXPECT_TRUE(ids.count(id)) << id;
        for (int id : {1201, 1202, 1203, 1204, 1505, 1605, 240, 414, 5001, 5010, 2100})
            EXPECT_TRUE(ids.count(id)) << id;
    }
}

TEST(Messages, LookupFallsBackToEnglishThenToAnUndefinedText)
{
    // A new catalog speaks English until select is called, and a selection then holds until the
    // next one.
    MessageCatalog m;
    EXPECT_STREQ(m.text(1707), "Wrong check digit");
    EXPECT_STREQ(m.text(0), "");
    // An id without a text in either language gets a made-up text that shows the number, so the
    // caller still has something to print.
    EXPECT_STREQ(m.text(1234), "ID 1234: undefined");
    m.select("fr");
    EXPECT_STREQ(m.text(1707), "Clé de contrôle incorrecte");
    // French has no text for this id or for the country names, so the English ones come through.
    EXPECT_STREQ(m.text(4300), "Ship-to / Deliver-to company name");
    EXPECT_STREQ(m.text(country_name_id("276")), "Germany");
    EXPECT_STREQ(m.text(-5), "ID -5: undefined");
    m.select("ja");
    // Japanese has country names of its own, so the same lookup that gave "Germany" under French
    // is now translated.
    EXPECT_STREQ(m.text(country_name_id("276")), "ドイツ");
    EXPECT_STREQ(m.text(1401), "GS1 Databar 14/L Content:");
}

TEST(Messages, CodesChooseLanguages)
{
    struct C {
        const char *code;
        Language lang;
    };
    // Case does not matter, and two-letter codes, three-letter codes and locale names with a
    // region or encoding all work. Unsupported languages, the "C" locale, a single letter and the
    // empty code end in English.
    for (const C &c : std::vector<C>{{"fr", Language::French},      {"FRA", Language::French},
                                     {"fr_CA.UTF-8", Language::French}, {"Fr", Language::French},
                                     {"de", Language::German},      {"DEU", Language::German},
                                     {"de_AT", Language::German},   {"nl", Language::Dutch},
                                     {"NLD", Language::Dutch},      {"nl_BE", Language::Dutch},
                                     {"pl", Language::Polish},      {"PLK", Language::Polish},
                                     {"PL_pl", Language::Polish},   {"ja", Language::Japanese},
                                     {"JPN", Language::Japanese},   {"jpn", Language::Japanese},
                                     {"ja_JP.UTF-8", Language::Japanese}, {"pt", Language::English},
                                     {"en_US", Language::English},  {"C", Language::English},
                                     {"f", Language::English},      {"", Language::English},
                                     {"ENU", Language::English}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(language_for_code(c.code), c.lang);
    }
}

TEST(Messages, ProblemIdsAndSeverities)
{
    // With no problem bit set there is still a message, 1509.
    EXPECT_EQ(problem_message_id(0), 1509);
    EXPECT_EQ(problem_message_id(AICW_P_UNKNOWN_AI), 1702);
    EXPECT_EQ(problem_message_id(AICW_P_PAST_DATE), 1715);
    EXPECT_EQ(problem_message_id(AICW_P_INVALID_HOUR), 1712);
    EXPECT_EQ(problem_message_id(AICW_P_UNWANTED_FNC1_W), 1704);
    EXPECT_EQ(problem_message_id(AICW_P_DUPLICATE), 1731);
    // One bit above the last known problem, so the general text 1701 is used.
    EXPECT_EQ(problem_message_id(0x8000000), 1701);
    EXPECT_EQ(problem_severity(0), 0);
    // Two warnings together stay at severity 1. In the next line a single error bit is enough to
    // raise the mask to 2.
    EXPECT_EQ(problem_severity(AICW_P_UNWANTED_FNC1_W | AICW_P_FUTURE_DATE), 1);
    EXPECT_EQ(problem_severity(AICW_P_UNWANTED_FNC1_W | AICW_P_UNWANTED_FNC1), 2);
    // Warnings are exactly the bits outside the error mask.
    uint32_t warnings = 0;
    // Each bit is judged alone and the warnings are gathered into one mask. Comparing the whole
    // mask catches an error turned into a warning as well as the reverse.
    for (uint32_t bit = 1; bit <= 0x4000000; bit <<= 1)
        if (problem_severity(bit) == 1)
            warnings |= bit;
    EXPECT_EQ(warnings, uint32_t(AICW_P_OBSOLETE_AI | AICW_P_FUTURE_DATE | AICW_P_PRECEDE | AICW_P_FOLLOW |
                                 AICW_P_GS_FOR_FNC1 | AICW_P_UNWANTED_FNC1_W | AICW_P_EMPTY_DATA));
}
