// The one place where exceptions stop before a C caller sees them.
#pragma once

#include "dmx_status.h"

#include <type_traits>
#include <utility>

namespace hbx::dmx {

// What an int thrown below the boundary means to the caller.
enum class Thrown { Status, Failure };

// Runs f and returns its result. An int thrown keeps its value as a status when `ints` is
// Status (libdmx_ functions); every other exception, and an int for Failure, gives `failure`.
// Memory exhaustion therefore fails the one call instead of ending the host.
template <class R, class F>
R guarded(Thrown ints, R failure, F &&f) noexcept
{
    try {
        return std::forward<F>(f)();
    } catch (int status) {
        if constexpr (std::is_same_v<R, int>)
            return ints == Thrown::Status ? status : failure;
        else
            return failure;
    } catch (...) {
        return failure;
    }
}

// For functions without a result: everything thrown ends the call quietly.
template <class F>
void guarded(F &&f) noexcept
{
    try {
        std::forward<F>(f)();
    } catch (...) {
    }
}

} // namespace hbx::dmx
