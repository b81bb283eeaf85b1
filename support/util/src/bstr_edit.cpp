// Editing strings in place: cutting, inserting, overwriting, repeating, case and white space.
#include "bstr_internal.h"

using namespace hbx::util;

// Only shortens: an n at or beyond the current length leaves b as it is and still returns 0.
extern "C" int btrunc(bstr *b, int n)
{
    if (!writable(b) || n < 0)
        return -1;
    if (b->length > n) {
        b->length = n;
        b->data[n] = 0;
    }
    return 0;
}

extern "C" int bdelete(bstr *b, int pos, int len)
{
    // Drops the part of the range before the string: pos -2 with len 5 deletes the first 3 bytes.
    // A range that ends before the start leaves len negative and returns -1.
    if (pos < 0) {
        len = len < INT_MIN - pos ? INT_MIN : len + pos;
        pos = 0;
    }
    if (len < 0 || !writable(b))
        return -1;
    if (len > 0 && pos < b->length) {
        // Added in 64 bits, because pos + len may exceed int. A range that reaches the end only
        // needs the length cut.
        if (static_cast<long long>(pos) + len >= b->length) {
            b->length = pos;
        } else {
            std::memmove(b->data + pos, b->data + pos + len, static_cast<size_t>(b->length - pos - len));
            b->length -= len;
        }
        b->data[b->length] = 0;
    }
    return 0;
}

extern "C" int bsetstr(bstr *b, int pos, const bstr *s, char fill)
{
    if (pos < 0 || !writable(b) || (s != nullptr && !readable(s)))
        return -1;
    AliasGuard g;
    // s may lie in b's own buffer, which balloc can move and the writes below change. From here on
    // only the pointer returned by unalias is used.
    if (s != nullptr && (s = unalias(b, s, g)) == nullptr)
        return -1;
    const int slen = s != nullptr ? s->length : 0;
    if (slen > INT_MAX - 1 - pos)
        return -1;
    const int end = pos + slen;
    if (balloc(b, end + 1) != 0)
        return -1;
    int newlen = b->length;
    // Fills the gap between the old end and pos: "ab" with "xy" at 4 and fill '-' gives "ab--xy".
    // With a null s this padding is all that happens.
    if (pos > newlen) {
        std::memset(b->data + newlen, fill, static_cast<size_t>(pos - newlen));
        newlen = pos;
    }
    if (slen > 0) {
        std::memmove(b->data + pos, s->data, static_cast<size_t>(slen));
        // Overwriting inside the text keeps what follows it; the length grows only if s reaches
        // past the old end.
        if (newlen < end)
            newlen = end;
    }
    b->length = newlen;
    b->data[newlen] = 0;
    return 0;
}

extern "C" int binsert(bstr *b, int pos, const bstr *s, char fill)
{
    if (pos < 0 || !writable(b) || !readable(s))
        return -1;
    AliasGuard g;
    if ((s = unalias(b, s, g)) == nullptr)
        return -1;
    if (pos > b->length) // pad the gap with fill, then place s after it
        return bsetstr(b, pos, s, fill);
    if (s->length > INT_MAX - 1 - b->length)
        return -1;
    const int total = b->length + s->length;
    if (balloc(b, total + 1) != 0)
        return -1;
    // The tail has to move before s is written over its old place. "abcd" with "XY" at 1 becomes
    // "aXYbcd".
    std::memmove(b->data + pos + s->length, b->data + pos, static_cast<size_t>(b->length - pos));
    std::memcpy(b->data + pos, s->data, static_cast<size_t>(s->length));
    b->length = total;
    b->data[total] = 0;
    return 0;
}

