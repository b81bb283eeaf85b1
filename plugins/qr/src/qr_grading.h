// Print quality grading of a decoded symbol to ISO/IEC 15415 as it applies to QR Code, or to
// ISO/IEC 29158 for direct part marks measured against a reference: contrast, modulation, reflectance
// margin, unused error correction, axial and grid nonuniformity, fixed pattern damage, format and
// version information, print growth, decode and the overall grade.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <hbx/grading/grade.hpp>

#include "qr_handle.h"
#include "qr_symbol.h"

namespace hbx::qr {

// Verification slot numbers.
enum Slot : int {
    SlotSc = 0, SlotScGrade = 1, SlotCc = 2, SlotCcGrade = 3, SlotMr = 4, SlotMrGrade = 5,
    SlotAn = 6, SlotAnGrade = 7, SlotGn = 8, SlotGnGrade = 9, SlotModGrade = 10, SlotRmGrade = 11,
    SlotUec = 12, SlotUecGrade = 13, SlotContrastUniformity = 14, SlotPrintGrowth = 15,
    SlotPrintGrowthGrade = 16, SlotFpdGrade = 17, SlotFormatGrade = 18, SlotVersionGrade = 19,
    SlotDecodeGrade = 20, SlotOverall = 21, SlotThresholdAccurate = 22, SlotA1 = 23, SlotA2 = 24,
    SlotA3 = 25, SlotB1 = 26, SlotB2 = 27, SlotC = 28, SlotFormatUl = 29, SlotFormatUrlb = 30,
    SlotVersionUr = 31, SlotVersionDl = 32,
};

// Region that graded a module last.
enum Region : int32_t {
    RegionNone = -1, RegionCodeword = 0, RegionVersionUr = 1, RegionVersionDl = 2, RegionFormatUl = 3,
    RegionFormatUrlb = 4, RegionFinderUl = 5, RegionFinderUr = 6, RegionFinderDl = 7,
    RegionTimingH = 8, RegionTimingV = 9, RegionAlignment = 10,
};

// Which formulas turn measurements into grades: the shared scale of support/grading.
using hbx::grading::Formula;

// How one grading run measures and grades.
struct GradingMode {
    Formula formula = Formula::Continuous;
    bool dpm = false; // measured against the DPM reference
    hbx_dpm_ref ref{};

    // Grades are histogrammed in tenths; the levels are every tenth, or every whole grade stepped.
    int level_step() const { return hbx::grading::level_step(formula); }
};

GradingMode grading_mode(const Handle &h);

// Grade of a module modulation (not DPM): a module found wrong grades 0 unless stepped.
double modulation_grade(double m, bool error, Formula f);
// Grade of a share (percent) of damaged timing modules.
double timing_grade(double percent, Formula f);
// Grade of a share (percent) of damaged alignment patterns.
double alignment_grade(double percent, Formula f);

// The histogram bin of a module: its grade in tenths, or 0 for a module found wrong.
int module_bin(const hbxqr_module &m);

// Damage overlay: the largest min(L, 4 - modules below L) over the levels, 0 from four damaged up.
double damage_overlay_grade(std::span<const int> bins, const GradingMode &mode);

// Modulation and grade of one module with the symbol's levels.
void grade_module(const Symbol &s, const GradingMode &mode, hbxqr_module &m);

// Grades the symbol after the decode steps ran: fills `verification`, the per-module, per-codeword
// and per-block grades, the measured module pitches and the print growth.
void grade(const Handle &h, Symbol &s);

// Decodes symbol `index` again on `pixels` (the size of the located image) from the geometry its
// decode kept, and grades it; with `ref`, against that direct-part-mark reference, whose stick length
// (> 0) also joins dots in stick images made for this run only. Returns -1 for a bad index, null
// pixels or a symbol that was never decoded, else 0 with the grades in the symbol.
int verify(Handle &h, int index, const uint16_t *pixels, const hbx_dpm_ref *ref);

} // namespace hbx::qr
