#include <hbx/png_out.h>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// libpng reports errors by long-jumping back into the writing function, so nothing below may hold
// an object with a destructor across png calls: plain C-style state only.
namespace {

void append(png_structp png, png_bytep data, png_size_t len)
{
    auto *out = static_cast<dyn_array *>(png_get_io_ptr(png));
    hbx_dyn_reserve(out, out->count + len, 1);
    std::memcpy(static_cast<unsigned char *>(out->items) + out->count, data, len);
    out->count += len;
}

void no_flush(png_structp) {}

[[noreturn]] void on_error(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

} // namespace

extern "C" int img_save_png_buf(dyn_array *out, const img *im, int eight_bit)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!png)
        return -1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return -1;
    }
    // Changed after setjmp and read after a jump: must be volatile.
    unsigned char *volatile scratch = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        std::free(scratch);
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    out->count = 0;
    png_set_write_fn(png, out, append, no_flush);
    png_set_IHDR(png, info, png_uint_32(im->width), png_uint_32(im->height), eight_bit ? 8 : 16,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t w = size_t(im->width);
    if (eight_bit) {
        scratch = static_cast<unsigned char *>(std::malloc(w ? w : 1));
        if (!scratch) {
            std::perror("malloc");
            std::exit(1);
        }
        for (int32_t y = 0; y < im->height; ++y) {
            const uint16_t *row = im->data + size_t(y) * w;
            for (size_t x = 0; x < w; ++x)
                scratch[x] = static_cast<unsigned char>(row[x] >> 8);
            png_write_row(png, scratch);
        }
    } else {
        // Pixels are little-endian in memory; PNG stores samples big-endian.
        png_set_swap(png);
        for (int32_t y = 0; y < im->height; ++y)
            png_write_row(png, reinterpret_cast<png_const_bytep>(im->data + size_t(y) * w));
    }
    png_write_end(png, nullptr);
    std::free(scratch);
    png_destroy_write_struct(&png, &info);
    return 0;
}
