// Arbitrary bytes as a linear parameter file: the reader must stop cleanly on anything, and what it
// leaves in the settings must keep the orders and timerdiv usable.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "param_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    hbx::linear::Settings s;
    const int r = hbx::linear::read_param_text(s, std::span<const uint8_t>(data, size));
    if (r < -1 || r > 1)
        std::abort();
    for (int32_t v : s.decorder)
        if (v < 0 || v > 8)
            std::abort();
    for (int32_t v : s.dorder)
        if (v < 1 || v > 9)
            std::abort();
    const int32_t td = s[hbx::linear::kTimerdiv];
    if (td < 1 || td > 1024 || (td & (td - 1)) != 0)
        std::abort();
    return 0;
}
