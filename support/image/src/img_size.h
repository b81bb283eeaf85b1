// Same-size reuse of destination images, shared by every operation that writes a destination img.
#ifndef HBX_IMG_SIZE_H
#define HBX_IMG_SIZE_H

#include <hbx/img.h>

namespace hbx::img {

// Gives `im` the size width x height. The same size keeps buffer and pixels; another size
// reallocates to width * height * 2 bytes (old bytes kept as far as they fit), or frees the buffer
// and stores NULL when the product is 0.
void set_size(::img *im, int width, int height);

} // namespace hbx::img

#endif
