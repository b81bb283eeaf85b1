#include "analysis.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include <hbx/gsrules.h>

#include "country_currency.h"
#include "value_checks.h"

namespace hbx::gs1 {
namespace {

// Writes the bracketed form; bytes beyond the buffer are dropped.
struct CookedWriter {
    std::span<char> out;
    int pos = 0;
    void put(uint8_t b)
    {
        if (size_t(pos) < out.size())
            out[size_t(pos++)] = char(b);
    }
};

bool in_set(uint8_t b, std::string_view set) { return b != 0 && set.find(char(b)) != std::string_view::npos; }

// GS1 General Specifications 7.11: character sets of AI data.
void check_charset(int32_t charset, uint8_t b, uint32_t &problems)
{
    switch (charset) {
    case kNumeric:
        if (!is_digit(b)) {
            problems |= AICW_P_NON_NUMERIC;
            if (outside_cset82(b))
                problems |= AICW_P_DISALLOWED_CHAR;
        }
        break;
    case kCset82:
        if (outside_cset82(b))
            problems |= AICW_P_DISALLOWED_CHAR;
        break;
    case kCset39:
        if (!in_set(b, "#-/0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            problems |= AICW_P_DISALLOWED_CHAR;
        break;
    case kCset64:
        if (!in_set(b, "-0123456789=ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"))
            problems |= AICW_P_DISALLOWED_CHAR;
        break;
    default:
        break;
    }
}

std::string_view view(Bytes b) { return {reinterpret_cast<const char *>(b.data()), b.size()}; }

void check_country(Bytes code, bool alpha2, FieldDef &field, Element &e)
{
    const std::string_view text = view(code);
    const int index = alpha2 ? country_index_alpha2(text) : country_index(text);
    field.value_id = alpha2 ? country_name_id_alpha2(text) : country_name_id(text);
    if (index < 0)
        e.problems |= AICW_P_COUNTRY;
}

void check_currency(Bytes code, FieldDef &field, Element &e)
{
    field.value_id = currency_name_id(view(code));
    if (currency_index(view(code)) < 0)
        e.problems |= AICW_P_CURRENCY;
}

// Latitude and longitude of AI 4309: 10 digits each, the angle plus 90 or 180 degrees in 1e-7 steps.
void check_coordinate(Bytes data, uint64_t limit, Element &e)
{
    if (data.size() < 10) {
        e.problems |= AICW_P_WRONG_LENGTH;
        return;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < 10; ++i) {
        if (!is_digit(data[i])) {
            e.problems |= AICW_P_NON_NUMERIC;
            return;
        }
        v = v * 10 + (data[i] - '0');
    }
    if (v > limit)
        e.problems |= AICW_P_BAD_FORMAT;
}

struct Context {
    std::string_view ai;     // AI table digits
    std::string_view digits; // AI digits as matched (extra digit included)
    const LocalDate &today;
};

uint8_t decimal_digit(const Context &c) { return c.digits.empty() ? 0 : uint8_t(c.digits.back()); }

void check_split_fields(const Context &c, Bytes data, ElementFields &f, Element &e)
{
    for (size_t j = 0; j < f.fields.size(); ++j) {
        FieldDef &fd = f.fields[j];
        if (size_t(fd.offset) >= data.size()) {
            if (fd.optional & 1) {
                f.fields.erase(f.fields.begin() + ptrdiff_t(j), f.fields.end());
                break;
            }
            e.problems |= AICW_P_WRONG_LENGTH;
            continue;
        }
        const Bytes part = data.subspan(size_t(fd.offset), std::min(size_t(fd.length), data.size() - size_t(fd.offset)));
        if (fd.numeric == 0)
            for (uint8_t b : part)
                if (!is_digit(b))
                    e.problems |= AICW_P_NON_NUMERIC;
        switch (fd.kind) {
        case kDecimal:
        case kAmount:
            read_decimal(decimal_digit(c), part, e);
            break;
        case kDate:
            check_date(c.ai, part, c.today, e);
            break;
        case kTime:
            check_time(c.ai, part, e);
            break;
        case kCountry:
            check_country(part, false, fd, e);
            break;
        case kCurrency:
            check_currency(part, fd, e);
            break;
        case kLatitude:
            check_coordinate(part, 1800000000u, e);
            break;
        case kLongitude:
            check_coordinate(part, 3600000000u, e);
            break;
        default:
            break;
        }
    }
}

// AIs 423 and 425 list up to five ISO 3166 numeric codes, each its own display field.
void check_country_list(Bytes data, ElementFields &f, Element &e)
{
    if (data.size() % 3 != 0)
        e.problems |= AICW_P_WRONG_LENGTH;
    f.fields.clear();
    for (size_t at = 0; at < data.size(); at += 3) {
        FieldDef fd{int32_t(at), 3, 0, kCountry, uint8_t(at > 0 ? 1 : 0), 1304, 0};
        check_country(data.subspan(at, std::min<size_t>(3, data.size() - at)), false, fd, e);
        f.fields.push_back(fd);
    }
}

void check_temperature(Bytes data, Element &e)
{
    e.value_valid = 0;
    if (e.problems & AICW_P_DISALLOWED_CHAR)
        return;
    if (data.size() == 6) {
        read_decimal('2', data, e);
    } else if (data.size() == 7) {
        if (data[6] != '-') {
            e.problems |= AICW_P_BAD_FORMAT;
            return;
        }
        if (read_decimal('2', data.first(6), e))
            e.value = -e.value;
    }
}

void value_checks(const Context &c, Bytes data, ElementFields &f, Element &e)
{
    if (e.split_index >= 0) {
        check_split_fields(c, data, f, e);
        return;
    }
    if (c.ai == "423" || c.ai == "425") {
        check_country_list(data, f, e);
        return;
    }
    FieldDef &fd = f.fields.front();
    switch (fd.kind) {
    case kDecimal:
    case kAmount:
        read_decimal(decimal_digit(c), data, e);
        break;
    case kDate:
        check_date(c.ai, data, c.today, e);
        break;
    case kTime:
        check_time(c.ai, data, e);
        break;
    case kCountry:
        if (c.ai == "4307" || c.ai == "4317")
            check_country(data.first(std::min<size_t>(2, data.size())), true, fd, e);
        else
            check_country(data.first(std::min<size_t>(3, data.size())), false, fd, e);
        break;
    case kCurrency:
        check_currency(data.first(std::min<size_t>(3, data.size())), fd, e);
        break;
    case kTemperature:
        check_temperature(data, e);
        break;
    default:
        break;
    }
}

// Rules of single AIs beyond their format (GS1 General Specifications, the AIs' own definitions).
void ai_specific_rules(const Context &c, const AiDef &d, Bytes data, ElementFields &f, Element &e)
{
    const std::string_view ai = c.ai;
    const size_t n = data.size();
    if ((ai == "4324" || ai == "4325") && n >= size_t(d.min_length) && view(data.subspan(6, 4)) == "9999") {
        // Time 9999 means "no time": only the date is shown.
        e.problems &= ~uint32_t(AICW_P_INVALID_HOUR | AICW_P_INVALID_MINUTE);
        if (f.fields.size() > 1)
            f.fields.erase(f.fields.begin() + 1, f.fields.end());
    }
    if (ai == "703" && n > 2 && view(data.first(3)) == "999")
        e.problems &= ~uint32_t(AICW_P_COUNTRY); // 999: processor country not given
    if (ai == "7241" && n >= 2) {
        if (!is_digit(data[0]) || !is_digit(data[1])) {
            e.problems |= AICW_P_NON_NUMERIC;
        } else {
            const int v = (data[0] - '0') * 10 + (data[1] - '0');
            if (!((v >= 1 && v <= 10) || v >= 80))
                e.problems |= AICW_P_BAD_FORMAT;
        }
    }
    if (ai == "7258" && n > 2) {
        const bool ok = is_digit(data[0]) && data[0] != '0' && data[1] == '/' && is_digit(data[2]) && data[2] >= data[0];
        if (!ok)
            e.problems |= AICW_P_BAD_FORMAT;
    }
    if (ai == "8014" && n > 2 && std::all_of(data.begin(), data.end() - 2, is_digit))
        e.problems |= AICW_P_BAD_FORMAT; // a HIDRI is not all digits
    if (n >= 1) {
        const uint8_t b = data[0];
        bool bad = false;
        if (ai == "8003" || ai == "8102")
            bad = b != '0';
        else if (ai == "4321" || ai == "4322" || ai == "4323")
            bad = b != '0' && b != '1';
        else if (ai == "7040")
            bad = !is_digit(b);
        else if (ai == "7252")
            bad = b >= '3' && b <= '8';
        if (bad)
            e.problems |= AICW_P_BAD_FORMAT;
    }
}

void check_character(const Context &c, const AiDef &d, Bytes data, Element &e)
{
    const int p = d.check_position;
    if (p > 0 && size_t(p) <= data.size()) {
        // AI 8003 carries a leading zero that is not part of the GRAI.
        if (c.ai == "8003") {
            if (p >= 2)
                gs1_check_digit(data.subspan(1, size_t(p - 2)), data[size_t(p - 1)], e);
        } else {
            gs1_check_digit(data.first(size_t(p - 1)), data[size_t(p - 1)], e);
        }
    } else if (p == kCheckPair) {
        gs1_check_pair(data, e);
    }
}

class Analyser {
public:
    Analyser(std::span<const uint8_t> in, std::vector<Element> &els, std::vector<ElementFields> &fl,
             std::span<char> cooked, uint32_t mask, const LocalDate &today)
        : in_(in), elements_(els), fields_(fl), w_{cooked}, mask_(mask), today_(today)
    {
    }

    int run()
    {
        elements_.clear();
        size_t count = 0;
        size_t pos = 0;
        while (pos < in_.size()) {
            int row = ai_lookup(in_, pos);
            if (row < 0 && in_[pos] == '(')
                row = ai_lookup(in_, pos + 1);
            if (fields_.size() <= count)
                fields_.resize(count + 1);
            ElementFields &f = fields_[count];
            Element e;
            if (row < 0)
                unrecognised(pos, e, f);
            else if (std::string_view(ai_row(row)->ai) == "23")
                ai_23n(pos, row, e, f);
            else
                known(pos, row, e, f);
            elements_.push_back(e);
            if (row >= 0)
                exclusions_and_duplicates(count);
            pos = size_t(e.next);
            ++count;
        }
        if (count >= 2)
            order();
        for (Element &e : elements_)
            e.problems &= ~mask_;
        return int(count);
    }

    int cooked_length() const { return w_.pos; }

private:
    void put_bytes(size_t from, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            w_.put(in_[from + i]);
    }

    void unrecognised(size_t pos, Element &e, ElementFields &f)
    {
        size_t end = pos;
        while (end < in_.size() && !is_separator(in_[end]))
            ++end;
        if (end < in_.size())
            ++end; // the separator belongs to the piece
        e.start = int32_t(pos);
        w_.put('{');
        e.cooked_start = w_.pos;
        put_bytes(pos, end - pos);
        e.cooked_end = w_.pos;
        w_.put('}');
        e.problems = AICW_P_UNKNOWN_AI;
        if (end - pos == 1 && is_separator(in_[pos]))
            e.problems |= AICW_P_UNWANTED_FNC1;
        e.data_length = int32_t(end - pos);
        e.check_found = '0';
        e.check_expected = '0';
        e.next = int32_t(end);
        f.ai[0] = 0;
        f.fields.clear();
    }

    // Obsolete AI 23n: n, then 2n + 1 digits (GS1 General Specifications, transitional lot number).
    void ai_23n(size_t pos, int row, Element &e, ElementFields &f)
    {
        e.ai_index = row;
        e.start = int32_t(pos);
        e.cooked_start = w_.pos;
        e.problems = AICW_P_OBSOLETE_AI;
        element_fields_init(row, -1, f);
        const bool bracketed = in_[pos] == '(';
        if (bracketed) {
            e.problems |= AICW_P_BRACKETS;
            ++pos;
        }
        w_.put('(');
        put_bytes(pos, 2);
        pos += 2;
        auto finish = [&](int data_length) {
            e.prefix_length = int32_t(pos) - e.start - data_length;
            e.data_length = data_length;
            e.cooked_end = w_.pos;
            e.next = int32_t(pos);
        };
        if (pos >= in_.size()) {
            e.problems |= AICW_P_WRONG_LENGTH;
            f.fields.front().length = 0;
            w_.put(')'); // keeps the bracketed form whole, so the element's data is empty, not negative
            finish(0);
            return;
        }
        const uint8_t n = in_[pos++];
        w_.put(n);
        f.ai[2] = char(n);
        if (!is_digit(n)) {
            e.problems |= AICW_P_NON_NUMERIC;
            f.fields.front().length = 0;
            w_.put(')');
            finish(0);
            return;
        }
        if (bracketed && pos < in_.size() && in_[pos] == ')')
            ++pos;
        w_.put(')');
        const int want = 2 * (n - '0') + 1;
        int got = 0;
        while (got < want && pos < in_.size()) {
            const uint8_t b = in_[pos++];
            w_.put(b);
            ++got;
            if (!is_digit(b))
                e.problems |= AICW_P_NON_NUMERIC;
        }
        if (got < want)
            e.problems |= AICW_P_WRONG_LENGTH;
        f.fields.front().length = want;
        finish(got);
    }

    void known(size_t pos, int row, Element &e, ElementFields &f)
    {
        const AiDef &d = *ai_row(row);
        const size_t len = in_.size();
        e.ai_index = row;
        e.start = int32_t(pos);
        e.cooked_start = w_.pos;
        e.check_position = d.check_position;
        e.split_index = split_lookup(d.ai);
        element_fields_init(row, e.split_index, f);

        const bool bracketed = in_[pos] == '(';
        if (bracketed) {
            e.problems |= AICW_P_BRACKETS;
            ++pos;
        }
        w_.put('(');
        const size_t ai_len = std::strlen(d.ai);
        put_bytes(pos, ai_len);
        pos += ai_len;

        if (d.extra_digit) {
            if (pos >= len || is_separator(in_[pos])) {
                e.problems |= AICW_P_WRONG_LENGTH;
            } else {
                const uint8_t x = in_[pos++];
                w_.put(x);
                f.ai[ai_len] = char(x);
                if (!is_digit(x))
                    e.problems |= AICW_P_NON_NUMERIC;
            }
        }
        if (bracketed && pos < len && in_[pos] == ')')
            ++pos;
        w_.put(')');
        e.prefix_length = int32_t(pos) - e.start;

        // Data: up to a separator, the end, or (unless told otherwise) a fixed length.
        const size_t data_start = pos;
        const bool fixed = d.min_length == d.max_length;
        const bool run_to_separator = (mask_ & kMaskFnc1After) == kMaskFnc1After;
        int count = 0;
        while (pos < len) {
            if (!run_to_separator && fixed && count >= d.max_length)
                break;
            const uint8_t b = in_[pos];
            if (is_separator(b))
                break;
            ++pos;
            w_.put(b);
            ++count;
            check_charset(d.charset, b, e.problems);
        }
        const Bytes data = in_.subspan(data_start, size_t(count));

        // Separator after the data: AIs of predefined length need none (GS1 General Specifications, FNC1 rules).
        const bool predefined = predefined_length(d.ai) > 0;
        bool skip_values = false;
        e.cooked_end = w_.pos;
        if (pos < len && is_separator(in_[pos])) {
            const uint8_t sep = in_[pos++];
            const bool only_separators = std::all_of(in_.begin() + ptrdiff_t(pos), in_.end(), is_separator);
            if (sep == kGs)
                e.problems |= AICW_P_GS_FOR_FNC1;
            if (only_separators || predefined) {
                const int before = w_.pos;
                w_.put(sep);
                if (count < d.min_length && predefined) {
                    // A predefined-length AI cut short by a separator.
                    e.problems |= AICW_P_UNWANTED_FNC1 | AICW_P_WRONG_LENGTH;
                    e.cooked_end = w_.pos;
                    skip_values = true;
                } else {
                    e.problems |= AICW_P_UNWANTED_FNC1_W;
                    e.cooked_end = before;
                }
            }
        } else if (pos < len && !predefined) {
            e.problems |= AICW_P_MISSING_FNC1_END;
        }

        // Length, then the value checks over at most the maximum length.
        Bytes checked = data;
        if (count == 0 || count < d.min_length) {
            e.problems |= AICW_P_WRONG_LENGTH;
            skip_values = true;
        } else if (e.problems & AICW_P_WRONG_LENGTH) {
            skip_values = true;
        } else if (count > d.max_length) {
            e.problems |= AICW_P_WRONG_LENGTH;
            checked = data.first(size_t(d.max_length));
        }
        const std::string_view digits(f.ai);
        const Context c{d.ai, digits, today_};
        if (!skip_values)
            value_checks(c, checked, f, e);
        ai_specific_rules(c, d, data, f, e);
        check_character(c, d, data, e);

        if (std::string_view(d.ai) == "8013")
            e.problems |= AICW_P_NOT_IN_BARCODES;
        for (const char *obsolete : {"252", "8002", "8100", "8101", "8102"})
            if (std::string_view(d.ai) == obsolete)
                e.problems |= AICW_P_OBSOLETE_AI;

        e.data_length = count;
        e.next = int32_t(pos);
    }

    // GS1 General Specifications 4.14.1: invalid pairs, and the same AI twice.
    void exclusions_and_duplicates(size_t index)
    {
        Element &e = elements_[index];
        const std::string_view ai = ai_row(e.ai_index)->ai;
        for (size_t k = 0; k < index; ++k) {
            Element &earlier = elements_[k];
            if (earlier.ai_index < 0)
                continue;
            const AiDef &ed = *ai_row(earlier.ai_index);
            if (ai_excluded(ed.ai, ai)) {
                earlier.problems |= AICW_P_EXCLUDED;
                e.problems |= AICW_P_EXCLUDED;
            } else if (earlier.ai_index == e.ai_index) {
                // 703s and 723s name a different country or scheme by their extra digit.
                const bool by_digit = ai == "703" || ai == "723";
                if (by_digit && std::string_view(fields_[k].ai) != std::string_view(fields_[index].ai))
                    continue;
                earlier.problems |= AICW_P_DUPLICATE;
                e.problems |= AICW_P_DUPLICATE;
            }
        }
    }

    // AIs of predefined length should come first (GS1 General Specifications, concatenation).
    void order()
    {
        std::vector<size_t> pending;
        for (size_t i = 0; i < elements_.size(); ++i) {
            const Element &e = elements_[i];
            if (e.ai_index < 0)
                continue;
            if (predefined_length(ai_row(e.ai_index)->ai) == 0) {
                pending.push_back(i);
                continue;
            }
            if (pending.empty())
                continue;
            elements_[i].problems |= AICW_P_PRECEDE;
            for (size_t k : pending)
                elements_[k].problems |= AICW_P_FOLLOW;
            pending.clear();
        }
    }

    std::span<const uint8_t> in_;
    std::vector<Element> &elements_;
    std::vector<ElementFields> &fields_;
    CookedWriter w_;
    uint32_t mask_;
    const LocalDate &today_;
};

} // namespace

int analyse_elements(std::span<const uint8_t> input, std::vector<Element> &elements,
                     std::vector<ElementFields> &fields, std::span<char> cooked, int &cooked_length,
                     uint32_t mask, const LocalDate &today)
{
    Analyser a(input, elements, fields, cooked, mask, today);
    const int count = a.run();
    cooked_length = a.cooked_length();
    return count;
}

} // namespace hbx::gs1
