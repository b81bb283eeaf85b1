// The one exception barrier between the C++ inside of a library and its C callers.
//
// Every exported function has the same shape: check its arguments, then
//     return hbx::guarded(STATUS_ON_ERROR, [&] { return core_call(...); });
// Nothing thrown inside crosses the C interface. Running out of memory ends the process as every
// allocation failure of the system does (the failed call named by perror, exit status 1); any other
// exception becomes the caller's error result.
#pragma once

#ifndef __cplusplus
#error "c_boundary.h is for the C++ side of a library"
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

namespace hbx {

[[noreturn]] inline void out_of_memory(const char *call = "malloc") noexcept
{
    errno = ENOMEM;
    std::perror(call);
    std::exit(1);
}

// Runs body and returns its result, or `on_error` when it throws.
template <class R, class Body>
R guarded(R on_error, Body &&body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc &) {
        out_of_memory();
    } catch (...) {
        return on_error;
    }
}

// For exports without a result: a failure ends the call quietly.
template <class Body>
void guarded_void(Body &&body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (const std::bad_alloc &) {
        out_of_memory();
    } catch (...) {
    }
}

} // namespace hbx
