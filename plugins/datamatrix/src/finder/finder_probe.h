// Internal entry point of tests and tools (not exported): the front of the finder on one grey
// image, from the binary map to the L corners that segment pairing offers. Each offer is recorded
// instead of decoded, so every L the pairing finds is seen.
#pragma once

#include "core/dmx_status.h"

#include "core/options.h"
#include "finder/leg_segments.h"

#include <hbx/dmx_records.h>

#include <cstdint>
#include <vector>

namespace hbx::dmx {

struct LProbeOptions {
    double aperturePx = 4;
    bool sauvola = true;            // else a global threshold from the centre circle
    bool bothPolarities = true;     // search the inverted map as well where it is not a global threshold
    DMXContinueCallback cont = nullptr;
    DecodeContext *ctx = nullptr;
    int index = 0;
    std::vector<std::array<Point, 4>> knownRegions; // kept out of every scan line
    bool pixelWalk = false;         // scan lines read every pixel instead of going from change to change
    Tuning tuning;
};

struct LProbeResult {
    int status = 0;                      // 2 after a complete search, else the status it ended with
    std::vector<LegPair> offers;         // every L the pairing offered, in order
    std::vector<DMXLineSegment> segments; // the stored segments at the end
    int scanLines = 0;                   // continue-callback polls
};

// Runs a find-first search over the image with the options' tuning. The status of a map set-up
// that fails (e.g. StatusNoContrast), StatusInvalid for no image or aperture; search errors come
// back in the result's status.
Result<LProbeResult> probeLOffers(const uint16_t *pixels, int width, int height, const LProbeOptions &options);

} // namespace hbx::dmx
