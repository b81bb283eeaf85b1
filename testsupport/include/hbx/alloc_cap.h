// A cap on single allocations for tests of running out of memory.
//
// Under AddressSanitizer an allocation above the cap fails (returns NULL) instead of aborting the
// process, so an array larger than the cap fails for real; HBX_ALLOC_CAP is defined then. Without
// the sanitizer there is no cap and such tests skip. Include this header in one source file of a
// test binary only: it defines the sanitizer's option hook.
#ifndef HBX_ALLOC_CAP_H
#define HBX_ALLOC_CAP_H

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define HBX_ALLOC_CAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HBX_ALLOC_CAP 1
#endif
#endif

#define HBX_ALLOC_CAP_MB 16
#define HBX_ALLOC_CAP_STR2(x) #x
#define HBX_ALLOC_CAP_STR(x) HBX_ALLOC_CAP_STR2(x)

namespace hbx::testing {

// The largest single allocation that succeeds under the cap.
constexpr std::size_t alloc_cap_bytes = std::size_t{HBX_ALLOC_CAP_MB} << 20;

} // namespace hbx::testing

#ifdef HBX_ALLOC_CAP
extern "C" __attribute__((visibility("default"))) const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=" HBX_ALLOC_CAP_STR(HBX_ALLOC_CAP_MB);
}
#endif

#endif
