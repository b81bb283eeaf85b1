// Binarisation of direct part marks: two two-level "stick" images, one per polarity, in which dark
// dots lying a stick length apart are joined into bars so that marks made of separate dots give the
// finder search connected runs.
#pragma once

#include <cstdint>
#include <vector>

#include "qr_handle.h"

namespace hbx::qr {

// The two stick images of one image: normal and inverted polarity, 0 dark, 65535 light.
struct StickImages {
    std::vector<uint16_t> normal, inverted;
};

// Sauvola window in pixels for a window in micrometres; 0 when the pixel size gives no usable window
// (0, negative or not a number). Windows wider than the image are cut to the image's larger side.
int sauvola_window_px(int window_um, double pixel_size_um, int width, int height);

// Binarises the handle's caller pixels: a fixed threshold (light from `threshold` up; the inverted
// image is the exact complement), or Sauvola with the handle's window and k when threshold is 0.
// Each two-level image is then joined with `stick_length` (0: the image's dominant period, which may
// give none). Returns false, leaving `out` untouched, when Sauvola is asked for but the pixel size
// gives no window.
bool dpm_binarise(const Handle &h, unsigned stick_length, uint16_t threshold, StickImages &out);

// The same into the handle's stick images (the buffers the located symbols were found in).
bool dpm_binarise(Handle &h, unsigned stick_length, uint16_t threshold);

} // namespace hbx::qr
