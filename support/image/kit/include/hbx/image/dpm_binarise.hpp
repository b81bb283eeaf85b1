// The binarisation step both matrix plug-ins take before their search: the grey image in two
// polarities as two-level images, and for direct part marks the same with the separate dots of
// each image joined into bars ("stick" images) so that a dotted mark gives connected runs.
#pragma once

#include <hbx/image/owned_img.hpp>

#include <cstdint>

namespace hbx {

// Two two-level images of one grey image, 0 dark and 65535 light: `normal` reads dark marks on a
// light ground as they are, `inverted` is the result for the inverted image (light marks on a dark
// ground come out dark there). Both have the grey image's size; an empty image gives empty ones.
struct BinaryPair {
    OwnedImg normal;
    OwnedImg inverted;
};

// Sauvola's local rule over a window of `window` pixels with factor k, in both polarities.
BinaryPair sauvola_pair(GreyView grey, int window, double k);

// One global threshold: light from `threshold` up; `inverted` is the exact complement.
BinaryPair threshold_pair(GreyView grey, uint16_t threshold);

// Both images with their dots joined over `stick_len` pixels (img_dpm_stick; below 2: copies).
BinaryPair join_dots(const BinaryPair &pair, int stick_len);

} // namespace hbx
