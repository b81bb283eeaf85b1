// Analysis of a scan as the element pipeline decodes it, when the host hands over reader
// information: widths and size figures, the samples of the symbol with its quiet zones (scaled by
// the reader's calibration) and the smoothing that emulates the measuring aperture.
#pragma once

#include <cstdint>

#include "polyscan.h"

namespace hbx::linear {

class Context;

// Samples to average so that the reader's base aperture grows to `aperture` micrometres: from the
// table of the reader's base aperture, or from the sample pitch; "nfilt" when set.
int filter_length(const ReaderInfo &reader, int aperture, int nfilt);

// The aperture (micrometres) reached by averaging n samples of `pitch_um` with a base aperture.
double effective_aperture(int base, double pitch_um, int n);

// Causal moving average of n samples in place (sample i from samples i - n + 1 .. i, the first
// sample standing in before the start). Any length: a long aperture averages over more samples.
void smooth_samples(SampleRecord &record, int n);

// Samples between the ring entry at `position` and the entries walked in `direction` (+1 or -1),
// at most `limit`; a start or end marker ends the walk.
int count_quiet_samples(const Context &ctx, int position, int limit, int direction);

// Copies the scan's samples with their quiet zones from the line's sample buffer into the slot's
// sample record, in reading order and scaled by the reader's calibration.
void extract_scan_samples(const Context &ctx, ScanSlot &slot, const ReaderInfo &reader);

// Widths, size figures, quiet-zone requirements, samples, desired aperture and smoothing of a scan
// just decoded. The combined result's aperture is kept when an earlier scan was good, else set.
void analyse_scan(const Context &ctx, ScanSlot &slot, bool have_good_scan, LinearResult &combined,
                  const ReaderInfo &reader, uint32_t scan_flags);

} // namespace hbx::linear
