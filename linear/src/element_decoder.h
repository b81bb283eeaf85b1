// Element-stream decoding: element by element, whether a symbol starts at the search position and,
// when the element run ends, one attempt per symbology in the configured order, with the length,
// format, polarity, UPC-E quiet-zone and check-character rules.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "char_vectors.h"
#include "records.h"
#include "settings.h"

namespace hbx::linear {

class Context;

enum DecodeResult : int {
    kDecoded = 0,      // a symbol was decoded into the scan record
    kNothing = 1,      // too few elements after the search position, or nothing found
    kFollowing = 2,    // a start was found; waiting for the end of the element run
    kFailedStart = 3,  // end of the last pass with a failed start on record
    kBlocked = 7,      // a decode is held until the end of the last pass
};

// The failed start kept since the last decode.
struct FailedRun {
    int first = 0;      // the start's search position
    int newest = 0;     // the element that was newest then
    int symbology = -1;
};

// A read that decoded with a fault its symbology's validation or format found (no stop, no start,
// a digit MSI does not have, a parity error): kept back while the rest of the line's passes are
// searched, so that it cannot take the place of a clean read further on; it is the line's scan
// only when none follows.
struct FaultyRead {
    ScanRecord scan;           // with the edge method of the pass that read it
    uint64_t element = 0;      // the element count when it was read
    int oldest_distance = 0;   // elements from its first ring slot to the write position then
};

struct DecoderState {
    int search = 0;          // ring position of the element in front of a possible start
    bool start_pending = false;
    std::array<int32_t, kSymbologyCount> start_codes{};
    // The start code of the attempt now running; a decoder may rewrite it. After a successful
    // attempt 1 means the symbol was read forward in ring order.
    int32_t current_start_code = 0;
    bool blocked = false;
    bool have_failed_run = false;
    FailedRun failed_run;
    std::optional<FaultyRead> faulty; // the first faulty read of this run, while none clean follows
    uint64_t elements = 0;            // elements seen, to tell when the ring has overwritten it
    uint32_t pass_method = 0;         // the edge method of the pass now running, as the pipeline says
    IntVector chars{kCharCapacity}; // working lists of an attempt
    ByteVector data{kCharCapacity};
};

// One call per element (the newest at ring position `newest`); fills `scan` on a decode.
int decode_elements(Context &ctx, ScanRecord &scan, int newest, int passes_left, int forced,
                    int start_mask, int excluded);

// A new element run (one scan line): its search starts at the ring's write position with nothing
// pending, blocked or failed, so that a line decodes the same whatever lines came before it. A
// failed start at the end of the last line would otherwise block every element of the next line
// up to its last pass's end, and be taken as that line's undecoded extent.
void begin_run(Context &ctx);

// The start code of symbology s at ring position pos (0 for none): its enable bit, its
// quiet-zone gate, then its find_start.
int start_test(const Context &ctx, int pos, int s);

// Writes the failed run on record into the scan record as an undecoded extent and forgets it:
// 0, or -1 when none is on record.
int take_failed_run(Context &ctx, ScanRecord &scan);

} // namespace hbx::linear
