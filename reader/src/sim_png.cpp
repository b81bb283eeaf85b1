#include "sim_png.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <png.h>

#include <hbx/platform.h>

namespace hbx::reader {

namespace {

constexpr uint32_t kMaxSide = 16384;

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

void on_error(png_structp png, png_const_charp message)
{
    auto *error = static_cast<std::string *>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// libpng reports errors by a long jump back here: nothing declared after the setjmp may need
// destroying, and what is read after the jump is declared before it.
bool decode(std::FILE *f, PngImage &out, std::string &error)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    if (png == nullptr) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> buffer;
    std::vector<png_bytep> rows;
    volatile bool ok = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_set_user_limits(png, kMaxSide, kMaxSide);
        png_init_io(png, f);
        png_read_info(png, info);
        const png_byte colour = png_get_color_type(png, info);
        if (colour == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        png_set_strip_alpha(png);
        if ((colour & PNG_COLOR_MASK_COLOR) != 0)
            png_set_rgb_to_gray_fixed(png, 1, -1, -1); // the default weights; colour is no error
        png_read_update_info(png, info);
        const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
        const size_t stride = png_get_rowbytes(png, info);
        buffer.resize(stride * h);
        rows.resize(h);
        for (uint32_t y = 0; y < h; ++y)
            rows[y] = buffer.data() + stride * y;
        png_read_image(png, rows.data());
        const bool sixteen = png_get_bit_depth(png, info) == 16;
        out.width = w;
        out.height = h;
        out.pixels.resize(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y) {
            const png_byte *row = rows[y];
            uint16_t *dst = &out.pixels[size_t(y) * w];
            for (uint32_t x = 0; x < w; ++x)
                dst[x] = sixteen ? uint16_t(row[2 * x] << 8 | row[2 * x + 1]) : uint16_t(row[x] * 257);
        }
        ok = true;
    }
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    return ok;
}

} // namespace

bool read_png_grey(const std::string &path, PngImage &out, std::string &error)
{
    std::unique_ptr<std::FILE, FileCloser> f(utf8_fopen(path.c_str(), "rb"));
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    png_byte signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, f.get()) != sizeof signature || png_sig_cmp(signature, 0, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    std::rewind(f.get());
    out = {};
    if (!decode(f.get(), out, error)) {
        out = {};
        return false;
    }
    return true;
}

} // namespace hbx::reader
