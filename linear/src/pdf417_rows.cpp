/*
 * Recognises a micro row by its item count and one read RAP, and maps that count to item
 * positions.
 */
#include "pdf417_rows.h"

namespace hbx::linear {

bool pdf417_is_micro_row(const IntVector &items)
{
    switch (items.count()) {
    case 3: case 4: case 6: case 7:
        return is_read_rap(items.items[0]);
    case 5:
        return is_read_rap(items.items[1]);
    default:
        return false;
    }
}

const MicroLayout *micro_layout(int n)
{
    // Indexed by n - 3; a five-item row starts with data, so it has no left RAP.
    static constexpr std::array<MicroLayout, 5> kLayouts{{
        {{0, -1, 2}, {1, -1, -1, -1}},
        {{0, -1, 3}, {1, 2, -1, -1}},
        {{-1, 1, 4}, {0, 2, 3, -1}},
        {{0, 2, 5}, {1, 3, 4, -1}},
        {{0, 3, 6}, {1, 2, 4, 5}},
    }};
    return n >= 3 && n <= 7 ? &kLayouts[static_cast<std::size_t>(n - 3)] : nullptr;
}

} // namespace hbx::linear
