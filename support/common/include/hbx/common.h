/* Shared by every library of the system: the export attribute, the growable array layout and the
 * allocation-failure convention (print the failed call with perror, exit status 1). */
#ifndef HBX_COMMON_H
#define HBX_COMMON_H

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#define HBX_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define HBX_EXTERN_C_BEGIN extern "C" {
#define HBX_EXTERN_C_END }
#else
#define HBX_EXTERN_C_BEGIN
#define HBX_EXTERN_C_END
#endif

/* Growable array: `items` points to `capacity` elements of the user's type, `count` are in use.
 * All-zero is the empty array; arrays never shrink; the owner frees `items` with free(). */
typedef struct dyn_array {
    void *items;
    size_t count;
    size_t capacity;
} dyn_array;

/* realloc that ends the process on failure, as every support library does. */
static inline void *hbx_xrealloc(void *p, size_t size)
{
    void *q = realloc(p, size);
    if (q == NULL && size != 0) {
        perror("realloc");
        exit(1);
    }
    return q;
}

/* Makes room for `needed` elements of `elem_size` bytes: capacity (1 when 0) doubles until it
 * holds `needed`. */
static inline void hbx_dyn_reserve(dyn_array *a, size_t needed, size_t elem_size)
{
    if (needed <= a->capacity)
        return;
    size_t cap = a->capacity ? a->capacity : 1;
    while (cap < needed)
        cap *= 2;
    a->items = hbx_xrealloc(a->items, cap * elem_size);
    a->capacity = cap;
}

/* Appends one element of type T (grows by the rule above). */
#define HBX_DYN_PUSH(arr, T, value)                                   \
    do {                                                              \
        hbx_dyn_reserve((arr), (arr)->count + 1, sizeof(T));          \
        ((T *)(arr)->items)[(arr)->count++] = (value);                \
    } while (0)

#define HBX_DYN_AT(arr, T, i) (((T *)(arr)->items)[i])

#endif
