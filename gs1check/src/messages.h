// Message tables of the six languages, the current language and lookups by message id.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace hbx::gs1 {

struct Message {
    int32_t id;
    const char *text; // UTF-8
};

enum class Language { English, French, German, Dutch, Polish, Japanese };

std::span<const Message> english_messages();
std::span<const Message> french_messages();
std::span<const Message> german_messages();
std::span<const Message> dutch_messages();
std::span<const Message> polish_messages();
std::span<const Message> japanese_messages();
std::span<const Message> messages_of(Language lang);

// "FRA" or a code beginning "fr" is French, and so on for DEU/de, NLD/nl, PLK/pl, JPN/ja (any case);
// anything else is English.
Language language_for_code(std::string_view code);
// The first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set and not empty, else "en".
std::string language_from_environment();

// Message ids the library composes texts from.
enum MessageId : int32_t {
    kMsgNoError = 1509,
    kMsgAi = 1505,
    kMsgProcessedWith = 1202,
    kMsgInvalidDate = 1605,
    kMsgUnknownError = 1701,
    kMsgUnknownAi = 1702,
    kMsgWrongLength = 1706,
    kMsgNonNumeric = 1708,
    kMsgDisallowedChar = 1709,
};

class MessageCatalog {
public:
    void select(std::string_view code) { lang_ = language_for_code(code); }
    void select(Language lang) { lang_ = lang; }
    Language language() const { return lang_; }
    // The text of an id in the current language, else in English, else "ID <id>: undefined" (held
    // until the next undefined id). The empty string for id 0.
    const char *text(int32_t id);

private:
    Language lang_ = Language::English;
    char undefined_[32] = {};
};

// Message id of a single problem bit: 1509 for none, 1701 for a bit without a message.
int32_t problem_message_id(uint32_t bit);
// 0 without problems, 2 when any is an error, else 1.
int problem_severity(uint32_t bits);

} // namespace hbx::gs1
