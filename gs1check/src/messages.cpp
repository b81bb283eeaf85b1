/*
 * Looks up message texts by id and maps language codes and problem bits to what the lookups need.
 * A language code, possibly from the environment, selects a Language, and that selects a table.
 * The catalog searches this table first, then the English one, and finally composes a placeholder.
 * Problem bits go through a separate table to a message id, which the caller passes back to the
 * catalog.
 */
#include "messages.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include <hbx/gsrules.h>

namespace hbx::gs1 {
namespace {

// Linear search that stops at the first row with a non-positive id or an empty text. Such a row
// ends the table, so rows placed after it are not found.
const char *find(std::span<const Message> table, int32_t id)
{
    for (const Message &m : table) {
        if (m.id <= 0 || m.text == nullptr || m.text[0] == '\0')
            break;
        if (m.id == id)
            return m.text;
    }
    return nullptr;
}

// Only s is folded to lower case, so prefix must be given in lower case. The cast keeps bytes
// above 0x7F from reaching tolower as negative values.
bool starts_no_case(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

bool equals_no_case(std::string_view s, std::string_view word) { return s.size() == word.size() && starts_no_case(s, word); }

// One row of the bit-to-message table. Its order matters to problem_message_id, which takes the
// first row that matches.
struct ProblemMessage {
    uint32_t bit;
    int32_t id;
};
// Message of each problem bit, in bit order.
constexpr ProblemMessage kProblemMessages[] = {
    {AICW_P_UNKNOWN_AI, 1702},       {AICW_P_OBSOLETE_AI, 1703},      {AICW_P_UNWANTED_FNC1, 1704},
    {AICW_P_BAD_FORMAT, 1705},       {AICW_P_WRONG_LENGTH, 1706},     {AICW_P_CHECK_DIGIT, 1707},
    {AICW_P_NON_NUMERIC, 1708},      {AICW_P_DISALLOWED_CHAR, 1709},  {AICW_P_INVALID_DAY, 1710},
    {AICW_P_INVALID_MONTH, 1711},    {AICW_P_PAST_DATE, 1715},        {AICW_P_FUTURE_DATE, 1716},
    {AICW_P_INVALID_HOUR, 1712},     {AICW_P_INVALID_MINUTE, 1713},   {AICW_P_INVALID_SECOND, 1714},
    {AICW_P_BRACKETS, 1717},         {AICW_P_COUNTRY, 1718},          {AICW_P_CURRENCY, 1719},
    {AICW_P_PRECEDE, 1720},          {AICW_P_FOLLOW, 1721},           {AICW_P_MISSING_FNC1_END, 1723},
    {AICW_P_EXCLUDED, 1725},         {AICW_P_GS_FOR_FNC1, 1728},      {AICW_P_UNWANTED_FNC1_W, 1704},
    {AICW_P_EMPTY_DATA, 1729},       {AICW_P_NOT_IN_BARCODES, 1730},  {AICW_P_DUPLICATE, 1731},
};

} // namespace

// English is also the result for a value outside the enumerators, since the switch then falls
// through to the end.
std::span<const Message> messages_of(Language lang)
{
    switch (lang) {
    case Language::French:
        return french_messages();
    case Language::German:
        return german_messages();
    case Language::Dutch:
        return dutch_messages();
    case Language::Polish:
        return polish_messages();
    case Language::Japanese:
        return japanese_messages();
    case Language::English:
        break;
    }
    return english_messages();
}

// Matching on the start accepts full locale names such as "fr_CA.UTF-8" as well as bare codes.
Language language_for_code(std::string_view code)
{
    // Three-letter Windows language abbreviations, or the two letters of a locale name.
    if (equals_no_case(code, "fra") || starts_no_case(code, "fr"))
        return Language::French;
    if (equals_no_case(code, "deu") || starts_no_case(code, "de"))
        return Language::German;
    if (equals_no_case(code, "nld") || starts_no_case(code, "nl"))
        return Language::Dutch;
    if (equals_no_case(code, "plk") || starts_no_case(code, "pl"))
        return Language::Polish;
    // Unlike "fra", "deu", "nld" and "plk", the code "jpn" does not begin with its two-letter
    // form, so here the exact comparison is essential.
    if (equals_no_case(code, "jpn") || starts_no_case(code, "ja"))
        return Language::Japanese;
    return Language::English;
}

// LANGUAGE may hold a priority list such as "de:en"; language_for_code reads only the start, so
// the first entry decides. The value is returned as a copy because getenv's storage can change
// later.
std::string language_from_environment()
{
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *v = std::getenv(name);
        if (v != nullptr && v[0] != '\0')
            return v;
    }
    return "en";
}

const char *MessageCatalog::text(int32_t id)
{
    // Id 0 means no text; without this test it would end as "ID 0: undefined".
    if (id == 0)
        return "";
    if (const char *t = find(messages_of(lang_), id))
        return t;
    // Skipped for English, whose table has just been searched.
    if (lang_ != Language::English)
        if (const char *t = find(english_messages(), id))
            return t;
    // The longest result, for the most negative id, has 25 characters and fits the buffer. The
    // buffer belongs to the catalog, so the pointer must not outlive it.
    std::snprintf(undefined_, sizeof undefined_, "ID %d: undefined", int(id));
    return undefined_;
}

// Meant for one bit; given several, it returns the message of the earliest matching row, not a
// combination.
int32_t problem_message_id(uint32_t bit)
{
    if (bit == 0)
        return kMsgNoError;
    for (const ProblemMessage &p : kProblemMessages)
        if (bit & p.bit)
            return p.id;
    return kMsgUnknownError;
}

// A single bit inside the error mask makes the whole set an error, whatever warnings accompany it.
int problem_severity(uint32_t bits)
{
    if (bits == 0)
        return AICW_STATUS_CLEAN;
    return (bits & AICW_ERROR_MASK) ? AICW_STATUS_ERRORS : AICW_STATUS_WARNINGS;
}

} // namespace hbx::gs1
