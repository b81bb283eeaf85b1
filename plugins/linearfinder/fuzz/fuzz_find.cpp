// Searches images made from the input with extreme settings. Byte 0 picks the settings (default,
// no angle bins, an oversized peak list, Sauvola edges, a zoom of 2, zero Hough resolution), bytes
// 1 and 2 the size (up to 96 x 96), the rest are pixels (high bytes; repeated to fill, or a blank
// image when there are none).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <hbx/linear_finder_entry.hpp>
#include "finder.h"

namespace lf = hbx::linear_finder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = hbx_linear_init(nullptr) == 0;
    if (!ready || size < 3)
        return 0;
    hbxl_settings &s = lf::settings();
    lf::read_linear_settings(s, nullptr, "linear");
    switch (data[0] % 6) {
    case 1: s.angle.num_bins = 0; break;
    case 2: s.angle.n_distances = 64; s.angle.peak_threshold = 1; s.angle.min_bars = 1; break;
    case 3: s.sauvola_enable = 1; s.sauvola_window = 8; break;
    case 4: s.hough_zoom = 2; s.hough_quality_threshold = 5; s.hough_minimal_length = 5; break;
    case 5: s.hough_rho = 0; break;
    default: s.hough_quality_threshold = 8; s.hough_minimal_length = 8; s.angle.min_bars = 2; break;
    }
    const int w = 8 + data[1] % 89, h = 8 + data[2] % 89;
    std::vector<uint16_t> pixels(size_t(w) * size_t(h), 0xFFFF);
    for (size_t i = 0; i < pixels.size() && size > 3; ++i)
        pixels[i] = uint16_t(data[3 + i % (size - 3)] << 8);
    const img image{pixels.data(), w, h};
    const hbxl_image_input input{&image, 10.0, 1, {}};
    std::vector<hbx_linear_find_result> results(8);
    const int n = lf::find_barcodes(results.data(), 8, &input, nullptr);
    if (n < 0 || n > 8)
        __builtin_trap();
    for (auto &r : results)
        hbx::free_linear_entry(r);
    return 0;
}
