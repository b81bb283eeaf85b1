/*
 * Runs the element analysis over an input and keeps its result as member state, which the getters
 * then read by element index. analyse() must come first: it fills the elements, fields, bracketed
 * text and per-element problem lists, and count_ then decides which indexes the getters accept.
 * Getters that build a string keep it in a slot of their own, while element() and data() point
 * straight into the bracketed text. A new analysis replaces that shared state, including one
 * started through gtin_str().
 */
#include "checker.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>

#include <hbx/fmt.h>
#include <hbx/gsrules.h>

#include "analysis.h"
#include "display_fields.h"
#include "problem_text.h"

namespace hbx::gs1 {

LocalDate local_today()
{
    // localtime_r fills the caller's struct, so no static buffer is shared. tm_year counts from
    // 1900 and tm_mon from 0, so 125 and 0 become year 2025, month 1.
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday};
}

// The slot keeps the text, so the returned pointer lasts until the same getter replaces it.
// Callers must copy it if they need it longer.
const char *Checker::store(Text &slot, Text value)
{
    slot = std::move(value);
    return slot.get();
}

void Checker::init()
{
    elements_.clear();
    fields_.clear();
    errors_.clear();
    warnings_.clear();
    elements_.reserve(60);
    fields_.resize(60);
    count_ = 0;
}

void Checker::set_lang(const char *code)
{
    // A null or empty code means the language is taken from the environment.
    if (code == nullptr || code[0] == '\0') {
        messages_.select(language_from_environment());
        return;
    }
    messages_.select(code);
}

int Checker::analyse(const char *data, int len, int flags)
{
    // Results are reset before the input is checked, so after a rejected call the indexed getters
    // report no data instead of the previous analysis.
    count_ = 0;
    cooked_length_ = 0;
    overall_ = AICW_STATUS_ERRORS;
    cooked_.clear();
    has_cooked_ = false;
    if (data == nullptr || len < 0)
        return AICW_ERR_NO_DATA;
    // From here cooked() returns a string, if only an empty one; after null data or a negative
    // length it returns null.
    has_cooked_ = true;
    if (len == 0) {
        cooked_.assign(1, '\0');
        return 0;
    }
    // Three bytes per input byte is the most the bracketed form needs, and one for the terminator;
    // offsets into the text are ints, so a text beyond their range is cut (its tail is dropped).
    cooked_.assign(std::min<size_t>(size_t(len) * 3 + 1, size_t(INT_MAX)), '\0');
    uint32_t mask = 0;
    if (flags & AICW_FLAG_IGNORE_ORDER)
        mask |= kMaskOrder;
    if (flags & AICW_FLAG_ALLOW_GS)
        mask |= kMaskGs;
    if (flags & AICW_FLAG_IGNORE_FNC1_AFTER)
        mask |= kMaskFnc1After;
    const std::span<const uint8_t> input(reinterpret_cast<const uint8_t *>(data), size_t(len));
    // The span leaves out the last byte, which keeps the zero from assign() as terminator. For 5
    // input bytes the buffer has 16 bytes and 15 may be written.
    const int count = analyse_elements(input, elements_, fields_, std::span<char>(cooked_.data(), cooked_.size() - 1),
                                       cooked_length_, mask, clock_());
    if (count <= 0) {
        overall_ = AICW_STATUS_CLEAN;
        return count;
    }
    // Set only once there is at least one element; until then check_index() refuses every index.
    count_ = count;
    errors_.resize(size_t(count));
    warnings_.resize(size_t(count));
    bool any_error = false, any_warning = false;
    for (size_t i = 0; i < size_t(count); ++i) {
        errors_[i].clear();
        warnings_[i].clear();
        // Splits the problem bits into one list entry per bit, lowest bit first. That order is
        // what the k of err_str() and warn_str() counts through.
        for (uint32_t bit = 1; bit <= 0x8000000u; bit <<= 1) {
            if (!(elements_[i].problems & bit))
                continue;
            if (bit & AICW_ERROR_MASK)
                errors_[i].push_back(bit);
            else
                warnings_[i].push_back(bit);
        }
        any_error |= !errors_[i].empty();
        any_warning |= !warnings_[i].empty();
    }
    // A single error anywhere outranks any number of warnings.
    overall_ = any_error ? AICW_STATUS_ERRORS : any_warning ? AICW_STATUS_WARNINGS : AICW_STATUS_CLEAN;
    return count;
}

