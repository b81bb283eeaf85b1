// The binarisation step both matrix plug-ins take before their search: the grey image in two
// polarities as two-level images, and for direct part marks the same with the separate dots of
// each image joined into bars ("stick" images) so that a dotted mark gives connected runs.
#pragma once

#include <hbx/image/owned_img.hpp>

#include <cstdint>
#include <functional>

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

// The same pair made into `out` in bands of rows, `keep_going` asked between two bands: false once
// it answers false (`out` then holds the bands made so far), so that a large image can be given up
// part way. The images are sauvola_pair's, bit for bit. An image of `out` that has the grey image's
// size is written over, not made anew: kept for the next frame of that size, it costs no new memory
// (the pages of two new 4096 x 4096 images took as long again as their binarisation). `band_rows`
// of 0 takes 256 rows or four windows' halves, whichever is more. An image no taller than one band,
// or one whose shorter side the window's half reaches, is made in one piece, unasked.
bool sauvola_pair(BinaryPair &out, GreyView grey, int window, double k, const std::function<bool()> &keep_going,
                  int band_rows = 0);

// One global threshold: light from `threshold` up; `inverted` is the exact complement.
BinaryPair threshold_pair(GreyView grey, uint16_t threshold);

// Both images with their dots joined over `stick_len` pixels (img_dpm_stick; below 2: copies).
BinaryPair join_dots(const BinaryPair &pair, int stick_len);

} // namespace hbx
