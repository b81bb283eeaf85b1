// Assigning and appending bytes, C strings and input from callbacks.
#include "bstr_internal.h"

#include <cstdlib>

using namespace hbx::util;

namespace {

// Replaces (at = 0) or extends (at = length) a's text with len bytes from src; src may lie in a.
int put_blk(bstr *a, int at, const void *src, int len)
{
    // Keeps at + len + 1, the size with the NUL, within int.
    if (len > INT_MAX - 1 - at)
        return -1;
    const void *from = src;
    void *copy = nullptr;
    // Growing may move a's buffer and leave src pointing at freed memory, so a source inside a is
    // copied out first. When there is room enough, memmove alone copes with the overlap.
    if (len > 0 && inside(a, src) && at + len + 1 >= a->capacity) {
        copy = std::malloc(static_cast<size_t>(len));
        if (copy == nullptr)
            return -1;
        std::memcpy(copy, src, static_cast<size_t>(len));
        from = copy;
    }
    int rc = balloc(a, at + len + 1);
    if (rc == 0) {
        if (len > 0)
            std::memmove(a->data + at, from, static_cast<size_t>(len));
        a->length = at + len;
        a->data[a->length] = 0;
    }
    std::free(copy);
    return rc;
}

// Shared by bassigngets and bgetsa: appends bytes up to and including term.
// Returns 1 when the input ended before any byte arrived (and a was empty at start for appends).
int gets_append(bstr *a, get_char_fn getc_fn, void *parm, char term)
{
    const int start = a->length;
    int d = a->length;
    int c = 0;
    while ((c = getc_fn(parm)) >= 0) {
        // Room is needed for this byte and the closing NUL. Length and NUL are brought up to date
        // before growing, so that a failure leaves a valid string.
        if (d + 2 > a->capacity) {
            a->length = d;
            a->data[d] = 0;
            if (d > INT_MAX - 3 || balloc(a, d + 2) != 0)
                return -1; // what was read stays in a
        }
        // The byte is compared as char, so a term above 127 matches whether char is signed or not.
        a->data[d++] = static_cast<char>(c);
        if (static_cast<char>(c) == term)
            break;
    }
    a->data[d] = 0;
    a->length = d;
    // Appending to a string that already has text returns 0 even if no byte arrived; a caller that
    // loops on bgetsa has to compare lengths to notice the end of input.
    return (c < 0 && d == start && start == 0) ? 1 : 0;
}

} // namespace

extern "C" int bassign(bstr *a, const bstr *b)
{
    if (!writable(a) || !readable(b))
        return -1;
    return put_blk(a, 0, b->data, b->length);
}

extern "C" int bassignmidstr(bstr *a, const bstr *b, int left, int len)
{
    if (!writable(a) || !readable(b))
        return -1;
    // The part before the start of b is cut off: left -2 with len 5 becomes left 0 with len 3. The
    // test against INT_MIN stops the sum from overflowing.
    if (left < 0) {
        len = len < INT_MIN - left ? INT_MIN : len + left;
        left = 0;
    }
    // Limits len to what follows left: from 5 bytes, left 3 and len 10 give 2. A left beyond the
    // end makes len negative, which empties a below.
    if (left > b->length || len > b->length - left)
        len = b->length - left;
    if (len <= 0) {
        a->length = 0;
        a->data[0] = 0;
        return 0;
    }
    return put_blk(a, 0, b->data + left, len);
}

extern "C" int bassigncstr(bstr *a, const char *s)
{
    if (!writable(a) || s == nullptr)
        return -1;
    if (inside(a, s)) // s ends at a NUL within a's buffer: no growth is needed
        return put_blk(a, 0, s, static_cast<int>(std::strlen(s)));
    // Copies and looks for the NUL in one pass, so a text that fits needs neither strlen nor
    // growth.
    int i = 0;
    for (; i < a->capacity - 1; ++i) {
        a->data[i] = s[i];
        if (s[i] == 0) {
            a->length = i;
            return 0;
        }
    }
    // The buffer is full here. Closing the part copied so far keeps a valid, and a holds that part
    // if the rest is too long or growth fails.
    a->length = i;
    a->data[i] = 0;
    const size_t rest = std::strlen(s + i);
    if (rest > static_cast<size_t>(INT_MAX - 1 - i))
        return -1;
    return put_blk(a, i, s + i, static_cast<int>(rest));
}

