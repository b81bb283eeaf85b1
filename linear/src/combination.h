// Combination of the scans of a polyscan: scans are grouped by identical decode, the decode most
// usable scans agree on is chosen (with the rules of EAN/UPC add-ons and ITF lengths), and every
// other usable scan is marked "Mismatched scan", except DataBar reads of segments the join did not
// need. Also the comparisons of two scans.
#pragma once

#include <cstdint>

#include "polyscan.h"
#include "settings.h"
#include "symbology.h"

namespace hbx::linear {

// Bits of the combination's answer.
enum : int {
    kNewestMismatched = 1 << 0, // the newest scan is usable and disagrees with the chosen decode
    kCombinedIncomplete = 1 << 1, // DataBar segments or PDF417 rows are missing
    kUnusableLeftOut = 1 << 2,  // a scan outside the chosen groups carries a fatal flag
};

// Groups and chooses; answers the bits above. An empty polyscan only gets nounique 0. With
// `average` the graded scans' values and grades are combined into each group's result and into the
// combined result (EAN/UPC: averaged over the chosen scans; other symbologies: the worst of the
// chosen groups), lowered when not all scans agree.
int combine_scans(Polyscan &ps, const Settings &settings, bool average = false,
                  const SymbologyTable &table = symbology_table());

// 1 when the scan carries none of the fatal flags.
bool scan_usable(const ScanRecord &scan);

// Strict comparison: 0 when both scans decoded the same characters (kept undecoded scans: the
// same data bytes).
int compare_scans(const ScanSlot &a, const ScanSlot &b);

// 0 when two scans agree as reads of one symbol: an EAN/UPC read without its add-on agrees with
// one with it, two PDF417 row scans agree by row; else as compare_scans.
int compare_scans_lenient(const ScanSlot &a, const ScanSlot &b);

// Whether DataBar read `b` holds segments of read `a`: b is no longer than a, holds a finder, and
// each of its finders stands in a between the same characters (the left ones compared only when
// neither finder is among the first two items).
bool rss_segments_match(const IntVector &a, const IntVector &b);

} // namespace hbx::linear
