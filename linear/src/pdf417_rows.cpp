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

} // namespace hbx::linear
