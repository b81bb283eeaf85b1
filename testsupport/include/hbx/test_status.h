// Test support: the status a call of a library's C++ core ends with.
#pragma once

#include <type_traits>

namespace hbx::test {

// The status f ends with: the status enum it returns, the status() of the result it returns, or
// the int it throws; 0 when it returns anything else or nothing.
template <class F>
int statusOf(F &&f)
{
    try {
        using R = decltype(f());
        if constexpr (std::is_void_v<R>) {
            f();
        } else {
            const R r = f();
            if constexpr (requires { r.status(); })
                return int(r.status());
            else if constexpr (std::is_enum_v<R>)
                return int(r);
        }
    } catch (int status) {
        return status;
    }
    return 0;
}

} // namespace hbx::test
