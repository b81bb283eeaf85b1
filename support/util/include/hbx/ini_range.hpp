// Tuning values read from a plug-in's section of the decode manager's settings file, each within
// its range. A value outside the range, or one no number of the type holds, keeps the default and
// is reported on standard error, once per process for each section, key and text (the linear
// finder reads its section at every decode). Values are parsed as the ini_get_ functions parse
// them, so that every value in range reads as it always did.
#pragma once

#ifndef __cplusplus
#error "ini_range.hpp is for the C++ side of a library"
#endif

#include <hbx/ini.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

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

} // namespace detail

// An integer setting: absent gives def.
inline int ini_int_in(ini *store, const char *section, const char *key, int def, IniRange<int> range)
{
    const char *text = ini_get_string(store, section, key, nullptr);
    if (text == nullptr)
        return def;
    // Two defaults agree only where the text holds a 64-bit number.
    const long long v = ini_get_llong(store, section, key, LLONG_MIN);
    if (v == ini_get_llong(store, section, key, LLONG_MAX) && v >= range.lo && v <= range.hi)
        return int(v);
    if (detail::first_report(section, key, text)) {
        // A default outside the range stands for the reader's own (a key that is not given).
        const std::string used = range.holds(def) ? " " + std::to_string(def) : std::string();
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
    const double v = ini_get_double(store, section, key, def);
    if (std::isfinite(v) && range.holds(v))
        return v;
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
