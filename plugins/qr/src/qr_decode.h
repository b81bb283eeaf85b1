// Decoding one located symbol: the chain of per-symbol steps from the thresholds to the message, the
// duplicate rule between symbols of one image, and the state kept for the decoded symbol.
#pragma once

#include "qr_handle.h"
#include "qr_symbol.h"

namespace hbx::qr {

// Runs the steps on the handle's current search and sample images: thresholds and provisional version,
// version information, grid sampling, format information and codewords (once more transposed when
// they fail), data segments. The outcome is in s.status.
void decode_symbol(Handle &h, Symbol &s);

// Copies the located geometry and the grid state as they stand after a decode.
void keep_decoded_state(Symbol &s);

// The decode of symbol `index`: -1 for a bad index, -2 when its three finder centres lie inside the
// quiet-zone outline of an earlier symbol that is not known to have failed (nothing else happens),
// else 0 with the outcome in the symbol's status.
int decode(Handle &h, int index);

} // namespace hbx::qr
