// Equality tests and orderings of strings.
#include "bstr_internal.h"

#include <optional>

using namespace hbx::util;

namespace {

// Bytes from 128 up count as negative, so they sort before ASCII: 0xE9 becomes -23.
int as_signed(unsigned char c)
{
    return static_cast<signed char>(c);
}

bool same_bytes(const char *a, const void *b, int n, bool caseless)
{
    const auto *p = reinterpret_cast<const unsigned char *>(a);
    const auto *q = static_cast<const unsigned char *>(b);
    if (!caseless)
        return n == 0 || std::memcmp(p, q, static_cast<size_t>(n)) == 0;
    for (int i = 0; i < n; ++i)
        if (fold(p[i]) != fold(q[i]))
            return false;
    return true;
}

// Three results: 1 equal, 0 different, -1 for an unreadable string. As -1 also counts as true in a
// condition, callers should compare with 1.
int equal(const bstr *a, const bstr *b, bool caseless)
{
    if (!readable(a) || !readable(b))
        return -1;
    if (a->length != b->length)
        return 0;
    return same_bytes(a->data, b->data, a->length, caseless) ? 1 : 0;
}

int equal_cstr(const bstr *b, const char *s, bool caseless)
{
    if (!readable(b) || s == nullptr)
        return -1;
    for (int i = 0; i < b->length; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Stops at the end of s, so s is not read past its NUL. A b that has a NUL inside its
        // length is therefore unequal to every C string.
        if (c == 0)
            return 0;
        if (caseless ? fold(c) != fold(byte_at(b, i)) : c != byte_at(b, i))
            return 0;
    }
    return s[b->length] == 0 ? 1 : 0;
}

// Tells whether b begins with the len bytes at blk. A len of 0 gives 1, and a block longer than b
// gives 0.
int stem(const bstr *b, const void *blk, int len, bool caseless)
{
    if (!readable(b) || blk == nullptr || len < 0)
        return -1;
    if (b->length < len)
        return 0;
    return same_bytes(b->data, blk, len, caseless) ? 1 : 0;
}

// The prefix rule of the caseless orderings: the next byte of the longer string decides.
int caseless_tail(const bstr *a, const bstr *b, int n)
{
    // The result is the value of the deciding byte, not just 1 or -1: "ab" against "abc" gives -99
    // for 'c'. A deciding NUL would give 0 and look equal, so 256 stands in for it. A byte with a
    // negative value makes the longer string sort first.
    if (a->length > n) {
        const int v = as_signed(fold(byte_at(a, n)));
        return v != 0 ? v : 256;
    }
    if (b->length > n) {
        const int v = -as_signed(fold(byte_at(b, n)));
        return v != 0 ? v : -256;
    }
    return 0;
}

// n capped at both lengths: how many bytes the bounded orderings look at.
int bounded(const bstr *a, const bstr *b, int n)
{
    // Without this cap, an n larger than a string would read past its end.
    int m = n;
    if (m > a->length)
        m = a->length;
    if (m > b->length)
        m = b->length;
    return m;
}

// The byte order of the first m bytes: the signed difference at the first unequal byte, 0 at a
// shared NUL (which ends the comparison), nothing when the m bytes match without a NUL.
std::optional<int> ordered_prefix(const bstr *a, const bstr *b, int m)
{
    for (int i = 0; i < m; ++i) {
        const int v = as_signed(byte_at(a, i)) - as_signed(byte_at(b, i));
        if (v != 0)
            return v;
        if (byte_at(a, i) == 0)
            return 0;
    }
    return std::nullopt;
}

} // namespace

extern "C" int biseq(const bstr *a, const bstr *b)
{
    return equal(a, b, false);
}

extern "C" int biseqcaseless(const bstr *a, const bstr *b)
{
    return equal(a, b, true);
}

extern "C" int biseqcstr(const bstr *b, const char *s)
{
    return equal_cstr(b, s, false);
}

extern "C" int biseqcstrcaseless(const bstr *b, const char *s)
{
    return equal_cstr(b, s, true);
}

extern "C" int bisstemeqblk(const bstr *b, const void *blk, int len)
{
    return stem(b, blk, len, false);
}

extern "C" int bisstemeqcaselessblk(const bstr *b, const void *blk, int len)
{
    return stem(b, blk, len, true);
}

extern "C" int bstrcmp(const bstr *a, const bstr *b)
{
    if (!readable(a) || !readable(b))
        return BSTR_CMP_ERR;
    const int n = a->length < b->length ? a->length : b->length;
    // A result of 0 also returns here: two strings that agree up to a shared NUL compare equal
    // whatever follows, though biseq may find them different. Only an empty optional goes on to
    // the lengths.
    if (const auto v = ordered_prefix(a, b, n))
        return *v;
    if (a->length > n)
        return 1;
    if (b->length > n)
        return -1;
    return 0;
}

extern "C" int bstrncmp(const bstr *a, const bstr *b, int n)
{
    if (n < 0 || !readable(a) || !readable(b))
        return BSTR_CMP_ERR;
    const int m = bounded(a, b, n);
    if (const auto v = ordered_prefix(a, b, m))
        return *v;
    // Either all n bytes were compared, or both strings ended together. "abc" against "abcd" gives
    // 0 for n = 3; for n = 4, m is 3 and the shorter first string gives -1.
    if (n == m || a->length == b->length)
        return 0;
    return a->length > m ? 1 : -1;
}

extern "C" int bstricmp(const bstr *a, const bstr *b)
{
    if (!readable(a) || !readable(b))
        return BSTR_CMP_ERR;
    const int n = a->length < b->length ? a->length : b->length;
    // Unlike bstrcmp, this loop runs on past a shared NUL, so bytes after it still count.
    for (int i = 0; i < n; ++i) {
        const int v = as_signed(fold(byte_at(a, i))) - as_signed(fold(byte_at(b, i)));
        if (v != 0)
            return v;
    }
    return caseless_tail(a, b, n);
}

extern "C" int bstrnicmp(const bstr *a, const bstr *b, int n)
{
    if (n < 0 || !readable(a) || !readable(b))
        return BSTR_CMP_ERR;
    const int m = bounded(a, b, n);
    for (int i = 0; i < m; ++i)
        if (fold(byte_at(a, i)) != fold(byte_at(b, i)))
            return as_signed(byte_at(a, i)) - as_signed(byte_at(b, i));
    if (n == m || a->length == b->length)
        return 0;
    // Reached only when n goes beyond the shorter string and the lengths differ, so one string has
    // a byte at m to decide the order.
    return caseless_tail(a, b, m);
}
