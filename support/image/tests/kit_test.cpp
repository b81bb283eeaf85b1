// The C++ kit over hbximg: the image owner, points and lines, the PNG reader and the binarisation
// step of the matrix plug-ins.
#include <hbx/dpm_stick.h>
#include <hbx/image/dpm_binarise.hpp>
#include <hbx/image/owned_img.hpp>
#include <hbx/image/plane.hpp>
#include <hbx/image/png_limits.hpp>
#include <hbx/image/png_read.hpp>
#include <hbx/png_chunks.h>
#include <hbx/png_out.h>
#include <hbx/threshold.h>

#include "image_fixture.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

bool same_pixels(const img &a, const img &b)
{
    return a.width == b.width && a.height == b.height &&
           std::equal(a.data, a.data + size_t(a.width) * size_t(a.height), b.data);
}

TEST(OwnedImg, OwnsMovesAndCopies)
{
    hbx::OwnedImg a(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            a.at(x, y) = uint16_t(100 * y + x);
    const uint16_t *pixels = a.get()->data;
    hbx::OwnedImg b = std::move(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.get()->data, pixels); // moved, not copied
    EXPECT_EQ(b.view().at(3, 2), 203);
    EXPECT_EQ(b.row(1)[2], 102);

    const hbx::OwnedImg c = hbx::OwnedImg::copy_of(b.view());
    EXPECT_NE(c.get()->data, pixels);
    EXPECT_TRUE(same_pixels(*c.get(), *b.get()));
    EXPECT_TRUE(hbx::OwnedImg::copy_of({}).empty());

    img handed = b.release();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(handed.data, pixels);
    img_free(&handed);
}

TEST(GreyView, ReadsOtherPixels)
{
    const std::vector<uint16_t> px{1, 2, 3, 4, 5, 6};
    const hbx::GreyView v{px.data(), 3, 2};
    EXPECT_EQ(v.at(2, 1), 6);
    EXPECT_EQ(v.row(1)[0], 4);
    EXPECT_EQ(v.size(), 6u);
    EXPECT_TRUE(v.contains(2, 1));
    EXPECT_FALSE(v.contains(3, 0));
    const img im = v.as_img();
    EXPECT_EQ(im.data, px.data());
    EXPECT_TRUE(hbx::GreyView{}.empty());
    EXPECT_EQ(hbx::GreyView{}.as_img().data, nullptr);
}

TEST(Plane, IntersectionsDistancesAndRounding)
{
    using hbx::Point;
    const hbx::Segment diagonal{{0, 0}, {10, 10}}, anti{{0, 10}, {10, 0}};
    const Point c = hbx::intersect(diagonal, anti);
    EXPECT_DOUBLE_EQ(c.x, 5);
    EXPECT_DOUBLE_EQ(c.y, 5);
    // Parallel lines, and a segment without length, meet nowhere.
    EXPECT_TRUE(std::isinf(hbx::intersect(diagonal, {{1, 0}, {11, 10}}).x));
    EXPECT_FALSE(hbx::finite(hbx::intersect(diagonal, {{3, 3}, {3, 3}})));
    EXPECT_DOUBLE_EQ(hbx::distance_to_line({0, 10}, {0, 0}, {10, 10}), std::sqrt(50.0));
    EXPECT_DOUBLE_EQ(hbx::distance({1, 1}, {4, 5}), 5);
    EXPECT_EQ(hbx::midpoint({1, 2}, {3, 6}), (Point{2, 4}));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(hbx::round_coord(2.5), 3);
    EXPECT_EQ(hbx::round_coord(-2.5), -3);
    EXPECT_EQ(hbx::round_coord(nan), 0);
    EXPECT_EQ(hbx::round_coord(1e300), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(hbx::round_coord(-1e300), std::numeric_limits<int32_t>::min());
    EXPECT_TRUE(hbx::has_nan({nan, 0}));
    EXPECT_FALSE(hbx::has_nan({std::numeric_limits<double>::infinity(), 0}));
    EXPECT_EQ(hbx::rounded({-0.5, 1.49}), (Point{-1, 1}));
    const struct dpoint d = hbx::to_dpoint({1.5, -2});
    EXPECT_EQ(hbx::from_dpoint(d), (Point{1.5, -2}));
}

// A PNG made by libpng's writer from samples in the given format.
std::vector<uint8_t> write_png(int w, int h, uint32_t format, const void *samples)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = uint32_t(w);
    png.height = uint32_t(h);
    png.format = format;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_get_memory_size(png, size, 0, samples, 0, nullptr));
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, samples, 0, nullptr));
    out.resize(size);
    return out;
}

