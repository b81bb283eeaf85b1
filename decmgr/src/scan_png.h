// Scan files as PNG: the 16-bit grey image, its pixel size as pHYs, and one private ancillary chunk
// "hbXS" holding the scan record, so that any image viewer shows the scan and this library gets all
// of it back. Read strictly: a chunk failing its CRC fails the file (libpng would otherwise drop a
// damaged ancillary chunk and go on), and so do a second record chunk, a record larger than a record
// may be, or damaged image data. What a file costs is what it holds: text chunks are skipped without
// being inflated, and png_refusal (<hbx/image/png_limits.hpp>) holds the image to the limit of a
// user's image and its data to the image before libpng allocates or inflates anything. (libpng is
// used directly here: the image kit's reader does not keep the record chunk.)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hbx::decmgr {

inline constexpr char kScanChunkName[] = "hbXS";

struct PngImage {
    uint32_t width = 0, height = 0;
    std::vector<uint16_t> pixels;       // row-major
    std::optional<double> pixel_um;     // from pHYs, micrometres per pixel, when a pixel size a scan keeps
    std::optional<std::string> record;  // the scan record chunk, when there is one
    bool grey16 = false;                // the file itself is 16-bit grey (no conversion)
};

// The PNG bytes of a scan; empty when libpng fails.
std::string encode_scan_png(uint32_t width, uint32_t height, std::span<const uint16_t> pixels, double pixel_um,
                            const std::string &record);

// Reads any PNG (converted to 16-bit grey) with at most max_pixels; throws ScanFileError.
PngImage decode_scan_png(std::span<const uint8_t> bytes, std::size_t max_pixels);

} // namespace hbx::decmgr
