// Allocation for the parameter tree: records and arrays handed to C callers, so plain calloc and
// realloc, and the system-wide convention on failure (perror of the call, exit status 1).
#pragma once

#include <cstdio>
#include <cstdlib>

#include <hbx/common.h>

namespace hbx::param {

// Zeroed storage for n items; n must be positive.
inline void *xcalloc(size_t n, size_t size)
{
    void *p = std::calloc(n, size);
    if (p == nullptr) {
        std::perror("calloc");
        std::exit(1);
    }
    return p;
}

template <class T> T *xcalloc_n(size_t n)
{
    return static_cast<T *>(xcalloc(n, sizeof(T)));
}

} // namespace hbx::param
