// Test support: one scan line across a row of bars and spaces, sampled the way a reader's sensor
// sees it, with the true edge positions kept for comparison.
//
// Coordinates: sample i is centred at position i along the line (it covers [i - 0.5, i + 0.5) and
// its value is the mean reflectance over that interval). Edge positions are given in the same
// coordinate, in the order they occur along the line.
#pragma once

#include <cstdint>
#include <vector>

#include <hbx/symbol_render.h>

namespace hbx::test {

// Bars and spaces in modules, alternating, the first a bar.
struct ElementRow {
    std::vector<double> widths;
    double offset = 0; // light modules zint placed before the first bar of the row (not sampled)

    double modules() const;
};

// Module row `row` of a zint symbol (linear, stacked or composite row, pharmacode) as elements.
ElementRow element_row(const Symbol &symbol, int row);

// Elements from a string of module digits: '1' dark, '0' light (leading and trailing '0's count
// as offset and are dropped).
ElementRow element_row(const char *modules);

// A narrow patch of another reflectance inside an element: a void in a bar, a spot in a space.
struct Spike {
    std::size_t element = 0; // index in the row
    double at = 0.5;         // centre, as a fraction of the element's width
    double width = 0.2;      // modules
    double reflectance = 0;
};

struct ScanLineOptions {
    double samples_per_module = 5;  // fractional allowed
    double phase = 0;               // shift of the whole row along the line, in samples (0 <= phase < 1)
    double quiet_left = 12;         // modules of light before the first bar
    double quiet_right = 12;        // ... after the last bar
    double dark = 0.05;             // reflectance of bars
    double light = 0.85;            // reflectance of spaces and quiet zones
    double growth = 0;              // each bar printed this many modules wider (half on each side)
    double blur_sigma = 0;          // Gaussian blur of the optics, in samples
    double noise_sigma = 0;         // additive Gaussian noise, in reflectance
    uint32_t seed = 1;
    bool reversed = false;          // read right to left along the line
    bool clamp = true;              // keep the samples within 0..1
    std::vector<double> reflectances; // per element of the row (dark and light when empty or short)
    std::vector<Spike> spikes;
};

struct ScanLine {
    std::vector<double> samples;    // reflectances
    std::vector<double> edges;      // true edge positions along the line (bars grown as printed)
    double samples_per_module = 0;

    // Widths between successive edges, in samples: the bars and spaces in the order along the line.
    std::vector<double> element_widths() const;
    std::vector<uint16_t> samples_u16() const; // value x 65535, as the library converts them
};

ScanLine sample_row(const ElementRow &row, const ScanLineOptions &options);

} // namespace hbx::test
