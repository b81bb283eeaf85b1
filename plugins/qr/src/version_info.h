// Version information: the two 18-bit blocks beside the upper-right and lower-left finders of symbols
// from version 7, matched against the version code words; smaller symbols keep the version estimated
// from the finder distance.
#pragma once

#include <cstdint>

#include "module_matrix.h"
#include "qr_handle.h"
#include "qr_symbol.h"

namespace hbx::qr {

// Most bits a block may differ from a code word and still be matched.
inline constexpr int kVersionMaxWrongBits = 3;

// Matches block.code against the version table (versions 1 to 40, zero for 1 to 6): an exact match is
// taken at once, otherwise the first entry at the smallest distance of at most 3 bits, whose differing
// bits are listed in error_bits. version stays -1 when nothing matches.
void match_version_code(VersionBlock &block);

// The symbol's version from the two blocks' versions r (upper right) and t (lower left): the one that
// matched, or the common one; -1 when neither matched or they differ (both block versions then -1).
int decide_version(VersionBlock &ur, VersionBlock &dl);

// Reads both blocks off a module matrix of version 7 or more (bit k of the upper-right block at row
// k / 3, column size - 11 + k % 3; of the lower-left block at column k / 3, row size - 11 + k % 3) and
// matches them; the points are the module coordinates (column, row). Transposing the matrix exchanges
// the blocks, which hold the same code, so the reading needs no mirrored flag.
void read_version_blocks(const ModuleMatrix &m, VersionBlock &ur, VersionBlock &dl);

// The step on a symbol record: settles `version` from provisional_version (versions up to 6) or from
// the two blocks sampled in the image (dark where a pixel is below binary_threshold), or sets status 2.
// Does nothing when the status is not 0.
void read_version(Symbol &s, const GreyView &image);
void read_version(const Handle &h, Symbol &s);

// Draws the sample points of the wrong bits of both blocks through the point callback (size 1, colour
// 0xFFFF) for a symbol whose status is neither 1 nor 2.
void mark_version_errors(const Handle &h, const Symbol &s);

} // namespace hbx::qr
