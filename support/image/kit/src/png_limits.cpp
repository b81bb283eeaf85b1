#include <hbx/image/png_limits.hpp>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace hbx {

namespace {

uint32_t be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Header {
    uint32_t width = 0, height = 0;
    unsigned bits_per_pixel = 0; // 0: not a header PNG allows
    bool interlaced = false;
};

// The fields of an IHDR chunk; bits_per_pixel 0 for a colour type and depth PNG does not define.
Header header_of(const uint8_t *d)
{
    Header h;
    h.width = be32(d);
    h.height = be32(d + 4);
    const unsigned depth = d[8], colour = d[9];
    h.interlaced = d[12] == 1;
    const bool any_depth = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    const bool wide_depth = depth == 8 || depth == 16;
    unsigned channels = 0;
    switch (colour) {
    case 0: channels = any_depth ? 1 : 0; break;                // grey
    case 3: channels = any_depth && depth < 16 ? 1 : 0; break;  // palette
    case 2: channels = wide_depth ? 3 : 0; break;               // RGB
    case 4: channels = wide_depth ? 2 : 0; break;               // grey and alpha
    case 6: channels = wide_depth ? 4 : 0; break;               // RGBA
    default: break;
    }
    if (d[12] <= 1)
        h.bits_per_pixel = channels * depth;
    return h;
}

// The bytes the image data inflates to: each row (of each Adam7 pass) with its filter byte.
uint64_t filtered_bytes(const Header &h)
{
    const auto rows = [&](uint64_t width, uint64_t height) {
        return width == 0 || height == 0 ? 0 : height * (1 + (width * h.bits_per_pixel + 7) / 8);
    };
    if (!h.interlaced)
        return rows(h.width, h.height);
    // Adam7 (PNG specification, 8.2): first column, column step, first row, row step of each pass.
    static constexpr std::array<std::array<uint32_t, 4>, 7> kPasses{{
        {0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4}, {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2},
    }};
    const auto count = [](uint32_t size, uint32_t first, uint32_t step) {
        return size > first ? (uint64_t(size) - first + step - 1) / step : 0;
    };
    uint64_t total = 0;
    for (const auto &[x0, dx, y0, dy] : kPasses)
        total += rows(count(h.width, x0, dx), count(h.height, y0, dy));
    return total;
}

} // namespace

std::vector<std::span<const uint8_t>> png_chunks(std::span<const uint8_t> b, const char *type)
{
    std::vector<std::span<const uint8_t>> out;
    for (size_t at = 8; at + 12 <= b.size();) {
        const uint32_t len = be32(&b[at]);
        if (len > b.size() - at - 12 || std::memcmp(&b[at + 4], "IEND", 4) == 0)
            break;
        if (std::memcmp(&b[at + 4], type, 4) == 0)
            out.push_back(b.subspan(at + 8, len));
        at += 12 + size_t(len);
    }
    return out;
}

std::string png_refusal(std::span<const uint8_t> b)
{
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (b.size() < 8 + 25 || std::memcmp(b.data(), kSignature, 8) != 0)
        return "not a PNG file";
    if (be32(&b[8]) != 13 || std::memcmp(&b[12], "IHDR", 4) != 0)
        return "no image header";
    const Header h = header_of(&b[16]);
    if (h.width == 0 || h.height == 0 || h.bits_per_pixel == 0)
        return "bad image header";
    if (uint64_t(h.width) * h.height > kMaxImagePixels)
        return "image too large (" + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels, " +
               std::to_string(kMaxImagePixels) + " at most)";

    // The image data: the IDAT chunks' contents in order, as libpng will read them.
    const std::vector<std::span<const uint8_t>> data = png_chunks(b, "IDAT");
    const uint64_t expected = filtered_bytes(h);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return "out of memory";
    std::array<Bytef, 1 << 16> scratch;
    uint64_t produced = 0;
    size_t next = 0;
    int rc = Z_OK;
    for (;;) {
        while (z.avail_in == 0 && next < data.size()) {
            z.next_in = const_cast<Bytef *>(data[next].data());
            z.avail_in = uInt(data[next].size());
            ++next;
        }
        // Never more than one byte past the image.
        const uInt room = uInt(std::min<uint64_t>(scratch.size(), expected + 1 - produced));
        z.next_out = scratch.data();
        z.avail_out = room;
        rc = inflate(&z, Z_NO_FLUSH);
        produced += room - z.avail_out;
        if (rc != Z_OK || produced > expected)
            break;
    }
    inflateEnd(&z);
    if (produced > expected)
        return "image data longer than the image";
    if (rc == Z_STREAM_END && produced == expected)
        return "";
    if (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR)
        return "image data missing";
    return "damaged image data";
}

} // namespace hbx
