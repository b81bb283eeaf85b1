// Indexing into the finder's fixed-size arrays by an index the caller has bounded: reaching
// outside the array is a fault of the program (std::out_of_range), never a read or write beyond it.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>

namespace hbx::dmx {

template <class T, std::size_t N>
constexpr T &checkedAt(std::array<T, N> &a, long long i)
{
    if (i < 0 || static_cast<unsigned long long>(i) >= N)
        throw std::out_of_range("index outside a fixed array");
    return a[static_cast<std::size_t>(i)];
}

template <class T, std::size_t N>
constexpr const T &checkedAt(const std::array<T, N> &a, long long i)
{
    if (i < 0 || static_cast<unsigned long long>(i) >= N)
        throw std::out_of_range("index outside a fixed array");
    return a[static_cast<std::size_t>(i)];
}

} // namespace hbx::dmx
