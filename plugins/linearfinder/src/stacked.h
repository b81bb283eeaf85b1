// The extents of a peak's entries along and across the bars, and what the combination of a peak's
// results does with them beyond dropping covered reads: joining the rows of a stacked symbol and
// linking the two components of a composite symbol.
#pragma once

#include <limits>
#include <span>

#include "finder.h"

namespace hbx::linear_finder {

// Extents of an entry's first part.
struct Span {
    double bar[2];  // along the bars: the middle of corners 1-2, then of corners 0-3
    double scan[2]; // across the bars: the middle of corners 2-3, then of corners 0-1
    int owner;      // own index, the entry it was joined into, or -1: dropped
};

// The extents of entry e's first part; scan_angle is the direction across the bars.
Span span_of(const hbx_linear_find_result &e, double scan_angle, int owner);

// Whether two extents overlap: touching counts, an empty extent overlaps only from below.
bool spans_overlap(const double a[2], const double b[2]);

// The nearest entry still standing for itself that is stacked beyond one end of entry `from`
// along the bars (side 0: beyond bar[0], side 1: beyond bar[1]), by no more than `reach` pixels,
// and overlaps it across them; a neighbour that only touches is none. -1 when there is none.
int find_stacked_neighbour(std::span<const Span> spans, int from, int side,
                           double reach = std::numeric_limits<double>::infinity());

// Whether the entry's two scan lines read the two rows of one stacked DataBar symbol: the first
// line left it incomplete, the second completed it. Its one part would stand for two rows.
bool reads_two_rows(const hbx_linear_find_result &e);

// Whether segment c lies, across the bars, within one of the entries found that is a stacked row
// awaiting its other rows. A segment of such a symbol may reach over a separator into the next
// row, and its scan line there reads nothing.
bool awaits_rows(std::span<const hbx_linear_find_result> found, const Segment &c);

// A candidate whose two scan lines read different rows lies across the rows of a stacked symbol,
// its bars in line over the separator. Its halves and then its quarters are tried as candidates
// of their own (normal pass), each not inside an entry found, into results[n] on; answers the new
// number of entries.
size_t decode_row_pieces(std::span<hbx_linear_find_result> results, size_t n, const Segment &c, const Search &in,
                         const hbxl_scan_settings &scan);

// Whether a and b are one read of one symbol whose outlines lie beside each other along its bars:
// the same message, in line across the bars and no more than a module apart along them. Lines
// along the bars of a turned symbol gave two such reads, a strip of the bars each, whose outlines
// did not overlap.
bool same_read_beside(const hbx_linear_find_result &a, const hbx_linear_find_result &b);

// Link type of the entry's polyscan; -1 without one.
int link_type(const hbx_linear_find_result &e);

// Joins the rows of incomplete stacked symbols into the entry of their first row (its owner
// stays, the joined rows' owners become that entry), appending the rows' parts. A read of another
// symbology, or a pharmacode, on the bars of a row that stays incomplete is dropped (owner -1).
void join_stacked_rows(std::span<hbx_linear_find_result> entries, std::span<Span> spans);

// Links each composite component to its linear symbol and each linkable linear symbol to its
// component.
void link_composite_partners(std::span<hbx_linear_find_result> entries, std::span<const Span> spans);

} // namespace hbx::linear_finder
