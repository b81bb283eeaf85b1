// Locates and decodes in small images made from the input (fuzz_image.h). Every located symbol is
// decoded in ascending order, as the decode manager does.
#include <cstddef>
#include <cstdint>

#include "fuzz_image.h"
#include "qr_decode.h"
#include "qr_handle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    hbx::qr::FuzzImage im;
    if (!hbx::qr::fuzz_image(data, size, im))
        return 0;
    hbx::qr::Handle h;
    const int n = hbx::qr::locate(h, im.pixels.data(), im.info, false);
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
