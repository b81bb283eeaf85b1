// The small image the locate and decode fuzzers read from their input: byte 0 the width, byte 1 the
// height, then one byte per pixel (scaled to 16 bits; missing pixels are 0).
#ifndef HBX_QR_FUZZ_IMAGE_H
#define HBX_QR_FUZZ_IMAGE_H

#include <hbx/plugin_host.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hbx::qr {

struct FuzzImage {
    std::vector<uint16_t> pixels;
    hbxr_info info{};
};

// False when the input is too short to hold the two sizes.
inline bool fuzz_image(const uint8_t *data, size_t size, FuzzImage &out)
{
    if (size < 2)
        return false;
    const int width = data[0], height = data[1];
    out.pixels.assign(size_t(width) * size_t(height), 0);
    for (size_t i = 0; i < out.pixels.size() && i + 2 < size; ++i)
        out.pixels[i] = uint16_t(data[i + 2] * 257);
    out.info = hbxr_info{};
    out.info.width = uint16_t(width);
    out.info.height = uint16_t(height);
    out.info.pixel_size = 10;
    return true;
}

} // namespace hbx::qr

#endif
