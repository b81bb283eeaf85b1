// Grading of one decoded scan to ISO/IEC 15416 against the reader information of its polyscan:
// validation, profile analysis, decodability, the decode check against the reference decode, the
// profile grades, print contrast and the reflectance figure. Also the size figures of several scans.
#pragma once

#include <cstdint>
#include <span>

#include "polyscan.h"

namespace hbx::linear {

class Context;

// Grades the slot's profile (loaded into its sample record) into its result's values and grades,
// adding the scan flags it finds.
void grade_scan(const Context &ctx, ScanSlot &slot, const ReaderInfo &reader);

// The scan flags the decode check finds: the reference decode against the scan's characters, the
// check characters, bad data bytes, infringed quiet zones, polarity and the reader's wavelength.
uint32_t scan_decode_flags(const Context &ctx, const ScanSlot &slot, const ReaderInfo &reader);

// Of a scan whose reference decode failed (`flags`): its margins stand only where the reference
// decode on bars less the line's print gain (and, of two widths, spaces plus it) reads the scan's
// characters, else each character's is 0. Not a grade: it tells a read's confirmation uniform gain from damage.
void settle_margins(const ScanRecord &scan, DecodabilityList &list, uint32_t flags);

// Means of the `k` highest and `k` lowest element reflectances of the bar records (both 0 with
// fewer than 2k + 2 records).
void print_contrast(uint16_t &high, uint16_t &low, const DecodabilityList &list, int k);

// The size figures of the results decoded as the first one's symbology: means, the lowest
// reflectance figure, and the gain tolerance at the mean X dimension.
void average_size_records(SizeRecord &target, std::span<const LinearResult *const> results);

} // namespace hbx::linear
