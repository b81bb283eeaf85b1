// Arbitrary bit streams through the GS1 compressed-data decoder. The first byte chooses the entry
// (general field in one of its three modes, a DataBar Expanded method, or a composite component),
// the second the mode or method; the rest is the stream. Whatever the bits, the decode stops within
// its output limit and leaves no trailing FNC1.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gs1_compressed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace hbx::linear;
    if (size < 2)
        return 0;
    constexpr std::size_t kLimit = 256;
    const std::size_t n = size - 2 > 512 ? 512 : size - 2;
    Gs1Bits bits(static_cast<int>(8 * n));
    for (std::size_t i = 0; i < n; ++i)
        if (!bits.put(static_cast<int>(8 * i), 8, data[i + 2]))
            std::abort();
    std::string out;
    bool ok = false;
    switch (data[0] % 3) {
    case 0: ok = gs1_general_decode(bits, 0, out, 1 + data[1] % 3, kLimit); break;
    case 1: {
        constexpr std::array<int, 14> kMethods{0, 1, 4, 5, 12, 13, 56, 57, 58, 59, 60, 61, 62, 63};
        ok = gs1_expanded_decode(bits, kMethods[data[1] % kMethods.size()], out, kLimit);
        break;
    }
    default: ok = gs1_composite_decode(bits, out, kLimit); break;
    }
    if (out.size() > kLimit)
        std::abort();
    if (ok && !out.empty() && static_cast<uint8_t>(out.back()) == kGs1Fnc1)
        std::abort();
    return 0;
}
