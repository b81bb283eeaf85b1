// What callers ask of a polyscan once scan lines are in it: stitching its scans, dropping the
// newest, comparing and joining polyscans, the aperture to grade with, and the combined message in
// its escaped form.
#pragma once

#include <span>

#include "polyscan.h"

namespace hbx::linear {

class Context;

// Combines the scans: 1 when the newest disagrees or an unusable scan was left out; 0 without scans.
int stitch_scans(const Context &ctx, Polyscan &ps);

// Drops the newest scan and recombines: the scans left (0 when one or none was held).
int delete_last_scan(const Context &ctx, Polyscan &ps);

// Compares the combined results: 0 equal, -1 either without scans, -2 other symbology, -3 other
// character count, -4 a character differs.
int compare_combined(const Polyscan &a, const Polyscan &b);

// Whether the newest scan disagrees with the first: 0 agree (or fewer than two scans), -1 the same
// PDF417 row read twice, another non-zero value a disagreement.
int last_mismatch(const Polyscan &ps);

// Joins the scans of `other` (incomplete like ps, with the same combined symbology) into ps:
// 0 joined, 1 already the same decode, -1 other symbology, -2 not both incomplete, -4 the joined
// scans disagree (ps is then as it was).
int join_polyscans(const Context &ctx, Polyscan &ps, const Polyscan &other);

// The aperture (micrometres) the symbol is to be graded with; -1 without scans.
int polyscan_desired_aperture(const Polyscan &ps);

// Length of the combined message with backslash escapes; -1 when the combination holds no message:
// no decode, an incomplete symbol (rows or segments missing, a PDF417 not corrected), or a DataBar
// whose check character disagrees.
int escaped_message_length(const Polyscan &ps);

// Writes the escaped message (escaped_message_length bytes, no terminator) to out, which must
// hold that many; -1 when the combination holds no message.
int write_escaped_message(const Polyscan &ps, std::span<char> out);

} // namespace hbx::linear
