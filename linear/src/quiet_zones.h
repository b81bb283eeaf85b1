// Quiet zones: what each symbology requires on either side, what a scan measured, and the class
// the grading turns into "Margin infringement".
#pragma once

#include "polyscan.h"
#include "settings.h"

namespace hbx::linear {

enum QuietZoneClass : uint32_t {
    kZoneWide = 0,          // wide enough and ended by an edge
    kZoneCutNarrow = 1,     // too narrow, but the profile ended before the zone did
    kZoneInfringed = 2,     // too narrow and ended by an edge: a margin infringement
    kZoneWideUnconfirmed = 3, // wide enough, but cut by the time-out or not confirmed
    kZoneNearlyWide = 4,    // short by less than the tolerance fraction
    kZoneNotMeasured = 5,
};

// Required modules and tolerance fractions of both sides, from the symbology and its characters.
void quiet_zone_requirements(ScanSlot &slot);

// Mean per-character module width (timer units) of the first / last "marginz" geometry records (all
// of them when there are fewer or "marginz" is not positive); 0 without records.
float left_module_width(const ScanGeometry &geometry, int marginz);
float right_module_width(const ScanGeometry &geometry, int marginz);

// Quiet-zone element widths from the first and last bar records, and their modules.
void measure_margins(ScanSlot &slot, const Settings &settings);

// The class of each side; the flags say whether the profile analysis confirmed each side.
void classify_margins(ScanSlot &slot, bool left_confirmed, bool right_confirmed, const Settings &settings);

} // namespace hbx::linear
