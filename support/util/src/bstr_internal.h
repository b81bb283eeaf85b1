// Checks and helpers shared by the string library's source files.
#ifndef HBX_BSTR_INTERNAL_H
#define HBX_BSTR_INTERNAL_H

#include <hbx/bstr.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

namespace hbx::util {

// The growth size for a request of n bytes: 8 below 8, else the next power of two above n
// (n itself when that does not fit a signed 32-bit value).
constexpr int snap_up(int n)
{
    if (n < 8)
        return 8;
    uint32_t v = static_cast<uint32_t>(n);
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v >= static_cast<uint32_t>(INT_MAX) ? n : static_cast<int>(v + 1);
}

inline bool readable(const bstr *b)
{
    return b != nullptr && b->data != nullptr && b->length >= 0;
}

inline bool writable(const bstr *b)
{
    return readable(b) && b->capacity > 0 && b->capacity >= b->length;
}

// A read-only view of foreign bytes (capacity -1), as the INI setters pass their values.
inline bstr view(const void *data, int len)
{
    return bstr{-1, len, static_cast<char *>(const_cast<void *>(data))};
}

inline unsigned char byte_at(const bstr *b, int i)
{
    return static_cast<unsigned char>(b->data[i]);
}

constexpr unsigned char fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

constexpr bool is_white(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// True when p lies inside the buffer of the writable string a, so a growth of a would move it.
inline bool inside(const bstr *a, const void *p)
{
    auto lo = reinterpret_cast<uintptr_t>(a->data);
    auto q = reinterpret_cast<uintptr_t>(p);
    return q >= lo && q < lo + static_cast<uintptr_t>(a->capacity);
}

// Membership map of a byte set: bit (b & 7) of byte (b >> 3).
struct CharSet {
    std::array<unsigned char, 32> bits{};
    explicit CharSet(const bstr *set)
    {
        for (int i = 0; i < set->length; ++i)
            add(byte_at(set, i));
    }
    void add(unsigned char b) { bits[b >> 3] |= static_cast<unsigned char>(1u << (b & 7)); }
    bool has(unsigned char b) const { return (bits[b >> 3] >> (b & 7)) & 1u; }
    void invert()
    {
        for (auto &x : bits)
            x = static_cast<unsigned char>(~x);
    }
};

// Owns a temporary copy of a source that aliases the destination's buffer.
struct AliasGuard {
    bstr *copy = nullptr;
    ~AliasGuard() { bdestroy(copy); }
};

// Returns src, or a copy of it when it lies inside dst's buffer; NULL when that copy fails.
inline const bstr *unalias(bstr *dst, const bstr *src, AliasGuard &g)
{
    if (!inside(dst, src->data))
        return src;
    g.copy = bstrcpy(src);
    return g.copy;
}

// Line reading result that keeps "input exhausted" apart from "could not grow a buffer".
enum class ReadStatus { ok, end, failed };
ReadStatus stream_readln_append(bstr *r, bstream *s, char term);

} // namespace hbx::util

#endif
