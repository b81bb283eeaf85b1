// String lists: splitting into lists and joining them.
#include "bstr_internal.h"

#include <cstdlib>

using namespace hbx::util;

namespace {

// Needs room for at least one entry, so new_list must be given a positive capacity and an emptied
// list still keeps one slot.
bool valid_list(const bstrList *l)
{
    return l != nullptr && l->entries != nullptr && l->count >= 0 && l->capacity > 0 && l->count <= l->capacity;
}

bstrList *new_list(int capacity)
{
    auto *l = static_cast<bstrList *>(std::malloc(sizeof(bstrList)));
    if (l == nullptr)
        return nullptr;
    // The slots stay uninitialised; count says how many hold a string.
    l->entries = static_cast<bstr **>(std::malloc(sizeof(bstr *) * static_cast<size_t>(capacity)));
    if (l->entries == nullptr) {
        std::free(l);
        return nullptr;
    }
    l->count = 0;
    l->capacity = capacity;
    return l;
}

// Context handed through the void pointer of the split functions: source is borrowed and turns
// offsets back into bytes, list receives the copies.
struct Collect {
    const bstr *source;
    bstrList *list;
};

// Split callback that appends each piece to the list, doubling its room.
int collect_piece(void *parm, int offset, int length)
{
    auto *c = static_cast<Collect *>(parm);
    bstrList *l = c->list;
    if (l->count == l->capacity) {
        if (l->capacity > INT_MAX / 2)
            return -1;
        auto *more = static_cast<bstr **>(std::realloc(l->entries, sizeof(bstr *) * static_cast<size_t>(l->capacity) * 2));
        if (more == nullptr)
            return -1;
        // Stored only once realloc has succeeded; on failure the list keeps its old array, so
        // split_to_list can still destroy it.
        l->entries = more;
        l->capacity *= 2;
    }
    bstr *piece = blk2bstr(c->source->data + offset, length);
    if (piece == nullptr)
        return -1;
    // Counted only after the copy exists, so a failed copy leaves a list with valid entries.
    l->entries[l->count++] = piece;
    return 0;
}

// Returns a list the caller owns, or NULL. A negative result from split discards the pieces
// gathered so far, so no partial list gets out.
template <class Split>
bstrList *split_to_list(const bstr *s, Split split)
{
    if (!readable(s))
        return nullptr;
    Collect c{s, new_list(4)};
    if (c.list == nullptr)
        return nullptr;
    if (split(&c) < 0) {
        bstrListDestroy(c.list);
        return nullptr;
    }
    return c.list;
}

// Calls cb with each piece of s from pos that bytes marked by is_sep divide; stops at the first
// negative answer and returns it.
template <class IsSep>
int split_on(const bstr *s, int pos, IsSep is_sep, split_piece_fn cb, void *parm)
{
    int p = pos;
    do {
        int i = p;
        while (i < s->length && !is_sep(byte_at(s, i)))
            ++i;
        if (const int ret = cb(parm, p, i - p); ret < 0)
            return ret;
        // Steps over the separator, or past the end after the last piece. For "a,b," split at
        // commas p runs 0, 2, 4, 5, and p == length still yields an empty piece at offset 4. An
        // empty string likewise gives one empty piece.
        p = i + 1;
    } while (p <= s->length);
    return 0;
}

} // namespace

extern "C" bstrList *bstrListCreate(void)
{
    return new_list(1);
}

// Destroys the strings along with the array, so an entry must not also be released elsewhere.
extern "C" int bstrListDestroy(bstrList *l)
{
    if (!valid_list(l))
        return -1;
    for (int i = 0; i < l->count; ++i)
        bdestroy(l->entries[i]);
    std::free(l->entries);
    l->entries = nullptr;
    l->count = -1;
    l->capacity = -1;
    std::free(l);
    return 0;
}

extern "C" int bstrListAlloc(bstrList *l, int n)
{
    if (!valid_list(l) || n <= 0)
        return -1;
    if (l->capacity >= n)
        return 0;
    // Rounding up leaves spare slots: 5 gives 8, and 8 gives 16. If that much cannot be had,
    // exactly n is tried; if both fail the list is unchanged.
    int want = snap_up(n);
    auto *more = static_cast<bstr **>(std::realloc(l->entries, sizeof(bstr *) * static_cast<size_t>(want)));
    if (more == nullptr) {
        want = n;
        more = static_cast<bstr **>(std::realloc(l->entries, sizeof(bstr *) * static_cast<size_t>(want)));
        if (more == nullptr)
            return -1;
    }
    l->entries = more;
    l->capacity = want;
    return 0;
}

extern "C" int bstrListAllocMin(bstrList *l, int n)
{
    if (!valid_list(l))
        return -1;
    // Shrinking below count would lose entries the list still owns.
    if (n < l->count)
        n = l->count;
    if (n < 1) // an empty list keeps room for one entry, so that it stays valid
        n = 1;
    if (n == l->capacity)
        return 0;
    auto *more = static_cast<bstr **>(std::realloc(l->entries, sizeof(bstr *) * static_cast<size_t>(n)));
    if (more == nullptr)
        return -1;
    l->entries = more;
    l->capacity = n;
    return 0;
}

