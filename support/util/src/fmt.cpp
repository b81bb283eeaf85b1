/*
 * Formats printf-style text into a malloc-allocated string the caller frees; NULL on failure.
 */
#include <hbx/fmt.h>

extern "C" char *afmt(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    char *out = nullptr;
    const int n = vasprintf(&out, fmt, ap);
    va_end(ap);
    return n < 0 ? nullptr : out;
}
