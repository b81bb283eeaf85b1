/*
 * Resets the ISO slots and condenses their grades into slot 0, which is not read back, so a
 * repeated call gives the same grade.
 */
#include "grading/iso_slots.h"

namespace hbx::dmx {

void reset_iso_slots(IsoSlots &slots)
{
    for (ISOParameter &p : slots)
        p = {-2.0, -1.0};
}

double overall_grade(IsoSlots &slots)
{
    double overall = 4.0;
    for (size_t i = 1; i < slots.size(); ++i)
        if (slots[i].grade >= 0.0 && slots[i].grade < overall)
            overall = slots[i].grade;
    slots[0] = {-2.0, overall};
    return overall;
}

} // namespace hbx::dmx
