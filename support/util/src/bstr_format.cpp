// printf text into strings.
#include "bstr_internal.h"

#include <cstdio>

using namespace hbx::util;

namespace {

// Formats into a new string, growing it until the text fits. A NUL produced by the format ends
// the text, since the length is taken with strlen.
bstr *format_new(const char *fmt, va_list ap)
{
    if (fmt == nullptr)
        return nullptr;
    const size_t flen = std::strlen(fmt);
    int n = flen > static_cast<size_t>(INT_MAX / 4) ? INT_MAX / 2 : static_cast<int>(2 * flen);
    if (n < 16)
        n = 16;
    bstr *b = bfromcstralloc(n + 2, "");
    if (b == nullptr) {
        n = 1;
        if ((b = bfromcstralloc(n + 2, "")) == nullptr)
            return nullptr;
    }
    for (;;) {
        va_list again;
        va_copy(again, ap);
        b->data[0] = 0;
        const int r = std::vsnprintf(b->data, static_cast<size_t>(n) + 1, fmt, again);
        va_end(again);
        b->data[n] = 0;
        b->length = static_cast<int>(std::strlen(b->data));
        if (b->length < n)
            return b;
        if (r < 0 || n > INT_MAX / 2 - 2) {
            bdestroy(b);
            return nullptr;
        }
        n = r > n ? r : 2 * n;
        if (n > INT_MAX - 2 || balloc(b, n + 2) != 0) {
            bdestroy(b);
            return nullptr;
        }
    }
}

// Formats into a new string and hands it to store (append or assign) for a.
int format_into(bstr *a, int (*store)(bstr *, const bstr *), const char *fmt, va_list ap)
{
    if (!writable(a))
        return -1;
    bstr *b = format_new(fmt, ap);
    if (b == nullptr)
        return -1;
    const int rc = store(a, b);
    bdestroy(b);
    return rc;
}

} // namespace

extern "C" bstr *bformat(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    bstr *b = format_new(fmt, ap);
    va_end(ap);
    return b;
}

extern "C" int bformata(bstr *a, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int rc = format_into(a, bconcat, fmt, ap);
    va_end(ap);
    return rc;
}

extern "C" int bassignformat(bstr *a, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int rc = format_into(a, bassign, fmt, ap);
    va_end(ap);
    return rc;
}

extern "C" int bvcformata(bstr *a, int count, const char *fmt, va_list ap)
{
    if (count <= 0 || !writable(a) || fmt == nullptr || count > INT_MAX - 3 - a->length)
        return -1;
    const int old = a->length;
    if (balloc(a, old + count + 3) != 0)
        return -1;
    const int r = std::vsnprintf(a->data + old, static_cast<size_t>(count) + 2, fmt, ap);
    a->data[old + count + 1] = 0;
    for (int l = old; l <= old + count; ++l)
        if (a->data[l] == 0) {
            a->length = l;
            return 0;
        }
    a->data[old] = 0; // the attempt is discarded
    if (r > count + 1)
        return -r;
    return count > INT_MAX / 2 ? -INT_MAX : -2 * count;
}
