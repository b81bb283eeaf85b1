// The one PNG reader of the system: any PNG (grey, grey with alpha, RGB, RGBA, palette; 1 to 16
// bits) into a 16-bit grey image. Colour becomes its luminance; alpha is dropped.
#pragma once

#include <hbx/image/owned_img.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace hbx {

// How samples reach the 16-bit scale.
enum class PngScale {
    // Values as the file codes them: 16-bit samples unchanged, 8-bit ones times 257 (a colour
    // file's luminance coded as its colours are).
    Stored,
    // Linear light: 8-bit (sRGB-coded) samples expanded to 16-bit linear values; 16-bit samples,
    // which PNG takes as linear, unchanged.
    Linear,
};

// The file's pixels in the 16-bit grey image; nothing (with the reason or libpng's message in
// *error when given) for a file that cannot be read, is not a PNG, is damaged, or is refused by
// png_refusal (<hbx/image/png_limits.hpp>: more than kMaxImagePixels, image data that does not fit
// its image) before any pixel is inflated.
std::optional<OwnedImg> read_png_grey(const std::string &path, PngScale scale = PngScale::Stored,
                                      std::string *error = nullptr);
// The same from a PNG held in memory.
std::optional<OwnedImg> read_png_grey(std::span<const uint8_t> bytes, PngScale scale = PngScale::Stored,
                                      std::string *error = nullptr);

} // namespace hbx
