// The one way an export reaches the core: nothing thrown inside crosses the C interface.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace hbx::qr {

// Runs body and returns its result; on any exception returns `failure`. Running out of memory ends
// the process as every allocation failure of the system does.
template <class R, class Body>
R guarded(R failure, Body &&body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        std::perror("malloc");
        std::exit(1);
    } catch (...) {
        return failure;
    }
}

} // namespace hbx::qr
