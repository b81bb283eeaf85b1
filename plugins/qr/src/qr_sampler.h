// Grey values between pixel centres and along segments of a work image.
#pragma once

#include <cstdint>
#include <vector>

#include "qr_geometry.h"
#include "qr_handle.h"

namespace hbx::qr {

// Bilinear value at (x, y): neighbours clamped into the image, weights from the unclamped
// truncated position, rounded to the nearest integer. Not-a-number coordinates read as 0.
uint16_t bilinear(const GreyView &im, double x, double y);

// Samples every 1/k pixel from `extra` pixels before `from` to `extra` pixels beyond `to`
// (k <= 0 counts as 1). A segment far longer than the image is cut at twice the image's perimeter:
// farther samples only repeat border pixels.
std::vector<uint16_t> line_profile(const GreyView &im, Point from, Point to, int extra, int k);

} // namespace hbx::qr
