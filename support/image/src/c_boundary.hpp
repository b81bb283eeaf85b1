// The one place where C++ failures of the image library turn into C results.
#pragma once

#include <utility>

namespace hbx::img {

// Runs body; any exception becomes `on_error`, so no exception leaves an exported function.
template <class R, class Body>
R guarded(R on_error, Body &&body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return on_error;
    }
}

} // namespace hbx::img
