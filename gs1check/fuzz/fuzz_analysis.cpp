// Feeds arbitrary bytes to the element-string analysis under every caller flag combination, then reads
// every text, problem and display field of the result through the checker.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis.h"
#include "checker.h"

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

    static hbx::gs1::Checker checker([] { return LocalDate{2026, 2, 28}; });
    static const char *const kLanguages[] = {"en", "fr", "de", "nl", "pl", "ja"};
    checker.set_lang(kLanguages[flags % 6]);
    const int count = checker.analyse(reinterpret_cast<const char *>(input.data()), int(input.size()), int(flags & 7));
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < checker.err_count(i); ++k)
            if (!checker.err_str(i, k))
                __builtin_trap();
        for (int k = 0; k < checker.warn_count(i); ++k)
            if (!checker.warn_str(i, k))
                __builtin_trap();
        if (!checker.ai(i) || !checker.title(i) || checker.data_length(i) < 0)
            __builtin_trap();
        checker.info_str(i);
        checker.assoc_str(i);
        for (int j = 0; j < checker.field_count(i); ++j)
            if (!checker.field(i, j))
                __builtin_trap();
    }
    checker.gtin_str(reinterpret_cast<const char *>(input.data()), int(input.size()));
    return 0;
}
