/* Open-addressing hash table of element pointers (hbxutil).
 *
 * The table stores no keys: the caller passes each element's hash on insertion and lookup, and a
 * rehash function that recomputes an element's hash when the table grows or is cleaned. A lookup
 * returns candidates whose stored hash bits match; the caller compares its key and asks for the
 * next candidate. Elements are non-NULL pointers owned by the caller; the table never frees them.
 * The record is embedded in its owner: htable_init starts it, htable_clear frees its slot array.
 * No locks: a table must not be changed while another thread reads it. */
#ifndef HBX_HASH_H
#define HBX_HASH_H

#include <stddef.h>
#include <stdint.h>
#include <hbx/common.h>

HBX_EXTERN_C_BEGIN

typedef size_t (*htable_rehash_fn)(const void *element, void *user);

typedef struct htable {
    htable_rehash_fn rehash;
    void *user;
    uint32_t bits;             /* 2^bits slots */
    size_t elems;              /* live elements */
    size_t deleted;            /* slots holding the deleted marker */
    size_t max;                /* growth threshold: 3/4 of the slots */
    size_t max_with_deleted;   /* clean-up threshold: 9/10 of the slots */
    uintptr_t common_mask;     /* pointer bits equal in every stored element */
    uintptr_t common_bits;     /* their value */
    uintptr_t perfect_bit;     /* home-slot flag inside common_mask, or 0 */
    uintptr_t *table;          /* slots; the empty table uses &perfect_bit as its single slot */
} htable;

/* Index of the slot last returned. */
typedef struct htable_iter {
    size_t off;
} htable_iter;

HBX_EXPORT void htable_init(htable *ht, htable_rehash_fn rehash, void *user);
HBX_EXPORT void htable_clear(htable *ht);
/* 1, or 0 when growing failed (the table is then unchanged). The same element may be added twice. */
HBX_EXPORT int htable_add(htable *ht, size_t hash, const void *element);
/* Candidates for hash, the one in the home slot first; NULL when none is left. */
HBX_EXPORT void *htable_firstval(const htable *ht, htable_iter *it, size_t hash);
HBX_EXPORT void *htable_nextval(const htable *ht, htable_iter *it, size_t hash);
/* Every element in slot order; NULL at the end. */
HBX_EXPORT void *htable_first(const htable *ht, htable_iter *it);
HBX_EXPORT void *htable_next(const htable *ht, htable_iter *it);
/* Removes element (found among the candidates of hash by pointer); 1 if removed, 0 if absent. */
HBX_EXPORT int htable_del(htable *ht, size_t hash, const void *element);
/* Removes the element at the iterator (a position without an element is left alone). */
HBX_EXPORT void htable_delval(htable *ht, htable_iter *it);

HBX_EXTERN_C_END

#endif
