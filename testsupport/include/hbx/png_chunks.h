// PNG files taken apart and put together chunk by chunk, to make damaged and hostile image and scan
// files on purpose; every chunk put together gets a correct CRC.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace hbx::test {

struct Chunk {
    std::string type, data;
};

inline uint32_t be32(const std::string &s, size_t at)
{
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}

inline void put_be32(std::string &s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char(v >> shift);
}

inline std::vector<Chunk> chunks_of(const std::string &png)
{
    std::vector<Chunk> out;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t len = be32(png, at);
        out.push_back({png.substr(at + 4, 4), png.substr(at + 8, len)});
        at += 12 + len;
    }
    return out;
}

// The file of these chunks.
inline std::string png_of(const std::vector<Chunk> &chunks)
{
    std::string out = "\x89PNG\r\n\x1a\n";
    for (const Chunk &c : chunks) {
        put_be32(out, uint32_t(c.data.size()));
        const std::string body = c.type + c.data;
        out += body;
        put_be32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()))));
    }
    return out;
}

inline size_t chunk_offset(const std::string &png, const std::string &type)
{
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + be32(png, at))
        if (png.compare(at + 4, 4, type) == 0)
            return at;
    return std::string::npos;
}

inline std::vector<Chunk> without(std::vector<Chunk> chunks, const std::string &type)
{
    std::erase_if(chunks, [&](const Chunk &c) { return c.type == type; });
    return chunks;
}

inline Chunk &find_chunk(std::vector<Chunk> &chunks, const std::string &type)
{
    for (Chunk &c : chunks)
        if (c.type == type)
            return c;
    throw std::runtime_error("no chunk " + type);
}

// A zlib stream of head followed by n zero bytes, made without holding the zeros: about n / 1000
// bytes for them.
inline std::string deflated(const std::string &head, size_t n)
{
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    static const unsigned char zeros[1 << 16] = {};
    std::string out;
    unsigned char buf[1 << 14];
    const auto put = [&](const void *data, size_t size, int flush) {
        z.next_in = static_cast<Bytef *>(const_cast<void *>(data));
        z.avail_in = uInt(size);
        do {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(reinterpret_cast<char *>(buf), sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    };
    put(head.data(), head.size(), n == 0 ? Z_FINISH : Z_NO_FLUSH);
    while (n > 0) {
        const size_t take = std::min(n, sizeof zeros);
        n -= take;
        put(zeros, take, n == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    deflateEnd(&z);
    return out;
}

inline std::string deflated_zeros(size_t n)
{
    return deflated("", n);
}

// png with a compressed text chunk ("zTXt" or "iTXt") of n zero bytes after its header.
inline std::string with_text_bomb(const std::string &png, const std::string &type, size_t n)
{
    std::vector<Chunk> chunks = chunks_of(png);
    // keyword, NUL, then zTXt: method; iTXt: compressed flag, method, empty language and keyword.
    std::string data = type == "zTXt" ? std::string("Comment\0\0", 9) : std::string("Comment\0\1\0\0\0", 12);
    data += deflated_zeros(n);
    chunks.insert(chunks.begin() + 1, {type, data});
    return png_of(chunks);
}

inline std::string grey_header(uint32_t width, uint32_t height, int depth)
{
    std::string ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr += char(depth);
    ihdr += std::string("\0\0\0\0", 4); // grey, deflate, adaptive filters, no interlace
    return ihdr;
}

// A PNG of under a hundred bytes whose header declares a 16-bit grey image of 8192 x 8192.
inline std::string header_lie()
{
    return png_of({{"IHDR", grey_header(8192, 8192, 16)}, {"IDAT", deflated_zeros(2)}, {"IEND", ""}});
}

// A black grey image of width x height with all its image data: a few bytes a thousand pixels.
inline std::string black_png(uint32_t width, uint32_t height, int depth)
{
    const size_t row = 1 + (size_t(width) * size_t(depth) + 7) / 8;
    return png_of({{"IHDR", grey_header(width, height, depth)}, {"IDAT", deflated_zeros(row * height)}, {"IEND", ""}});
}

// png (not interlaced) with extra zero bytes after its image in the image data: the stream inflates
// to far more than the image, in a file a thousandth of that.
inline std::string with_long_image_data(const std::string &png, size_t extra)
{
    std::vector<Chunk> chunks = chunks_of(png);
    std::string compressed;
    for (const Chunk &c : chunks)
        if (c.type == "IDAT")
            compressed += c.data;
    const std::string ihdr = find_chunk(chunks, "IHDR").data;
    const uint32_t width = be32(ihdr, 0), height = be32(ihdr, 4);
    const int depth = uint8_t(ihdr[8]), colour = uint8_t(ihdr[9]);
    const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    std::string image((1 + (size_t(width) * channels * depth + 7) / 8) * height, '\0');
    uLongf size = uLongf(image.size());
    if (uncompress(reinterpret_cast<Bytef *>(image.data()), &size, reinterpret_cast<const Bytef *>(compressed.data()),
                   uLong(compressed.size())) != Z_OK || size != image.size())
        throw std::runtime_error("image data of png not read");
    std::vector<Chunk> out;
    for (const Chunk &c : chunks) {
        if (c.type != "IDAT")
            out.push_back(c);
        else if (out.back().type != "IDAT")
            out.push_back({"IDAT", deflated(image, extra)});
    }
    return png_of(out);
}

} // namespace hbx::test
