// Search for finder patterns and their grouping into symbols.
#pragma once

#include "qr_handle.h"

namespace hbx::qr {

// Searches the handle's search image for finder patterns, groups them into right-angled triples and
// appends one symbol per triple. The continue callback is asked after the row and after the column
// pass and, in between, after every so much work (lines scanned, triples measured); answering 0
// ends the search without symbols.
void find_symbols(Handle &h);

// Marks the three finder centres of a symbol through the point drawing callback.
void mark_finders(const Handle &h, const Symbol &s);

} // namespace hbx::qr
