// The 18 ISO parameter slots of a graded symbol and the overall grade over them.
#pragma once

#include <hbx/dmx_records.h>

#include <array>

namespace hbx::dmx {

using IsoSlots = std::array<ISOParameter, DMX_ISO_SLOTS>;

// Every slot not measured (-2.0) and not graded (-1.0).
void reset_iso_slots(IsoSlots &slots);

// Overall grade (slot 0): the lowest grade of slots 1 to 17, starting from 4.0; slots without a
// grade (below 0) do not count. Writes slot 0 and returns the grade.
double overall_grade(IsoSlots &slots);

} // namespace hbx::dmx
