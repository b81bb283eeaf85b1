// Double-quoted C-escape form of byte strings, as the INI store writes values that need it.
#include "bstr_internal.h"

using namespace hbx::util;

namespace {

// Escape letter of the control bytes that have one (C escapes), else 0.
constexpr char escape_letter(unsigned char c)
{
    switch (c) {
    case 0: return '0';
    case 7: return 'a';
    case 8: return 'b';
    case 9: return 't';
    case 10: return 'n';
    case 11: return 'v';
    case 12: return 'f';
    case 13: return 'r';
    default: return 0;
    }
}

// Byte of an escape letter after a backslash, or -1 when the letter is no simple escape.
constexpr int unescape_letter(unsigned char e)
{
    switch (e) {
    case '"': return '"';
    case '\\': return '\\';
    case '0': return 0;
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return -1;
    }
}

constexpr int hex_value(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The two bytes after "\x" read as strtol reads them in base 16 in the "C" locale: leading white
// space and one sign accepted, stops at the first non-digit, no digits gives 0.
int two_hex(unsigned char a, unsigned char b)
{
    const unsigned char t[2] = {a, b};
    int i = 0;
    while (i < 2 && is_white(t[i]))
        ++i;
    bool negative = false;
    if (i < 2 && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    int v = 0;
    bool digits = false;
    for (; i < 2 && hex_value(t[i]) >= 0; ++i) {
        v = v * 16 + hex_value(t[i]);
        digits = true;
    }
    if (!digits)
        return 0;
    return negative ? -v : v;
}

} // namespace

extern "C" int bneeds_quote(const bstr *b)
{
    if (!readable(b))
        return 0;
    for (int i = 0; i < b->length; ++i) {
        const unsigned char c = byte_at(b, i);
        if (c == ' ' || c == '"' || c < 32 || c > 126)
            return 1;
    }
    return 0;
}

extern "C" int bneeds_unquote(const bstr *b)
{
    return readable(b) && b->length >= 2 && b->data[0] == '"' && b->data[b->length - 1] == '"' ? 1 : 0;
}

extern "C" bstr *bquote(const bstr *b)
{
    if (!readable(b) || b->length > (INT_MAX - 3) / 4)
        return nullptr;
    bstr *q = bfromcstralloc(b->length + 3, "\"");
    if (q == nullptr)
        return nullptr;
    int rc = 0;
    for (int i = 0; i < b->length && rc == 0; ++i) {
        const unsigned char c = byte_at(b, i);
        if (const char e = escape_letter(c)) {
            const char esc[2] = {'\\', e};
            rc = bcatblk(q, esc, 2);
        } else if (c == '"' || c == '\\') {
            const char esc[2] = {'\\', static_cast<char>(c)};
            rc = bcatblk(q, esc, 2);
        } else if (c >= 32 && c <= 126) {
            rc = bconchar(q, static_cast<char>(c));
        } else {
            static constexpr char digits[] = "0123456789abcdef";
            const char esc[4] = {'\\', 'x', digits[c >> 4], digits[c & 15]};
            rc = bcatblk(q, esc, 4);
        }
    }
    if (rc != 0 || bconchar(q, '"') != 0) {
        bdestroy(q);
        return nullptr;
    }
    return q;
}

extern "C" bstr *bunquote(const bstr *b)
{
    if (!readable(b))
        return nullptr;
    const auto *p = reinterpret_cast<const unsigned char *>(b->data);
    int n = b->length;
    if (n > 1) {
        if (p[n - 1] == '"') {
            --n;
            if (p[0] == '"') {
                ++p;
                --n;
            }
        } else if (p[0] == '"') {
            ++p;
            --n;
        }
    }
    bstr *out = bfromcstralloc(n + 1, "");
    if (out == nullptr)
        return nullptr;
    int w = 0; // decoded text never outgrows the input, so it is written in place
    for (int i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c != '\\' || i + 1 == n) {
            out->data[w++] = static_cast<char>(c);
            ++i;
            continue;
        }
        const unsigned char e = p[i + 1];
        if (const int v = unescape_letter(e); v >= 0) {
            out->data[w++] = static_cast<char>(v);
            i += 2;
        } else if (e == 'x' && n - (i + 2) >= 2) {
            const int v = two_hex(p[i + 2], p[i + 3]);
            if (v >= 0 && v <= 255) {
                out->data[w++] = static_cast<char>(v);
                i += 4;
            } else {
                out->data[w++] = '\\';
                out->data[w++] = 'x';
                i += 2;
            }
        } else {
            out->data[w++] = '\\';
            out->data[w++] = static_cast<char>(e);
            i += 2;
        }
    }
    out->length = w;
    out->data[w] = 0;
    return out;
}
