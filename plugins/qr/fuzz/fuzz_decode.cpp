// Locates and decodes in small images made from the input: byte 0 the width, byte 1 the height, then
// one byte per pixel (scaled to 16 bits; missing pixels are 0). Every located symbol is decoded in
// ascending order, as the decode manager does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qr_decode.h"
#include "qr_handle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int width = data[0], height = data[1];
    std::vector<uint16_t> pixels(size_t(width) * size_t(height), 0);
    for (size_t i = 0; i < pixels.size() && i + 2 < size; ++i)
        pixels[i] = uint16_t(data[i + 2] * 257);
    hbxr_info info{};
    info.width = uint16_t(width);
    info.height = uint16_t(height);
    info.pixel_size = 10;
    hbx::qr::Handle h;
    const int n = hbx::qr::locate(h, pixels.data(), info, false);
    for (int i = 0; i < n; ++i) {
        const int r = hbx::qr::decode(h, i);
        const hbx::qr::Symbol &s = h.symbols[size_t(i)];
        if (r != 0 && r != -2)
            __builtin_trap();
        if (s.status < 0 || s.status > 9)
            __builtin_trap();
        // A decoded symbol has the whole grid of its version.
        if (r == 0 && s.status == 0 &&
            s.grid.size() != size_t(s.dims.grid_size) * size_t(s.dims.grid_size))
            __builtin_trap();
    }
    return 0;
}
