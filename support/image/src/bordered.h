// The bordered copies the neighbourhood filters read, and block copies between images.
#pragma once

#include "pixel_access.hpp"

#include <hbx/image/owned_img.hpp>

namespace hbx::img {

// src with an n-pixel border on every side: mirrored without repeating the edge pixel (img_pad);
// a source under 2 pixels wide or high, which cannot be mirrored, repeats its edge pixels.
OwnedImg bordered(const ::img &src, int n);

// Copies rows y0 .. y0 + height - 1 and columns x0 .. x0 + width - 1 of src into dst's top-left.
void copy_block(::img &dst, const ::img &src, int x0, int y0, int width, int height);

} // namespace hbx::img
