// Integers thrown inside the Data Matrix decoder; the libdmx_ layer returns them as statuses.
#pragma once

namespace hbx::dmx {

enum Status : int {
    StatusOk = 0,
    StatusNoSymbol = 2,           // the search ended without a (further) symbol
    StatusNotMeasured = 3,        // an area decode ended without a measured symbol
    StatusBlockUncorrectable = 4, // a codeword block cannot be corrected
    StatusGeometry = 6,           // an unexpected geometric case or argument
    StatusOutsideImage = 7,       // a point outside the image
    StatusInvalid = 8,            // an invalid sample or count
    StatusColourNotSet = 9,
    StatusFailed = 10,            // an exception that is no status (out of memory, a library error)
    StatusBookkeeping = 11,       // segment or corner bookkeeping failed
    StatusClockTrack = 12,        // a clock track is not usable
    StatusNoContrast = 14,        // the image has no grey contrast
    StatusNotAvailable = 15,      // a value is not available, or the candidate is no symbol
    StatusCancelled = 22,         // the continue callback asked to stop
    StatusBadCodewords = 23,      // an invalid codeword sequence
};

} // namespace hbx::dmx
