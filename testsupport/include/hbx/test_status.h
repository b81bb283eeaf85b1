// Test support: the status a call of a library's C++ core ends with.
#pragma once

namespace hbx::test {

// The status integer f throws, or 0 when it returns.
template <class F>
int statusOf(F &&f)
{
    try {
        f();
    } catch (int status) {
        return status;
    }
    return 0;
}

} // namespace hbx::test
