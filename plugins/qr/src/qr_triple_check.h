// Checks a finder triple must pass before it becomes a symbol: finders of different symbols with
// similar module sizes can also form a right-angled triple, and one finder crossed by a slanted row
// can be seen twice a few pixels apart.
#pragma once

#include "qr_handle.h"

namespace hbx::qr {

// True when the line 3 modules inside two finder centres alternates dark and light at the module
// pitch with about as many modules as a timing pattern between finders `modules` apart (symbol size
// - 7), allowing for some damage. `from` and `to` are the finder centres, `inward` the unit
// direction towards the symbol's inside, `scale` the module sizes along the line and along `inward`
// at `from` and at `to` (they differ in a symbol seen at a slant). With `dots`, light gaps well under a module between dark runs are taken for
// the gaps between the round dots of a direct part mark.
struct LineScale {
    double along_from, along_to, across_from, across_to;
    double end_slack = 1; // the end runs' bounds widened by this factor (the slant is only estimated)
};
bool timing_alternates(const GreyView &im, Point from, Point to, Point inward, const LineScale &scale,
                       double modules, bool dots);

// True when the finder distances in modules of their axes agree, as in a square symbol, and both
// timing patterns (row 6 between ul and ur, column 6 between ul and dl) alternate as
// timing_alternates tells for their mean. In a stick image the grey image it was made from is tried
// as well.
bool timing_patterns_fit(const Handle &h, const Geometry &g);

// True when each finder of b lies within a module of the finder of a in the same role.
bool same_finders(const Geometry &a, const Geometry &b);

} // namespace hbx::qr