int Checker::check_index(int i) const
{
    // Having no analysed elements is reported ahead of a bad index, so index 0 gives
    // AICW_ERR_NO_DATA after an empty input. Getters must call this before touching the
    // per-element vectors.
    if (count_ <= 0)
        return AICW_ERR_NO_DATA;
    if (i < 0 || i >= count_)
        return AICW_ERR_BAD_INDEX;
    return 0;
}

int Checker::status(int i) const
{
    if (const int r = check_index(i))
        return r;
    return problem_severity(elements_[size_t(i)].problems);
}

int Checker::err_count(int i) const
{
    if (const int r = check_index(i))
        return r;
    return int(errors_[size_t(i)].size());
}

int Checker::warn_count(int i) const
{
    if (const int r = check_index(i))
        return r;
    return int(warnings_[size_t(i)].size());
}

const char *Checker::err_str(int i, int k)
{
    // The index is checked first because the list lookup after it relies on it, and k < 0 is
    // tested before the cast would turn it into a huge value. A refused call leaves the earlier
    // text in the slot.
    if (check_index(i) != 0 || k < 0 || size_t(k) >= errors_[size_t(i)].size())
        return nullptr;
    err_slot_.reset();
    return store(err_slot_, problem_text({elements_.data(), size_t(count_)}, i, errors_[size_t(i)][size_t(k)], messages_));
}

// Uses a different slot from err_str(), so one error text and one warning text can be held at the
// same time.
const char *Checker::warn_str(int i, int k)
{
    if (check_index(i) != 0 || k < 0 || size_t(k) >= warnings_[size_t(i)].size())
        return nullptr;
    warn_slot_.reset();
    return store(warn_slot_,
                 problem_text({elements_.data(), size_t(count_)}, i, warnings_[size_t(i)][size_t(k)], messages_));
}

int Checker::cooked_length() const { return has_cooked_ ? cooked_length_ : AICW_ERR_NO_DATA; }

const char *Checker::element(int i) const
{
    // The pointer leads into the whole bracketed text and nothing ends it at the element's end, so
    // callers need element_length() with it.
    if (!has_cooked_ || check_index(i) != 0)
        return nullptr;
    return cooked_.data() + elements_[size_t(i)].cooked_start;
}

int Checker::element_length(int i) const
{
    if (const int r = check_index(i))
        return r;
    return elements_[size_t(i)].cooked_end - elements_[size_t(i)].cooked_start;
}

// Does not check i; callers must have done so. A known AI such as 01 gives 2 digits plus 2
// brackets, so the data starts at offset 4. An element with no known AI counts entirely as data,
// hence 0.
int Checker::data_offset(int i) const
{
    const Element &e = elements_[size_t(i)];
    if (e.ai_index < 0)
        return 0;
    return int(std::strlen(fields_[size_t(i)].ai)) + 2; // the AI digits in brackets
}

const char *Checker::data(int i) const
{
    if (!has_cooked_ || check_index(i) != 0)
        return nullptr;
    return cooked_.data() + elements_[size_t(i)].cooked_start + data_offset(i);
}

int Checker::data_length(int i) const
{
    if (const int r = check_index(i))
        return r;
    return element_length(i) - data_offset(i);
}

const char *Checker::ai(int i)
{
    if (check_index(i) != 0)
        return nullptr;
    ai_slot_.reset();
    if (elements_[size_t(i)].ai_index < 0)
        return store(ai_slot_, copy_text(messages_.text(kMsgUnknownAi)));
    return store(ai_slot_, copy_text(fields_[size_t(i)].ai));
}