TEST(PngRead, GreyAndColourFilesOfEitherDepth)
{
    // 16-bit grey comes back exactly, in either scale.
    const TestImage t(5, 3, [](int x, int y) { return 13000 * x + 777 * y; });
    dyn_array buf{};
    ASSERT_EQ(img_save_png_buf(&buf, &t.im, 0), 0);
    const std::span<const uint8_t> file(static_cast<const uint8_t *>(buf.items), buf.count);
    for (hbx::PngScale scale : {hbx::PngScale::Stored, hbx::PngScale::Linear}) {
        const auto back = hbx::read_png_grey(file, scale);
        ASSERT_TRUE(back);
        EXPECT_TRUE(same_pixels(*back->get(), t.im));
    }
    std::free(buf.items);

    // 8-bit RGB: a grey colour keeps its value (times 257 as stored); colours give their luminance,
    // green weighing most; linear light puts mid grey near a fifth of the range.
    const uint8_t rgb[] = {0, 0, 0, 128, 128, 128, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    const std::vector<uint8_t> colour = write_png(6, 1, PNG_FORMAT_RGB, rgb);
    const auto stored = hbx::read_png_grey(colour);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->width(), 6);
    EXPECT_EQ(stored->at(0, 0), 0);
    EXPECT_EQ(stored->at(1, 0), 128 * 257);
    EXPECT_EQ(stored->at(2, 0), 65535);
    EXPECT_GT(stored->at(4, 0), stored->at(3, 0));
    EXPECT_GT(stored->at(3, 0), stored->at(5, 0));
    const auto linear = hbx::read_png_grey(colour, hbx::PngScale::Linear);
    ASSERT_TRUE(linear);
    EXPECT_EQ(linear->at(2, 0), 65535);
    EXPECT_NEAR(linear->at(1, 0), 0.2158 * 65535, 300);
}

