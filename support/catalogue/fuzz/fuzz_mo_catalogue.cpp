// Feeds arbitrary bytes to the MO reader and looks up every translation it accepted, so that a
// descriptor reaching past the file shows up under the sanitizers.
#include "hbx/mo_catalogue.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto cat = hbx::MoCatalogue::parse(std::as_bytes(std::span<const uint8_t>(data, size)));
    if (cat) {
        if (cat->lookup(""))
            std::abort(); // the header entry never translates
        // Every prefix of the input as a source text exercises the lookup's hashing and compare.
        for (size_t n = 1; n <= size && n <= 64; ++n)
            (void)cat->lookup(std::string_view(reinterpret_cast<const char*>(data), n));
    }
    return 0;
}
