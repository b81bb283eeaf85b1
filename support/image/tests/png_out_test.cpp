#include <hbx/png_out.h>

#include "image_fixture.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Decoded {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = -1, interlace = -1;
    std::vector<unsigned> samples;
};

struct Reader {
    const unsigned char *data;
    size_t size, pos;
};

void read_mem(png_structp png, png_bytep dst, png_size_t len)
{
    auto *r = static_cast<Reader *>(png_get_io_ptr(png));
    if (r->pos + len > r->size)
        png_error(png, "read past end");
    std::memcpy(dst, r->data + r->pos, len);
    r->pos += len;
}

// Decodes with libpng's own reader; samples come out as stored (big-endian 16-bit or 8-bit).
Decoded decode(const dyn_array &buf)
{
    Decoded d;
    Reader r{static_cast<const unsigned char *>(buf.items), buf.count, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> *row = new std::vector<unsigned char>;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        delete row;
        return d;
    }
    png_set_read_fn(png, &r, read_mem);
    png_read_info(png, info);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    d.depth = png_get_bit_depth(png, info);
    d.colour = png_get_color_type(png, info);
    d.interlace = png_get_interlace_type(png, info);
    row->resize(png_get_rowbytes(png, info));
    for (png_uint_32 y = 0; y < d.height; ++y) {
        png_read_row(png, row->data(), nullptr);
        for (png_uint_32 x = 0; x < d.width; ++x)
            d.samples.push_back(d.depth == 16 ? unsigned((*row)[2 * x]) << 8 | (*row)[2 * x + 1] : (*row)[x]);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    delete row;
    d.ok = r.pos == r.size; // the whole buffer is one file
    return d;
}

} // namespace

TEST(PngOut, DecodesToTheSameSamples)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> any(0, 65535);
    struct Case {
        int w, h;
        std::function<int(int, int)> pattern;
    } cases[] = {
        {3, 2, [](int x, int y) { return x * 300 + y * 0x1234 + 0x00FF; }},
        {1, 1, [](int, int) { return 0xABCD; }},
        {97, 31, [&](int, int) { return any(rng); }},
        {8, 8, [](int x, int y) { return (x + y) % 2 ? 65535 : 0; }},
    };
    dyn_array buf{};
    for (const auto &c : cases) {
        TestImage t(c.w, c.h, c.pattern);
        for (int eight_bit : {0, 1}) {
            ASSERT_EQ(img_save_png_buf(&buf, &t, eight_bit), 0);
            const Decoded d = decode(buf);
            ASSERT_TRUE(d.ok) << c.w << "x" << c.h;
            EXPECT_EQ(d.width, png_uint_32(c.w));
            EXPECT_EQ(d.height, png_uint_32(c.h));
            EXPECT_EQ(d.depth, eight_bit ? 8 : 16);
            EXPECT_EQ(d.colour, PNG_COLOR_TYPE_GRAY);
            EXPECT_EQ(d.interlace, PNG_INTERLACE_NONE);
            ASSERT_EQ(d.samples.size(), size_t(c.w * c.h));
            for (int i = 0; i < c.w * c.h; ++i)
                ASSERT_EQ(d.samples[i], eight_bit ? unsigned(t.im.data[i] >> 8) : unsigned(t.im.data[i])) << i;
        }
    }
    // The buffer was reused: its count restarted for every file (checked by decoding the whole of it).
    EXPECT_GE(buf.capacity, buf.count);
    free(buf.items);
}

TEST(PngOut, EmptyImageIsRefused)
{
    TestImage empty;
    dyn_array buf{};
    EXPECT_EQ(img_save_png_buf(&buf, &empty, 0), -1);
    EXPECT_EQ(img_save_png_buf(&buf, &empty, 1), -1);
    free(buf.items);
}
