// Size figures of two-width symbologies (Code 39, ITF, Codabar, MSI) from the element widths of a
// decoded scan and the narrow/wide pattern of each character.
#pragma once

#include <cstdint>
#include <span>

#include "records.h"

namespace hbx::linear {

// Narrow and wide bars and spaces of characters (timer units) and the figures derived from them.
struct TwoWidthMeans {
    WidthClasses sums; // sums and counts as accumulated

    void add(bool bar, bool wide, float width);
    void merge(const TwoWidthMeans &other);
    // Narrow width X: the mean of the narrow bar and narrow space means (the one present when the
    // other kind is missing).
    float x() const;
    // (wide bar + wide space) / (narrow bar + narrow space); a kind missing on either side doubles
    // the other; 0 without a denominator.
    float ratio() const;
    // Bar growth as a fraction of X from the bar-space differences of each width class.
    float gain() const;
};

// Fills the first-element index, gain, ratio and X of every character-geometry record from the
// widths (element 0 being the leading quiet zone, `element_count` the trailing one), and the
// scan's gain, ratio and module width into `size`.
void measure_two_width_chars(ScanGeometry &geometry, SizeRecord &size, int element_count,
                             std::span<const uint16_t> widths);

} // namespace hbx::linear
