// The checker's knowledge of GS1 Application Identifiers: the AI table, field splits, value kinds,
// predefined-length prefixes, mutually exclusive AIs, format names and association texts.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace hbx::gs1 {

// Character sets of AI data (GS1 General Specifications 7.11).
enum Charset : int32_t { kNumeric = 0, kCset82 = 1, kCset39 = 2, kCset64 = 3 };

// Check position of the GS1 check-character pair (AIs 8013, 8014).
inline constexpr int32_t kCheckPair = -2;

struct AiDef {
    const char *ai;      // AI digits as matched at the start of an element (2 to 4 digits)
    uint8_t extra_digit; // one more digit belongs to the AI (310n, 23n, 703s, 723s)
    int8_t min_length;
    int8_t max_length;
    int32_t charset;
    int32_t check_position; // 0 none, n > 0 data position (from 1) of a modulo-10 digit, kCheckPair
    int32_t title_id;
    int32_t format_id;
    int32_t note_id;
    int32_t assoc_id;
};

// Value kind of a display field: selects its value check and how it is shown.
enum Kind : int32_t {
    kText = 0,
    kNumber = 1,
    kDecimal = 2,
    kAmount = 3,
    kDate = 4,
    kTime = 5,
    kCountry = 6,
    kCurrency = 7,
    kWinding = 8,
    kSpliceCount = 9,
    kLatitude = 10,
    kLongitude = 11,
    kTemperature = 12,
};

// Title id of a field that is the whole data of its AI and has no title of its own.
inline constexpr int32_t kWholeDataTitle = 1301;
// Title id of an unrecognised piece.
inline constexpr int32_t kUnknownTitle = 9999;

struct FieldDef {
    int32_t offset;  // from the start of the data
    int32_t length;
    int32_t numeric; // 0 digits only, otherwise any allowed character
    int32_t kind;
    uint8_t optional; // the field may be missing when the data ends before it
    int32_t title_id;
    int32_t value_id; // country or currency name id set by the analysis, 0 until then
};

struct SplitDef {
    const char *ai;
    int count;
    FieldDef fields[5];
};

// One per element: the AI digits as matched (extra digit included) and its display fields.
struct ElementFields {
    char ai[8] = {};
    std::vector<FieldDef> fields;
};

inline constexpr int kAiRows = 219;
inline constexpr int kSplitRows = 22;

const AiDef *ai_row(int index); // nullptr outside 0 .. kAiRows - 1
int ai_title_id(int index);     // kUnknownTitle outside the table
int ai_note_id(int index);      // 0 outside the table
std::span<const AiDef> ai_table();

// Row whose AI matches the input at pos (first in table order, so 235 wins over 23n), or -1.
int ai_lookup(std::span<const uint8_t> input, size_t pos);

// First split row whose AI is the start of the given AI string, or -1.
int split_lookup(std::string_view ai);
const SplitDef *split_row(int index);

// Kind of the single whole-data field of an AI without a split row.
int ai_value_kind(int row);
void element_fields_init(int row, int split, ElementFields &f);

// Length of AI plus data for AIs whose first two digits have a predefined length; 0 otherwise.
int predefined_length(std::string_view ai);
// True when the two AI strings may not appear in the same element string (symmetric).
bool ai_excluded(std::string_view a, std::string_view b);

const char *format_text(int id); // "?" outside the table
const char *assoc_text(int id);  // "" for 0, "unknown" outside the table

} // namespace hbx::gs1