extern "C" int binsertch(bstr *b, int pos, int len, char fill)
{
    if (pos < 0 || len < 0 || !writable(b))
        return -1;
    if (pos > b->length) {
        if (len > INT_MAX - 1 - pos)
            return -1;
        // Here len counts from pos, so the fill covers the gap as well: "ab" with pos 4 and len 1
        // ends up 5 bytes long.
        const int end = pos + len;
        if (balloc(b, end + 1) != 0)
            return -1;
        std::memset(b->data + b->length, fill, static_cast<size_t>(end - b->length));
        b->length = end;
    } else {
        if (len > INT_MAX - 1 - b->length)
            return -1;
        if (balloc(b, b->length + len + 1) != 0)
            return -1;
        std::memmove(b->data + pos + len, b->data + pos, static_cast<size_t>(b->length - pos));
        std::memset(b->data + pos, fill, static_cast<size_t>(len));
        b->length += len;
    }
    b->data[b->length] = 0;
    return 0;
}

extern "C" int breplace(bstr *b, int pos, int len, const bstr *s, char fill)
{
    if (pos < 0 || len < 0 || !writable(b) || !readable(s))
        return -1;
    AliasGuard g;
    if ((s = unalias(b, s, g)) == nullptr)
        return -1;
    // The replaced range reaches the end, so s is written over it and any old text left behind is
    // cut: "abcdef" with pos 2, len 10 and "XY" becomes "abXYef", then "abXY".
    if (static_cast<long long>(pos) + len >= b->length) {
        if (bsetstr(b, pos, s, fill) != 0)
            return -1;
        if (pos + s->length < b->length) {
            b->length = pos + s->length;
            b->data[b->length] = 0;
        }
        return 0;
    }
    // Negative when s is shorter than the range; then no room is needed and the tail moves left.
    // "abcdef" with pos 1, len 2 and "XYZ" has grow 1 and gives "aXYZdef".
    const int grow = s->length - len;
    if (grow > 0 && (grow > INT_MAX - 1 - b->length || balloc(b, b->length + grow + 1) != 0))
        return -1;
    if (grow != 0)
        std::memmove(b->data + pos + s->length, b->data + pos + len,
                     static_cast<size_t>(b->length - pos - len));
    std::memcpy(b->data + pos, s->data, static_cast<size_t>(s->length));
    b->length += grow;
    b->data[b->length] = 0;
    return 0;
}

extern "C" int bpattern(bstr *b, int len)
{
    if (!writable(b) || b->length <= 0 || len < 0 || len == INT_MAX || balloc(b, len + 1) != 0)
        return -1;
    // d keeps the pattern's length while the loop also reads bytes it has just written: "abc" with
    // len 7 becomes "abcabca". A len below d only shortens the string.
    const int d = b->length;
    for (int i = d; i < len; ++i)
        b->data[i] = b->data[i - d];
    b->length = len;
    b->data[len] = 0;
    return 0;
}

extern "C" int btoupper(bstr *b)
{
    if (!writable(b))
        return -1;
    for (int i = 0; i < b->length; ++i) {
        const unsigned char c = byte_at(b, i);
        if (c >= 'a' && c <= 'z')
            b->data[i] = static_cast<char>(c - ('a' - 'A'));
    }
    return 0;
}

extern "C" int btolower(bstr *b)
{
    if (!writable(b))
        return -1;
    for (int i = 0; i < b->length; ++i)
        b->data[i] = static_cast<char>(fold(byte_at(b, i)));
    return 0;
}

extern "C" int bltrimws(bstr *b)
{
    if (!writable(b))
        return -1;
    int i = 0;
    while (i < b->length && is_white(byte_at(b, i)))
        ++i;
    // With no leading white space i is 0, and bdelete then changes nothing.
    return bdelete(b, 0, i);
}

extern "C" int brtrimws(bstr *b)
{
    if (!writable(b))
        return -1;
    int n = b->length;
    while (n > 0 && is_white(byte_at(b, n - 1)))
        --n;
    b->length = n;
    b->data[n] = 0;
    return 0;
}

extern "C" int btrimws(bstr *b)
{
    // Trimming the end first leaves bltrimws fewer bytes to move.
    return brtrimws(b) == 0 ? bltrimws(b) : -1;
}
