// Vectors of integers that grow without zeroing: for buffers whose every element is written
// before it is read (packed states, copies of a frame), where the zeroing would be a second pass,
// and, on memory new to the process, one that touches every page of a large frame at once.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace hbx {

template <class T>
struct UnsetAllocator : std::allocator<T> {
    static_assert(std::is_trivial_v<T>);
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U> &) noexcept
    {
    }
    // Default-initialised: left unset.
    template <class U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

template <class T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

} // namespace hbx
