// Locates in small images made from the input (fuzz_image.h). Normal, inverted and direct-part-mark
// passes.
#include <cstddef>
#include <cstdint>

#include "fuzz_image.h"
#include "qr_handle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    hbx::qr::FuzzImage im;
    if (!hbx::qr::fuzz_image(data, size, im))
        return 0;
    hbx::qr::Handle h;
    const int n = hbx::qr::locate(h, im.pixels.data(), im.info, true);
    if (n != int(h.symbols.size()))
        __builtin_trap();
    return 0;
}
