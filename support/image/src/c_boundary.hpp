// The one place where C++ failures of the image library turn into C results.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

namespace hbx::img {

// Runs body; no exception leaves an exported function. Allocation failure ends the process as
// everywhere in the support libraries; any other failure becomes `on_error`.
template <class R, class Body>
R guarded(R on_error, Body &&body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc &) {
        std::perror("malloc");
        std::exit(1);
    } catch (...) {
        return on_error;
    }
}

} // namespace hbx::img
