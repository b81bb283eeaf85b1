// ISO/IEC 15416 grading of one scan reflectance profile: the profile window with its quiet zones,
// the elements found at the global threshold (or, when that merges elements, at a variable one),
// Rmin, Rmax, SC, ECmin, MOD, defects and the reflectance margin, and the eight grades. Also the
// operations that combine the values and grades of several scans.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "polyscan.h"
#include "settings.h"

namespace hbx::linear {

// A turning point of a profile.
enum TurningKind : int32_t {
    kPeak = 0,
    kValley = 1,
    kBoundaryValley = 2,
    kBoundaryPeak = 3,
    kProfileEnd = 4,
};

struct TurningPoint {
    uint16_t value = 0;
    int32_t kind = kPeak;
    int64_t position = 0; // sample index
};

// The peaks and valleys of a run of samples, alternately, in sample order (plateaus count once).
std::vector<TurningPoint> turning_points(std::span<const uint16_t> samples);

// What element extraction reports besides the records.
struct Extraction {
    int last = 0;                 // index of the last record
    bool left_bounded = false;    // an element precedes the leading quiet zone inside the profile
    bool right_bounded = false;
    int64_t window_start = 0;     // first sample after the profile window's first one
    int64_t window_end = 0;
};

// The elements of the profile between the symbol's first and last edge (sample indexes) with both
// quiet zones as first and last record. Crossings at `crossing`, margins against `reference`;
// `first_light`/`last_light` the polarity of the symbol's end elements; the quiet zones enter the
// records' extremes only over qz_left/qz_right samples. Edges are re-placed at the local threshold
// of each pair unless `global_edges`.
Extraction extract_elements(std::span<BarRecord> records, std::span<const uint16_t> samples, int64_t first_edge,
                            int64_t last_edge, uint16_t crossing, uint16_t reference, bool first_light, bool last_light,
                            float qz_left, float qz_right, bool global_edges);

// The weighted element reflectance non-uniformity: an inner peak (valley) shallower than ernA/1000
// of SC on either side counts in proportion.
void ern_defects(std::span<BarRecord> records, int last, uint16_t symbol_contrast, std::span<const uint16_t> samples,
                 int64_t window_start, int64_t window_end, int ern_a);

// ERNmax, ECmin, MOD, defects and the reflectance margin of records 0..last.
void profile_measures(IsoValues &iso, std::span<const BarRecord> records, int last);

// The values again over the bar records the slot's list keeps, once a decodability measurement cut
// them to the symbol's own elements: Rmin, Rmax, SC and the global threshold measured over the
// profile window of those elements alone (up to the first element beyond them), the records'
// margins against that threshold, then the values of profile_measures.
void recompute_reflectance(ScanSlot &slot, const Settings &settings);

// Analyses the slot's profile (its sample record) into its ISO values and bar records, and measures
// the quiet zones. 0 when the global threshold separates the decoded elements; -1 when it does not
// (the values are still produced) and, changing nothing, for an empty profile.
int analyse_srp(ScanSlot &slot, const Settings &settings);

// The eight grades of a scan's values against the reader's reference reflectance and its scan flags;
// answers the overall grade. `fracgrades` as the setting of that name.
float grade_profile(IsoGrades &grades, const IsoValues &iso, const ReaderInfo &reader, uint32_t scan_flags,
                    int fracgrades);

// 4 when no scan flag beyond "Too short" and "Sub-optimal packing" is set, else 0.
float decode_grade(uint32_t scan_flags);

// Combinations of the results of several scans (at least one).
void minimum_grades(IsoGrades &out, std::span<const LinearResult *const> results);
void worst_values(IsoValues &out, std::span<const LinearResult *const> results);
void average_grades(IsoGrades &out, std::span<const LinearResult *const> results, int fracgrades);
void average_values(IsoValues &out, std::span<const LinearResult *const> results);

} // namespace hbx::linear
