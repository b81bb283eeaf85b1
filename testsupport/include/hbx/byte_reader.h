/* Reads records by byte offset, as the application reads what the libraries hand out: no
 * structure declarations, unaligned-safe copies. For C and C++ tests. */
#ifndef HBX_BYTE_READER_H
#define HBX_BYTE_READER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

static inline const unsigned char *at(const void *base, size_t off) { return (const unsigned char *)base + off; }

static inline int32_t i32_at(const void *base, size_t off)
{
    int32_t v;
    memcpy(&v, at(base, off), sizeof v);
    return v;
}

static inline uint64_t u64_at(const void *base, size_t off)
{
    uint64_t v;
    memcpy(&v, at(base, off), sizeof v);
    return v;
}

static inline double f64_at(const void *base, size_t off)
{
    double v;
    memcpy(&v, at(base, off), sizeof v);
    return v;
}

static inline const void *ptr_at(const void *base, size_t off)
{
    const void *v;
    memcpy(&v, at(base, off), sizeof v);
    return v;
}

#endif
