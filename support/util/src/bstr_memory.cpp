// String records: construction, growth and release.
#include "bstr_internal.h"

#include <cstddef>
#include <cstdlib>

// The records must keep this exact layout, with 8-byte pointers. view() also fills bstr by
// position, so reordering its fields would mix up capacity and length.
static_assert(sizeof(bstr) == 16 && offsetof(bstr, capacity) == 0 && offsetof(bstr, length) == 4 &&
              offsetof(bstr, data) == 8);
// count comes before capacity here, while bstr puts capacity first.
static_assert(sizeof(bstrList) == 16 && offsetof(bstrList, count) == 0 &&
              offsetof(bstrList, capacity) == 4 && offsetof(bstrList, entries) == 8);
static_assert(sizeof(bstream) == 32 && offsetof(bstream, buffer) == 0 && offsetof(bstream, parm) == 8 &&
              offsetof(bstream, read) == 16 && offsetof(bstream, at_end) == 24 &&
              offsetof(bstream, block_size) == 28);

using namespace hbx::util;

namespace {

// A new record over a fresh buffer of `capacity` bytes holding len bytes of src.
bstr *make(int capacity, const void *src, int len)
{
    auto *b = static_cast<bstr *>(std::malloc(sizeof(bstr)));
    if (b == nullptr)
        return nullptr;
    b->data = static_cast<char *>(std::malloc(static_cast<size_t>(capacity)));
    if (b->data == nullptr) {
        std::free(b);
        return nullptr;
    }
    b->capacity = capacity;
    b->length = len;
    if (len > 0)
        std::memcpy(b->data, src, static_cast<size_t>(len));
    // Callers pass a capacity of at least len + 1, which leaves room for this terminator.
    b->data[len] = 0;
    return b;
}

} // namespace

// Makes room for n bytes, terminator included, and leaves the length alone. On failure the string
// keeps its old buffer.
extern "C" int balloc(bstr *b, int n)
{
    if (!writable(b) || n <= 0)
        return -1;
    if (n < b->capacity)
        return 0;
    // A request equal to the capacity grows too: capacity 8 and n 8 give 16.
    const int s = snap_up(n);
    if (s <= b->capacity)
        return 0;
    char *x = nullptr;
    // A buffer no more than seven-eighths full is cheaper to copy than to realloc with its spare room.
    if (7LL * b->capacity >= 8LL * b->length) {
        x = static_cast<char *>(std::malloc(static_cast<size_t>(s)));
        if (x != nullptr) {
            std::memcpy(x, b->data, static_cast<size_t>(b->length));
            std::free(b->data);
        }
    }
    int got = s;
    // Reached with x null when the buffer was nearly full or malloc failed. A failed realloc
    // leaves b->data intact, so the smaller size n can still be tried.
    if (x == nullptr) {
        x = static_cast<char *>(std::realloc(b->data, static_cast<size_t>(s)));
        if (x == nullptr) {
            got = n;
            x = static_cast<char *>(std::realloc(b->data, static_cast<size_t>(n)));
            if (x == nullptr)
                return -1;
        }
    }
    b->data = x;
    b->capacity = got;
    // The malloc path copied only the text, without its terminator.
    b->data[b->length] = 0;
    return 0;
}

// Sets the capacity to exactly n, shrinking if need be, but not below the text and its terminator.
extern "C" int ballocmin(bstr *b, int n)
{
    if (!writable(b))
        return -1;
    if (n < b->length + 1)
        n = b->length + 1;
    auto *x = static_cast<char *>(std::realloc(b->data, static_cast<size_t>(n)));
    if (x == nullptr)
        return -1;
    b->data = x;
    b->capacity = n;
    b->data[b->length] = 0;
    return 0;
}

extern "C" bstr *bfromcstr(const char *s)
{
    return bfromcstralloc(0, s);
}

extern "C" bstr *bfromcstralloc(int size, const char *s)
{
    if (s == nullptr)
        return nullptr;
    const size_t len = std::strlen(s);
    // Ensures that len + 1 still fits an int.
    if (len >= static_cast<size_t>(INT_MAX))
        return nullptr;
    // Seven characters need 8 bytes, which snap_up raises to 16; size matters only when it is
    // larger than that.
    int cap = snap_up(static_cast<int>(len) + 1);
    if (cap < size)
        cap = size;
    return make(cap, s, static_cast<int>(len));
}

extern "C" bstr *blk2bstr(const void *blk, int len)
{
    if (blk == nullptr || len < 0 || len == INT_MAX)
        return nullptr;
    return make(snap_up(len + 1), blk, len);
}

// The copy owns its buffer, so copying a view() gives a writable string. If the rounded size
// cannot be allocated, the exact size is tried.
extern "C" bstr *bstrcpy(const bstr *b)
{
    if (!readable(b) || b->length == INT_MAX)
        return nullptr;
    bstr *c = make(snap_up(b->length + 1), b->data, b->length);
    return c != nullptr ? c : make(b->length + 1, b->data, b->length);
}

extern "C" bstr *bmidstr(const bstr *b, int left, int len)
{
    if (!readable(b))
        return nullptr;
    if (left < 0) {
        // The part before the string is cut from len: left -2 with len 5 becomes left 0 with len
        // 3. The comparison avoids overflow below INT_MIN.
        len = len < INT_MIN - left ? INT_MIN : len + left;
        left = 0;
    }
    // Clips to the end: "hello" with left 3 and len 10 gives "lo". A left past the end makes len
    // negative, which yields an empty string, not NULL.
    if (left > b->length || len > b->length - left)
        len = b->length - left;
    if (len <= 0)
        return make(8, "", 0);
    return blk2bstr(b->data + left, len);
}

extern "C" int bdestroy(bstr *b)
{
    // Refuses views, whose capacity is -1, since their bytes are not owned. NULL is refused too,
    // which lets AliasGuard call this without a copy.
    if (!writable(b))
        return -1;
    std::free(b->data);
    // Leave a record that every function rejects, in case a stale pointer is used again.
    b->data = nullptr;
    b->capacity = -1;
    b->length = -1;
    std::free(b);
    return 0;
}

extern "C" char *bstr2cstr(const bstr *b, char z)
{
    if (!readable(b))
        return nullptr;
    auto *s = static_cast<char *>(std::malloc(static_cast<size_t>(b->length) + 1));
    if (s == nullptr)
        return nullptr;
    // Zero bytes become z so that they do not end the C string early; passing 0 for z keeps them.
    // The result is released with bcstrfree.
    for (int i = 0; i < b->length; ++i)
        s[i] = b->data[i] == 0 ? z : b->data[i];
    s[b->length] = 0;
    return s;
}

extern "C" int bcstrfree(char *s)
{
    if (s == nullptr)
        return -1;
    std::free(s);
    return 0;
}
