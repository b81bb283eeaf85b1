// Open-addressing table of element pointers packed with hash bits in one word per slot.
//
// Every slot value is the element pointer with the bits that all stored elements share
// (common_mask) replaced by bits of the element's hash, so most probes are rejected without calling
// back into the caller. One of those shared bits (perfect_bit) flags an element in its home slot.
#include <hbx/hash.h>

#include <climits>
#include <cstddef>
#include <cstdlib>

static_assert(sizeof(htable) == 88 && offsetof(htable, rehash) == 0 && offsetof(htable, user) == 8 &&
              offsetof(htable, bits) == 16 && offsetof(htable, elems) == 24 &&
              offsetof(htable, deleted) == 32 && offsetof(htable, max) == 40 &&
              offsetof(htable, max_with_deleted) == 48 && offsetof(htable, common_mask) == 56 &&
              offsetof(htable, common_bits) == 64 && offsetof(htable, perfect_bit) == 72 &&
              offsetof(htable, table) == 80);

namespace {

constexpr uintptr_t empty_slot = 0;
constexpr uintptr_t deleted_slot = 1;

bool holds_element(uintptr_t slot)
{
    return slot > deleted_slot;
}

size_t slot_count(const htable *ht)
{
    return size_t{1} << ht->bits;
}

size_t wrap(const htable *ht, size_t i)
{
    return i & (slot_count(ht) - 1);
}

void *unpack(const htable *ht, uintptr_t slot)
{
    return reinterpret_cast<void *>((slot & ~ht->common_mask) | ht->common_bits);
}

// The hash bits kept in a slot; folding in the high part keeps bits the home index already used
// from being wasted.
uintptr_t hash_bits(const htable *ht, size_t hash)
{
    return (hash ^ (hash >> ht->bits)) & ht->common_mask & ~ht->perfect_bit;
}

uintptr_t pack(const htable *ht, const void *p, uintptr_t bits)
{
    return (reinterpret_cast<uintptr_t>(p) & ~ht->common_mask) | bits;
}

bool inline_slot(const htable *ht)
{
    return ht->table == &ht->perfect_bit;
}

void place(htable *ht, const void *p, size_t hash)
{
    uintptr_t perfect = ht->perfect_bit;
    size_t i = wrap(ht, hash);
    while (holds_element(ht->table[i])) {
        perfect = 0;
        i = wrap(ht, i + 1);
    }
    ht->table[i] = pack(ht, p, hash_bits(ht, hash) | perfect);
}

void *scan(const htable *ht, htable_iter *it, size_t hash, uintptr_t perfect)
{
    uintptr_t want = hash_bits(ht, hash) | perfect;
    for (size_t probes = 0; probes < slot_count(ht); ++probes) {
        const uintptr_t slot = ht->table[it->off];
        if (slot == empty_slot)
            return nullptr;
        if (slot != deleted_slot && (slot & ht->common_mask) == want)
            return unpack(ht, slot);
        it->off = wrap(ht, it->off + 1);
        want &= ~perfect; // away from the home slot no element carries the flag
    }
    return nullptr;
}

bool double_table(htable *ht)
{
    const size_t old_count = slot_count(ht);
    uintptr_t *old = ht->table;
    auto *grown = static_cast<uintptr_t *>(std::calloc(old_count * 2, sizeof(uintptr_t)));
    if (grown == nullptr)
        return false;
    ht->table = grown;
    ht->bits += 1;
    ht->max = (size_t{3} << ht->bits) / 4;
    ht->max_with_deleted = (size_t{9} << ht->bits) / 10;
    if (ht->perfect_bit == 0 && ht->common_mask != 0)
        ht->perfect_bit = ht->common_mask & (~ht->common_mask + 1); // lowest set bit
    if (old != &ht->perfect_bit) {
        for (size_t i = 0; i < old_count; ++i)
            if (holds_element(old[i])) {
                void *p = unpack(ht, old[i]);
                place(ht, p, ht->rehash(p, ht->user));
            }
        std::free(old);
    }
    ht->deleted = 0;
    return true;
}

// Drops the deleted markers and re-places every element that is away from its home slot.
void clean_up(htable *ht)
{
    const size_t n = slot_count(ht);
    size_t start = 0;
    // Starting at an empty slot means no probe chain wraps past the starting point.
    while (start < n && ht->table[start] != empty_slot)
        ++start;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = wrap(ht, start + k);
        const uintptr_t slot = ht->table[i];
        if (slot == empty_slot)
            continue;
        if (slot == deleted_slot) {
            ht->table[i] = empty_slot;
        } else if ((slot & ht->perfect_bit) == 0) {
            void *p = unpack(ht, slot);
            ht->table[i] = empty_slot;
            place(ht, p, ht->rehash(p, ht->user));
        }
    }
    ht->deleted = 0;
}

