// Typed getters and setters of the INI store: number text in the "C" numeric locale.
//
// The "C" locale is made current for the calling thread only (uselocale), so conversions never
// change the process-wide locale other threads format and parse with.
#include "bstr_internal.h"
#include "ini_internal.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include <hbx/c_locale.hpp>

using namespace hbx::util;
using hbx::CLocaleScope;

namespace {

// The shared lookup of the getters. The text stays the store's own, so callers only read it and
// never free it.
const char *value_text(ini *s, const char *sec, const char *key)
{
    if (s == nullptr || sec == nullptr || key == nullptr)
        return nullptr;
    const ini_entry *e = ini_find_entry(s, sec, key);
    return e != nullptr ? e->value->data : nullptr;
}

// Base-10 integer; false on 64-bit overflow.
bool to_int64(const char *text, long long *out)
{
    CLocaleScope c;
    // strtoll sets errno only on failure, so a stale value left from an earlier call would pass
    // for an overflow.
    errno = 0;
    *out = std::strtoll(text, nullptr, 10);
    return errno == 0;
}

// Text is converted at 64 bits first and then held against lo and hi. With the int bounds,
// "3000000000" converts cleanly but exceeds 2147483647, so def comes back. Trailing text is
// ignored: "12abc" gives 12.
long long get_ranged(ini *s, const char *sec, const char *key, long long def, long long lo, long long hi)
{
    const char *text = value_text(s, sec, key);
    long long v = 0;
    if (text == nullptr || !to_int64(text, &v))
        return def;
    if (v < lo || v > hi) {
        // A value outside the narrower range reports the same errno that strtoll leaves on a
        // 64-bit overflow.
        errno = ERANGE;
        return def;
    }
    return v;
}

// Lets the compiler check each setter's argument against its format string.
int set_fmt(ini *s, const char *sec, const char *key, const char *fmt, ...) __attribute__((format(printf, 4, 5)));

int set_fmt(ini *s, const char *sec, const char *key, const char *fmt, ...)
{
    if (s == nullptr)
        return 0;
    char *text = nullptr;
    int n = 0;
    {
        // The scope covers the formatting alone, so the caller's locale is back before the store
        // is touched. Without it, a locale with a decimal comma would make "%f" write 0,500000.
        CLocaleScope c;
        va_list ap;
        va_start(ap, fmt);
        n = vasprintf(&text, fmt, ap);
        va_end(ap);
    }
    if (n < 0)
        return 0;
    // n leaves out the terminating NUL. The store keeps its own copy, which is why text can be
    // freed right after.
    const int rc = ini_set_buf(s, sec, key, text, n);
    std::free(text);
    return rc;
}

} // namespace

extern "C" int ini_get_int(ini *s, const char *sec, const char *key, int def)
{
    // The cast loses nothing: a converted value has passed the 32-bit bounds and def is already an
    // int.
    return static_cast<int>(get_ranged(s, sec, key, def, INT32_MIN, INT32_MAX));
}

extern "C" long ini_get_long(ini *s, const char *sec, const char *key, long def)
{
    // 32-bit like ini_get_int: stored files and callers rely on that range.
    return static_cast<long>(get_ranged(s, sec, key, def, INT32_MIN, INT32_MAX));
}

extern "C" long long ini_get_llong(ini *s, const char *sec, const char *key, long long def)
{
    return get_ranged(s, sec, key, def, LLONG_MIN, LLONG_MAX);
}

extern "C" int64_t ini_get_int64(ini *s, const char *sec, const char *key, int64_t def)
{
    return get_ranged(s, sec, key, def, INT64_MIN, INT64_MAX);
}

extern "C" double ini_get_double(ini *s, const char *sec, const char *key, double def)
{
    const char *text = value_text(s, sec, key);
    if (text == nullptr)
        return def;
    // In a locale with a decimal comma, strtod would stop at the point and read "0.5" as 0.
    CLocaleScope c;
    return std::strtod(text, nullptr);
}

extern "C" bool ini_get_bool(ini *s, const char *sec, const char *key, bool def)
{
    const char *text = value_text(s, sec, key);
    if (text == nullptr)
        return def;
    // The first character alone decides: "yes", "True" and "10" are true, "no" and "0" are false.
    // Empty text has NUL here and falls to def, as does "on".
    switch (text[0]) {
    case '1': case 'T': case 't': case 'Y': case 'y':
        return true;
    case '0': case 'F': case 'f': case 'N': case 'n':
        return false;
    default:
        return def;
    }
}

extern "C" int ini_set_int(ini *s, const char *sec, const char *key, int v)
{
    return set_fmt(s, sec, key, "%d", v);
}

extern "C" int ini_set_long(ini *s, const char *sec, const char *key, long v)
{
    // The same range that ini_get_long accepts, so a value that is stored can also be read back.
    if (v < INT32_MIN || v > INT32_MAX)
        return 0;
    return set_fmt(s, sec, key, "%ld", v);
}

extern "C" int ini_set_llong(ini *s, const char *sec, const char *key, long long v)
{
    return set_fmt(s, sec, key, "%lld", v);
}

extern "C" int ini_set_int64(ini *s, const char *sec, const char *key, int64_t v)
{
    return set_fmt(s, sec, key, "%lli", static_cast<long long>(v));
}

extern "C" int ini_set_double(ini *s, const char *sec, const char *key, double v)
{
    // "%f" keeps six digits after the point: 0.1 is stored as 0.100000 and 0.0000001 as 0.000000.
    return set_fmt(s, sec, key, "%f", v);
}

extern "C" int ini_set_bool(ini *s, const char *sec, const char *key, bool v)
{
    // Both digits are among the first characters ini_get_bool recognizes.
    return set_fmt(s, sec, key, "%d", v ? 1 : 0);
}
