// The images a simulated reader shows, read from PNG files: grey or colour, 8 or 16 bits, taken as
// reflectance (65535 = 100 %). Kept in one small file so that the shared PNG reader can take its
// place once the support library has one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hbx::reader {

struct PngImage {
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> pixels; // row-major, 16-bit grey
};

// False with a reason in `error` for a file that cannot be read or is not a PNG image (or is larger
// than 16384 pixels a side).
bool read_png_grey(const std::string &path, PngImage &out, std::string &error);

} // namespace hbx::reader
