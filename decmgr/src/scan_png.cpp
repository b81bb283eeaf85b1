#include "scan_png.h"

#include "scan_record.h"

#include <hbx/image/png_limits.hpp>

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

// libpng reports errors by long-jumping back into the function that set the jump: those functions
// below keep their own state in plain C records, and every C++ object they touch belongs to their
// caller, so the jump skips no destructor.
namespace hbx::decmgr {

namespace {

struct Io {
    // Reading
    const uint8_t *data = nullptr;
    size_t size = 0, pos = 0;
    // Writing
    char *out = nullptr;
    size_t out_size = 0, out_cap = 0;
    char error[160] = {};
};

Io &io_of(png_structp png)
{
    return *static_cast<Io *>(png_get_error_ptr(png));
}

[[noreturn]] void on_error(png_structp png, png_const_charp message)
{
    Io &io = io_of(png);
    std::snprintf(io.error, sizeof io.error, "%s", message ? message : "PNG error");
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, size_t n)
{
    Io &io = *static_cast<Io *>(png_get_io_ptr(png));
    if (n > io.size - io.pos)
        png_error(png, "file cut short");
    std::memcpy(out, io.data + io.pos, n);
    io.pos += n;
}

void write_bytes(png_structp png, png_bytep data, size_t n)
{
    Io &io = *static_cast<Io *>(png_get_io_ptr(png));
    if (n > io.out_cap - io.out_size) {
        size_t cap = io.out_cap ? io.out_cap : 1 << 16;
        while (cap - io.out_size < n)
            cap *= 2;
        char *grown = static_cast<char *>(std::realloc(io.out, cap));
        if (!grown)
            png_error(png, "out of memory");
        io.out = grown;
        io.out_cap = cap;
    }
    std::memcpy(io.out + io.out_size, data, n);
    io.out_size += n;
}

void no_flush(png_structp) {}

// 0, or -1 with io.error set.
int write_png(Io &io, uint32_t width, uint32_t height, const uint16_t *pixels, double pixel_um,
              const std::string &record)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, on_error, on_warning);
    if (!png)
        return -1;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    png_set_write_fn(png, &io, write_bytes, no_flush);
    png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (std::isfinite(pixel_um) && pixel_um > 0) {
        const double per_metre = std::round(1e6 / pixel_um);
        if (per_metre >= 1 && per_metre <= 2147483647.0)
            png_set_pHYs(png, info, png_uint_32(per_metre), png_uint_32(per_metre), PNG_RESOLUTION_METER);
    }
    png_unknown_chunk chunk{};
    std::memcpy(chunk.name, kScanChunkName, sizeof chunk.name);
    chunk.data = reinterpret_cast<png_byte *>(const_cast<char *>(record.data()));
    chunk.size = record.size();
    chunk.location = PNG_HAVE_IHDR;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, reinterpret_cast<png_const_bytep>(kScanChunkName), 1);
    png_set_unknown_chunks(png, info, &chunk, 1);
    png_write_info(png, info);
    png_set_swap(png); // samples are big-endian in the file
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + size_t(y) * width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

// 0, or -1 with io.error set. out and rows belong to the caller.
int read_png(Io &io, PngImage &out, std::vector<png_bytep> &rows, size_t max_pixels)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, on_error, on_warning);
    if (!png)
        return -1;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return -1;
    }
    png_set_read_fn(png, &io, read_bytes);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_user_limits(png, 65535, 65535);
    // A scan uses no text: libpng would inflate every compressed text chunk (up to its chunk limit
    // each) only to throw it away. The scan record chunk, unknown to libpng, is skipped with its
    // CRC checked, and taken from the bytes afterwards.
    static const png_byte kText[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kText, 3);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
    if (size_t(width) * size_t(height) > max_pixels)
        png_error(png, "image too large");
    out.grey16 = colour == PNG_COLOR_TYPE_GRAY && depth == 16;
    // Any other PNG becomes 16-bit grey: palette and low depths expanded, alpha dropped, colour
    // weighted to grey, 8-bit samples widened (v * 257).
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    png_set_strip_alpha(png);
    if (colour & PNG_COLOR_MASK_COLOR || colour == PNG_COLOR_TYPE_PALETTE)
        png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    png_set_expand_16(png);
    png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != 1 || png_get_rowbytes(png, info) != size_t(width) * 2)
        png_error(png, "unsupported pixel format");

    try {
        out.pixels.resize(size_t(width) * size_t(height));
        rows.resize(height);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(out.pixels.data() + size_t(y) * width);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr); // the chunks after the image: their CRCs too

    out.width = width;
    out.height = height;
    png_uint_32 res_x = 0, res_y = 0;
    int unit = 0;
    // A pixel size the station cannot work with (1 pixel a metre) describes no scan: as if absent.
    if (png_get_pHYs(png, info, &res_x, &res_y, &unit) && unit == PNG_RESOLUTION_METER && res_x > 0 &&
        pixel_size_in_range(1e6 / double(res_x)))
        out.pixel_um = 1e6 / double(res_x);
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
}

} // namespace

std::string encode_scan_png(uint32_t width, uint32_t height, std::span<const uint16_t> pixels, double pixel_um,
                            const std::string &record)
{
    if (width == 0 || height == 0 || pixels.size() != size_t(width) * size_t(height))
        return {};
    Io io;
    const int rc = write_png(io, width, height, pixels.data(), pixel_um, record);
    std::string out;
    if (rc == 0)
        out.assign(io.out, io.out_size);
    std::free(io.out);
    return out;
}

PngImage decode_scan_png(std::span<const uint8_t> bytes, std::size_t max_pixels)
{
    // The header against the image limit, and the image data against the image, before libpng
    // allocates or inflates anything.
    if (const std::string why = png_refusal(bytes); !why.empty())
        throw ScanFileError("PNG: " + why);
    const std::vector<std::span<const uint8_t>> records = png_chunks(bytes, kScanChunkName);
    Io io;
    io.data = bytes.data();
    io.size = bytes.size();
    PngImage out;
    std::vector<png_bytep> rows;
    if (read_png(io, out, rows, max_pixels) != 0)
        throw ScanFileError(std::string("PNG: ") + io.error);
    // libpng has read the whole chunk list and checked every CRC by now.
    if (records.size() > 1)
        throw ScanFileError("PNG: two scan records"); // which one would be the scan?
    if (!records.empty()) {
        const std::span<const uint8_t> r = records.front();
        if (r.size() > kMaxRecordBytes)
            throw ScanFileError("PNG: scan record too large");
        out.record.emplace(reinterpret_cast<const char *>(r.data()), r.size());
    }
    return out;
}

} // namespace hbx::decmgr