extern "C" int bsplitcb(const bstr *s, char c, int pos, split_piece_fn cb, void *parm)
{
    // pos == length is accepted and gives one empty piece. The offsets cb receives count from the
    // start of s, not from pos.
    if (cb == nullptr || !readable(s) || pos < 0 || pos > s->length)
        return -1;
    // byte_at yields unsigned values, so where char is signed a separator above 127 would not
    // match without this conversion.
    const auto sep = static_cast<unsigned char>(c);
    return split_on(s, pos, [sep](unsigned char b) { return b == sep; }, cb, parm);
}

extern "C" int bsplitscb(const bstr *s, const bstr *set, int pos, split_piece_fn cb, void *parm)
{
    if (cb == nullptr || !readable(s) || pos < 0 || pos > s->length || !readable(set))
        return -1;
    if (set->length == 0) {
        const int ret = cb(parm, 0, s->length);
        return ret > 0 ? 0 : ret;
    }
    if (set->length == 1)
        return bsplitcb(s, set->data[0], pos, cb, parm);
    const CharSet cs(set);
    return split_on(s, pos, [&cs](unsigned char b) { return cs.has(b); }, cb, parm);
}

extern "C" int bsplitstrcb(const bstr *s, const bstr *sep, int pos, split_piece_fn cb, void *parm)
{
    if (cb == nullptr || !readable(s) || pos < 0 || pos > s->length || !readable(sep))
        return -1;
    if (sep->length == 0) {
        // Each byte from pos becomes a piece. At pos == length cb is not called, so bsplitstr
        // turns an empty string into an empty list here.
        for (int i = pos; i < s->length; ++i)
            if (const int ret = cb(parm, i, 1); ret < 0)
                return ret;
        return 0;
    }
    if (sep->length == 1)
        return bsplitcb(s, sep->data[0], pos, cb, parm);
    int p = pos;
    // Tries only positions where the whole separator fits; a longer separator skips the loop.
    // Matches do not overlap: "a--b---c" split at "--" gives pieces at 0, 3 and 6, the last being
    // "-c".
    for (int i = pos; i <= s->length - sep->length;) {
        if (std::memcmp(s->data + i, sep->data, static_cast<size_t>(sep->length)) == 0) {
            if (const int ret = cb(parm, p, i - p); ret < 0)
                return ret;
            i += sep->length;
            p = i;
        } else {
            ++i;
        }
    }
    // The tail is handed over even when empty, so a trailing separator yields an empty last piece.
    const int ret = cb(parm, p, s->length - p);
    return ret > 0 ? 0 : ret;
}

extern "C" bstrList *bsplit(const bstr *s, char c)
{
    return split_to_list(s, [&](Collect *col) { return bsplitcb(s, c, 0, collect_piece, col); });
}

extern "C" bstrList *bsplits(const bstr *s, const bstr *set)
{
    return split_to_list(s, [&](Collect *col) { return bsplitscb(s, set, 0, collect_piece, col); });
}

extern "C" bstrList *bsplitstr(const bstr *s, const bstr *sep)
{
    return split_to_list(s, [&](Collect *col) { return bsplitstrcb(s, sep, 0, collect_piece, col); });
}

// Measures first, then copies into a buffer of the exact size. A NULL sep joins the entries
// directly, and one unreadable entry makes the whole join fail.
extern "C" bstr *bjoin(const bstrList *l, const bstr *sep)
{
    if (!valid_list(l) || (sep != nullptr && !readable(sep)))
        return nullptr;
    long long total = 0;
    for (int i = 0; i < l->count; ++i) {
        if (!readable(l->entries[i]))
            return nullptr;
        total += l->entries[i]->length;
        if (sep != nullptr && i > 0)
            total += sep->length;
        // Checked after each entry so the sum stays small; the 1 keeps room for the terminator.
        if (total > INT_MAX - 1)
            return nullptr;
    }
    auto *b = static_cast<bstr *>(std::malloc(sizeof(bstr)));
    if (b == nullptr)
        return nullptr;
    b->data = static_cast<char *>(std::malloc(static_cast<size_t>(total) + 1));
    if (b->data == nullptr) {
        std::free(b);
        return nullptr;
    }
    // Joining "a" and "bc" with ", " gives length 5 and capacity 6; an empty list gives length 0
    // and capacity 1.
    b->capacity = static_cast<int>(total) + 1;
    int w = 0;
    for (int i = 0; i < l->count; ++i) {
        if (sep != nullptr && i > 0) {
            std::memcpy(b->data + w, sep->data, static_cast<size_t>(sep->length));
            w += sep->length;
        }
        std::memcpy(b->data + w, l->entries[i]->data, static_cast<size_t>(l->entries[i]->length));
        w += l->entries[i]->length;
    }
    b->length = w;
    b->data[w] = 0;
    return b;
}