const char *Checker::title(int i)
{
    if (check_index(i) != 0)
        return nullptr;
    title_slot_.reset();
    const int row = elements_[size_t(i)].ai_index;
    // The message is copied because the slot owns what it holds.
    if (row < 0)
        return store(title_slot_, copy_text(messages_.text(kUnknownTitle)));
    return store(title_slot_, Text(afmt("%s [%s]", messages_.text(ai_title_id(row)), format_text(ai_row(row)->format_id))));
}

const char *Checker::info_str(int i)
{
    if (check_index(i) != 0)
        return nullptr;
    const int row = elements_[size_t(i)].ai_index;
    const int note = ai_note_id(row);
    if (row < 0 || note == 0)
        return nullptr;
    // A note whose text is empty in the current language is treated like no note, so the caller
    // gets null rather than a bare label.
    const char *note_text = messages_.text(note);
    if (note_text[0] == '\0')
        return nullptr;
    note_slot_.reset();
    const std::string label = ai_label(row);
    return store(note_slot_, Text(afmt("%s %s %s", messages_.text(kMsgAi), label.c_str(), note_text)));
}

const char *Checker::assoc_str(int i)
{
    if (check_index(i) != 0)
        return nullptr;
    const int row = elements_[size_t(i)].ai_index;
    // The row test must stay first, since a negative row has no table entry to look up.
    if (row < 0 || ai_row(row)->assoc_id == 0)
        return nullptr;
    assoc_slot_.reset();
    const std::string label = ai_label(row);
    return store(assoc_slot_, Text(afmt("%s %s %s: %s", messages_.text(kMsgAi), label.c_str(),
                                        messages_.text(kMsgProcessedWith), assoc_text(ai_row(row)->assoc_id))));
}

// Valid only for a checked index, because it reads the vectors directly. The view refers to the
// bracketed text, and a negative length is raised to 0 before the cast to size_t.
FieldView Checker::field_view(int i) const
{
    return {elements_[size_t(i)], fields_[size_t(i)], {data(i), size_t(std::max(0, data_length(i)))}};
}

int Checker::field_count(int i) const
{
    if (const int r = check_index(i))
        return r;
    return display_field_count(field_view(i));
}

const char *Checker::field(int i, int j)
{
    if (check_index(i) != 0)
        return nullptr;
    const FieldView v = field_view(i);
    const int count = display_field_count(v);
    // j runs from 0 to count - 1, and a count below 1 means there is nothing to show.
    if (count < 1 || j < 0 || j >= count)
        return nullptr;
    field_slot_.reset();
    return store(field_slot_, display_field_text(v, j, messages_, clock_()));
}

// Analyses the input with no flags, then lets the first element with AI 01 decide: its first 14
// data characters are returned, or null. A failed analysis leaves count_ at 0, so the loop is
// skipped.
const char *Checker::gtin_str(const char *data, int len)
{
    analyse(data, len, 0);
    for (int i = 0; i < count_; ++i) {
        const Element &e = elements_[size_t(i)];
        // An unknown AI ahead of the 01 element ends the search, while other known AIs are passed
        // over.
        if (e.ai_index < 0)
            return nullptr;
        if (std::strcmp(fields_[size_t(i)].ai, "01") != 0)
            continue;
        const auto &errs = errors_[size_t(i)];
        // AICW_P_EXCLUDED is tolerated, but only as the sole error. Warnings are not looked at.
        if (errs.size() > 1 || (errs.size() == 1 && errs[0] != AICW_P_EXCLUDED))
            return nullptr;
        // Guards the fixed 14-byte copy below, which with its terminator exactly fills the 15-byte
        // gtin_.
        if (data_length(i) < 14)
            return nullptr;
        std::memcpy(gtin_.data(), this->data(i), 14);
        gtin_[14] = '\0';
        return gtin_.data();
    }
    return nullptr;
}

} // namespace hbx::gs1
