// Searching strings for substrings, bytes and byte sets.
#include "bstr_internal.h"

using namespace hbx::util;

namespace {

// Does no bounds check: callers must ensure that i + find->length does not exceed s->length.
// Caseless matching folds ASCII letters only.
bool match_at(const bstr *s, int i, const bstr *find, bool caseless)
{
    if (!caseless)
        return std::memcmp(s->data + i, find->data, static_cast<size_t>(find->length)) == 0;
    for (int k = 0; k < find->length; ++k)
        if (fold(byte_at(s, i + k)) != fold(byte_at(find, k)))
            return false;
    return true;
}

int find_forward(const bstr *s, int pos, const bstr *find, bool caseless)
{
    if (!readable(s) || !readable(find) || pos < 0 || pos > s->length)
        return -1;
    // An empty find matches at pos itself, even at the end of s.
    if (find->length == 0)
        return pos;
    // Last start where find still fits; negative when find is longer than s, so neither loop runs.
    const int last = s->length - find->length;
    if (!caseless) {
        // memchr on the first byte skips most positions without a full comparison.
        const auto first = static_cast<unsigned char>(find->data[0]);
        for (int i = pos; i <= last;) {
            // Covers just the possible starts, so a hit leaves room for the full comparison.
            // Looking for "ab" in "abcab" from 1, last is 3, and memchr checks indexes 1 to 3 and
            // hits 3.
            const void *hit = std::memchr(s->data + i, first, static_cast<size_t>(last - i + 1));
            if (hit == nullptr)
                return -1;
            i = static_cast<int>(static_cast<const char *>(hit) - s->data);
            if (match_at(s, i, find, false))
                return i;
            // Resumes one past the failed start; if that passes last, the loop ends before memchr
            // could get a zero count.
            ++i;
        }
        return -1;
    }
    for (int i = pos; i <= last; ++i)
        if (match_at(s, i, find, true))
            return i;
    return -1;
}

int find_backward(const bstr *s, int pos, const bstr *find, bool caseless)
{
    if (!readable(s) || !readable(find))
        return -1;
    if (pos == s->length && find->length == 0)
        return pos;
    if (pos < 0 || pos > s->length)
        return -1;
    if (find->length == 0)
        return pos;
    const int last = s->length - find->length;
    if (last < 0)
        return -1;
    // pos limits where a match starts, not where it ends. In "abab", finding "ab" from pos 4
    // starts at last, 2, and returns 2; from pos 1 it returns 0.
    for (int i = pos < last ? pos : last; i >= 0; --i)
        if (match_at(s, i, find, caseless))
            return i;
    return -1;
}

// Unlike find_forward, refuses pos == length, as there is no byte to test there. An empty set
// finds nothing, or matches at pos when inverted.
int set_forward(const bstr *s, int pos, const bstr *set, bool inverted)
{
    if (!readable(s) || !readable(set) || pos < 0 || pos >= s->length)
        return -1;
    // The single-byte shortcut looks for the byte itself, so it cannot serve an inverted search.
    if (set->length == 1 && !inverted)
        return bstrchrp(s, set->data[0], pos);
    CharSet cs(set);
    if (inverted)
        cs.invert();
    for (int i = pos; i < s->length; ++i)
        if (cs.has(byte_at(s, i)))
            return i;
    return -1;
}

int set_backward(const bstr *s, int pos, const bstr *set, bool inverted)
{
    if (!readable(s) || !readable(set) || pos < 0 || pos > s->length)
        return -1;
    // Lets a caller pass the length to start at the last byte. For an empty string pos becomes -1,
    // which bstrrchrp rejects and the loop below skips.
    if (pos == s->length)
        --pos;
    if (set->length == 1 && !inverted)
        return bstrrchrp(s, set->data[0], pos);
    CharSet cs(set);
    if (inverted)
        cs.invert();
    for (int i = pos; i >= 0; --i)
        if (cs.has(byte_at(s, i)))
            return i;
    return -1;
}

} // namespace

extern "C" int binstr(const bstr *s, int pos, const bstr *find)
{
    return find_forward(s, pos, find, false);
}

extern "C" int binstrcaseless(const bstr *s, int pos, const bstr *find)
{
    return find_forward(s, pos, find, true);
}

extern "C" int binstrr(const bstr *s, int pos, const bstr *find)
{
    return find_backward(s, pos, find, false);
}

extern "C" int binstrrcaseless(const bstr *s, int pos, const bstr *find)
{
    return find_backward(s, pos, find, true);
}

extern "C" int bstrchrp(const bstr *s, int c, int pos)
{
    if (!readable(s) || pos < 0 || pos >= s->length)
        return -1;
    // Bounded by length, so zero bytes can be searched for and do not stop the scan. Only the low
    // eight bits of c count, and the index returned is from the start of s.
    const void *hit = std::memchr(s->data + pos, static_cast<unsigned char>(c), static_cast<size_t>(s->length - pos));
    return hit == nullptr ? -1 : static_cast<int>(static_cast<const char *>(hit) - s->data);
}

extern "C" int bstrrchrp(const bstr *s, int c, int pos)
{
    // pos must name an existing byte; the step back from pos == length is done in set_backward,
    // not here.
    if (!readable(s) || pos < 0 || pos >= s->length)
        return -1;
    const auto want = static_cast<unsigned char>(c);
    for (int i = pos; i >= 0; --i)
        if (byte_at(s, i) == want)
            return i;
    return -1;
}

extern "C" int binchr(const bstr *s, int pos, const bstr *set)
{
    return set_forward(s, pos, set, false);
}

extern "C" int binchrr(const bstr *s, int pos, const bstr *set)
{
    return set_backward(s, pos, set, false);
}

extern "C" int bninchr(const bstr *s, int pos, const bstr *set)
{
    return set_forward(s, pos, set, true);
}

// Finds the last byte outside the set, as when trimming: "ab  " with a set of one space and pos 4
// returns 1.
extern "C" int bninchrr(const bstr *s, int pos, const bstr *set)
{
    return set_backward(s, pos, set, true);
}
