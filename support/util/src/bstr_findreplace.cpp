// Replacing every occurrence of a substring.
#include "bstr_internal.h"

#include <cstdlib>

using namespace hbx::util;

namespace {

using Finder = int (*)(const bstr *, int, const bstr *);

// Returns 0 also when nothing was found. Replaced text is not searched again, so a replacement
// that contains the searched text does not repeat.
int find_replace(bstr *b, const bstr *find, const bstr *repl, int pos, Finder next)
{
    if (pos < 0 || !writable(b) || !readable(find) || find->length <= 0 || !readable(repl))
        return -1;
    // The searched text can't fit after pos, so there is nothing to do.
    if (pos > b->length - find->length)
        return 0;
    AliasGuard gf, gr;
    if ((find = unalias(b, find, gf)) == nullptr || (repl = unalias(b, repl, gr)) == nullptr)
        return -1;
    const int fl = find->length;
    const int rl = repl->length;
    if (rl <= fl) {
        // Replacement no longer than the found text: compact in one pass from left to right.
        int r = pos; // next byte of the original text
        int w = pos; // next byte of the result
        // Searching while b is rewritten works because w never passes r, so the bytes from r on
        // are still the original, and the length stays unchanged until the end. "aXXbXXc" with "y"
        // for "XX" becomes "aybyc".
        for (int at; (at = next(b, r, find)) >= 0;) {
            std::memmove(b->data + w, b->data + r, static_cast<size_t>(at - r));
            w += at - r;
            std::memcpy(b->data + w, repl->data, static_cast<size_t>(rl));
            w += rl;
            r = at + fl;
        }
        std::memmove(b->data + w, b->data + r, static_cast<size_t>(b->length - r));
        b->length = w + (b->length - r);
        b->data[b->length] = 0;
        return 0;
    }
    // Longer replacement: collect the positions, grow once, fill from the end.
    int cap = 32, count = 0;
    auto *at = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(cap)));
    if (at == nullptr)
        return -1;
    // Going on after the whole hit keeps matches from overlapping: "aaa" holds "aa" once.
    for (int p = pos, hit; (hit = next(b, p, find)) >= 0; p = hit + fl) {
        if (count == cap) {
            auto *more = static_cast<int *>(std::realloc(at, sizeof(int) * static_cast<size_t>(cap) * 2));
            if (more == nullptr) {
                std::free(at);
                return -1;
            }
            at = more;
            cap *= 2;
        }
        at[count++] = hit;
    }
    // Summed in 64 bits, so a result too long for int is noticed before b changes.
    const long long total = b->length + static_cast<long long>(count) * (rl - fl);
    if (total > INT_MAX - 1 || balloc(b, static_cast<int>(total) + 1) != 0) {
        std::free(at);
        return -1;
    }
    int src_end = b->length;
    int dst_end = static_cast<int>(total);
    // Text only moves right, so working from the last hit back never overwrites bytes still to be
    // moved. For "a,b,c" with "--" for ",", total is 7: "c" goes to 6, "--" to 4, "b" to 3 and
    // "--" to 1, giving "a--b--c". The text before the first hit stays in place.
    for (int k = count - 1; k >= 0; --k) {
        const int tail = src_end - (at[k] + fl);
        std::memmove(b->data + dst_end - tail, b->data + at[k] + fl, static_cast<size_t>(tail));
        dst_end -= tail + rl;
        std::memcpy(b->data + dst_end, repl->data, static_cast<size_t>(rl));
        src_end = at[k];
    }
    b->length = static_cast<int>(total);
    b->data[b->length] = 0;
    std::free(at);
    return 0;
}

} // namespace

extern "C" int bfindreplace(bstr *b, const bstr *find, const bstr *repl, int pos)
{
    return find_replace(b, find, repl, pos, binstr);
}

extern "C" int bfindreplacecaseless(bstr *b, const bstr *find, const bstr *repl, int pos)
{
    return find_replace(b, find, repl, pos, binstrcaseless);
}