TEST(PngRead, BadFilesGiveAnErrorAndNoImage)
{
    const TestImage t(40, 30, [](int x, int y) { return x * y * 50; });
    dyn_array buf{};
    ASSERT_EQ(img_save_png_buf(&buf, &t.im, 1), 0);
    const std::vector<uint8_t> good(static_cast<const uint8_t *>(buf.items),
                                    static_cast<const uint8_t *>(buf.items) + buf.count);
    std::free(buf.items);
    ASSERT_TRUE(hbx::read_png_grey(good));

    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> damaged = good;
    damaged[damaged.size() / 2] ^= 0x55; // a CRC no longer matches
    const Case cases[] = {
        {"not a PNG", std::vector<uint8_t>(100, 'x')},
        {"empty", {}},
        {"truncated", truncated},
        {"damaged", damaged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(hbx::read_png_grey(c.bytes, hbx::PngScale::Stored, &error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(hbx::read_png_grey(std::string("/nonexistent/none.png"), hbx::PngScale::Stored, &error));
    EXPECT_FALSE(error.empty());

    // The same file through the path reader.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "hbx_kit_test.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(good.data()), long(good.size()));
    const auto from_file = hbx::read_png_grey(path.string());
    std::filesystem::remove(path);
    ASSERT_TRUE(from_file);
    EXPECT_EQ(from_file->at(39, 29), (39 * 29 * 50 >> 8) * 257);
}

// A user's image costs what a photograph costs: a header beyond 16 megapixels is refused before
// anything is inflated, and image data that goes on past its image is refused where the image is
// full (libpng itself inflates all of it after the last row). At the limit, and interlaced, images
// load: the image data is measured against each Adam7 pass.
TEST(PngRead, ImagesThatCostTooMuchAreRefusedUnread)
{
    namespace ht = hbx::test;
    const TestImage t(40, 30, [](int x, int y) { return x * y * 50; });
    dyn_array buf{};
    ASSERT_EQ(img_save_png_buf(&buf, &t.im, 1), 0);
    const std::string good(static_cast<const char *>(buf.items), buf.count);
    std::free(buf.items);
    const auto bytes = [](const std::string &s) {
        return std::vector<uint8_t>(s.begin(), s.end());
    };
    const struct {
        const char *what;
        std::string file;
        const char *error;
    } refused[] = {
        {"4097 x 4097 pixels (16 KiB)", ht::black_png(4097, 4097, 8), "image too large"},
        {"image data 256 MiB past a 40 x 30 image (256 KiB)", ht::with_long_image_data(good, size_t{256} << 20),
         "image data longer than the image"},
        {"one byte past the image", ht::with_long_image_data(good, 1), "image data longer than the image"},
        {"a row short", ht::png_of({{"IHDR", ht::grey_header(40, 30, 8)}, {"IDAT", ht::deflated_zeros(41 * 29)},
                                    {"IEND", ""}}),
         "image data missing"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(hbx::read_png_grey(bytes(c.file), hbx::PngScale::Stored, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(hbx::png_refusal(bytes(c.file)).substr(0, std::string(c.error).size()), c.error);
    }

    const auto at_limit = hbx::read_png_grey(bytes(ht::black_png(4096, 4096, 8)));
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(uint64_t(at_limit->width()) * uint64_t(at_limit->height()), hbx::kMaxImagePixels);

    // Interlaced, of sizes whose Adam7 passes are partly empty.
    for (const auto &[w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{5, 9}, std::pair{40, 30}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        std::vector<uint8_t> file;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_write_fn(
            png, &file,
            [](png_structp p, png_bytep d, size_t n) {
                auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(p));
                out->insert(out->end(), d, d + n);
            },
            nullptr);
        png_set_IHDR(png, info, uint32_t(w), uint32_t(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> rows(size_t(w) * size_t(h) * 3);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = uint8_t(i * 7);
        std::vector<png_bytep> pointers;
        for (int y = 0; y < h; ++y)
            pointers.push_back(rows.data() + size_t(y) * size_t(w) * 3);
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::string error;
        const auto back = hbx::read_png_grey(file, hbx::PngScale::Stored, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->width(), w);
        EXPECT_EQ(back->height(), h);
    }
}

TEST(BinaryPair, BothPolaritiesAndJoinedDots)
{
    const TestImage grey(30, 20, [](int x, int y) { return (x % 4 == 0 || y == 10) ? 5000 : 40000 + 300 * x; });
    const hbx::GreyView v = hbx::view_of(grey.im);

    const hbx::BinaryPair fixed = hbx::threshold_pair(v, 20000);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(fixed.normal.at(x, y), grey.at(x, y) >= 20000 ? 65535 : 0) << x << "," << y;
            ASSERT_EQ(fixed.inverted.at(x, y), 65535 - fixed.normal.at(x, y)) << x << "," << y;
        }
    EXPECT_TRUE(hbx::threshold_pair({}, 1).normal.empty());

    // The Sauvola pair is the library's two outputs; joining runs the library's stick on each.
    const hbx::BinaryPair local = hbx::sauvola_pair(v, 7, 0.15);
    TestImage normal, inverted;
    sauvola2(&normal.im, &inverted.im, &grey.im, 7, 0.15);
    EXPECT_TRUE(same_pixels(*local.normal.get(), normal.im));
    EXPECT_TRUE(same_pixels(*local.inverted.get(), inverted.im));
    const hbx::BinaryPair joined = hbx::join_dots(fixed, 5);
    TestImage stick;
    img_dpm_stick(&stick.im, fixed.inverted.get(), 5);
    EXPECT_TRUE(same_pixels(*joined.inverted.get(), stick.im));
    EXPECT_FALSE(same_pixels(*joined.normal.get(), *fixed.normal.get())); // the dark columns joined
}

// Made in bands of rows, the Sauvola pair is the one made at once, bit for bit: each band sees the
// rows its windows reach, and the mirrored border where it meets the image's top or bottom; made
// again into the same images, they are written over, not made anew. Cases:
// the tile path and the row path (windows above 255 pixels, factors outside 0..1), bands shorter than
// the window's half, a last band cut short, a half one row below the image's shorter side, windows of
// a single pixel, and a window whose half reaches the shorter side (made in one piece, unasked).
TEST(BinaryPair, SauvolaInBandsIsTheSameAsAtOnce)
{
    struct Case {
        int width, height, window;
        double k;
        int band_rows;
        int asks; // between two bands
    };
    const Case cases[] = {
        {100, 93, 9, 0.15, 10, 9},  {64, 70, 31, 0.3, 8, 8},     {140, 400, 257, 0.15, 60, 6},
        {50, 80, 9, 1.5, 7, 11},    {50, 80, 9, -0.2, 7, 11},    {40, 100, 79, 0.15, 10, 9},
        {30, 20, 1, 0.15, 6, 3},    {30, 100, 61, 0.15, 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", window " << c.window << ", k " << c.k
                                        << ", bands of " << c.band_rows);
        // Fine detail over light falling off down the image, with noise: windows differ row by row.
        const TestImage grey(c.width, c.height, [](int x, int y) {
            const unsigned hash = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u);
            return int(8000 + 200 * y + 15000 * (((x / 3) + (y / 5)) % 2) + hash % 4000);
        });
        const hbx::GreyView v = hbx::view_of(grey.im);
        const hbx::BinaryPair whole = hbx::sauvola_pair(v, c.window, c.k);
        int asks = 0;
        hbx::BinaryPair banded;
        ASSERT_TRUE(hbx::sauvola_pair(banded, v, c.window, c.k, [&] { return ++asks > 0; }, c.band_rows));
        EXPECT_TRUE(same_pixels(*banded.normal.get(), *whole.normal.get()));
        EXPECT_TRUE(same_pixels(*banded.inverted.get(), *whole.inverted.get()));
        EXPECT_EQ(asks, c.asks);
        // Made again into the same images (written over, not made anew), the same pixels.
        const uint16_t *kept = banded.normal.get()->data;
        std::fill_n(banded.normal.get()->data, size_t(c.width) * size_t(c.height), uint16_t(1));
        ASSERT_TRUE(hbx::sauvola_pair(banded, v, c.window, c.k, [] { return true; }, c.band_rows));
        EXPECT_EQ(banded.normal.get()->data, kept);
        EXPECT_TRUE(same_pixels(*banded.normal.get(), *whole.normal.get()));
        // Told to stop at its second ask, it stops there and asks no more.
        if (c.asks >= 2) {
            asks = 0;
            hbx::BinaryPair stopped;
            EXPECT_FALSE(hbx::sauvola_pair(stopped, v, c.window, c.k, [&] { return ++asks < 2; }, c.band_rows));
            EXPECT_EQ(asks, 2);
        }
    }
}

} // namespace