void update_common(htable *ht, const void *p)
{
    const auto bits = reinterpret_cast<uintptr_t>(p);
    if (ht->elems == 0) {
        // Keep the highest set bit of the pointer out of the mask so that no slot reads as
        // empty or deleted, whatever its hash.
        int top = sizeof(uintptr_t) * CHAR_BIT - 1;
        while (top > 0 && ((bits >> top) & 1u) == 0)
            --top;
        ht->common_mask = ~(uintptr_t{1} << top);
        ht->common_bits = bits & ht->common_mask;
        ht->perfect_bit = 1;
        return;
    }
    const uintptr_t diff = ht->common_bits ^ (bits & ht->common_mask);
    const uintptr_t restore = ht->common_bits & diff;
    for (size_t i = 0; i < slot_count(ht); ++i)
        if (holds_element(ht->table[i]))
            ht->table[i] = (ht->table[i] & ~diff) | restore;
    ht->common_mask &= ~diff;
    ht->common_bits &= ~diff;
    ht->perfect_bit &= ~diff;
}

} // namespace

extern "C" void htable_init(htable *ht, htable_rehash_fn rehash, void *user)
{
    if (ht == nullptr)
        return;
    ht->rehash = rehash;
    ht->user = user;
    ht->bits = 0;
    ht->elems = 0;
    ht->deleted = 0;
    ht->max = 0;
    ht->max_with_deleted = 0;
    ht->common_mask = ~uintptr_t{0};
    ht->common_bits = 0;
    ht->perfect_bit = 0;
    ht->table = &ht->perfect_bit;
}

extern "C" void htable_clear(htable *ht)
{
    if (ht == nullptr)
        return;
    if (!inline_slot(ht))
        std::free(ht->table);
    htable_init(ht, ht->rehash, ht->user);
}

extern "C" int htable_add(htable *ht, size_t hash, const void *element)
{
    if (ht == nullptr || element == nullptr || ht->rehash == nullptr)
        return 0;
    if (ht->elems + 1 > ht->max && !double_table(ht))
        return 0;
    if (ht->elems + 1 + ht->deleted > ht->max_with_deleted)
        clean_up(ht);
    if ((reinterpret_cast<uintptr_t>(element) & ht->common_mask) != ht->common_bits)
        update_common(ht, element);
    place(ht, element, hash);
    ht->elems += 1;
    return 1;
}

extern "C" void *htable_firstval(const htable *ht, htable_iter *it, size_t hash)
{
    if (ht == nullptr || it == nullptr)
        return nullptr;
    it->off = wrap(ht, hash);
    return scan(ht, it, hash, ht->perfect_bit);
}

extern "C" void *htable_nextval(const htable *ht, htable_iter *it, size_t hash)
{
    if (ht == nullptr || it == nullptr)
        return nullptr;
    it->off = wrap(ht, it->off + 1);
    return scan(ht, it, hash, 0);
}

extern "C" void *htable_first(const htable *ht, htable_iter *it)
{
    if (ht == nullptr || it == nullptr)
        return nullptr;
    for (it->off = 0; it->off < slot_count(ht); ++it->off)
        if (holds_element(ht->table[it->off]))
            return unpack(ht, ht->table[it->off]);
    return nullptr;
}

extern "C" void *htable_next(const htable *ht, htable_iter *it)
{
    if (ht == nullptr || it == nullptr)
        return nullptr;
    for (++it->off; it->off < slot_count(ht); ++it->off)
        if (holds_element(ht->table[it->off]))
            return unpack(ht, ht->table[it->off]);
    return nullptr;
}

extern "C" void htable_delval(htable *ht, htable_iter *it)
{
    if (ht == nullptr || it == nullptr || it->off >= slot_count(ht) || !holds_element(ht->table[it->off]))
        return;
    ht->table[it->off] = deleted_slot;
    ht->elems -= 1;
    ht->deleted += 1;
}

extern "C" int htable_del(htable *ht, size_t hash, const void *element)
{
    if (ht == nullptr || element == nullptr)
        return 0;
    htable_iter it;
    for (void *c = htable_firstval(ht, &it, hash); c != nullptr; c = htable_nextval(ht, &it, hash))
        if (c == element) {
            htable_delval(ht, &it);
            return 1;
        }
    return 0;
}
