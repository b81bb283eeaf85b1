#include <hbx/image/png_read.hpp>
#include <hbx/png_out.h>

#include "image_fixture.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <span>
#include <random>
#include <vector>

namespace {

struct Decoded {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int depth = 0, colour = -1, interlace = -1;
    std::vector<unsigned> samples;
};

uint32_t be32(const unsigned char *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The header fields as the file states them (the IHDR chunk follows the 8-byte signature), and the
// samples through the system's PNG reader, as stored (8-bit samples come back times 257).
Decoded decode(const dyn_array &buf)
{
    Decoded d;
    const auto *bytes = static_cast<const unsigned char *>(buf.items);
    if (buf.count < 45 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return d;
    d.width = be32(bytes + 16);
    d.height = be32(bytes + 20);
    d.depth = bytes[24];
    d.colour = bytes[25];
    d.interlace = bytes[28];
    const auto im = hbx::read_png_grey(std::span<const uint8_t>(bytes, buf.count), hbx::PngScale::Stored);
    if (!im || uint32_t(im->width()) != d.width || uint32_t(im->height()) != d.height)
        return d;
    const hbx::GreyView v = im->view();
    for (size_t i = 0; i < v.size(); ++i)
        d.samples.push_back(d.depth == 16 ? v.data[i] : v.data[i] / 257u);
    // The whole buffer is one file: it ends with the image-end chunk.
    static const unsigned char iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    d.ok = std::memcmp(bytes + buf.count - 12, iend, 12) == 0;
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
            EXPECT_EQ(d.width, uint32_t(c.w));
            EXPECT_EQ(d.height, uint32_t(c.h));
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
