// Grid sampling: the image position of every module centre of a symbol whose version is settled,
// laid out by straight row and column lines between the finder centres and the alignment pattern
// centres; then the function-module flags, the grey value and the dark flag of every module, and the
// quiet-zone modules next to the three finders.
#pragma once

#include <cstdint>
#include <vector>

#include "qr_geometry.h"
#include "qr_handle.h"
#include "qr_symbol.h"

namespace hbx::qr {

// One side of a grid cell: the point of module line r lies (r - r0) pitches from the anchor p along
// the unit direction dir (also before the anchor and beyond the side's second point).
struct Side {
    Point p;
    double r0 = 0;
    Point dir;
    double pitch = 0;

    Point at(double r) const { return p + dir * ((r - r0) * pitch); }
};

// The side from p (at module line rp) through q (at module line rq): pitch |pq| / (rq - rp).
Side side_between(Point p, double rp, Point q, double rq);
// The side from p (at module line rp) towards q with a given pitch.
Side side_towards(Point p, double rp, Point q, double pitch);

// The four sides of a cell: row lines run from the left to the right side, column lines from the top
// to the bottom side; a module centre is the crossing of its row line and its column line.
struct CellFrame {
    Side left, right, top, bottom;

    Segment2 row_line(double r) const { return {left.at(r), right.at(r)}; }
    Segment2 column_line(double c) const { return {top.at(c), bottom.at(c)}; }
    Point centre(double column, double row) const { return intersect(row_line(row), column_line(column)); }
};

// A grid module as made before sampling: centre not a number, region none, all else 0.
hbxqr_module fresh_module();

// Gives the modules of columns [c0, c1] and rows [r0, r1] of the grid their centres from the frame.
void fill_grid(Symbol &s, const CellFrame &f, int c0, int c1, int r0, int r1);

// Samples the grey value (on `sample`) and the dark flag of every module of the list: modules of
// finder and alignment patterns (flag bit 2) are dark below the binary threshold on `search`, the
// others when the mean of the 3 x 3 pixels around the centre on `sample` is below the local threshold.
// Returns 0, or -1 when the list is empty or a centre rounds onto the image border or beyond (that
// module only gets inside flag 0).
int sample_modules(const GreyView &sample, const GreyView &search, const Symbol &s,
                   std::vector<hbxqr_module> &modules);

// Decides the dark flag of every module outside the finder and alignment patterns again, against a
// level of its own: midway between the 10th and 90th percentile of the grey values of the 7 x 7
// modules around it. Light falling off across a symbol leaves no one threshold between all its dark
// and light modules. A neighbourhood of one colour (a spread under an eighth of the symbol's
// range) keeps its flags. Needs a sampled grid.
void relevel_modules(Symbol &s);

// The grid step of a decode: does nothing when the status is not 0; sets status 5 when a grid module
// lies outside the image. Needs version, the thresholds and the finder geometry.
void sample_grid(const Handle &h, Symbol &s);

} // namespace hbx::qr
