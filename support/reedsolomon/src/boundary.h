// The one exception barrier of the library's C interface: allocation failure ends the process as in
// every support library; anything else becomes the caller's error status.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <new>

namespace hbx::rs {

template <class F, class R>
R guarded(F &&body, R on_error, const char *alloc_call = "realloc") noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        std::perror(alloc_call);
        std::exit(1);
    } catch (...) {
        return on_error;
    }
}

template <class F>
void guarded_void(F &&body) noexcept
{
    guarded([&] { body(); return 0; }, 0);
}

} // namespace hbx::rs
