// Scan acquisition: the nine edge-extraction methods that turn the samples of a scan line into bar
// and space widths with sub-sample edges, tried one after the other until one yields a decode.
//
//   1-3 slope: inflection of the profile (threshold, half, double)
//   4-5 floating threshold following the peaks (without, with averaging)
//   6-7 step search: steepest step of a large jump (high, low threshold)
//   8-9 fixed threshold: min-max percentage, Otsu
#pragma once

#include <array>
#include <cstdint>

namespace hbx::linear {

class Context;

// Handed with every element of a run to the element pipeline.
struct EdgeContext {
    int methods_left = 0;   // passes that still follow the current one
    uint32_t mask = 0;      // methods of the run (bit d: method d; bit 0 keeps partial candidates)
    uint32_t method_bit = 0; // the method now running
    uint32_t flags = 0;     // bit 0: GS1 rules; bit 3: PDF417 left out when no symbology is forced
    int forced = -1;        // forced symbology, -1 any
    int start_mask = -1;    // start codes accepted for a forced symbology (0 or less: any)
};

enum : uint32_t { kDefaultMethods = 114 }; // methods 1, 4, 5 and 6

// State the methods keep between samples and passes.
struct EdgeState {
    int32_t timer = 0;        // timer units since the last edge
    int32_t fraction = 0;     // part of the current sample interval given to the previous element
    bool run_done = true;     // set at the end of a run; the reset call clears it
    bool first_sample = true; // a method re-initialises its thresholds and timer

    // Inflection window of methods 1-3; each pass primes it with its first sample.
    std::array<int32_t, 7> w{};
    std::array<int32_t, 5> d1{};
    std::array<int32_t, 3> d2{};

    // Methods 4-5.
    int32_t previous = 0;
    int direction = 0;
    bool crossing_allowed = true;
    uint16_t high = 0, low = 0;
    int32_t minimum = 0, maximum = 0;
    double avg_minimum = 0, avg_maximum = 0;
    int min_count = 0, max_count = 0;
    bool have_avg_minimum = false, have_avg_maximum = false;
};

// run = 0 is the reset call every run must be preceded by (answers 0); it also starts the
// decoder's element run afresh (begin_run). Otherwise runs the methods
// of `mask` (0: 114) in the order "dorder" over the sample buffer, empties it, and answers 0 when
// a symbol was decoded, else -1 (also for a run without the reset call).
int run_edge_methods(Context &ctx, uint32_t mask, int run, uint32_t scan_flags, int forced, int start_mask);

// Hands one element to the pipeline (or to the context's recorder); widths are clamped to 16 bits.
// `sample` is the sample at which the element was recorded, `edge` where its ending edge lies.
int send_element(Context &ctx, int32_t width, int sample, int kind, EdgeContext &ec, double edge);

} // namespace hbx::linear
