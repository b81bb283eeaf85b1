// Indexing into the finder's fixed-size arrays: an index outside the array is an invalid count
// (status 8), never a read or write beyond it.
#pragma once

#include "dmx_status.h"

#include <array>
#include <cstddef>

namespace hbx::dmx {

template <class T, std::size_t N>
constexpr T &checkedAt(std::array<T, N> &a, long long i)
{
    if (i < 0 || static_cast<unsigned long long>(i) >= N)
        throw int(StatusInvalid);
    return a[static_cast<std::size_t>(i)];
}

template <class T, std::size_t N>
constexpr const T &checkedAt(const std::array<T, N> &a, long long i)
{
    if (i < 0 || static_cast<unsigned long long>(i) >= N)
        throw int(StatusInvalid);
    return a[static_cast<std::size_t>(i)];
}

} // namespace hbx::dmx
