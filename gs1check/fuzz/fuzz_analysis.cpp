// Feeds arbitrary bytes to the element-string analysis under every caller flag combination.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace hbx::gs1;
    if (size > 4096)
        return 0;
    static std::vector<Element> elements;
    static std::vector<ElementFields> fields;
    std::vector<char> cooked(3 * size + 1);
    // The first byte picks the flags and the rest is the element string.
    const uint32_t flags = size > 0 ? data[0] : 0;
    uint32_t mask = 0;
    if (flags & 1)
        mask |= kMaskOrder;
    if (flags & 2)
        mask |= kMaskGs;
    if (flags & 4)
        mask |= kMaskFnc1After;
    const std::span<const uint8_t> input(data + (size > 0), size - (size > 0));
    int cooked_length = 0;
    const LocalDate today{2026, 2, 28};
    const int n = analyse_elements(input, elements, fields, cooked, cooked_length, mask, today);
    if (n < 0 || size_t(n) > input.size() || size_t(cooked_length) > cooked.size() - 1)
        __builtin_trap();
    for (int i = 0; i < n; ++i) {
        const Element &e = elements[size_t(i)];
        if (e.cooked_start < 0 || e.cooked_end < e.cooked_start || e.cooked_end > cooked_length)
            __builtin_trap();
        if (e.next <= e.start || size_t(e.next) > input.size())
            __builtin_trap();
    }
    return 0;
}
