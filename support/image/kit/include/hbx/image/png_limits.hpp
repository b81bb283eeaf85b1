// What a user's PNG may cost: every reader of a user's image file (scan files, the simulated
// reader's folder, the tools) checks the file's bytes here before it inflates any pixel.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hbx {

// The largest image a user's file may hold: 16 megapixels (4096 x 4096, a 4608 x 3456 photograph),
// thirteen times a reader's 1280 x 960 frame. Beyond it a file is refused unread: a 64-megapixel
// header over a few kilobytes of zeros would cost a gigabyte of memory and seconds of work.
inline constexpr uint64_t kMaxImagePixels = uint64_t(1) << 24;
// The largest image file read whole: the largest image uncompressed in any sample format, with room
// for a scan file's record.
inline constexpr uint64_t kMaxImageFileBytes = uint64_t(1) << 30;

// Why a PNG's bytes are refused, "" when they may be read: not a PNG, no usable image header, more
// than kMaxImagePixels pixels, or image data that inflates to less or more than the image the header
// declares. The data is inflated once into a small buffer, and no further than one byte past the
// image: a stream that goes on (libpng would inflate all of it after the last row) is refused there.
std::string png_refusal(std::span<const uint8_t> bytes);

// The contents of a PNG's chunks of one type (four letters), in order, up to IEND; a chunk running
// past the end of the bytes ends the list. CRCs are not checked: libpng checks them as it reads.
std::vector<std::span<const uint8_t>> png_chunks(std::span<const uint8_t> bytes, const char *type);

} // namespace hbx
