// The value of a decoder stage a test expects to succeed: a status in its place fails the test.
#pragma once

#include "core/dmx_status.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>
#include <utility>

namespace hbx::dmx {

// The value `r` holds; when it holds a status instead, the test fails and T{} comes back (a T
// without a default value ends the test).
template <class T>
T valueOf(Result<T> r)
{
    if (r.ok())
        return std::move(*r);
    ADD_FAILURE() << "status " << int(r.status());
    if constexpr (std::is_default_constructible_v<T>)
        return T{};
    else
        throw std::runtime_error("no value");
}

// The step is expected to succeed.
inline void expectOk(Status s)
{
    EXPECT_EQ(s, StatusOk);
}

} // namespace hbx::dmx
