// The element ring: the last 4096 bar and space widths of the scan line being decoded, with their
// kind and the sample at which each ended. Positions wrap modulo 4096; every symbology decoder reads
// its elements from here.
#pragma once

#include <array>
#include <cstdint>

namespace hbx::linear {

inline constexpr int kRingSize = 4096;

// What ended an element.
enum ElementKind : uint8_t {
    kDarkEnded = 0,   // the element that ended is dark (the signal rose through the edge)
    kLightEnded = 1,  // the element that ended is light (the signal fell)
    kTimedOut = 2,    // no edge within "timeout": the element is cut there
    kStartMarker = 3, // sent before each edge-method pass
    kEndMarker = 4,   // sent after it
};

constexpr int ring_wrap(int p) { return p & (kRingSize - 1); }

// Entries from `earlier` forward to `later`, 0..4095.
constexpr int ring_distance(int later, int earlier) { return ring_wrap(later - earlier); }

// -1 when b > a x factor or a > b x factor, else 0.
int width_ratio_test(uint16_t a, uint16_t b, double factor);

struct RingEntry {
    uint16_t width = 0; // timer units
    uint8_t kind = 0;   // ElementKind
    int32_t sample = 0; // sample index at which the element was recorded
    float edge = 0;     // where the edge that ended it lies, in samples (to a fraction of one)
};

struct ElementRing {
    std::array<RingEntry, kRingSize> entries{};
    int write = 0;         // the slot after the newest element
    int32_t carry = 0;     // width absorbed from filtered small elements
    int32_t skip = 0;      // elements still to drop after a merge
    int stream_start = -1; // ring positions of the last start and end markers; -1 none
    int stream_end = -1;

    const RingEntry &at(int p) const { return entries[static_cast<std::size_t>(ring_wrap(p))]; }
    RingEntry &at(int p) { return entries[static_cast<std::size_t>(ring_wrap(p))]; }
    uint16_t width(int p) const { return at(p).width; }
    uint8_t kind(int p) const { return at(p).kind; }
    int newest() const { return ring_wrap(write - 1); }

    // Sum of n widths from position p onward, wrapping at the end of the ring, at most 65535;
    // 0 for n <= 0.
    int width_sum(int p, int n) const;

    // The widest of the n elements from p; 0 for n <= 0.
    int widest(int p, int n) const;

    // Whether the element at `zone` stands out as a symbol's quiet zone beside elements no wider
    // than `widest`: an eighth wider than that, or cut by the time-out. An element of other print
    // that holds characters read by chance is no wider than some of theirs.
    bool zone_clears(int zone, int widest, uint16_t timeout) const;

    // zone_clears for the quiet zones S and T that the flags name, against the widest element of
    // the symbol between them (gaps between characters too).
    bool symbol_zones_clear(int S, int T, bool leading, bool trailing, uint16_t timeout) const;
};

} // namespace hbx::linear
