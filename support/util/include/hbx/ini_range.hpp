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

// A truth value: the texts ini_get_bool knows (a first letter of 1, 0, t, f, y or n, either case);
// any other text keeps the default and is reported as the numbers are.
inline bool ini_bool_in(ini *store, const char *section, const char *key, bool def)
{
    const char *text = ini_get_string(store, section, key, nullptr);
    if (text == nullptr)
        return def;
    // Two defaults agree only where the text is a truth value.
    const bool v = ini_get_bool(store, section, key, false);
    if (v == ini_get_bool(store, section, key, true))
        return v;
    if (detail::first_report(section, key, text))
        std::fprintf(stderr, "decode.ini: [%s] %s=%s is not 1 or 0 (true or false, yes or no); the default %d is used\n",
                     section, key, text, def ? 1 : 0);
    return def;
}

} // namespace hbx