extern "C" int bassignblk(bstr *a, const void *blk, int len)
{
    if (!writable(a) || blk == nullptr || len < 0)
        return -1;
    return put_blk(a, 0, blk, len);
}

extern "C" int bassigngets(bstr *a, get_char_fn getc_fn, void *parm, char term)
{
    if (!writable(a) || getc_fn == nullptr)
        return -1;
    // Emptying a first makes gets_append start at 0, so input that ends at once returns 1.
    a->length = 0;
    a->data[0] = 0;
    return gets_append(a, getc_fn, parm, term);
}

extern "C" int bconcat(bstr *a, const bstr *b)
{
    if (!writable(a) || !readable(b))
        return -1;
    // b may be a itself: "ab" then becomes "abab", as put_blk takes care of a source inside its
    // target.
    return put_blk(a, a->length, b->data, b->length);
}

extern "C" int bconchar(bstr *a, char c)
{
    if (!writable(a) || a->length > INT_MAX - 2 || balloc(a, a->length + 2) != 0)
        return -1;
    a->data[a->length++] = c;
    a->data[a->length] = 0;
    return 0;
}

extern "C" int bcatblk(bstr *a, const void *blk, int len)
{
    if (!writable(a) || blk == nullptr || len < 0)
        return -1;
    return put_blk(a, a->length, blk, len);
}

extern "C" int bcatcstr(bstr *a, const char *s)
{
    if (!writable(a) || s == nullptr)
        return -1;
    const size_t n = std::strlen(s);
    if (n > static_cast<size_t>(INT_MAX - 1 - a->length))
        return -1;
    // The append may overwrite the very NUL that ends s, so put_blk gets the length measured
    // beforehand.
    if (inside(a, s))
        return put_blk(a, a->length, s, static_cast<int>(n));
    // Fill the spare room first; on a failed growth a keeps the part that fitted.
    int i = a->length;
    size_t k = 0;
    while (i < a->capacity - 1 && k < n)
        a->data[i++] = s[k++];
    a->length = i;
    a->data[i] = 0;
    return put_blk(a, i, s + k, static_cast<int>(n - k));
}

extern "C" int breada(bstr *a, read_block_fn read_fn, void *parm)
{
    if (!writable(a) || read_fn == nullptr)
        return -1;
    int i = a->length;
    // Leaves room for the first block of 16 bytes and the NUL.
    if (i > INT_MAX - 17)
        return -1;
    // n is the length aimed at. Starting from an empty string it runs 16, 32, 64 and so on to
    // 1024, then grows by 1024 each time.
    for (int n = i + 16;;) {
        if (balloc(a, n + 1) != 0)
            return -1; // what was read stays in a
        size_t got = read_fn(a->data + i, 1, static_cast<size_t>(n - i), parm);
        // A callback that reports more than it was asked for is counted as having filled the
        // block, so i never passes n.
        if (got > static_cast<size_t>(n - i))
            got = static_cast<size_t>(n - i);
        i += static_cast<int>(got);
        a->length = i;
        a->data[i] = 0;
        // A short block counts as the end of input, so read_fn has to fill its block for as long
        // as data remains, as fread does.
        if (i < n)
            break;
        const int step = n <= 1024 ? n : 1024;
        if (n > INT_MAX - 1 - step)
            return -1;
        n += step;
    }
    return 0;
}

extern "C" int bgetsa(bstr *a, get_char_fn getc_fn, void *parm, char term)
{
    if (!writable(a) || getc_fn == nullptr)
        return -1;
    return gets_append(a, getc_fn, parm, term);
}

extern "C" bstr *bread(read_block_fn read_fn, void *parm)
{
    bstr *b = bfromcstr("");
    if (b != nullptr && breada(b, read_fn, parm) != 0) {
        bdestroy(b);
        return nullptr;
    }
    return b;
}

extern "C" bstr *bgets(get_char_fn getc_fn, void *parm, char term)
{
    bstr *b = bfromcstr("");
    // Any result other than 0 ends in NULL, so callers can't tell end of input from a failed
    // growth. An empty line still gives a string, one that holds just term.
    if (b != nullptr && bgetsa(b, getc_fn, parm, term) != 0) {
        bdestroy(b);
        return nullptr;
    }
    return b;
}
