// Tuning values read from a plug-in's section of the decode manager's settings file, each within
// its range. A value outside the range, or a text that is not wholly a number of the key's type
// ("", "nan", "5x", "0x10", "1e3" for a whole number), keeps the default and is reported on standard
// error, once per process for each section, key and text (the linear finder reads its section at
// every decode). The ini_get_ functions read as far as a number goes ("5x" is 5, "" is 0), which
// took a typing slip for a value: an empty decimal key hid every symbol.
#pragma once

#ifndef __cplusplus
#error "ini_range.hpp is for the C++ side of a library"
#endif

#include <hbx/ini.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace hbx {

template <class T>
struct IniRange {
    T lo, hi;
    bool holds(T v) const { return v >= lo && v <= hi; }
};

namespace detail {

// Whether this section, key and text are reported for the first time in this process.
inline bool first_report(const char *section, const char *key, const char *text)
{
    static std::mutex lock;
    static std::set<std::string> seen;
    const std::lock_guard<std::mutex> hold(lock);
    return seen.insert(std::string(section) + '\n' + key + '\n' + text).second;
}

// The number a whole text spells, blanks around it and a leading "+" allowed ("C" syntax whatever
// the locale: from_chars): decimal digits for a whole number, a decimal or exponent form for a
// floating-point one; nothing for any other text or a value the type cannot hold.
template <class T>
std::optional<T> whole_number(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-'))
            return std::nullopt;
    }
    T v{};
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (err != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

} // namespace detail

// The value of a key when its whole text is a number of type T and within range; nothing when the key
// is absent, not such a number, or outside. Reports nothing: for a key its owner reads and reports.
template <class T>
std::optional<T> ini_number_in(ini *store, const char *section, const char *key, IniRange<T> range)
{
    const char *text = ini_get_string(store, section, key, nullptr);
    if (text == nullptr)
        return std::nullopt;
    using Parsed = std::conditional_t<std::is_integral_v<T>, long long, double>;
    const std::optional<Parsed> v = detail::whole_number<Parsed>(text);
    if (!v || !std::isfinite(double(*v)) || !(*v >= range.lo && *v <= range.hi))
        return std::nullopt;
    return T(*v);
}

// An integer setting: absent gives def.
inline int ini_int_in(ini *store, const char *section, const char *key, int def, IniRange<int> range)
{
    const char *text = ini_get_string(store, section, key, nullptr);
    if (text == nullptr)
        return def;
    if (const std::optional<int> v = ini_number_in(store, section, key, range))
        return *v;
    if (detail::first_report(section, key, text)) {
        // A default outside the range stands for the reader's own (a key that is not given).
        const std::string used = range.holds(def) ? std::string(" ").append(std::to_string(def)) : std::string();
        std::fprintf(stderr, "decode.ini: [%s] %s=%s is not a whole number from %d to %d; the default%s is used\n",
                     section, key, text, range.lo, range.hi, used.c_str());
    }
    return def;
}

// A floating-point setting: absent gives def; infinities and NaN are outside every range.
inline double ini_double_in(ini *store, const char *section, const char *key, double def, IniRange<double> range)
{
    const char *text = ini_get_string(store, section, key, nullptr);
    if (text == nullptr)
        return def;
    if (const std::optional<double> v = ini_number_in(store, section, key, range))
        return *v;
    if (detail::first_report(section, key, text)) {
        // As for whole numbers: a default outside the range stands for the reader's own.
        char used[40] = "";
        if (range.holds(def))
            std::snprintf(used, sizeof used, " %g", def);
        std::fprintf(stderr, "decode.ini: [%s] %s=%s is not a number from %g to %g; the default%s is used\n", section,
                     key, text, range.lo, range.hi, used);
    }
    return def;
}

namespace detail {

// The truth a whole text spells, as the program's own settings file is read: true/false, yes/no, on/off
// in any letter case, or a whole number (0 false, any other true); nothing for any other text ("tomato",
// "nope", "1e-320", "0.5", "nan").
inline std::optional<bool> truth_value(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    const auto is = [text](std::string_view word) {
        if (text.size() != word.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (char(text[i] | 0x20) != word[i])
                return false;
        return true;
    };
    static constexpr std::pair<std::string_view, bool> kWords[] = {{"true", true}, {"false", false}, {"yes", true},
                                                                   {"no", false},  {"on", true},     {"off", false}};
    for (const auto &[word, truth] : kWords)
        if (is(word))
            return truth;
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    bool zero = true;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        zero = zero && c == '0';
    }
    return !zero;
}

} // namespace detail

// A truth value, read as the program's own settings file reads one (detail::truth_value); any other
// text keeps the default and is reported as the numbers are.
inline bool ini_bool_in(ini *store, const char *section, const char *key, bool def)
{
    const char *text = ini_get_string(store, section, key, nullptr);
    if (text == nullptr)
        return def;
    if (const std::optional<bool> v = detail::truth_value(text))
        return *v;
    if (detail::first_report(section, key, text))
        std::fprintf(stderr,
                     "decode.ini: [%s] %s=%s is neither true nor false (true/false, yes/no, on/off, or a whole number, "
                     "0 for false); the default %d is used\n",
                     section, key, text, def ? 1 : 0);
    return def;
}

// A whole number that the reader brings into its range (a quiet zone of 0 modules is taken as 1):
// absent gives def, a value outside is brought to the nearest end of the range and said, a text that
// is no whole number keeps def and is said.
inline int ini_int_clamped(ini *store, const char *section, const char *key, int def, IniRange<int> range)
{
    const char *given = ini_get_string(store, section, key, nullptr);
    if (given == nullptr)
        return def;
    const std::optional<int> number = ini_number_in(store, section, key, IniRange<int>{INT_MIN, INT_MAX});
    if (!number) {
        if (detail::first_report(section, key, given))
            std::fprintf(stderr, "decode.ini: [%s] %s=%s is not a whole number from %d to %d; the default %d is used\n",
                         section, key, given, range.lo, range.hi, def);
        return def;
    }
    const int v = *number;
    if (range.holds(v))
        return v;
    const int used = v < range.lo ? range.lo : range.hi;
    const std::string text = std::to_string(v);
    if (detail::first_report(section, key, text.c_str()))
        std::fprintf(stderr, "decode.ini: [%s] %s=%d is outside %d to %d; %d is used\n", section, key, v, range.lo,
                     range.hi, used);
    return used;
}

} // namespace hbx
