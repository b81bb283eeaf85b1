// PNG files taken apart and put together chunk by chunk, to make damaged and hostile scan files on
// purpose; every chunk put together gets a correct CRC.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace decmgr_test {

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

// A zlib stream of n zero bytes, made without holding them: about n / 1000 bytes.
inline std::string deflated_zeros(size_t n)
{
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    static const unsigned char zeros[1 << 16] = {};
    std::string out;
    unsigned char buf[1 << 14];
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const size_t take = std::min(n, sizeof zeros);
        n -= take;
        flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = const_cast<unsigned char *>(zeros);
        z.avail_in = uInt(take);
        do {
            z.next_out = buf;
            z.avail_out = sizeof buf;
            deflate(&z, flush);
            out.append(reinterpret_cast<char *>(buf), sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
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

// A PNG of under a hundred bytes whose header declares a 16-bit grey image of 8192 x 8192.
inline std::string header_lie()
{
    std::string ihdr;
    put_be32(ihdr, 8192);
    put_be32(ihdr, 8192);
    ihdr += std::string("\x10\0\0\0\0", 5); // depth 16, grey, deflate, adaptive filters, no interlace
    return png_of({{"IHDR", ihdr}, {"IDAT", deflated_zeros(2)}, {"IEND", ""}});
}

} // namespace decmgr_test
